/*
 * Tells whether a path's access list allows the current user and nobody else but LocalSystem, so
 * tests can check owner-only files and folders.
 */
#include "tests/core/OwnerOnlyCheck.h"

#include "base/win32/Win32Text.h"

#include <aclapi.h>

// The system itself (LocalSystem) may reach every file; nobody else but the user.
bool reachableByOwnerAlone(const std::string& path) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = ombrexa::win32::wide(path);
    // A path whose security cannot be read counts as not owner-only.
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    ombrexa::win32::OwnerOnlySecurity user;
    // A null access list grants everyone access, so that case starts with others allowed.
    bool userAllowed = false, othersAllowed = acl == nullptr; // no list: everyone
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // Only allow entries count; deny and other entry types are skipped.
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        PSID sid = &allowed->SidStart;
        if (user.userSid() && EqualSid(sid, user.userSid()))
            userAllowed = true;
        else if (!IsWellKnownSid(sid, WinLocalSystemSid))
            othersAllowed = true;
    }
    // acl points into the descriptor, so freeing the descriptor releases both.
    LocalFree(descriptor);
    return userAllowed && !othersAllowed;
}
