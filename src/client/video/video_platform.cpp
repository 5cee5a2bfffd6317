/*
 * Builds the command table once by looking up exports by name; callers get a reference and may
 * replace entries.
 */
#include "video_platform.h"

#include <dlfcn.h>

namespace {
template <typename F>
void Resolve(F& slot, const char* name) {
    // dlsym gives null for an unknown name, which leaves the slot empty.
    if (!slot) slot = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}
}  // namespace

VideoPlatformLink& VideoPlatform() {
    static VideoPlatformLink link = [] {
        VideoPlatformLink l;
        Resolve(l.sendPtz, "PLATLINK_MCSendPtz");
        Resolve(l.setVideoColor, "PLATLINK_MCSetVideoColor");
        Resolve(l.releaseMsg, "PLATLINK_MCReleaseMsg");
        Resolve(l.releaseHandle, "PLATLINK_MCReleaseHandle");
        return l;
    }();
    return link;
}
