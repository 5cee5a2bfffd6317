#pragma once
// Export marker of libfleetbase. The library is built with hidden visibility
// (FLEETBASE_BUILDING defined); everything it offers to the program and the
// plug-ins carries FLEETBASE_API. On ELF the same attribute marks the interface
// for the library and for its users.
#define FLEETBASE_API __attribute__((visibility("default")))
