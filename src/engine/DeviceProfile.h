#pragma once
// DeviceProfile: everything the engine reports about the device, the screen and the
// application's folders. Executables and tests set it (Device::SetProfile) before they start
// frames; the defaults describe a mid-range Android phone, since this is the Android build.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Engine {

enum class RuntimePlatform {
    OSXEditor = 0,
    OSXPlayer = 1,
    WindowsPlayer = 2,
    WindowsEditor = 7,
    IPhonePlayer = 8,
    Android = 11,
    LinuxPlayer = 13,
    LinuxEditor = 16,
    WebGLPlayer = 17,
};

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

// How the device answers for one runtime permission.
enum class PermissionAnswer {
    Granted,         // granted before the application asked
    Denied,          // refused, and every request is refused
    GrantOnRequest,  // not granted; the player accepts a request in the next frame
    DenyOnRequest,   // not granted; the player refuses a request
};

struct DeviceProfile {
    // Device facts.
    std::string deviceModel = "QOV Reference Phone";
    std::string deviceUniqueIdentifier = "00000000-0000-0000-0000-000000000000";
    std::string operatingSystem = "Android OS 13 / API-33";
    int graphicsDeviceVendorID = 0x5143;
    std::string graphicsDeviceVendor = "Qualcomm";
    int graphicsMemorySize = 4096;  // MB
    int processorCount = 8;
    int systemMemorySize = 8192;  // MB
    RuntimePlatform platform = RuntimePlatform::Android;

    // Screen.
    int screenWidth = 1920;
    int screenHeight = 1080;
    std::optional<Rect> safeArea;  // whole screen when unset
    float dpi = 440;

    // Application.
    std::string persistentDataPath;   // empty: "<current directory>/qov-data"
    std::string streamingAssetsPath;  // empty: "<current directory>/qov-streaming"
    std::string temporaryCachePath;   // empty: "<persistentDataPath>/cache"
    std::string version = "1.0.0";
    std::string identifier = "com.qov.cardbattle";
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    // The native side allows the developer tool (a debug build or a developer's device); the
    // publisher framework starts the tool only when this and its own option are both on.
    bool devToolEnabled = false;

    // Runtime permissions by name ("android.permission.INTERNET"); a permission not listed
    // answers GrantOnRequest, except INTERNET, which an Android application holds from install.
    std::map<std::string, PermissionAnswer> permissions;

    // The device's own host addresses, as a host-name lookup would list them; unset means
    // "ask the operating system".
    std::optional<std::vector<std::string>> hostAddresses;
};

class Device {
public:
    static void SetProfile(const DeviceProfile& profile);
    static const DeviceProfile& Profile();
};

}  // namespace Engine
