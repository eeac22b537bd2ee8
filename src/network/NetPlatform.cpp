/*
 * Forwards networking's timer, frame hook, logging and reachability calls to the engine and core
 * layers, and keeps no state of its own. The ids and handles returned are Observable's. A timer id
 * goes back through RemoveTimer and a hook handle through RemoveUpdateHook; the two are not
 * interchangeable.
 */
#include "network/NetPlatform.h"

#include "core/Logger.h"
#include "core/Observable.h"
#include "engine/Application.h"
#include "engine/Math.h"

namespace Network::Platform {

using Common::Observable;

std::int64_t NextFrame(std::function<void()> fn) {
    return Observable::NextFrame(std::move(fn));
}
// The count travels as a float, which holds whole numbers exactly up to 16777216.
std::int64_t DelayFrame(int frames, std::function<void()> fn) {
    return Observable::DelayFrame(static_cast<float>(frames), std::move(fn));
}
std::int64_t Delay(float seconds, std::function<void()> fn) {
    return Observable::Delay(seconds, std::move(fn));
}
std::int64_t DelayLoop(float seconds, std::function<void()> fn) {
    return Observable::DelayLoop(seconds, std::move(fn));
}
std::int64_t DelayFrameLoop(int frames, std::function<void()> fn) {
    return Observable::DelayFrameLoop(static_cast<float>(frames), std::move(fn));
}
bool RemoveTimer(std::int64_t id) {
    return Observable::RemoveTimer(id);
}

HookHandle AddUpdateHook(std::function<void()> fn) {
    return Observable::OnUpdate.Add(std::move(fn));
}
void RemoveUpdateHook(HookHandle handle) {
    Observable::OnUpdate.Remove(handle);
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

// Anything but NotReachable counts as reachable, whatever the kind of connection.
bool IsReachable() {
    return Engine::Application::internetReachability() != Engine::NetworkReachability::NotReachable;
}

}  // namespace Network::Platform
