#include "CodecLogging.h"

#include "avi/CodecLog.h"

namespace avifile {

// Debug messages are off unless a logging rule switches them on.
Q_LOGGING_CATEGORY(codecLog, "aviwriter.codec", QtInfoMsg)

namespace {

const char* LevelName(avi::CodecLogLevel level) {
    switch (level) {
        case avi::CodecLogLevel::Error:
            return "error";
        case avi::CodecLogLevel::Warning:
            return "warning";
        case avi::CodecLogLevel::Info:
            return "info";
        case avi::CodecLogLevel::Detail:
            break;
    }
    return "detail";
}

// Qt's logging is thread-safe, as encoder threads need. An error is the
// codec's own explanation of why it refused (a setting it does not take, a
// size it cannot code): it is shown, while the rest is chatter for those who
// ask for it.
void LogToQt(avi::CodecLogLevel level, const char* line) {
    if (level == avi::CodecLogLevel::Error) {
        qCWarning(codecLog, "%s: %s", LevelName(level), line);
    } else {
        qCDebug(codecLog, "%s: %s", LevelName(level), line);
    }
}

}  // namespace

void RouteCodecMessagesToQtLogging() {
    avi::SetCodecLogSink(LogToQt);
}

}  // namespace avifile
