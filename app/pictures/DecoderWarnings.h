// What Qt's image readers and the libraries under them log while one decode
// runs on this thread. Some decoders (libjpeg's) only warn when the data end
// early or are damaged, and then fill the rest themselves: such a picture is
// refused all the same. libtiff's errors, which it would print on stderr
// itself, are taken here too; its warnings are dropped, as the command line
// drops Qt's.
#pragma once

#include <QString>
#include <vector>

class DecoderWarnings {
  public:
    // Collects until destroyed, from this thread only.
    DecoderWarnings();
    ~DecoderWarnings();
    DecoderWarnings(const DecoderWarnings&) = delete;
    DecoderWarnings& operator=(const DecoderWarnings&) = delete;

    // The first error, or else the first warning that says the data are
    // damaged or end early; empty when there was neither.
    QString Damage() const;

    void Add(const QString& warning) { warnings_.push_back(warning); }
    void AddError(const QString& error) { errors_.push_back(error); }

  private:
    std::vector<QString> warnings_;
    std::vector<QString> errors_;
};
