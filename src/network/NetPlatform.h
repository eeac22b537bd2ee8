#pragma once
// The few services of the layers below that networking uses, in one place: frame timers and
// the per-frame hook (the engine's, Engine::MainThread: run every frame by the engine whatever
// the scene holds, timers first, then the hook), logging (Logger) and the device's
// reachability. All of the timer and hook calls are safe from any thread.
#include <cstdint>
#include <functional>
#include <string>

namespace Network::Platform {

std::int64_t NextFrame(std::function<void()> fn);
std::int64_t DelayFrame(int frames, std::function<void()> fn);
std::int64_t Delay(float seconds, std::function<void()> fn);
std::int64_t DelayLoop(float seconds, std::function<void()> fn);
std::int64_t DelayFrameLoop(int frames, std::function<void()> fn);
bool RemoveTimer(std::int64_t id);

using HookHandle = std::uint64_t;
HookHandle AddUpdateHook(std::function<void()> fn);
void RemoveUpdateHook(HookHandle handle);

void Log(const std::string& text);
void LogYellow(const std::string& text);
void LogRed(const std::string& text);
void LogWarning(const std::string& text);
void LogError(const std::string& text);

// False when the device reports that the internet is not reachable.
bool IsReachable();

}  // namespace Network::Platform
