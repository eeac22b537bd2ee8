#pragma once
// FrameworkDevTool: what the framework's layers add to the developer tool: the "refl" and
// "apimsg" processors and the live pages (timers, events, downloads, channels, sounds,
// script memory, scripts). Install hands them to the publisher framework's host
// (Qovfx::QOVDevTool) and starts the script error log of the "Scripts" page; a host process
// calls it once before the framework initialises. Main thread; after a test reset, call it
// again.
#include <vector>

#include "devtool/imgui/DevTooUI.h"

namespace QOV::DevTool::Framework {

// The framework pages' markings, in sidebar order.
std::vector<DevTooUI> Pages();
// Marks the pages and sets the processor installer on Qovfx::QOVDevTool.
void Install();

}  // namespace QOV::DevTool::Framework
