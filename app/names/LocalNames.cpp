/*
 * Converts file names between the system's bytes and QString without loss. Well-formed UTF-8 is
 * decoded as text, and every other byte becomes one unit from U+DC80 to U+DCFF, which BytesOfName
 * turns back into that byte. ShownName writes such units as \xNN for messages.
 */
#include "LocalNames.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC80;  // U+DC80..U+DCFF: the bytes 0x80..0xFF

// Whether name[i] stands for a byte: a low surrogate of that range that is
// not the second half of a pair.
bool IsEscapedByte(const QString& name, qsizetype i) {
    const char16_t unit = name[i].unicode();
    // A low surrogate after a high one is half of a real character from a four-byte sequence, not
    // an escaped byte.
    return unit >= kEscapeBase && unit <= kEscapeBase + 0x7F &&
           (i == 0 || !name[i - 1].isHighSurrogate());
}

unsigned char EscapedByte(QChar unit) {
    return static_cast<unsigned char>(unit.unicode() - kEscapeBase + 0x80);
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when
// there is none (overlong forms, surrogates and values past U+10FFFF are not
// well-formed).
qsizetype SequenceLength(QByteArrayView bytes) {
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        return 1;
    }
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0x80 to 0xBF (continuations), 0xC0, 0xC1 and 0xF5 on begin no well-formed sequence.
    // The second-byte bounds exclude the rest: after 0xE0 it must be at least 0xA0, after 0xED at
    // most 0x9F, after 0xF0 at least 0x90, and after 0xF4 at most 0x8F.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut short by the end is escaped byte by byte: "\xE2\x82" gives U+DCE2 and U+DC82.
    if (bytes.size() < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (qsizetype i = 2; i < length; ++i) {
        if (!IsContinuation(at(i))) {
            return 0;
        }
    }
    return length;
}

}  // namespace

QString NameFromBytes(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        const qsizetype length = SequenceLength(bytes);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(bytes[0]);
            name.append(QChar(static_cast<char16_t>(kEscapeBase + byte - 0x80)));
            bytes = bytes.sliced(1);
            continue;
        }
        name.append(QString::fromUtf8(bytes.first(length)));
        bytes = bytes.sliced(length);
    }
    return name;
}

QByteArray BytesOfName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype start = 0;
    // i runs up to size so that the text after the last escaped unit is written too; each escaped
    // unit first flushes the text before it as UTF-8.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsEscapedByte(name, i)) {
            continue;
        }
        bytes.append(QStringView(name).sliced(start, i - start).toUtf8());
        if (i < name.size()) {
            bytes.append(static_cast<char>(EscapedByte(name[i])));
        }
        start = i + 1;
    }
    return bytes;
}

QString ShownName(const QString& name) {
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (IsEscapedByte(name, i)) {
            shown += QStringLiteral("\\x") +
                     QString::number(EscapedByte(name[i]), 16).toUpper().rightJustified(2, u'0');
        } else {
            shown += name[i];
        }
    }
    return shown;
}
