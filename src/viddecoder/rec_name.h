#pragma once
// Names of local recordings: "XXXXXXXX-YYMMDD-hhmmss-hhmmss-200TC00.grec" (start
// date, start time, end time, type digit T, channel C counted from 1).
#include <cstdint>
#include <string>

#include "viddecoder/viddecoder.h"

namespace viddec {

inline constexpr char kRecFindPattern[] = "********-******-******-******-********.grec";

// The player's tag for a session frame type.
uint32_t FrameTag(uint32_t frameType);
// The name of a span; channels from 9 on give two channel digits (44 characters).
std::string MakeRecName(const SYSTEMTIME& start, const SYSTEMTIME& end, int channel, int type);
// Reads a recording's name from a path ('/' or '\' before the name); false when the
// name is not one.
bool ParseRecName(const std::string& path, _tagRecFileInfo& info);

}  // namespace viddec
