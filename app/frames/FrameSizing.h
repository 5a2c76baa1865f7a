// The frames' size from the first picture's and the size the person asked
// for (FrameChoices::size): a side left at 0 follows the first picture's
// aspect, and where the compressor needs sides of some multiple (an even
// width and height, or multiples of 4), each side goes to the nearest
// multiple, a tie downwards.
#pragma once

#include <QSize>
#include <QString>
#include <functional>

class FrameSizing {
  public:
    // asked: 0 x 0 for the first picture's own size, which is never
    // rounded (a compressor that cannot take it refuses it).
    // refusal: why the compressor cannot take frames of a size, empty when
    // it can; asked here, before any picture is read, for the multiple it
    // needs. Unset: any size goes.
    FrameSizing(QSize asked, const std::function<QString(QSize)>& refusal);

    bool Asked() const { return asked_.width() > 0 || asked_.height() > 0; }
    // The frame size for a first picture of size first (as shown). Safe on
    // any thread.
    QSize FrameFor(QSize first) const;
    // The same before rounding to the compressor's multiple.
    QSize Unrounded(QSize first) const;
    int Multiple() const { return multiple_; }

  private:
    QSize asked_;
    int multiple_ = 1;
};
