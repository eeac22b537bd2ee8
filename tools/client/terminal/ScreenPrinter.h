#pragma once
// ScreenPrinter: shows the game's screens on a headless run. Once per frame it walks the UI
// root (Core::UIRoot) in hierarchy order through active objects, collects the text of every
// active Text, and when that list differs from the last one printed, prints it as one block:
//
//   --- screen ---
//   LobbyPanel/Title: 大厅
//   LobbyPanel/Gold: 金币 100
//
// (paths from the UI root, colour markup removed). The message box and the start-up screen are
// left out: the prompts and the progress show them. The game needs no terminal code for it.
// Main thread.
#include <string>
#include <vector>

namespace Engine {
class Transform;
}

namespace Client {

class Console;

class ScreenPrinter {
public:
    explicit ScreenPrinter(Console& console) : m_console(console) {}
    void Update();
    // Prints lines as one screen block when they differ from the last ones shown.
    void Show(std::vector<std::string> lines);
    // The visible texts below root, as "path: text" lines.
    static std::vector<std::string> VisibleTexts(const Engine::Transform& root);

private:
    Console& m_console;
    std::vector<std::string> m_last;
};

}  // namespace Client
