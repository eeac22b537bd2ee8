#include "terminal/ScreenPrinter.h"

#include "app/StartupScreen.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Text.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "terminal/Console.h"
#include "ui/UIRoot.h"

namespace Client {
namespace {

void Walk(const Engine::Transform& node, const std::string& path, std::vector<std::string>& lines) {
    const Engine::GameObject* object = node.gameObject();
    if (!object || !object->activeInHierarchy()) return;
    if (object->GetComponent<Core::HotUpdateMsgBoxPanel>() || object->GetComponent<Startup::StartupScreen>())
        return;
    for (const auto& component : object->components()) {
        const auto* text = dynamic_cast<const Engine::Text*>(component.get());
        if (text && text->enabled() && !text->text.empty())
            lines.push_back((path.empty() ? object->name() : path) + ": " + Console::StripMarkup(text->text));
    }
    for (int i = 0; i < node.childCount(); ++i) {
        const Engine::Transform* child = node.GetChild(i);
        if (!child || !child->gameObject()) continue;
        Walk(*child, path.empty() ? child->gameObject()->name() : path + "/" + child->gameObject()->name(),
             lines);
    }
}

}  // namespace

std::vector<std::string> ScreenPrinter::VisibleTexts(const Engine::Transform& root) {
    std::vector<std::string> lines;
    Walk(root, "", lines);
    return lines;
}

void ScreenPrinter::Update() {
    const Core::UIRoot* root = Core::UIRoot::Instance();
    if (!root || root->IsDestroyed() || !root->gameObject()) return;
    Show(VisibleTexts(*root->transform()));
}

void ScreenPrinter::Show(std::vector<std::string> lines) {
    if (lines == m_last) return;
    m_last = std::move(lines);
    m_console.Line("--- screen ---");
    if (m_last.empty()) m_console.Line("(nothing shown)");
    for (const std::string& line : m_last)
        m_console.Line(line);
}

}  // namespace Client
