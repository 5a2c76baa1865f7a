// The data rate asked for against the data rate written, for every
// compressor that takes one, on the preset pictures: the colour set
// (350 x 262) and the grey set (384 x 288, 8-bit, written as 24-bit), clips
// of 1, 3, 6 and 100 frames that show the set's three pictures in turn, at
// 25 frames per second. Files go through the AVI library's compressing
// stream (AVIMakeCompressedStream, AVIStreamWrite) and are read back by
// libavformat. A measurement, not a test: it prints a table and exits 0.
//
//   data_rate_table [quality 0..10000, default 7500] [KB/s,KB/s,...]
//
// Columns: the requested rate; the written rate (video payload / duration);
// the worst rate of any prefix of the clip (the first n frames over n
// frames' time); frames decoded; the lowest PSNR of a decoded frame against
// its source; and for a generous rate whether the stored frames have the
// sizes of those written without a rate. Before each set, the compressor's
// floor (avi::DataRateFloor) for each of its pictures and the one stated for
// the frame size alone.
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "avi/Compressors.h"
#include "avi/DataRateFloor.h"
#include "avi/FourCc.h"
#include "platform/avifile/AviFile.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/AviProbe.h"
#include "tests/support/TestFiles.h"

namespace {

// A KB is 1024 bytes throughout: the asked rate becomes dwBytesPerSecond through it and every
// measured rate is divided by it, so asked and written compare in one unit.
constexpr double kBytesPerKilobyte = 1024.0;
// The stream's rate is dwRate / dwScale = 25 / 1, and every measured rate counts n frames as n /
// 25 seconds.
constexpr int kFramesPerSecond = 25;
// An asked rate at or above this counts as generous: its row compares the stored frame sizes with
// the write without a rate instead of checking the cap; the default list's last rate, 100000,
// lands here.
constexpr double kGenerousKilobytesPerSecond = 100000.0;

struct PictureSet {
    const char* name;
    std::vector<const char*> files;
};

const PictureSet kSets[] = {
    {"colour", {"hand_with_circuit_board.bmp", "board_camera.bmp", "blue_bubbles.bmp"}},
    {"grey", {"lathe_camera_frame.bmp", "motorcycle.bmp", "press_camera_frame.bmp"}},
};

// One header serves a whole set: Load overwrites it for each file, so it describes the last
// picture read, and Write declares it for every frame, so the pictures of a set are taken to share
// one size.
struct Dibs {
    BITMAPINFOHEADER header{};
    std::vector<std::vector<std::uint8_t>> pictures;
};

// Any file that cannot be read ends the whole process with status 1, before any row of its set is
// printed.
Dibs Load(const PictureSet& set) {
    Dibs dibs;
    for (const char* file : set.files) {
        const QImage image = QImage(QString::fromUtf8(PRESETS_FOLDER "/") + QString::fromUtf8(file))
                                 .convertToFormat(QImage::Format_RGB888);
        if (image.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", file);
            std::exit(1);
        }
        const int width = image.width();
        const int height = image.height();
        // DIB rows are padded to a multiple of 4 bytes: width 350 gives 1050 bytes, 1050 + 3 =
        // 1053, masked down to 1052.
        const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
        dibs.header.biSize = sizeof(BITMAPINFOHEADER);
        dibs.header.biWidth = width;
        dibs.header.biHeight = height;
        dibs.header.biPlanes = 1;
        dibs.header.biBitCount = 24;
        dibs.header.biCompression = BI_RGB;
        dibs.header.biSizeImage = rowBytes * static_cast<std::uint32_t>(height);
        // Zero-filled, so the padding bytes at the end of each row stay 0.
        std::vector<std::uint8_t> dib(dibs.header.biSizeImage, 0);
        for (int y = 0; y < height; ++y) {
            // A DIB stores its bottom row first: DIB row y comes from image scan line height - 1 -
            // y, and grey pictures arrive here already widened to RGB888, hence written as 24-bit.
            const std::uint8_t* from = image.constScanLine(height - 1 - y);
            std::uint8_t* to = dib.data() + static_cast<std::size_t>(y) * rowBytes;
            for (int x = 0; x < width; ++x) {  // RGB to the DIB's BGR
                to[x * 3 + 0] = from[x * 3 + 2];
                to[x * 3 + 1] = from[x * 3 + 1];
                to[x * 3 + 2] = from[x * 3 + 0];
            }
        }
        dibs.pictures.push_back(std::move(dib));
    }
    return dibs;
}

// Builds a file with one uncompressed video stream, wraps it in a compressing stream with the
// given options, declares the 24-bit format and writes the frames; true only when every step and
// the file's release succeed.
bool Write(const std::string& path, const Dibs& dibs, int frames,
           const AVICOMPRESSOPTIONS& options) {
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) {
        return false;
    }
    AVISTREAMINFOA info{};
    info.fccType = mmioStringToFOURCCA("vids", 0);
    info.dwScale = 1;
    info.dwRate = kFramesPerSecond;
    SetRect(&info.rcFrame, 0, 0, dibs.header.biWidth, dibs.header.biHeight);
    PAVISTREAM raw = nullptr;
    PAVISTREAM compressed = nullptr;
    HRESULT result = AVIFileCreateStreamA(file, &raw, &info);
    if (result == AVIERR_OK) {
        result = AVIMakeCompressedStream(&compressed, raw, &options, nullptr);
    }
    if (result == AVIERR_OK) {
        // The format is set on the compressing stream, so it is the input the compressor receives,
        // not what is stored.
        result = AVIStreamSetFormat(compressed, 0, &dibs.header, sizeof dibs.header);
    }
    // The loop stops at the first failing write; frame i takes picture i mod the picture count, so
    // 6 frames over three pictures show each twice.
    for (int i = 0; result == AVIERR_OK && i < frames; ++i) {
        const auto& picture = dibs.pictures[static_cast<std::size_t>(i) % dibs.pictures.size()];
        result = AVIStreamWrite(compressed, i, 1, picture.data(), static_cast<LONG>(picture.size()),
                                0, nullptr, nullptr);
    }
    // Both streams are released, compressing one first, before the file, on success and on failure
    // alike.
    if (compressed != nullptr) {
        AVIStreamRelease(compressed);
    }
    if (raw != nullptr) {
        AVIStreamRelease(raw);
    }
    return AVIFileRelease(file) == AVIERR_OK && result == AVIERR_OK;
}

