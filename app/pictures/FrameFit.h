// How a picture of another size than the frame fills it.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>

#include "DecodedPicture.h"

enum class FrameFit {
    Crop,   // at the top-left, as it is: cut where larger, the frame before kept where smaller
    Pad,    // centred, as it is, on the surround (cut evenly where larger)
    Scale,  // its aspect kept, as large as the frame holds, centred on the surround
};

// Where the picture lands in the frame's coordinates; with Crop and Pad it
// may reach past the frame's edges.
QRect FittedRect(QSize picture, QSize frame, FrameFit fit);

// The picture as a frame of frame's size under fit, 24 bits, on surround,
// for Pad and Scale (scaled by Resample with FrameScaleFilter); Crop leaves
// the picture as it is (the frame before shows where it is smaller). A
// picture of the frame's size comes back as it is.
DecodedPicture FitToFrame(DecodedPicture picture, QSize frame, FrameFit fit, QRgb surround);

// The first picture of a write, with no frame before it: as FitToFrame,
// but Crop too makes a frame of frame's size, the picture at its top-left
// corner on surround.
DecodedPicture FitFirstToFrame(DecodedPicture picture, QSize frame, FrameFit fit, QRgb surround);
