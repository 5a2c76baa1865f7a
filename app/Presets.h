// The six preset pictures, embedded in the program, and the three sets the
// window offers, for use without the window.
#pragma once

#include <QString>
#include <QStringList>

// The embedded file of preset index (0 to 5): the picture the window's
// Image1 to Image6 show, in that order.
QString PresetResource(int index);

enum class PresetSet { Colour, BlackAndWhite, All };

// The set's pictures in frame order, as the window's write command takes them.
QStringList PresetSetResources(PresetSet set);
