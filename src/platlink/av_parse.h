#pragma once
// Moved to the wire library below the network libraries; this name stays for the
// code that still includes it.
#include "platwire/av_parse.h"
