/*
 * Each copy creates its own plug-in instance, freed on return, and the call's success flag is not
 * passed on.
 */
#include "sdk/ClipboardHelper.h"

#include "sdk/NativePlugins.h"

namespace Helper {

void ClipboardHelper::Copy(const std::string& text) {
    auto plugin = NativePlugins::Create("com.game.ClipboardHelper");
    NativeActivity* activity = NativePlugins::CurrentActivity();
    if (!plugin || !activity) return;
    plugin->Call("copyTextToClipboard", *activity, {text});
}

}  // namespace Helper
