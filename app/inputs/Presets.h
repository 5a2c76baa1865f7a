// The six preset pictures, embedded in the program, and the three sets the
// window's radio buttons choose, for the window and the command line alike.
#pragma once

#include <QString>
#include <QStringList>

// The embedded file of preset index (0 to 5): the picture the window's
// Image1 to Image6 show, in that order.
QString PresetResource(int index);

enum class PresetSet { Colour, BlackAndWhite, All };

// A set's presets: count indexes from first on, in frame order.
struct PresetRange {
    int first;
    int count;
};
PresetRange RangeOf(PresetSet set);

// The set's pictures in frame order, as the window's write command takes them.
QStringList PresetSetResources(PresetSet set);
