#pragma once
// NativePlugins: our stand-in for the phone's native plug-in bridge.
//
//   auto plugin = Helper::NativePlugins::Create("com.game.ClipboardHelper");
//   if (auto* activity = Helper::NativePlugins::CurrentActivity())
//       plugin->Call("copyTextToClipboard", *activity, {text});
//
// Plug-in classes are registered by name with a factory; Create makes an instance (null and a
// warning for an unknown class). Calls name a method and pass the current activity and text
// arguments; an unknown method logs a warning and returns false. The process starts with one
// current activity ("MainActivity"); tests may clear it to model a phone without one.
// Built in: "com.game.ClipboardHelper" with "copyTextToClipboard"(activity, text), which
// stores the text in NativeClipboard, the device clipboard of this build.
// Main thread only. State lives in one engine service state.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Helper {

struct NativeActivity {
    std::string name;
};

class NativePluginObject {
public:
    virtual ~NativePluginObject() = default;
    // Runs method; false when the class has no such method or the arguments do not fit.
    virtual bool Call(std::string_view method, NativeActivity& activity,
                      const std::vector<std::string>& args) = 0;
};

class NativePlugins {
public:
    using Factory = std::function<std::unique_ptr<NativePluginObject>()>;

    static void Register(std::string className, Factory factory);  // replaces a class of that name
    static std::unique_ptr<NativePluginObject> Create(std::string_view className);

    static NativeActivity* CurrentActivity();  // null when there is none
    static void SetCurrentActivity(std::shared_ptr<NativeActivity> activity);
};

// The device clipboard of this build: the text last copied through the clipboard plug-in.
class NativeClipboard {
public:
    static std::string Text();
    static void SetText(std::string text);
};

}  // namespace Helper
