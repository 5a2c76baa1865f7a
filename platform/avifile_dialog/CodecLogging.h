// libavcodec's and x264's messages as Qt logging: the category
// "aviwriter.codec", silent unless switched on, e.g.
//
//   QT_LOGGING_RULES="aviwriter.codec.debug=true" aviwriter
//
// Every line is logged at debug level, led by libav's own level
// ("warning: [libx264 @ 0x...] ..."), so one rule shows them all.
#pragma once

#include <QLoggingCategory>

namespace avifile {

Q_DECLARE_LOGGING_CATEGORY(codecLog)

// Sends the core's codec messages to codecLog from now on.
void RouteCodecMessagesToQtLogging();

}  // namespace avifile
