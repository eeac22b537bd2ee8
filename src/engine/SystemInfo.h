/*
 * Offers device, graphics and processor facts as static getters that return by value, so callers
 * need no instance and own what they get.
 */
#pragma once
// SystemInfo: device facts from the DeviceProfile.
#include <string>

namespace Engine {
class SystemInfo {
public:
    static std::string deviceModel();
    static std::string deviceUniqueIdentifier();
    static std::string operatingSystem();
    static int graphicsDeviceVendorID();
    static std::string graphicsDeviceVendor();
    static int graphicsMemorySize();
    static int processorCount();
    static int systemMemorySize();
};
}  // namespace Engine
