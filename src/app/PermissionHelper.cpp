/*
 * Answers permission questions by asking the engine on each call; no answer is kept here.
 */
#include "app/PermissionHelper.h"

#include "engine/Permission.h"

namespace Startup {

bool PermissionHelper::IsHasNetworking() {
    return Engine::Permission::HasUserAuthorizedPermission(INTERNET);
}

bool PermissionHelper::IsHasStorageWrite() {
    return Engine::Permission::HasUserAuthorizedPermission(WRITE_EXTERNAL_STORAGE);
}

bool PermissionHelper::IsHasPhoneInfo() {
    return Engine::Permission::HasUserAuthorizedPermission(READ_PHONE_STATE);
}

bool PermissionHelper::RequestExternalStorage() {
    // Only the write permission decides: once it is granted, nothing is requested, not even a
    // missing read permission.
    if (IsHasStorageWrite()) return true;
    Engine::Permission::RequestUserPermission(READ_EXTERNAL_STORAGE);
    Engine::Permission::RequestUserPermission(WRITE_EXTERNAL_STORAGE);
    return IsHasStorageWrite();
}

}  // namespace Startup
