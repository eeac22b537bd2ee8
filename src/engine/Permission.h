#pragma once
// Permission: the device's runtime permissions, the way an Android application sees them.
//
//   if (!Engine::Permission::HasUserAuthorizedPermission(name))
//       Engine::Permission::RequestUserPermission(name);   // answered in a later frame
//
// Answers come from the device profile (DeviceProfile::permissions). A request is answered in
// the next frame: a permission that grants on request is granted from then on, one that
// denies stays refused. Every request is recorded (Requests()) so tests can check what was
// asked and in which order. Main thread; Runtime::ResetForTests forgets grants and requests.
#include <string>
#include <vector>

namespace Engine {

class Permission {
public:
    static constexpr const char* INTERNET = "android.permission.INTERNET";

    static bool HasUserAuthorizedPermission(const std::string& permission);
    static void RequestUserPermission(const std::string& permission);
    // The permissions requested so far, in order, with the frame of each request.
    struct Request {
        std::string permission;
        int frame;
    };
    static const std::vector<Request>& Requests();
};

}  // namespace Engine
