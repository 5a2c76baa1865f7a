// What Qt's image readers log while one decode runs on this thread. Some
// decoders (libjpeg's) only warn when the data end early or are damaged, and
// then fill the rest themselves: such a picture is refused all the same.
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

    // The first warning that says the data are damaged or end early; empty
    // when there was none.
    QString Damage() const;

    void Add(const QString& warning) { warnings_.push_back(warning); }

  private:
    std::vector<QString> warnings_;
};
