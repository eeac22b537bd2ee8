/*
 * Sorts the device into a tier by checks that run from vendor to processors to memory, where the
 * first match decides.
 */
#include "app/DevicePerformanceUtil.h"

#include "engine/SystemInfo.h"

namespace Startup {

DeviceLevel DevicePerformanceUtil::GetDeviceLevel() {
    constexpr int kIntelVendorId = 0x8086;  // integrated graphics: always the low tier
    if (Engine::SystemInfo::graphicsDeviceVendorID() == kIntelVendorId) return DeviceLevel::Low;
    if (Engine::SystemInfo::processorCount() < 5) return DeviceLevel::Low;
    const int graphicsMemory = Engine::SystemInfo::graphicsMemorySize();
    const int systemMemory = Engine::SystemInfo::systemMemorySize();
    // Only this branch can give Height: 6000 graphics with 8000 system memory is Height, with 4000
    // Middle. From 2000 to 5999 graphics memory, Middle is the best result.
    if (graphicsMemory >= 6000) {
        if (systemMemory >= 8000) return DeviceLevel::Height;
        if (systemMemory >= 4000) return DeviceLevel::Middle;
        return DeviceLevel::Low;
    }
    if (graphicsMemory < 2000) return DeviceLevel::Low;
    if (systemMemory < 4000) return DeviceLevel::Low;
    return DeviceLevel::Middle;
}

}  // namespace Startup
