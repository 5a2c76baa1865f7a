#include "FrameSizing.h"

#include <algorithm>
#include <cmath>

#include "app/pictures/PictureCheck.h"

namespace {

// Multiples a compressor may need, the smallest first; a size of odd
// multiples of one (63 x 35 of them) is taken only by compressors that need
// no larger multiple.
constexpr int kMultiples[] = {1, 2, 4, 8, 16};

int NearestMultiple(double side, int multiple) {
    const int largest = kLargestPictureSide / multiple * multiple;
    // A tie goes down: ceil(x - 1/2) is x rounded with halves downwards.
    const int rounded = static_cast<int>(std::ceil(side / multiple - 0.5)) * multiple;
    return std::clamp(rounded, multiple, largest);
}

}  // namespace

FrameSizing::FrameSizing(QSize asked, const std::function<QString(QSize)>& refusal)
    : asked_(asked.width() > 0 || asked.height() > 0 ? asked : QSize(0, 0)) {
    if (!Asked() || !refusal) {
        return;
    }
    for (const int multiple : kMultiples) {
        if (refusal(QSize(63 * multiple, 35 * multiple)).isEmpty()) {
            multiple_ = multiple;
            return;
        }
    }
}

QSize FrameSizing::Unrounded(QSize first) const {
    if (!Asked() || first.isEmpty()) {
        return first;
    }
    const auto side = [](double value) {
        return std::clamp(static_cast<int>(std::lround(value)), 1, kLargestPictureSide);
    };
    if (asked_.width() > 0 && asked_.height() > 0) {
        return asked_;
    }
    if (asked_.width() > 0) {
        return {asked_.width(), side(double(first.height()) * asked_.width() / first.width())};
    }
    return {side(double(first.width()) * asked_.height() / first.height()), asked_.height()};
}

QSize FrameSizing::FrameFor(QSize first) const {
    if (!Asked() || first.isEmpty()) {
        return first;
    }
    if (multiple_ == 1) {
        return Unrounded(first);
    }
    // The side that follows the aspect is rounded from its exact value.
    double width = asked_.width();
    double height = asked_.height();
    if (width <= 0) {
        width = double(first.width()) * height / first.height();
    } else if (height <= 0) {
        height = double(first.height()) * width / first.width();
    }
    return {NearestMultiple(width, multiple_), NearestMultiple(height, multiple_)};
}
