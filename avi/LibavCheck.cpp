/*
 * Turns negative libav results into Error exceptions that add libav's own message to the caller's
 * text.
 */
#include "LibavCheck.h"

extern "C" {
#include <libavutil/error.h>
}

namespace avi {

std::string LibavMessage(int error) {
    // Zero-filled so the text is terminated even if nothing is written.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

void FailWithLibav(ErrorKind kind, const std::string& what, int error) {
    throw Error(kind, what + ": " + LibavMessage(error));
}

}  // namespace avi
