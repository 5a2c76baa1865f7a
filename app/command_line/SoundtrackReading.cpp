/*
 * Reads the soundtrack options into an AviSoundtrack. Without --audio, any of --audio-codec,
 * --shortest or --audio-offset is a usage error rather than being ignored. The codec name and the
 * offset are checked by helpers that throw UsageError with the rejected text. SoundCodingList
 * describes the codings and the reading library for --list-compressors. Both the acceptance of mp3
 * and the mp3 line depend on avi::SoundCodingSupport reporting a non-empty encoder name.
 */
#include "SoundtrackReading.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "app/names/LocalNames.h"
#include "avi/SoundFile.h"

namespace {

// A day either way: more is a typing error, not a soundtrack.
constexpr double kLongestOffsetSeconds = 86400;

AviSoundCoding CodingNamed(const QString& text) {
    // The name is compared after lower-casing, so "PCM" is accepted.
    const QString coding = text.toLower();
    if (coding == QStringLiteral("pcm")) {
        return AviSoundCoding::Pcm;
    }
    if (coding == QStringLiteral("copy")) {
        return AviSoundCoding::Copy;
    }
    // Unknown names are refused before the encoder is checked, so a misspelling gets the list of
    // names rather than the missing-encoder message.
    if (coding != QStringLiteral("mp3")) {
        throw UsageError{QStringLiteral("unknown audio codec '%1' (pcm, copy or mp3)").arg(text)};
    }
    if (avi::SoundCodingSupport().mp3Encoder.empty()) {
        throw UsageError{
            QStringLiteral("--audio-codec mp3: this build's FFmpeg has no MP3 "
                           "encoder (libmp3lame); pcm and copy remain")};
    }
    return AviSoundCoding::Mp3;
}

double OffsetSeconds(const QString& text) {
    // An optional sign and up to 6 digits on each side of the point are allowed: "-1.5" gives
    // -1.5. The bound of 86400 is inclusive in either direction.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,6}(\\.[0-9]{1,6})?$"));
    const double seconds = text.toDouble();
    if (!number.match(text).hasMatch() || std::abs(seconds) > kLongestOffsetSeconds) {
        throw UsageError{QStringLiteral("audio offset '%1' is not a number of seconds from "
                                        "-86400 to 86400")
                             .arg(text)};
    }
    return seconds;
}

}  // namespace

AviSoundtrack ReadSoundtrack(const Arguments& arguments) {
    AviSoundtrack sound;
    const std::optional<QString> file = arguments.ValueIfSet(Option::Audio);
    if (!file) {
        for (const Option option : {Option::AudioCodec, Option::Shortest, Option::AudioOffset}) {
            if (arguments.IsSet(option)) {
                throw UsageError{QStringLiteral("--%1 needs a soundtrack: give one with --audio "
                                                "FILE")
                                     .arg(QLatin1String(SpecOf(option).longName))};
            }
        }
        return sound;
    }
    // The file name is converted by BytesOfName before it becomes a std::string.
    sound.FileName = BytesOfName(*file).toStdString();
    if (const std::optional<QString> coding = arguments.ValueIfSet(Option::AudioCodec)) {
        // Without --audio-codec, Coding keeps AviSoundtrack's default.
        sound.Coding = CodingNamed(*coding);
    }
    // Length is always set: Shortest only with --shortest, otherwise Video.
    sound.Length =
        arguments.IsSet(Option::Shortest) ? AviSoundLength::Shortest : AviSoundLength::Video;
    if (const std::optional<QString> offset = arguments.ValueIfSet(Option::AudioOffset)) {
        sound.OffsetSeconds = OffsetSeconds(*offset);
    }
    return sound;
}

QString SoundCodingList() {
    const avi::SoundSupport support = avi::SoundCodingSupport();
    QString list = QStringLiteral("\nSoundtrack codings (--audio-codec):\n");
    list += QStringLiteral("  pcm   16-bit PCM at the sound's own rate and channels (at most 8)\n");
    list += QStringLiteral("  copy  an MP3 sound's frames as they are\n");
    // Whether mp3 is offered depends on the same non-empty encoder name that CodingNamed checks.
    list += support.mp3Encoder.empty()
                ? QStringLiteral("  mp3   not offered: this build's FFmpeg has no libmp3lame\n")
                : QStringLiteral("  mp3   MP3 through %1, one or two channels, 8 to 48 kHz\n")
                      .arg(QString::fromStdString(support.mp3Encoder));
    QStringList decoders;
    for (const std::string& decoder : support.decoders) {
        decoders.append(QString::fromStdString(decoder));
    }
    list += QStringLiteral("Soundtracks are read with %1; decoders among them: %2\n")
                .arg(QString::fromStdString(support.library), decoders.join(QStringLiteral(", ")));
    return list;
}
