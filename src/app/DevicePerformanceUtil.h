#pragma once
// DevicePerformanceUtil: the device's performance tier from the engine's device facts
// (graphics vendor id, processor count, graphics and system memory in MB).
#include "app/AppConfig.h"

namespace Startup {

class DevicePerformanceUtil {
public:
    static DeviceLevel GetDeviceLevel();
};

}  // namespace Startup
