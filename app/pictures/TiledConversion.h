// A picture converted to another pixel format in tiles small enough that
// Qt converts each on the calling thread. Qt 6.4 splits a larger conversion
// into parts that it hands to the global thread pool and waits for; where
// no thread can be made (a limit on address space), that wait never ends.
// A decode must not depend on threads it cannot have.
#pragma once

#include <QImage>

// Throws std::bad_alloc when the converted picture cannot be had.
QImage ConvertInTiles(const QImage& image, QImage::Format format);
