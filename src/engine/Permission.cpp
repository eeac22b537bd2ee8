/*
 * Answers permission checks from the device profile and from the grants that earlier requests
 * earned. A request is logged and, if the profile allows it, stores the frame from which later
 * checks succeed. Both records share one service state, and frame numbers from Time decide when a
 * grant takes effect.
 */
#include "engine/Permission.h"

#include <map>

#include "engine/DeviceProfile.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"

namespace Engine {
namespace {
struct PermissionState {
    std::map<std::string, int> grantedFromFrame;  // permissions granted on request
    std::vector<Permission::Request> requests;
};
ServiceState<PermissionState> s_state;

PermissionAnswer AnswerFor(const std::string& permission) {
    const auto& listed = Device::Profile().permissions;
    const auto it = listed.find(permission);
    if (it != listed.end()) return it->second;
    // A permission the profile doesn't list is granted on request, except INTERNET, which is
    // granted from the start.
    return permission == Permission::INTERNET ? PermissionAnswer::Granted : PermissionAnswer::GrantOnRequest;
}
}  // namespace

bool Permission::HasUserAuthorizedPermission(const std::string& permission) {
    if (AnswerFor(permission) == PermissionAnswer::Granted) return true;
    const auto& granted = s_state.Get().grantedFromFrame;
    const auto it = granted.find(permission);
    return it != granted.end() && Time::frameCount() >= it->second;
}

void Permission::RequestUserPermission(const std::string& permission) {
    PermissionState& state = s_state.Get();
    const int frame = Time::frameCount();
    state.requests.push_back({permission, frame});
    // The first request fixes the grant frame: asked in frame 10, it holds from frame 11. Asking
    // again adds to the log but can't push that frame back.
    if (AnswerFor(permission) == PermissionAnswer::GrantOnRequest &&
        !state.grantedFromFrame.count(permission))
        state.grantedFromFrame[permission] = frame + 1;
}

const std::vector<Permission::Request>& Permission::Requests() {
    return s_state.Get().requests;
}

}  // namespace Engine
