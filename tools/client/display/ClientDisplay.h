#pragma once
// ClientDisplay: the launcher's picture. Opens the renderer in a window or off screen as the
// options say (a window when DISPLAY or WAYLAND_DISPLAY is set, unless forced either way);
// a window that cannot open falls back to off screen, and a context that cannot be made at all
// to the terminal alone (one line on stderr each time). With --screenshot it owns the
// ScreenshotWriter. Main thread; construct after the engine is set up, destroy before it stops.
#include <memory>

#include "ClientOptions.h"

namespace Client {

class ScreenshotWriter;

class ClientDisplay {
public:
    explicit ClientDisplay(const ClientOptions& options);
    ~ClientDisplay();
    ClientDisplay(const ClientDisplay&) = delete;
    ClientDisplay& operator=(const ClientDisplay&) = delete;

    // Whether a window (true) or the off-screen surface is used, given the options and the
    // environment's display variables.
    static bool WantsWindow(ClientOptions::Display display, const char* x11Display,
                            const char* waylandDisplay);

private:
    std::unique_ptr<ScreenshotWriter> m_screenshots;
};

}  // namespace Client
