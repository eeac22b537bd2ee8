#pragma once
// ScreenshotWriter: --screenshot DIR. After each frame is drawn (end of frame) it works out
// which screen is showing: the active scene's name and, under every active root canvas, the
// active panels (its active direct children, and theirs one level down), by name, with the
// texture each panel's raw images show. When that set
// differs from the last one, a new screen is showing: it is written as DIR/NNN-<screen>.png
// once it has settled (SETTLE_SECONDS of real time without a change, so fades have played), or with
// its last frame when the next screen replaces it sooner, or at the end of the run. NNN counts
// from 001; <screen> is the texture that appeared (a logo), else the panel that appeared (of
// several, the outermost, then the last in hierarchy order; the scene's name when none did), with
// characters outside [A-Za-z0-9_-] replaced by '_'. Main thread.
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Client {

class ScreenshotWriter {
public:
    explicit ScreenshotWriter(std::string folder);
    ~ScreenshotWriter();
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    static constexpr double SETTLE_SECONDS = 1.2;
    int written() const { return m_count; }
    // The panels showing now ("Canvas/Panel" paths), in hierarchy order, with the scene first.
    static std::vector<std::string> VisiblePanels();

private:
    void Frame();
    void WritePending();
    std::string m_folder;
    std::vector<std::string> m_last;
    std::string m_pendingName;  // the screen waiting to settle, empty when none
    std::vector<Engine::Color32> m_pendingFrame;
    int m_pendingWidth = 0, m_pendingHeight = 0;
    double m_pendingSince = 0;
    int m_count = 0;
    int m_hook = 0;
};

}  // namespace Client
