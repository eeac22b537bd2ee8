/*
 * Checks how the platform helper turns the device profile into a safe area, folder paths, a
 * platform number and a local address. Tests copy the current profile, change the fields they need
 * and set it again, then compare the helper's answers. Because the special-device answer is kept
 * for a run, tests that change the model go through UseDevice, which also resets the runtime.
 */
#include "sdk/PlatformHelper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/Runtime.h"
#include "support/EngineTest.h"

namespace {

using Helper::PlatformHelper;

class PlatformHelperTest : public QovTest::EngineTest {
protected:
    // Fields not named in the parameters keep the values of the current profile. A safeArea of
    // nullopt means the device reports none.
    void UseDevice(const std::string& model, int width, int height, std::optional<Engine::Rect> safeArea) {
        Engine::DeviceProfile profile = Engine::Device::Profile();
        profile.deviceModel = model;
        profile.screenWidth = width;
        profile.screenHeight = height;
        profile.safeArea = safeArea;
        Engine::Device::SetProfile(profile);
        Engine::Runtime::ResetForTests();  // IsSpecialDevice is worked out once per run
        // Set again so that the wanted profile is in place after the reset, whatever the reset
        // does to it.
        Engine::Device::SetProfile(profile);
    }
};

TEST_F(PlatformHelperTest, SafeAreaUsesTheStandardMarginForInsetScreensAndSpecialModels) {
    const Engine::Rect system{0, 0, 2400, 1080};
    const Engine::Rect inset{80, 0, 2240, 1080};
    // Only the left edge moves, to 110; the width stays at the full 2400 and is not reduced by the
    // margin.
    const Engine::Rect standard{110, 0, 2400, 1080};
    // Models match when they contain a listed code, so "OPPO PBAM0", one character short, stays
    // ordinary. An inset screen gets the standard area even when the model is not special, and its
    // own inset of 80 is not used.
    const struct {
        std::string model;
        Engine::Rect systemArea;
        bool special;
        Engine::Rect expected;
    } cases[] = {
        {"Generic Phone", system, false, system},      {"OPPO PBAM00", system, true, standard},
        {"OPPO PBBM30", system, true, standard},       {"OPPO PBATM00", system, true, standard},
        {"XOPPO PBAM00 rev2", system, true, standard},  // contains a listed model code
        {"OPPO PBAM0", system, false, system},         {"Generic Phone", inset, false, standard},
    };
    for (const auto& c : cases) {
        UseDevice(c.model, 2400, 1080, c.systemArea);
        EXPECT_EQ(PlatformHelper::IsSpecialDevice(), c.special) << c.model;
        const Engine::Rect area = PlatformHelper::SafeArea();
        EXPECT_FLOAT_EQ(area.x, c.expected.x) << c.model;
        EXPECT_FLOAT_EQ(area.y, c.expected.y) << c.model;
        EXPECT_FLOAT_EQ(area.width, c.expected.width) << c.model;
        EXPECT_FLOAT_EQ(area.height, c.expected.height) << c.model;
    }
    UseDevice("Generic Phone", 1920, 1080, std::nullopt);
    // The margin scales with the screen width: 110 at 2400 becomes 1920 * 110 / 2400 = 88.
    EXPECT_FLOAT_EQ(PlatformHelper::StandardSafeArea().x, 88);
    EXPECT_FALSE(PlatformHelper::IsSafeArea());
}

TEST_F(PlatformHelperTest, NamesFoldersAndPlatformNumbers) {
    EXPECT_EQ(PlatformHelper::Name(), "android");
    EXPECT_FALSE(PlatformHelper::IsEditor());
    const std::string data = Engine::Application::persistentDataPath();
    EXPECT_EQ(PlatformHelper::AppDataPath(), data + "/");
    EXPECT_EQ(PlatformHelper::LoadBundlePath(), data + "/Bundles/");
    EXPECT_EQ(PlatformHelper::SteamingBundlePath(), Engine::Application::streamingAssetsPath() + "/Bundles/");
    EXPECT_EQ(PlatformHelper::CopyBundlePath(),
              std::filesystem::current_path().string() + "/Build/Bundles/android");

    // Five player platforms have numbers of their own; the Linux editor and the macOS player both
    // give 0.
    const struct {
        Engine::RuntimePlatform platform;
        int index;
    } cases[] = {
        {Engine::RuntimePlatform::Android, 1},       {Engine::RuntimePlatform::IPhonePlayer, 2},
        {Engine::RuntimePlatform::WebGLPlayer, 3},   {Engine::RuntimePlatform::LinuxPlayer, 4},
        {Engine::RuntimePlatform::WindowsPlayer, 5}, {Engine::RuntimePlatform::LinuxEditor, 0},
        {Engine::RuntimePlatform::OSXPlayer, 0},
    };
    for (const auto& c : cases) {
        Engine::DeviceProfile profile = Engine::Device::Profile();
        profile.platform = c.platform;
        Engine::Device::SetProfile(profile);
        EXPECT_EQ(PlatformHelper::OSIndex(), c.index) << static_cast<int>(c.platform);
    }
}

TEST_F(PlatformHelperTest, LocalIpIsTheLastIpv4Address) {
    // IPv6 entries are skipped and the last IPv4 entry wins, not the first.
    EXPECT_EQ(PlatformHelper::LastIpv4({"fe80::1", "10.0.0.2", "::1", "192.168.1.7"}), "192.168.1.7");
    EXPECT_EQ(PlatformHelper::LastIpv4({"fe80::1", "::1"}), "");
    EXPECT_EQ(PlatformHelper::LastIpv4({}), "");
    EXPECT_EQ(PlatformHelper::LastIpv4({"10.0.0.300", "not an address", "10.0.0.1"}), "10.0.0.1");

    Engine::DeviceProfile profile = Engine::Device::Profile();
    // Addresses in the profile take the place of the machine's own, which makes the result
    // predictable.
    profile.hostAddresses = std::vector<std::string>{"2001:db8::5", "172.16.0.4", "172.16.0.9"};
    Engine::Device::SetProfile(profile);
    EXPECT_EQ(PlatformHelper::GetLocalIp(), "172.16.0.9");

    // Asking the operating system gives an IPv4 text or nothing.
    profile.hostAddresses.reset();
    Engine::Device::SetProfile(profile);
    const std::string real = PlatformHelper::GetLocalIp();
    in_addr parsed{};
    // The answer depends on the machine running the test, so only its form is checked; a machine
    // without an IPv4 address gives an empty string.
    EXPECT_TRUE(real.empty() || inet_pton(AF_INET, real.c_str(), &parsed) == 1) << real;
}

}  // namespace
