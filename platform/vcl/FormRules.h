// The toolkit's small fixed rules, kept free of any window so that they can be
// checked on their own: the default application title, the period that error
// messages get, and where a desktop-centred window goes.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The title that an application without one of its own shows: the file name
// of executablePath without its folder, cut at its first full stop, with every
// character after the first in lower case; the first keeps its case.
QString DefaultApplicationTitle(const QString& executablePath);

// message with a period appended when it is not empty and its last character
// sorts after the period.
QString WithClosingPeriod(const QString& message);

// The top-left corner of a window of outerSize (frame included) centred on a
// desktop of desktop's size: each half-difference truncated toward zero and
// never negative, in the coordinates whose origin is the primary monitor's
// top-left corner.
QPoint DesktopCenteredPosition(const QRect& desktop, const QSize& outerSize);
