/*
 * Reads the frame options into FrameChoices, each value through a small parser that throws
 * UsageError naming the rejected text. ReadFrameChoices reads them in a fixed order: --size first
 * sets the fit to Scale, and --fit, read after it, can override that. Options not given leave
 * FrameChoices' defaults, except autoRotate and order, which are always set. The soundtrack part
 * comes from ReadSoundtrack, which may throw as well.
 */
#include "FrameChoicesReading.h"

#include <QRegularExpression>
#include <utility>

#include "SoundtrackReading.h"
#include "app/pictures/PictureCheck.h"

namespace {

// A picture held longer than a day is a typing error, not a slide show.
constexpr double kLongestSecondsPerPicture = 86400;

FrameFit FitNamed(const QString& text) {
    for (const auto& [name, fit] :
         {std::pair{"crop", FrameFit::Crop}, std::pair{"pad", FrameFit::Pad},
          std::pair{"scale", FrameFit::Scale}}) {
        // Case-insensitive, so "PAD" gives FrameFit::Pad.
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return fit;
        }
    }
    throw UsageError{QStringLiteral("unknown fit '%1' (crop, pad or scale)").arg(text)};
}

// "1920x1080", "1920x" or "x1080" (an X in either case).
QSize SizeNamed(const QString& text) {
    // Each side allows at most 6 digits, so toInt cannot overflow before the range check.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,6})?[xX]([0-9]{1,6})?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
    const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
    // The pattern also accepts a lone "x", so at least one side must be captured. An absent side
    // stays 0: "1920x" gives {1920, 0}.
    const bool given = match.hasMatch() && (match.hasCaptured(1) || match.hasCaptured(2));
    // An empty side is allowed; a given side must lie within 1 to kLargestPictureSide, so "0x480"
    // is refused.
    const auto fits = [&](const QString& side, int value) {
        return side.isEmpty() || (value >= 1 && value <= kLargestPictureSide);
    };
    if (!given || !fits(match.captured(1), width) || !fits(match.captured(2), height)) {
        throw UsageError{QStringLiteral("frame size '%1' is not WxH, Wx or xH with sides from 1 "
                                        "to %2")
                             .arg(text)
                             .arg(kLargestPictureSide)};
    }
    return {width, height};
}

// A colour name (white, darkslategray, ...) or #rgb / #rrggbb.
QRgb ColourNamed(const QString& text) {
    // The pattern admits only letter names of up to 40 characters, #rgb and #rrggbb, so other
    // forms QColor parses, such as #aarrggbb, are refused.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z]{1,40}|#[0-9A-Fa-f]{3}|#[0-9A-Fa-f]{6})$"));
    const QColor colour = QColor::fromString(text.toLower());
    // The alpha test refuses any colour that is not fully opaque, such as Qt's "transparent".
    if (!pattern.match(text).hasMatch() || !colour.isValid() || colour.alpha() != 255) {
        throw UsageError{
            QStringLiteral("background '%1' is not a colour name or #rrggbb").arg(text)};
    }
    return colour.rgb();
}

double SecondsNamed(const QString& text) {
    // Only plain decimals pass: no sign and no exponent, so "1e3" is refused. "0" and "0.0" match
    // the pattern but fail the test for a value above 0.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6})?$"));
    const double seconds = text.toDouble();
    if (!number.match(text).hasMatch() || seconds <= 0 || seconds > kLongestSecondsPerPicture) {
        throw UsageError{QStringLiteral("seconds per picture '%1' is not a number of seconds "
                                        "above 0 and at most 86400")
                             .arg(text)};
    }
    return seconds;
}

}  // namespace

PictureOrder ReadPictureOrder(const Arguments& arguments) {
    const std::optional<QString> text = arguments.ValueIfSet(Option::Sort);
    if (!text) {
        // --sort absent gives name order.
        return PictureOrder::Name;
    }
    for (const auto& [name, order] :
         {std::pair{"name", PictureOrder::Name}, std::pair{"time", PictureOrder::Time},
          std::pair{"exif", PictureOrder::Exif}}) {
        if (text->compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return order;
        }
    }
    throw UsageError{QStringLiteral("unknown order '%1' (name, time or exif)").arg(*text)};
}

FrameChoices ReadFrameChoices(const Arguments& arguments) {
    FrameChoices choices;
    if (const std::optional<QString> size = arguments.ValueIfSet(Option::Size)) {
        choices.size = SizeNamed(*size);
        // A size asked for is filled by the whole picture unless told otherwise.
        choices.fit = FrameFit::Scale;
    }
    if (const std::optional<QString> fit = arguments.ValueIfSet(Option::Fit)) {
        choices.fit = FitNamed(*fit);
    }
    if (const std::optional<QString> colour = arguments.ValueIfSet(Option::Background)) {
        choices.background = ColourNamed(*colour);
    }
    // autoRotate is on unless --no-auto-rotate is present.
    choices.autoRotate = !arguments.IsSet(Option::NoAutoRotate);
    choices.order = ReadPictureOrder(arguments);
    if (const std::optional<QString> seconds = arguments.ValueIfSet(Option::SecondsPerPicture)) {
        choices.secondsPerPicture = SecondsNamed(*seconds);
    }
    choices.sound = ReadSoundtrack(arguments);
    return choices;
}
