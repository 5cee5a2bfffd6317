#pragma once
// The language helpers under their former header; include lang_text.h instead.
#include "client/shell/lang_text.h"
