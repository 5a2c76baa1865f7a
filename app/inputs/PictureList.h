// The pictures of one write, in frame order, held compactly: the names of
// files in one byte buffer, each stored as the length it shares with the
// name before it and the bytes that differ; a numbered pattern as itself and
// its range of numbers. 100,000 names from one folder cost about their
// differing bytes, never an object or an offset per picture.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/pictures/PictureFile.h"

class PictureList {
  public:
    // A file the user named, as the system's bytes.
    void AddName(QByteArrayView name);
    // count pictures named by a printf pattern with one number (f%05d.png),
    // numbered from first on.
    void AddPattern(const QByteArray& pattern, std::int64_t first, std::int64_t count);
    // One of the program's embedded pictures.
    void AddEmbedded(const QString& resource);

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    PictureFile At(std::size_t index) const;

  private:
    enum class Kind { Names, Pattern, Embedded };
    // Pictures from firstPicture on: names from firstName on, or a pattern's
    // numbers.
    struct Run {
        Kind kind;
        std::size_t firstPicture;
        std::size_t firstName = 0;  // Names, Embedded: the number of its first name
        std::string pattern;
        std::int64_t firstNumber = 0;
    };
    void AddNamed(Kind kind, QByteArrayView name);
    QByteArray NameBytes(std::size_t name) const;

    // Names are read from the start of their block: every block's first
    // name is stored whole.
    static constexpr std::size_t kBlockNames = 32;
    std::string bytes_;  // per name: shared length, differing length, differing bytes
    std::vector<std::uint64_t> blockStarts_;  // where each block begins in bytes_
    std::size_t names_ = 0;
    QByteArray lastName_;
    std::vector<Run> runs_;
    std::size_t size_ = 0;
};

// The name of picture number in pattern: its one conversion (%d, %5d,
// %05d) replaced by the number, %% by %.
QByteArray PatternName(const std::string& pattern, std::int64_t number);

// Whether name is such a pattern: exactly one number conversion, and every
// other % doubled.
bool IsNumberPattern(QByteArrayView name);

// The literal text of such a pattern before its number and after it, %% as %.
struct PatternParts {
    QByteArray before;
    QByteArray after;
};
PatternParts SplitPattern(QByteArrayView pattern);
