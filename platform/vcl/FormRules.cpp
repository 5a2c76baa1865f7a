#include "FormRules.h"

#include <algorithm>

QString DefaultApplicationTitle(const QString& executablePath) {
    // Both separators count, so a path from either platform yields its file name.
    const qsizetype lastSeparator =
        std::max(executablePath.lastIndexOf(u'/'), executablePath.lastIndexOf(u'\\'));
    QString title = executablePath.mid(lastSeparator + 1);
    const qsizetype firstStop = title.indexOf(u'.');
    if (firstStop >= 0) {
        title.truncate(firstStop);
    }
    if (title.size() > 1) {
        title = title.left(1) + title.mid(1).toLower();
    }
    return title;
}

QString WithClosingPeriod(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') {
        return message + u'.';
    }
    return message;
}

QPoint DesktopCenteredPosition(const QRect& desktop, const QSize& outerSize) {
    // Integer division truncates toward zero, as the placement rule wants.
    const int left = (desktop.width() - outerSize.width()) / 2;
    const int top = (desktop.height() - outerSize.height()) / 2;
    return {std::max(left, 0), std::max(top, 0)};
}