// Rates are in KB/s; sizes holds each stored packet's size in read order; lowestPsnr stays 0 when
// the write failed and becomes infinity when it succeeded but nothing decoded.
struct Outcome {
    bool written = false;
    double kilobytesPerSecond = 0;
    double worstPrefix = 0;
    std::vector<std::int64_t> sizes;
    std::size_t decoded = 0;
    double lowestPsnr = 0;
};

// A kilobytesPerSecond of 0 or less writes without a rate; each call writes into its own scratch
// folder.
Outcome Measure(const Dibs& dibs, FOURCC handler, DWORD quality, double kilobytesPerSecond,
                int frames) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("rate.avi");
    AVICOMPRESSOPTIONS options{};
    options.fccType = mmioStringToFOURCCA("vids", 0);
    options.fccHandler = handler;
    options.dwQuality = quality;
    options.dwFlags = AVICOMPRESSF_VALID;
    if (kilobytesPerSecond > 0) {
        // For example 50 KB/s asks for 50 × 1024 = 51200 bytes per second.
        options.dwBytesPerSecond = static_cast<DWORD>(kilobytesPerSecond * kBytesPerKilobyte);
        options.dwFlags |= AVICOMPRESSF_DATARATE;
    }
    Outcome outcome;
    outcome.written = Write(path, dibs, frames, options);
    if (!outcome.written) {
        return outcome;
    }
    const testsupport::AviProbe probe(path);
    std::int64_t total = 0;
    // After n packets the prefix rate is total / (n / 25) / 1024: a first packet of 8192 bytes
    // alone gives 8192 / 0.04 / 1024 = 200 KB/s, so a large first frame can set the worst prefix.
    for (const auto& packet : probe.Packets()) {
        total += packet.size;
        outcome.sizes.push_back(packet.size);
        const double seconds = static_cast<double>(outcome.sizes.size()) / kFramesPerSecond;
        outcome.worstPrefix =
            std::max(outcome.worstPrefix, static_cast<double>(total) / seconds / kBytesPerKilobyte);
    }
    // The written rate divides by the frames asked for, not the packets read back, so packets that
    // are absent lower it.
    outcome.kilobytesPerSecond =
        static_cast<double>(total) / (double(frames) / kFramesPerSecond) / kBytesPerKilobyte;
    const auto decoded = probe.DecodeFrames();
    outcome.decoded = decoded.size();
    outcome.lowestPsnr = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // Decoded frame i is compared with the picture written as frame i, the same i mod count
        // rotation as Write uses.
        const auto& picture = dibs.pictures[i % dibs.pictures.size()];
        const auto source =
            testsupport::FromBottomUpDib(picture.data(), dibs.header.biWidth, dibs.header.biHeight);
        outcome.lowestPsnr = std::min(
            outcome.lowestPsnr, testsupport::Psnr(decoded[i], source, source.width, source.height));
    }
    return outcome;
}

