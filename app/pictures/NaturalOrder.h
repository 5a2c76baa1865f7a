// The order in which a folder's pictures become frames: as people count,
// so that "f2.png" comes before "f10.png".
#pragma once

#include <QByteArrayView>

// Runs of digits compare by their value (leading zeros aside; of equal
// values, fewer zeros first), everything else byte by byte.
bool NaturalLess(QByteArrayView a, QByteArrayView b);
