#pragma once
// ClipboardHelper: copies a text to the device clipboard through the native clipboard plug-in
// ("com.game.ClipboardHelper", see NativePlugins). Without a current activity nothing happens.
// Main thread only.
#include <string>

namespace Helper {

class ClipboardHelper {
public:
    static void Copy(const std::string& text);
};

}  // namespace Helper
