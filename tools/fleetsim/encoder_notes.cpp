/*
 * Raises libav's process-wide log threshold, so only its errors get printed.
 */
#include "encoder_notes.h"

extern "C" {
#include <libavutil/log.h>
}

namespace fleetsim {

void QuietEncoders() { av_log_set_level(AV_LOG_ERROR); }

}  // namespace fleetsim
