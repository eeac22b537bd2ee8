#pragma once
// PermissionHelper: the permission questions the rest of the program asks, over the engine's
// runtime permissions. Main thread.
#include <string>

namespace Startup {

class PermissionHelper {
public:
    static constexpr const char* INTERNET = "android.permission.INTERNET";
    static constexpr const char* WRITE_EXTERNAL_STORAGE = "android.permission.WRITE_EXTERNAL_STORAGE";
    static constexpr const char* READ_EXTERNAL_STORAGE = "android.permission.READ_EXTERNAL_STORAGE";
    static constexpr const char* READ_PHONE_STATE = "android.permission.READ_PHONE_STATE";

    static bool IsHasNetworking();
    static bool IsHasStorageWrite();
    static bool IsHasPhoneInfo();
    // When writing is not granted, requests reading and then writing; returns whether writing
    // is granted now (the player answers the requests later).
    static bool RequestExternalStorage();
};

}  // namespace Startup
