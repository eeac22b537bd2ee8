/*
 * Feeds invented hardware profiles to the device classifier and compares the resulting level. Each
 * row is written into the global device profile, which GetDeviceLevel is then expected to reflect,
 * so the profile must be set before the call.
 */
#include "app/DevicePerformanceUtil.h"

#include <gtest/gtest.h>

#include "engine/DeviceProfile.h"
#include "support/EngineTest.h"

namespace {

using Startup::DeviceLevel;

class DeviceLevelTest : public QovTest::EngineTest {};

TEST_F(DeviceLevelTest, ClassifiesByVendorProcessorsAndMemory) {
    // Rows sit on both sides of each limit: with 6000 graphics memory, 8000 system memory gives
    // Height, 7999 gives Middle and 3999 gives Low.
    const struct {
        int vendor;
        int processors;
        int graphics;
        int system;
        DeviceLevel expected;
    } cases[] = {
        {0x8086, 8, 8000, 16000, DeviceLevel::Low},  // Intel graphics whatever the memory
        {0x10DE, 4, 8000, 16000, DeviceLevel::Low},  // too few processors
        {0x10DE, 5, 6000, 8000, DeviceLevel::Height}, {0x10DE, 8, 6000, 7999, DeviceLevel::Middle},
        {0x10DE, 8, 6000, 4000, DeviceLevel::Middle}, {0x10DE, 8, 6000, 3999, DeviceLevel::Low},
        {0x10DE, 8, 1999, 16000, DeviceLevel::Low},   {0x10DE, 8, 2000, 4000, DeviceLevel::Middle},
        {0x10DE, 8, 5999, 3999, DeviceLevel::Low},    {0x10DE, 8, 5999, 64000, DeviceLevel::Middle},
    };
    for (const auto& c : cases) {
        // Starting from the current profile keeps the fields that the table does not list.
        Engine::DeviceProfile profile = Engine::Device::Profile();
        profile.graphicsDeviceVendorID = c.vendor;
        profile.processorCount = c.processors;
        profile.graphicsMemorySize = c.graphics;
        profile.systemMemorySize = c.system;
        Engine::Device::SetProfile(profile);
        EXPECT_EQ(Startup::DevicePerformanceUtil::GetDeviceLevel(), c.expected)
            << c.vendor << " " << c.processors << " " << c.graphics << " " << c.system;
    }
}

}  // namespace
