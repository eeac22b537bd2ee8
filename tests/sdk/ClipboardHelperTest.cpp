/*
 * Checks that copying text looks up a native plug-in by class name and calls it with the current
 * activity. The plug-in registry, the activity and the clipboard are static state, which the tests
 * set up through their static functions before calling Copy.
 */
#include "sdk/ClipboardHelper.h"

#include <gtest/gtest.h>

#include "sdk/NativePlugins.h"
#include "support/EngineTest.h"

namespace {

using Helper::ClipboardHelper;
using Helper::NativeClipboard;
using Helper::NativePlugins;

class ClipboardHelperTest : public QovTest::EngineTest {};

TEST_F(ClipboardHelperTest, CopyReachesTheDeviceClipboardThroughThePlugin) {
    ClipboardHelper::Copy("邀请码 ABC123");
    EXPECT_EQ(NativeClipboard::Text(), "邀请码 ABC123");
}

TEST_F(ClipboardHelperTest, WithoutACurrentActivityNothingHappens) {
    NativeClipboard::SetText("kept");
    // The clipboard is filled first, so unchanged text shows that the copy was skipped and did not
    // clear it.
    NativePlugins::SetCurrentActivity(nullptr);
    ClipboardHelper::Copy("dropped");
    EXPECT_EQ(NativeClipboard::Text(), "kept");
}

TEST_F(ClipboardHelperTest, PluginCallsReceiveTheActivityAndReportUnknownNames) {
    // Writes through a pointer to the test's string, because Copy creates its own plug-in object
    // that the test never holds.
    struct Recording : Helper::NativePluginObject {
        std::string* seen;
        explicit Recording(std::string* s) : seen(s) {}
        bool Call(std::string_view method, Helper::NativeActivity& activity,
                  const std::vector<std::string>& args) override {
            if (method != "copyTextToClipboard") return false;
            *seen = activity.name + ":" + args.at(0);
            return true;
        }
    };
    std::string seen;
    // From here on the name yields the recording object, so Copy no longer reaches the device
    // clipboard.
    NativePlugins::Register("com.game.ClipboardHelper", [&] { return std::make_unique<Recording>(&seen); });
    NativePlugins::SetCurrentActivity(
        std::make_shared<Helper::NativeActivity>(Helper::NativeActivity{"GameActivity"}));
    ClipboardHelper::Copy("hello");
    EXPECT_EQ(seen, "GameActivity:hello");

    EXPECT_EQ(NativePlugins::Create("com.game.Missing"), nullptr);
    EXPECT_TRUE(Log().Contains("native plug-in class not found: com.game.Missing"));
    auto plugin = NativePlugins::Create("com.game.ClipboardHelper");
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(plugin->Call("pasteText", *NativePlugins::CurrentActivity(), {}));
    EXPECT_TRUE(Log().Contains("no method pasteText"));
}

}  // namespace
