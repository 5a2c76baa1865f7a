/*
 * Holds a write's pictures in frame order and expands printf-style numbered patterns. Names are
 * stored prefix-compressed in bytes_, in blocks of kBlockNames whose offsets blockStarts_ keeps,
 * so At rebuilds a name by decoding at most one block. A pattern keeps only its text and first
 * number, and At formats the wanted number through PatternName. Each run marks where a stretch of
 * names or numbers begins, and At finds it by binary search.
 */
#include "PictureList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "app/names/LocalNames.h"

namespace {

// The conversion at pattern[at] (just past a '%'): its width and whether it
// pads with zeros; the index past its 'd', or npos when it is no number
// conversion.
struct Conversion {
    std::size_t end = std::string::npos;
    int width = 0;
    bool zeros = false;
};

// Takes an optional '0', at most two width digits, then requires 'd': at "05d.png" it gives zeros,
// width 5 and the index past the 'd', while "%123d" and "%ld" give npos.
Conversion ConversionAt(QByteArrayView pattern, qsizetype at) {
    Conversion conversion;
    if (at < pattern.size() && pattern[at] == '0') {
        conversion.zeros = true;
        ++at;
    }
    qsizetype digits = 0;
    while (at < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[at])) &&
           digits < 2) {
        conversion.width = conversion.width * 10 + (pattern[at] - '0');
        ++at;
        ++digits;
    }
    if (at < pattern.size() && pattern[at] == 'd') {
        conversion.end = static_cast<std::size_t>(at + 1);
    }
    return conversion;
}

}  // namespace

// '%%' is skipped as a literal; any other '%' that starts no conversion, a trailing one included,
// makes the name no pattern, and "f%d_%d.png" is refused for having two conversions.
bool IsNumberPattern(QByteArrayView name) {
    int conversions = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        const Conversion conversion = ConversionAt(name, i + 1);
        if (conversion.end == std::string::npos) {
            return false;
        }
        ++conversions;
        i = static_cast<qsizetype>(conversion.end) - 1;
    }
    return conversions == 1;
}

QByteArray PatternName(const std::string& pattern, std::int64_t number) {
    QByteArray name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name += '%';
            ++i;
            continue;
        }
        const Conversion conversion =
            ConversionAt(QByteArrayView(pattern.data(), static_cast<qsizetype>(pattern.size())),
                         static_cast<qsizetype>(i + 1));
        // Any width the pattern gives (at most 99), padded as printf pads.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        const std::string_view written(digits, static_cast<std::size_t>(end - digits));
        const bool negative = number < 0;
        const std::size_t padding =
            written.size() < static_cast<std::size_t>(conversion.width)
                ? static_cast<std::size_t>(conversion.width) - written.size()
                : 0;
        // With the zero flag the padding goes between sign and digits, as printf does: -7 under
        // %05d gives "-0007"; otherwise spaces lead, so 42 under %5d gives "   42".
        if (conversion.zeros) {
            name += written.substr(0, negative ? 1 : 0);
            name += QByteArray(static_cast<qsizetype>(padding), '0');
            name += written.substr(negative ? 1 : 0);
        } else {
            name += QByteArray(static_cast<qsizetype>(padding), ' ');
            name += written;
        }
        i = conversion.end - 1;
    }
    return name;
}

// Text before the first conversion goes to before and the rest to after, with nothing added for a
// later conversion: "f%%%05d.png" splits into "f%" and ".png".
PatternParts SplitPattern(QByteArrayView pattern) {
    PatternParts parts;
    bool numberSeen = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        QByteArray& part = numberSeen ? parts.after : parts.before;
        if (pattern[i] != '%') {
            part += pattern[i];
        } else if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            part += '%';
            ++i;
        } else {
            const Conversion conversion = ConversionAt(pattern, i + 1);
            numberSeen = true;
            if (conversion.end != std::string::npos) {
                i = static_cast<qsizetype>(conversion.end) - 1;
            }
        }
    }
    return parts;
}

