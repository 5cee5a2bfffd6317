#pragma once
// What the fleet model takes from its neighbours that tests replace: the clock
// (millisecond ticks and the local time) and the reverse-geocoding queue.
#include <cstdint>

#include "foundation/helpers.h"  // SYSTEMTIME

namespace fleetbase::fleet {

// The clock of the fleet rules. Tests install their own; null restores the real one.
using TickSource = uint32_t (*)();
using LocalTimeSource = void (*)(SYSTEMTIME& out);
void SetClock(TickSource tick, LocalTimeSource localTime);
uint32_t NowTick();
SYSTEMTIME NowLocal();

// Result of one reverse-geocoding request: (found, address, city, user value, user
// pointer); the texts live only during the call. Runs on the geocoder's thread.
using AddressParseCallback = void (*)(int result, const wchar_t* address, const wchar_t* city, int userValue,
                                      void* user);
// Queues one request (coordinates in millionths of a degree): 1 when queued or
// when address parsing is switched off, 0 when refused.
using AddressParseQueue = int (*)(AddressParseCallback callback, void* user, int userValue, int longitude,
                                  int latitude);
// The queue the fleet objects use. Until the address service installs itself
// there is none and every request is refused (not queued).
void SetAddressParseQueue(AddressParseQueue queue);
int QueueAddressParse(AddressParseCallback callback, void* user, int userValue, int longitude, int latitude);

}  // namespace fleetbase::fleet
