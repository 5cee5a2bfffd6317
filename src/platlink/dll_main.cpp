// Library load and unload steps of the shared library.
#include "platlink/platlink.h"
#include "platlink/plog.h"

namespace {

__attribute__((constructor)) void OnLoad() { platlink::SetLogModule(); }

__attribute__((destructor)) void OnUnload() {
    PLATLINK_UnInitialize();
    platlink::ReleaseLog();
}

}  // namespace
