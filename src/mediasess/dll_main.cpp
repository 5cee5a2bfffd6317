// Load and unload steps of the shared library.
#include "mediasess/mlog.h"

namespace mediasess {
void UnloadLibrary();
}

namespace {

__attribute__((constructor)) void OnLoad() { mediasess::SetLogModule(); }

__attribute__((destructor)) void OnUnload() {
    mediasess::UnloadLibrary();
    mediasess::ReleaseLog();
}

}  // namespace
