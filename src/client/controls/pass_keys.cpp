/*
 * Counts the live holds of each key, so holds may overlap in any order and a key is passed on
 * until its last hold is destroyed.
 */
#include "pass_keys.h"

#include <atomic>

namespace fdclient {

namespace {
std::atomic<int> g_escHolds{0}, g_enterHolds{0};
}  // namespace

CPassKeysHold::CPassKeysHold(bool esc, bool enter) : esc_(esc), enter_(enter) {
    if (esc_) ++g_escHolds;
    if (enter_) ++g_enterHolds;
}

CPassKeysHold::~CPassKeysHold() {
    if (esc_) --g_escHolds;
    if (enter_) --g_enterHolds;
}

bool PassEsc() { return g_escHolds.load() > 0; }
bool PassEnter() { return g_enterHolds.load() > 0; }

}  // namespace fdclient