// Splits on commas and parses each item with std::stod; the condition start <= size lets the item
// after the last comma be read, and an empty item makes std::stod throw.
std::vector<double> ParseRates(const char* text) {
    std::vector<double> rates;
    std::string list = text;
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        rates.push_back(std::stod(list.substr(start, end - start)));
        start = end + 1;
    }
    return rates;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_QUIET);
    // std::stoul throws on a first argument that is not a number; without one the quality is 7500.
    const DWORD quality = argc > 1 ? static_cast<DWORD>(std::stoul(argv[1])) : 7500;
    const std::vector<double> rates =
        ParseRates(argc > 2 ? argv[2] : "10,20,50,100,200,500,100000");
    // The AVI library is initialised before any file call and ended with AVIFileExit after the
    // last one.
    AVIFileInit();
    std::printf("quality %lu; KB = 1024 bytes; 25 frames per second\n",
                static_cast<unsigned long>(quality));
    std::printf("%-6s %-6s %6s %9s %9s %7s %9s %7s %7s %s\n", "codec", "set", "frames", "asked",
                "written", "ratio", "worst-pfx", "decoded", "minPSNR", "note");
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        // Compressors that take no data rate get no rows at all.
        if (!compressor.usesDataRate) {
            continue;
        }
        for (const PictureSet& set : kSets) {
            const Dibs dibs = Load(set);
            const int width = dibs.header.biWidth;
            const int height = dibs.header.biHeight;
            // A null picture asks the floor stated for the frame size alone; the result is divided
            // by 1024 to print in the table's KB.
            const auto floorOf = [&](const std::uint8_t* picture) {
                return avi::DataRateFloor(compressor.handler, width, height, kFramesPerSecond, 1,
                                          picture) /
                       kBytesPerKilobyte;
            };
            std::string pictureFloors;
            for (const auto& picture : dibs.pictures) {
                char text[32];
                std::snprintf(text, sizeof text, " %.1f", floorOf(picture.data()));
                pictureFloors += text;
            }
            std::printf(
                "%s %s %dx%d: floor per picture%s KB/s; stated for the frame size %.1f "
                "KB/s\n",
                avi::FourCcText(compressor.handler).c_str(), set.name, width, height,
                pictureFloors.c_str(), floorOf(nullptr));
            // The write without a rate comes first at each length, since the generous rows compare
            // their packet sizes with it.
            for (const int frames : {1, 3, 6, 100}) {
                const Outcome plain = Measure(dibs, compressor.handler, quality, 0, frames);
                std::printf("%-6s %-6s %6d %9s %9.1f %7s %9.1f %3zu/%-3d %7.2f\n",
                            avi::FourCcText(compressor.handler).c_str(), set.name, frames, "none",
                            plain.kilobytesPerSecond, "", plain.worstPrefix, plain.decoded, frames,
                            plain.lowestPsnr);
                for (const double asked : rates) {
                    const Outcome capped =
                        Measure(dibs, compressor.handler, quality, asked, frames);
                    if (!capped.written) {
                        std::printf("%-6s %-6s %6d %9.0f  WRITE FAILED\n",
                                    avi::FourCcText(compressor.handler).c_str(), set.name, frames,
                                    asked);
                        continue;
                    }
                    std::string note;
                    if (asked >= kGenerousKilobytesPerSecond) {
                        note = capped.sizes == plain.sizes ? "sizes as without a rate"
                                                           : "DIFFERS from without a rate";
                    } else if (capped.worstPrefix > asked * 1.05) {
                        note = "over +5%";
                    }
                    std::printf("%-6s %-6s %6d %9.0f %9.1f %7.3f %9.1f %3zu/%-3d %7.2f %s\n",
                                avi::FourCcText(compressor.handler).c_str(), set.name, frames,
                                asked, capped.kilobytesPerSecond, capped.kilobytesPerSecond / asked,
                                capped.worstPrefix, capped.decoded, frames, capped.lowestPsnr,
                                note.c_str());
                }
                // Flushed after each clip length, so the table shows its rows as they are
                // measured.
                std::fflush(stdout);
            }
        }
    }
    AVIFileExit();
    return 0;
}
