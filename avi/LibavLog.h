// Internal to the core: hands libav's log to the program's sink (CodecLog.h)
// instead of stderr.
#pragma once

namespace avi {

// Installs the core's log callback in libav once; called before the core
// first uses libavcodec.
void RouteLibavLog();

}  // namespace avi
