/*
 * Saves one picture per screen by watching which panels are visible. At the end of each frame,
 * Frame compares the list from VisiblePanels with the previous one; a difference writes the
 * pending picture and starts a new pending name. While a name is pending, the frame buffer is
 * copied each frame, and WritePending encodes the latest copy as PNG once the screen has settled,
 * been replaced or the writer is destroyed. An empty pending name means that the current screen is
 * already saved.
 */
#include "display/ScreenshotWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RawImage.h"

namespace Client {
namespace {

// Works byte by byte: "Menu (1)" becomes "Menu__1_". The cast keeps bytes above 127 from reaching
// isalnum as negative values, which would be undefined behaviour. An empty name becomes "Screen",
// so the result is never empty and cannot be mistaken for the "nothing pending" state.
std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    return out.empty() ? "Screen" : out;
}

std::string LastPart(const std::string& path) {
    const size_t cut = path.find_last_of("/#");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The panel's entry, and one per picture it shows ("<path>#<last part of the location>"), so
// that a logo replacing another is a new screen.
void AddPanel(std::vector<std::string>& panels, const std::string& path, Engine::GameObject* go) {
    panels.push_back(path);
    for (auto* raw : go->GetComponents<Engine::RawImage>())
        if (raw->enabled() && !raw->texture.empty()) panels.push_back(path + "#" + LastPart(raw->texture));
}

}  // namespace

ScreenshotWriter::ScreenshotWriter(std::string folder) : m_folder(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    m_hook = Engine::Runtime::AddStageHook(Engine::FrameStage::EndOfFrame, [this] { Frame(); });
}

ScreenshotWriter::~ScreenshotWriter() {
    // The hook goes first, so no further Frame call can reach this object; then a screen that had
    // not settled yet is saved from its last copied frame.
    Engine::Runtime::RemoveStageHook(m_hook);
    WritePending();
}

std::vector<std::string> ScreenshotWriter::VisiblePanels() {
    std::vector<std::string> panels{"scene:" + Engine::SceneManager::GetActiveScene().name};
    for (Engine::GameObject* go : Engine::Detail::AllGameObjects()) {
        if (!go->activeInHierarchy()) continue;
        auto* canvas = go->GetComponent<Engine::Canvas>();
        // A nested canvas is not a starting point of its own; its object is listed only if it lies
        // within two levels of a root canvas.
        if (!canvas || !canvas->enabled() || !canvas->isRootCanvas()) continue;
        Engine::Transform* root = go->transform();
        for (int i = 0; i < root->childCount(); ++i) {
            Engine::Transform* child = root->GetChild(i);
            // activeSelf is enough here, because the root is active in the hierarchy and every
            // level in between has been checked on the way down.
            if (!child->gameObject()->activeSelf()) continue;
            const std::string path = go->name() + "/" + child->gameObject()->name();
            AddPanel(panels, path, child->gameObject());
            for (int k = 0; k < child->childCount(); ++k) {
                Engine::Transform* grand = child->GetChild(k);
                if (grand->gameObject()->activeSelf())
                    AddPanel(panels, path + "/" + grand->gameObject()->name(), grand->gameObject());
            }
        }
    }
    return panels;
}

void ScreenshotWriter::Frame() {
    std::vector<std::string> panels = VisiblePanels();
    // The lists are compared in order, so panels changing places also count as a new screen.
    if (panels != m_last) {
        WritePending();  // the screen being replaced, with its last frame
        // Named after the picture that appeared (a logo), else the panel that did: the
        // outermost one when a whole panel with its parts appeared (the box, not its frame),
        // the last of those when several did.
        std::string screen = LastPart(panels.front().substr(6));
        // Starts at the largest value, so the first new entry is taken. If "Canvas/Box" (level 2),
        // "Canvas/Box/Frame" (level 3) and "Canvas/Tip" (level 2) appear together, Box is taken,
        // Frame is skipped as deeper and Tip replaces Box on the tie. A new "Canvas/Box#logo" has
        // level 0 and beats them all.
        std::size_t depth = std::string::npos;
        for (const std::string& p : panels) {
            if (std::find(m_last.begin(), m_last.end(), p) != m_last.end() || p.rfind("scene:", 0) == 0)
                continue;
            const auto level = p.find('#') != std::string::npos
                                   ? std::size_t{0}
                                   : 1 + static_cast<std::size_t>(std::count(p.begin(), p.end(), '/'));
            if (level > depth) continue;
            depth = level;
            screen = LastPart(p);
        }
        m_last = std::move(panels);
        m_pendingName = SafeName(screen);
        m_pendingSince = Engine::Time::realtimeSinceStartup();
    }
    if (m_pendingName.empty()) return;
    // Copied after the change check above, so a replaced screen is written from the frame before
    // the change and not from one showing its successor.
    m_pendingFrame = Engine::Screen::FrameBuffer();
    m_pendingWidth = Engine::Screen::width();
    m_pendingHeight = Engine::Screen::height();
    if (Engine::Time::realtimeSinceStartup() - m_pendingSince >= SETTLE_SECONDS) WritePending();
}

void ScreenshotWriter::WritePending() {
    // A buffer whose size does not match the screen's width times height is dropped without using
    // up a number, since the pixel loop below indexes it by those dimensions.
    if (m_pendingName.empty() ||
        m_pendingFrame.size() != static_cast<size_t>(m_pendingWidth) * m_pendingHeight) {
        m_pendingName.clear();
        return;
    }
    Engine::Texture2D texture(m_pendingWidth, m_pendingHeight);
    for (int y = 0; y < m_pendingHeight; ++y)
        for (int x = 0; x < m_pendingWidth; ++x)
            texture.SetPixel(x, y, m_pendingFrame[static_cast<size_t>(y) * m_pendingWidth + x]);
    const auto png = texture.EncodeToPNG();
    char number[16];
    // Pads to three digits, so the first file starts with "001"; from 1000 on the number simply
    // gets longer.
    std::snprintf(number, sizeof number, "%03d", ++m_count);
    const std::string path = m_folder + "/" + number + "-" + m_pendingName + ".png";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) Engine::Debug::LogError("screenshot: cannot write " + path);
    m_pendingName.clear();
    m_pendingFrame.clear();
}

}  // namespace Client
