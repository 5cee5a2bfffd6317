#pragma once
// A track replay request: the span and the vehicle text (zero times and an empty
// text when nothing was asked).
#include <string>

#include "foundation/helpers.h"

struct _tagTrackPlayInfo {
    SYSTEMTIME begin{};
    SYSTEMTIME end{};
    std::wstring vehicle;
};
