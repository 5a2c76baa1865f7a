#include "LibavLog.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace avi {
namespace {

std::atomic<CodecLogSink> installedSink{nullptr};

CodecLogLevel LevelOf(int level) {
    if (level <= AV_LOG_ERROR) {
        return CodecLogLevel::Error;
    }
    if (level <= AV_LOG_WARNING) {
        return CodecLogLevel::Warning;
    }
    return level <= AV_LOG_INFO ? CodecLogLevel::Info : CodecLogLevel::Detail;
}

// libav's callback: formats the message as libav's own printer would and
// passes it on, or drops it when nobody listens.
void LogCallback(void* source, int level, const char* format, va_list arguments) {
    const CodecLogSink sink = installedSink.load();
    if (sink == nullptr || level > av_log_get_level()) {
        return;
    }
    char line[1024];
    int printPrefix = 1;  // every message carries who printed it
    av_log_format_line2(source, level, format, arguments, line, sizeof line, &printPrefix);
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
        line[--length] = '\0';
    }
    if (length > 0) {
        sink(LevelOf(level), line);
    }
}

}  // namespace

void RouteLibavLog() {
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(LogCallback); });
}

void RouteLibavLogTo(CodecLogSink sink) {
    RouteLibavLog();
    installedSink.store(sink);
}

}  // namespace avi
