// A decoded picture as a DIB held in plain memory: what a reader thread
// hands over, with no GDI object or toolkit bitmap involved.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>
#include <vector>

class DecodedPicture {
  public:
    // info: a BITMAPINFO (a 40-byte header, then colours or masks); the rows
    // in the header's row order, padded to 4 bytes.
    DecodedPicture(std::vector<std::uint8_t> info, std::vector<std::uint8_t> rows);
    // The rows are image's scan lines, top row first; info's height is
    // negative to say so.
    DecodedPicture(std::vector<std::uint8_t> info, QImage image);

    int Width() const;
    int Height() const;
    int BitCount() const;
    std::span<const std::uint8_t> Info() const { return info_; }
    std::span<const std::uint8_t> Rows() const;

  private:
    std::vector<std::uint8_t> info_;
    std::vector<std::uint8_t> rows_;
    QImage image_;  // holds the rows when they came from one of Qt's readers
};