namespace {

// Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02.
void PutLength(std::string& bytes, std::size_t length) {
    while (length >= 0x80) {
        bytes += static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    bytes += static_cast<char>(length);
}

// Reads until a byte below 0x80, as PutLength writes them, leaving at just past that byte.
std::size_t TakeLength(const std::string& bytes, std::size_t& at) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        length |= std::size_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) {
            return length;
        }
    }
}

}  // namespace

void PictureList::AddNamed(Kind kind, QByteArrayView name) {
    // A run ends where the kind changes, so its names are consecutive in the name numbering and At
    // reaches one as firstName plus its offset.
    if (runs_.empty() || runs_.back().kind != kind) {
        runs_.push_back(Run{kind, size_, names_, {}, 0});
    }
    std::size_t shared = 0;
    // Each block's first name is stored whole, with shared length 0, so NameBytes can start
    // decoding there; later names share a prefix with the name before, even one of an earlier run:
    // "f10.png" after "f9.png" stores 0x01 0x06 "10.png".
    if (names_ % kBlockNames == 0) {
        blockStarts_.push_back(bytes_.size());
    } else {
        const qsizetype most = std::min(name.size(), lastName_.size());
        while (static_cast<qsizetype>(shared) < most && name[shared] == lastName_[shared]) {
            ++shared;
        }
    }
    const QByteArrayView differing = name.sliced(static_cast<qsizetype>(shared));
    PutLength(bytes_, shared);
    PutLength(bytes_, static_cast<std::size_t>(differing.size()));
    bytes_.append(differing.data(), static_cast<std::size_t>(differing.size()));
    lastName_ = name.toByteArray();
    ++names_;
    ++size_;
}

void PictureList::AddName(QByteArrayView name) {
    AddNamed(Kind::Names, name);
}

void PictureList::AddEmbedded(const QString& resource) {
    AddNamed(Kind::Embedded, resource.toUtf8());
}

void PictureList::AddPattern(const QByteArray& pattern, std::int64_t first, std::int64_t count) {
    // An empty pattern gets no run, so every run holds a picture and the run starts rise strictly,
    // as the search in At needs.
    if (count <= 0) {
        return;
    }
    runs_.push_back(Run{Kind::Pattern, size_, 0, pattern.toStdString(), first});
    size_ += static_cast<std::size_t>(count);
}

QByteArray PictureList::NameBytes(std::size_t name) const {
    std::size_t at = blockStarts_[name / kBlockNames];
    QByteArray bytes;
    // Name 70 decodes names 64 to 70, each step cutting the text to its shared length and
    // appending its differing bytes.
    for (std::size_t i = name / kBlockNames * kBlockNames; i <= name; ++i) {
        const std::size_t shared = TakeLength(bytes_, at);
        const std::size_t differing = TakeLength(bytes_, at);
        bytes.truncate(static_cast<qsizetype>(shared));
        bytes.append(bytes_.data() + at, static_cast<qsizetype>(differing));
        at += differing;
    }
    return bytes;
}

PictureFile PictureList::At(std::size_t index) const {
    // The last run that begins at or before index holds it.
    const auto after = std::upper_bound(
        runs_.begin(), runs_.end(), index,
        [](std::size_t picture, const Run& run) { return picture < run.firstPicture; });
    // index must be below Size(). Runs starting at pictures 0, 3 and 13 put index 5 in the second
    // run at offset 2; if that run is a pattern numbered from 1, it formats number 3.
    const Run& run = *(after - 1);
    const std::size_t offset = index - run.firstPicture;
    switch (run.kind) {
        case Kind::Pattern:
            return UserPicture(NameFromBytes(
                PatternName(run.pattern, run.firstNumber + static_cast<std::int64_t>(offset))));
        case Kind::Embedded:
            return EmbeddedPicture(QString::fromUtf8(NameBytes(run.firstName + offset)));
        case Kind::Names:
            break;
    }
    return UserPicture(NameFromBytes(NameBytes(run.firstName + offset)));
}
