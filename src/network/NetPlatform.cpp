/*
 * Forwards the networking layer's timer, hook, logging and reachability calls straight to
 * MainThread, Core::Logger and Application, keeping no state of its own. Ids and handles pass
 * through unchanged, so what a scheduling call returns is what RemoveTimer or RemoveUpdateHook
 * takes.
 */
#include "network/NetPlatform.h"

#include "core/Logger.h"
#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/Math.h"

namespace Network::Platform {

using Engine::MainThread;

std::int64_t NextFrame(std::function<void()> fn) {
    return MainThread::NextFrame(std::move(fn));
}
std::int64_t DelayFrame(int frames, std::function<void()> fn) {
    // MainThread takes the frame count as a float; whole counts convert exactly up to 16777216.
    return MainThread::DelayFrame(static_cast<float>(frames), std::move(fn));
}
std::int64_t Delay(float seconds, std::function<void()> fn) {
    return MainThread::Delay(seconds, std::move(fn));
}
std::int64_t DelayLoop(float seconds, std::function<void()> fn) {
    return MainThread::DelayLoop(seconds, std::move(fn));
}
std::int64_t DelayFrameLoop(int frames, std::function<void()> fn) {
    return MainThread::DelayFrameLoop(static_cast<float>(frames), std::move(fn));
}
bool RemoveTimer(std::int64_t id) {
    return MainThread::RemoveTimer(id);
}

HookHandle AddUpdateHook(std::function<void()> fn) {
    return MainThread::AddFrameHook(std::move(fn));
}
void RemoveUpdateHook(HookHandle handle) {
    MainThread::RemoveFrameHook(handle);
}

void Log(const std::string& text) {
    Core::Logger::Log(text);
}
void LogYellow(const std::string& text) {
    Core::Logger::Log(Engine::Color::yellow(), text);
}
void LogRed(const std::string& text) {
    Core::Logger::Log(Engine::Color::red(), text);
}
void LogWarning(const std::string& text) {
    Core::Logger::LogWarning(text);
}
void LogError(const std::string& text) {
    Core::Logger::LogError(text);
}

bool IsReachable() {
    // Any state other than NotReachable counts as reachable, whatever kind of connection the
    // device reports.
    return Engine::Application::internetReachability() != Engine::NetworkReachability::NotReachable;
}

}  // namespace Network::Platform
