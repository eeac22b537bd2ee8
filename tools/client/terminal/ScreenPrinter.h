#pragma once
// ScreenPrinter: shows the game's screens on a headless run. Once per frame it takes the UI
// root's picture (Startup::UIView: the visible texts and the elements a player can act on, in
// hierarchy order) and, when it differs from the last one printed, prints it as one block:
//
//   --- screen ---
//   LobbyPanel/Title: 大厅
//   LobbyPanel/Gold: 金币 100
//   choices:
//     1. [button] 战斗
//     2. [slider] 音乐音量 = 0.8 (0 to 1)
//     3. [input] 姓名 = ""
//
// (paths from the UI root, colour markup removed). The message box and the start-up screen are
// left out: the prompts and the progress show them. The game needs no terminal code for it.
// The engine log (Log.txt) gets each printed screen's choices with their centres in window
// pixels ("ui choices: 1 [button] 战斗 @ 640,360 | 2 ..."), for tests that click the real window:
// with every printed screen, and whenever a centre moves (the window was resized), so a click
// never uses a stale one.
// Main thread.
#include <string>
#include <vector>

#include "app/UIView.h"

namespace Engine {
class Transform;
}

namespace Client {

class Console;

class ScreenPrinter {
public:
    explicit ScreenPrinter(Console& console) : m_console(console) {}
    // Captures the UI root's picture and prints it when it changed.
    void Update();
    const Startup::UIPicture& Picture() const { return m_picture; }
    // Prints lines as one screen block when they differ from the last ones shown (then true).
    bool Show(std::vector<std::string> lines);
    // The UI below root as the terminal shows it (the box and the start-up screen left out).
    static Startup::UIPicture Capture(const Engine::Transform& root);
    // The visible texts below root, as "path: text" lines.
    static std::vector<std::string> VisibleTexts(const Engine::Transform& root);
    // The block's lines for a picture: its texts, then the numbered choices.
    static std::vector<std::string> Lines(const Startup::UIPicture& picture);

private:
    static std::string ChoicesLine(const Startup::UIPicture& picture);
    // Logs the choices with their centres for each new screen, and when a centre moved.
    void LogChoices(bool screenChanged);
    Console& m_console;
    std::string m_lastChoices;
    std::vector<std::string> m_last;
    Startup::UIPicture m_picture;
};

}  // namespace Client
