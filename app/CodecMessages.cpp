#include "CodecMessages.h"

extern "C" {
#include <libavutil/log.h>
}

void SilenceCodecMessages() {
    // Failures still reach the user: the library turns them into the
    // reasons the command line prints.
    av_log_set_level(AV_LOG_QUIET);
}
