/*
 * Reads and writes the frames/ keys behind the frame choices for the user's own pictures. Reading
 * starts from a default FrameChoices and lets each present key replace one field: enums through
 * word tables, numbers through patterns and ranges, colours through BackgroundNamed, the sound
 * file through BytesOfName. A bad value is noted in IgnoredFields, and that field keeps its
 * default. Writing emits only what differs from a default FrameChoices, and AtTheirDefaults reuses
 * the writer to tell whether anything would be written at all.
 */
#include "KeptFrameChoices.h"

#include <QColor>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "FrameChoiceBounds.h"
#include "app/names/LocalNames.h"
#include "avi/SoundFile.h"

namespace {

const QString kSize = QStringLiteral("frames/size");
const QString kFit = QStringLiteral("frames/fit");
const QString kSecondsPerPicture = QStringLiteral("frames/secondsPerPicture");
const QString kBackground = QStringLiteral("frames/background");
const QString kAutoRotate = QStringLiteral("frames/autoRotate");
const QString kOrder = QStringLiteral("frames/order");
const QString kAudio = QStringLiteral("frames/audio");
const QString kAudioCodec = QStringLiteral("frames/audioCodec");
const QString kAudioLength = QStringLiteral("frames/audioLength");
const QString kAudioOffset = QStringLiteral("frames/audioOffset");

// The keys IsFrameChoicesKey recognises; ReadFrameChoices reads nothing unless at least one of
// them is present.
const QString kKeys[] = {kSize,  kFit,   kSecondsPerPicture, kBackground,  kAutoRotate,
                         kOrder, kAudio, kAudioCodec,        kAudioLength, kAudioOffset};

// Pairs of a value and its word in the file; the first pair is what WordOf falls back on.
template <typename Value>
using Words = std::vector<std::pair<Value, const char*>>;

const Words<FrameFit> kFits{
    {FrameFit::Crop, "crop"}, {FrameFit::Pad, "pad"}, {FrameFit::Scale, "scale"}};
const Words<AviSoundCoding> kCodings{
    {AviSoundCoding::Pcm, "pcm"}, {AviSoundCoding::Copy, "copy"}, {AviSoundCoding::Mp3, "mp3"}};
const Words<AviSoundLength> kLengths{{AviSoundLength::Video, "video"},
                                     {AviSoundLength::Shortest, "shortest"}};
const Words<PictureOrder> kOrders{
    {PictureOrder::Name, "name"}, {PictureOrder::Time, "time"}, {PictureOrder::Exif, "exif"}};
// Booleans are stored as on and off.
const Words<bool> kSwitch{{true, "on"}, {false, "off"}};

template <typename Value>
QString WordOf(const Words<Value>& words, Value value) {
    for (const auto& [each, word] : words) {
        if (each == value) {
            return QLatin1String(word);
        }
    }
    // A value missing from the table is written as the first word, which reads back as the first
    // value.
    return QLatin1String(words.front().second);
}

// The value at key as text; nullopt when absent.
std::optional<QString> Text(const std::map<QString, IniValue>& values, const QString& key) {
    // Absent gives nullopt, unlike an empty value, which each reader below then notes as broken.
    const auto found = values.find(key);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->second.text;
}

// value set to the value the word at key names; noted when none does.
template <typename Value>
void ReadWord(const std::map<QString, IniValue>& values, const QString& key,
              const Words<Value>& words, Value& value, IgnoredFields& ignored) {
    const std::optional<QString> text = Text(values, key);
    if (!text) {
        return;
    }
    QStringList known;
    for (const auto& [each, word] : words) {
        // Words match exactly, so "Crop" is noted as "'Crop' is not crop, pad, scale" and value is
        // left unchanged.
        if (*text == QLatin1String(word)) {
            value = each;
            return;
        }
        known.append(QLatin1String(word));
    }
    ignored.Add(key, QStringLiteral("'%1' is not %2").arg(*text, known.join(QStringLiteral(", "))));
}

// A file name is one line of text: a list or a control character is not one.
void ReadSoundFile(const std::map<QString, IniValue>& values, AviSoundtrack& sound,
                   IgnoredFields& ignored) {
    const auto found = values.find(kAudio);
    if (found == values.end()) {
        return;
    }
    const QString& name = found->second.text;
    if (!found->second.plain || name.isEmpty() ||
        std::any_of(name.cbegin(), name.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        ignored.Add(kAudio, QStringLiteral("not a file name"));
        return;
    }
    // Only a name that passed is converted with BytesOfName; WriteFrameChoices turns it back with
    // NameFromBytes.
    sound.FileName = BytesOfName(name).toStdString();
}

void ReadSoundCoding(const std::map<QString, IniValue>& values, AviSoundtrack& sound,
                     IgnoredFields& ignored) {
    // Works on a copy, so an MP3 choice this build cannot encode leaves sound.Coding as it was,
    // with a note of its own.
    AviSoundCoding coding = sound.Coding;
    ReadWord(values, kAudioCodec, kCodings, coding, ignored);
    if (coding == AviSoundCoding::Mp3 && avi::SoundCodingSupport().mp3Encoder.empty()) {
        ignored.Add(kAudioCodec, QStringLiteral("this build's FFmpeg has no MP3 encoder"));
        return;
    }
    sound.Coding = coding;
}

// Seconds with at most six decimals, low to high; nullopt when absent or
// broken (noted).
std::optional<double> ReadSeconds(const std::map<QString, IniValue>& values, const QString& key,
                                  double low, double high, IgnoredFields& ignored) {
    const std::optional<QString> text = Text(values, key);
    if (!text) {
        return std::nullopt;
    }
    // An optional sign, one to six digits, then optionally a point and one to six decimals: "2.5"
    // and "-0.25" pass, while "1e3", ".5", "2." and "0.1234567" are noted, as is any number
    // outside low..high.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,6}(\\.[0-9]{1,6})?$"));
    const double seconds = text->toDouble();
    if (!number.match(*text).hasMatch() || seconds < low || seconds > high) {
        ignored.Add(key, QStringLiteral("'%1' is not a number of seconds from %2 to %3")
                             .arg(*text)
                             .arg(low)
                             .arg(high));
        return std::nullopt;
    }
    return seconds;
}

// "WxH", "Wx" or "xH": the sides given, 1 to the largest frame side.
void ReadSize(const std::map<QString, IniValue>& values, QSize& size, IgnoredFields& ignored) {
    const std::optional<QString> text = Text(values, kSize);
    if (!text) {
        return;
    }
    // Each side has up to five digits and either may be left out, but not both: "640x480" gives
    // 640 by 480, "640x" gives 640 by 0, and "x" alone is noted.
    static const QRegularExpression sides(QStringLiteral("^([0-9]{1,5})?[xX]([0-9]{1,5})?$"));
    const QRegularExpressionMatch match = sides.match(*text);
    // A side left out captures nothing, so toInt gives 0, the value SizeText writes back as an
    // empty side.
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    // A side left out always fits; a given one must lie from 1 to kLargestFrameSide, so "0x480" is
    // noted.
    const auto fits = [&](int index, int side) {
        return !match.hasCaptured(index) || (side >= 1 && side <= kLargestFrameSide);
    };
    if (!match.hasMatch() || (!match.hasCaptured(1) && !match.hasCaptured(2)) || !fits(1, width) ||
        !fits(2, height)) {
        ignored.Add(kSize, QStringLiteral("'%1' is not WxH, Wx or xH with sides from 1 to %2")
                               .arg(*text)
                               .arg(kLargestFrameSide));
        return;
    }
    size = QSize(width, height);
}

QString SizeText(QSize size) {
    // Sides of 0 or less are written empty: QSize(640, 0) becomes "640x", which ReadSize reads
    // back as the same size.
    return (size.width() > 0 ? QString::number(size.width()) : QString()) + u'x' +
           (size.height() > 0 ? QString::number(size.height()) : QString());
}

void ReadBackground(const std::map<QString, IniValue>& values, std::optional<QRgb>& background,
                    IgnoredFields& ignored) {
    const std::optional<QString> text = Text(values, kBackground);
    if (!text) {
        return;
    }
    // Unknown names and colours that are not fully opaque both come back from BackgroundNamed as
    // nullopt.
    const std::optional<QRgb> colour = BackgroundNamed(*text);
    if (!colour) {
        ignored.Add(kBackground, QStringLiteral("'%1' is not a colour name or #rrggbb").arg(*text));
        return;
    }
    background = colour;
}

// Six decimals at most, as the reading takes them, without trailing zeros.
QString SecondsText(double seconds) {
    // Trailing zeros, then a bare point, are cut: 2.5 gives "2.500000" then "2.5", 3 gives "3",
    // and -0.0000001 rounds to "-0.000000", becomes "-0" and is written as "0".
    QString text = QString::number(seconds, 'f', 6);
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

}  // namespace

std::optional<QRgb> BackgroundNamed(const QString& text) {
    // Only 1 to 40 letters, #rgb or #rrggbb pass, so other forms QColor parses, such as #aarrggbb,
    // are refused; the text is lowercased for QColor, and a colour that is not fully opaque, such
    // as "transparent", is refused too.
    static const QRegularExpression name(
        QStringLiteral("^(?:[A-Za-z]{1,40}|#[0-9A-Fa-f]{3}|#[0-9A-Fa-f]{6})$"));
    const QColor colour = QColor::fromString(text.toLower());
    if (!name.match(text).hasMatch() || !colour.isValid() || colour.alpha() != 255) {
        return std::nullopt;
    }
    return colour.rgb();
}

bool IsFrameChoicesKey(const QString& key) {
    // Exact match only, so a frames/ key not listed here counts as foreign in ChoicesOf.
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

std::optional<FrameChoices> ReadFrameChoices(const std::map<QString, IniValue>& values,
                                             IgnoredFields& ignored) {
    // With no frames key at all the result is nullopt rather than a FrameChoices of defaults, so a
    // file that never held frame choices yields none.
    const bool any = std::any_of(values.begin(), values.end(),
                                 [](const auto& value) { return IsFrameChoicesKey(value.first); });
    if (!any) {
        return std::nullopt;
    }
    // Each field starts at its default, and each reader below replaces only its own field, when
    // its key is present and valid.
    FrameChoices choices;
    ReadSize(values, choices.size, ignored);
    ReadWord(values, kFit, kFits, choices.fit, ignored);
    // Zero is written as no key: one frame a picture.
    choices.secondsPerPicture =
        ReadSeconds(values, kSecondsPerPicture, 0, kLongestSecondsPerPicture, ignored)
            .value_or(choices.secondsPerPicture);
    ReadBackground(values, choices.background, ignored);
    ReadWord(values, kAutoRotate, kSwitch, choices.autoRotate, ignored);
    ReadWord(values, kOrder, kOrders, choices.order, ignored);
    ReadSoundFile(values, choices.sound, ignored);
    ReadSoundCoding(values, choices.sound, ignored);
    ReadWord(values, kAudioLength, kLengths, choices.sound.Length, ignored);
    choices.sound.OffsetSeconds =
        ReadSeconds(values, kAudioOffset, -kLongestSoundOffset, kLongestSoundOffset, ignored)
            .value_or(choices.sound.OffsetSeconds);
    return choices;
}

void WriteFrameChoices(const FrameChoices& choices, std::map<QString, QString>& values) {
    // A field is written only where it differs from a default FrameChoices, so a saved file holds
    // just the changes and reading fills in the rest from the same defaults.
    const FrameChoices defaults;
    if (choices.size != defaults.size) {
        values[kSize] = SizeText(choices.size);
    }
    if (choices.fit != defaults.fit) {
        values[kFit] = WordOf(kFits, choices.fit);
    }
    // Tested against zero, not against the default: any positive value is written, even one equal
    // to the default.
    if (choices.secondsPerPicture > 0) {
        values[kSecondsPerPicture] = SecondsText(choices.secondsPerPicture);
    }
    // A set background is always written, as QColor::name()'s "#rrggbb", a form BackgroundNamed
    // accepts.
    if (choices.background) {
        values[kBackground] = QColor(*choices.background).name();
    }
    if (choices.autoRotate != defaults.autoRotate) {
        values[kAutoRotate] = WordOf(kSwitch, choices.autoRotate);
    }
    if (choices.order != defaults.order) {
        values[kOrder] = WordOf(kOrders, choices.order);
    }
    const AviSoundtrack& sound = choices.sound;
    // Any non-empty file name is written, converted back with NameFromBytes.
    if (!sound.FileName.empty()) {
        values[kAudio] = NameFromBytes(sound.FileName);
    }
    if (sound.Coding != defaults.sound.Coding) {
        values[kAudioCodec] = WordOf(kCodings, sound.Coding);
    }
    if (sound.Length != defaults.sound.Length) {
        values[kAudioLength] = WordOf(kLengths, sound.Length);
    }
    // Compared exactly as doubles; SecondsText rounds to six decimals, the precision ReadSeconds
    // accepts.
    if (sound.OffsetSeconds != defaults.sound.OffsetSeconds) {
        values[kAudioOffset] = SecondsText(sound.OffsetSeconds);
    }
}

bool AtTheirDefaults(const FrameChoices& choices) {
    // True only when the writer, with its own comparisons, would emit no key at all.
    std::map<QString, QString> values;
    WriteFrameChoices(choices, values);
    return values.empty();
}
