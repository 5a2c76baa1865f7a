// How the pictures of a write become its frames, beyond the pictures
// themselves: what the command line's options say, or the window's frame
// choices, for the user's own pictures. The defaults are what a write was
// before any of them existed: the first picture's size, one frame a
// picture, each later picture of another size drawn at the frame's
// top-left corner, no soundtrack. Two defaults differ on purpose: a
// picture's EXIF orientation is honoured, and transparent pixels show
// white rather than whatever colour they happen to hold.
#pragma once

#include <QColor>
#include <QSize>
#include <optional>

#include "app/inputs/PictureOrder.h"
#include "app/pictures/FrameFit.h"
#include "writer/AviWriter_Single_Compressed.h"

struct FrameChoices {
    FrameFit fit = FrameFit::Crop;  // for pictures of another size than the frame
    // The frames' size. 0 x 0: the first picture's, as shown (after its
    // orientation). One side 0: that side follows the first picture's
    // aspect. Every picture of another size, the first among them, fills
    // it as fit says; whoever offers a size takes FrameFit::Scale for it
    // unless the person chose a fit. Rounded to even sides where the
    // compressor needs them.
    QSize size{0, 0};
    // How long each picture is shown, in seconds, at the job's frame rate:
    // round(seconds x rate), at least one frame, the frames after the first
    // of a picture holding it. 0: one frame a picture.
    double secondsPerPicture = 0;
    // Under transparent pixels and, when set, around a padded or scaled
    // picture too. Unset: white under transparency (the window's canvas),
    // black around a picture, as films are letterboxed. Only its red,
    // green and blue count.
    std::optional<QRgb> background;
    // A picture's EXIF orientation (JPEG, TIFF, WebP, PNG) is honoured:
    // turned and mirrored as it is shown. False: the stored rows as they are.
    bool autoRotate = true;
    // How the pictures of a folder, of a pattern and of a run of names
    // given one after another (a shell's *.jpg, a drop on the window) are
    // ordered. Name keeps such a run as given; a list file always keeps its
    // own order.
    PictureOrder order = PictureOrder::Name;
    AviSoundtrack sound;  // none without a file name
};
