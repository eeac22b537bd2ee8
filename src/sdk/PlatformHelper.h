#pragma once
// PlatformHelper: platform name and number, content folders, safe area and local address of
// the device. This is the Android build: Name is "android" and the folder layout is Android's.
// Values come from the engine (Application, Screen, SystemInfo and their device profile).
// IsSpecialDevice is worked out once per run (an engine reset works it out again). Main thread.
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace Helper {

class PlatformHelper {
public:
    static std::string Name() { return "android"; }
    static bool IsEditor() { return false; }
    static std::string DeviceModel();
    static int OSIndex();                 // Android 1, iPhone 2, WebGL 3, Linux 4, Windows 5, anything else 0
    static std::string AppDataPath();     // persistent data folder + "/"
    static std::string LoadBundlePath();  // AppDataPath + "Bundles/"
    static std::string SteamingBundlePath();  // shipped content folder + "/Bundles/"
    static std::string CopyBundlePath();      // current directory + "/Build/Bundles/android"

    // True for the models "OPPO PBAM00", "OPPO PBBM30" and "OPPO PBATM00" (anywhere in the
    // model text).
    static bool IsSpecialDevice();
    // The system safe area starts right of the screen's left edge, or a special model.
    static bool IsSafeArea();
    // x = width * 11/240, y = 0, full width and height (the width is not reduced by x).
    static Engine::Rect StandardSafeArea();
    // StandardSafeArea when IsSafeArea, else the system's own safe area.
    static Engine::Rect SafeArea();

    // The last IPv4 address among the device's own host addresses, or "".
    static std::string GetLocalIp();
    // The last IPv4 address in a host-name lookup's list, or "" (used by GetLocalIp).
    static std::string LastIpv4(const std::vector<std::string>& addresses);
    // The device's own host addresses: the device profile's list when set, else a lookup of
    // the host name.
    static std::vector<std::string> HostAddresses();
};

}  // namespace Helper
