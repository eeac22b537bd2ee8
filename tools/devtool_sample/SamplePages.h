#pragma once
// Pages of the developer tool's sample host: every control, every action kind, and live
// framework state (frame time, timers and hooks, recent log lines).
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "devtool/imgui/DevTooUI.h"
#include "devtool/imgui/DevToolUIPage.h"

namespace DevToolSample {

// Recent log lines, fed from the engine's any-thread log event.
class RecentLog {
public:
    static void Start();
    static std::vector<std::string> Lines();

private:
    static std::mutex s_lock;
    static std::deque<std::string> s_lines;
};

std::vector<QOV::DevTool::DevTooUI> Pages();

}  // namespace DevToolSample
