// Internal to the core: hands libav's log to the program's sink (CodecLog.h)
// instead of stderr.
#pragma once

#include "avi/CodecLog.h"

namespace avi {

// Installs the core's log callback in libav once; called before the core
// first uses libavcodec.
void RouteLibavLog();

// Routes libav's log and hands each line to sink (CodecLog.h).
void RouteLibavLogTo(CodecLogSink sink);

}  // namespace avi
