/*
 * Keeps a possibly long list of pictures compactly and builds each PictureFile only when asked.
 * Names are packed end to end in one byte buffer, with one end offset per name. Consecutive names
 * of one kind share a run, while a numbered pattern is a run of its own that keeps only the
 * pattern and its first number. At finds a picture's run by a binary search over each run's first
 * index.
 */
#include "PictureList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "LocalNames.h"

namespace {

// The conversion at pattern[at] (just past a '%'): its width and whether it
// pads with zeros; the index past its 'd', or npos when it is no number
// conversion.
struct Conversion {
    std::size_t end = std::string::npos;
    int width = 0;
    bool zeros = false;
};

// An optional '0', then at most two width digits, then 'd': after "%03d" the width is 3 with
// zeros, while "%123d" meets '3' where 'd' must be and so is no number conversion.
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

// "%%" is skipped as a literal; any other '%' must begin a number conversion. "img%04d.png" and
// "a%%b%d" pass, while "%d%d" and "%s" fail.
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

// Meant for patterns IsNumberPattern accepts: "img%04d.png" with number 7 gives "img0007.png", and
// "%%" becomes one '%'.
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
        char digits[32];
        std::snprintf(digits, sizeof digits, conversion.zeros ? "%0*lld" : "%*lld",
                      conversion.width, static_cast<long long>(number));
        name += digits;
        i = conversion.end - 1;
    }
    return name;
}

// A new run starts only when the kind changes, recording the picture index and name slot it begins
// at; slot i ends at ends_[i].
void PictureList::AddNamed(Kind kind, QByteArrayView name) {
    if (runs_.empty() || runs_.back().kind != kind) {
        runs_.push_back(Run{kind, size_, ends_.size(), {}, 0});
    }
    bytes_.append(name.data(), static_cast<std::size_t>(name.size()));
    ends_.push_back(bytes_.size());
    ++size_;
}

void PictureList::AddName(QByteArrayView name) {
    AddNamed(Kind::Names, name);
}

void PictureList::AddEmbedded(const QString& resource) {
    AddNamed(Kind::Embedded, resource.toUtf8());
}

// A count of zero or less adds nothing; a pattern run takes no name slots.
void PictureList::AddPattern(const QByteArray& pattern, std::int64_t first, std::int64_t count) {
    if (count <= 0) {
        return;
    }
    runs_.push_back(Run{Kind::Pattern, size_, 0, pattern.toStdString(), first});
    size_ += static_cast<std::size_t>(count);
}

// Slot i spans from the end of slot i-1 (from 0 for the first slot) to ends_[i].
QByteArrayView PictureList::NameBytes(std::size_t name) const {
    const std::uint64_t begin = name == 0 ? 0 : ends_[name - 1];
    return {bytes_.data() + begin, static_cast<qsizetype>(ends_[name] - begin)};
}

// index must be below the list's size. With a run of 3 names at 0 and a pattern run at 3 with
// first number 10, index 4 lies in the pattern run at offset 1 and becomes number 11.
PictureFile PictureList::At(std::size_t index) const {
    // The last run that begins at or before index holds it.
    const auto after = std::upper_bound(
        runs_.begin(), runs_.end(), index,
        [](std::size_t picture, const Run& run) { return picture < run.firstPicture; });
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
