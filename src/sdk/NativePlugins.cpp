/*
 * Keeps the class factories, the current activity and the clipboard text in one shared state.
 * Create finds a factory by name, makes an instance and wraps it, so a call passes through the
 * wrapper to the plug-in and a false result is logged on its way back. The built-in clipboard
 * class writes to the same state that NativeClipboard reads.
 */
#include "sdk/NativePlugins.h"

#include <map>

#include "engine/Log.h"
#include "engine/ServiceState.h"

namespace Helper {
namespace {

class ClipboardPlugin final : public NativePluginObject {
public:
    bool Call(std::string_view method, NativeActivity& /*activity*/,
              const std::vector<std::string>& args) override {
        // An empty text still counts as one argument, so copying it clears the clipboard.
        if (method != "copyTextToClipboard" || args.size() != 1) return false;
        NativeClipboard::SetText(args[0]);
        return true;
    }
};

struct PluginState {
    // The transparent comparator lets Create search with a string_view without first building a
    // string.
    std::map<std::string, NativePlugins::Factory, std::less<>> classes;
    std::shared_ptr<NativeActivity> activity =
        std::make_shared<NativeActivity>(NativeActivity{"MainActivity"});
    std::string clipboard;

    // Registering here means every newly built state knows the built-in class before any Register
    // call.
    PluginState() {
        classes["com.game.ClipboardHelper"] = [] { return std::make_unique<ClipboardPlugin>(); };
    }
};

Engine::ServiceState<PluginState> s_state;

// Wraps an instance so that failed calls are reported the same way for every class.
class ReportingObject final : public NativePluginObject {
public:
    ReportingObject(std::string className, std::unique_ptr<NativePluginObject> inner)
        : m_className(std::move(className)), m_inner(std::move(inner)) {}
    bool Call(std::string_view method, NativeActivity& activity,
              const std::vector<std::string>& args) override {
        if (m_inner->Call(method, activity, args)) return true;
        Engine::Debug::LogWarning("native plug-in " + m_className + ": no method " + std::string(method) +
                                  " taking " + std::to_string(args.size()) + " text argument(s)");
        return false;
    }

private:
    std::string m_className;
    std::unique_ptr<NativePluginObject> m_inner;
};

}  // namespace

void NativePlugins::Register(std::string className, Factory factory) {
    s_state.Get().classes[std::move(className)] = std::move(factory);
}

std::unique_ptr<NativePluginObject> NativePlugins::Create(std::string_view className) {
    auto& classes = s_state.Get().classes;
    const auto found = classes.find(className);
    // Calling an empty std::function would throw, so a class registered with one is treated as
    // unknown.
    if (found == classes.end() || !found->second) {
        Engine::Debug::LogWarning("native plug-in class not found: " + std::string(className));
        return nullptr;
    }
    auto instance = found->second();
    // The wrapper uses its inner object without a null check, so a null instance must not be
    // wrapped.
    if (!instance) return nullptr;
    return std::make_unique<ReportingObject>(std::string(className), std::move(instance));
}

// The pointer does not own the activity: replacing the current one can destroy the object, so
// fetch it again for each use.
NativeActivity* NativePlugins::CurrentActivity() {
    return s_state.Get().activity.get();
}

void NativePlugins::SetCurrentActivity(std::shared_ptr<NativeActivity> activity) {
    s_state.Get().activity = std::move(activity);
}

std::string NativeClipboard::Text() {
    return s_state.Get().clipboard;
}
void NativeClipboard::SetText(std::string text) {
    s_state.Get().clipboard = std::move(text);
}

}  // namespace Helper
