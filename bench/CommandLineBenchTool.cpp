// The helper program of bench/command_line_bench.py and bench/frame_path_bench.py:
//
//   command_line_bench_tool generate PRESETS_FOLDER OUT_FOLDER COUNT [WxH]
//       writes COUNT BMP pictures 00000.bmp, 00001.bmp, ... into
//       OUT_FOLDER/colour (350 x 262, 24 bits) and OUT_FOLDER/grey
//       (384 x 288, 8 bits with a grey colour table), made from the presets
//       with a small change from one frame to the next. With a size, both
//       kinds at that size instead, the presets enlarged with a fine grain
//       (BenchPictures.h), into OUT_FOLDER/colour-WxH and grey-WxH.
//   command_line_bench_tool encode CODE THREADS FRAMES_FOLDER COUNT OUT_FILE
//       libavcodec alone on those pictures: each file read, converted by
//       swscale (palette pictures as they are) to the encoder's pixel
//       format, encoded with the settings the command line's compressor
//       CODE uses at its defaults, and each packet written to OUT_FILE; the
//       file synced at the end, as the AVI library syncs its files.
//       THREADS 1: one thread; 0: as many as libavcodec picks (ffmpeg's
//       default). CODE DIB: the pictures' 24-bit rows written as they are
//       (a plain write of the bytes an uncompressed AVI holds).
//   command_line_bench_tool convert png|jpg FRAMES_FOLDER FIRST COUNT OUT_FOLDER
//       those pictures again as PNG or JPEG files (BenchPictureFormats.h).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "BenchPictureFormats.h"
#include "avi/Compressors.h"
#include "avi/EncoderSetup.h"
#include "avi/Error.h"
#include "avi/FourCc.h"
#include "avi/LibavHandles.h"
#include "bench/BenchPictures.h"
#include "platform/vcl/BmpFile.h"
#include "platform/vcl/Exceptions.h"

namespace {

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "command_line_bench_tool: %s\n", what.c_str());
    std::exit(1);
}

// A plain BMP (8 or 24 bits, bottom-up) in memory, read by the program's
// own BMP reader.
struct Bmp {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    int bits = 0;
    std::size_t pixelOffset = 0;
    std::size_t rowBytes = 0;
    std::array<std::uint8_t, 1024> palette{};  // 8 bits: blue, green, red, 0 per entry

    void Parse() {
        DibImage image;
        try {
            image = ParseBmp(std::as_bytes(std::span(bytes)));
        } catch (const Exception& error) {
            Die(error.what());
        }
        BITMAPINFOHEADER header{};
        std::memcpy(&header, image.infoBytes.data(), sizeof header);
        width = header.biWidth;
        height = header.biHeight;
        bits = header.biBitCount;
        if (height <= 0 || (bits != 8 && bits != 24) || header.biCompression != BI_RGB) {
            Die("a BMP this tool does not take");
        }
        pixelOffset = static_cast<std::size_t>(image.pixelOffset);
        rowBytes = image.pixelBytes / static_cast<std::size_t>(height);
        const std::span<const std::uint8_t> table = image.Info().subspan(sizeof header);
        std::copy(table.begin(), table.end(), palette.begin());
    }
    std::uint8_t* Row(int fromTop) {
        return &bytes[pixelOffset + (height - 1 - fromTop) * rowBytes];
    }
    const std::uint8_t* Palette() const { return palette.data(); }
};

void ReadInto(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        Die("cannot open " + path);
    }
    const off_t size = lseek(file, 0, SEEK_END);
    lseek(file, 0, SEEK_SET);
    bytes.resize(static_cast<std::size_t>(size));
    if (read(file, bytes.data(), bytes.size()) != size) {
        Die("cannot read " + path);
    }
    close(file);
}

Bmp Load(const std::string& path) {
    Bmp bmp;
    ReadInto(path, bmp.bytes);
    bmp.Parse();
    return bmp;
}

// ---- generate ----

// Frame i: the preset of its stretch of 50 frames, with a square that moves
// and a strip whose pixels count the frame: small changes, as in a video.
// The square and its steps grow with the picture beyond the presets' size.
void Change(Bmp& picture, int frame) {
    const int bytesPerPixel = picture.bits / 8;
    const int scale = std::max(1, picture.width / 384);
    const int side = 24 * scale;
    const int squareX = (frame * 3 * scale) % (picture.width - side);
    const int squareY = 20 + (frame * 2 * scale) % (picture.height - side - 40);
    for (int y = squareY; y < squareY + side; ++y) {
        std::uint8_t* row = picture.Row(y);
        for (int x = squareX; x < squareX + side; ++x) {
            for (int c = 0; c < bytesPerPixel; ++c) {
                row[x * bytesPerPixel + c] =
                    static_cast<std::uint8_t>(255 - row[x * bytesPerPixel + c]);
            }
        }
    }
    std::uint8_t* strip = picture.Row(picture.height - 4);
    for (int x = 0; x < picture.width * bytesPerPixel; ++x) {
        strip[x] = static_cast<std::uint8_t>((frame * 7 + x * 13) & 0xFF);
    }
}

// The preset as it is, or enlarged to width x height when size is given.
Bmp Base(const std::string& path, const std::string& size, int width, int height) {
    if (size.empty()) {
        return Load(path);
    }
    Bmp bmp;
    try {
        const std::vector<std::byte> file = benchpictures::BmpFileOf(
            benchpictures::ScaledTo(benchpictures::ReadBmpPicture(path), width, height));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
        bmp.bytes.assign(bytes, bytes + file.size());
    } catch (const Exception& error) {
        Die(error.what());
    }
    bmp.Parse();
    return bmp;
}

// size: "" for the presets' own sizes, else "WIDTHxHEIGHT".
void Generate(const std::string& presets, const std::string& out, int count,
              const std::string& size) {
    int width = 0;
    int height = 0;
    if (!size.empty() &&
        (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width < 384 || height < 288)) {
        Die("a size of at least 384x288 is WIDTHxHEIGHT: " + size);
    }
    const std::string suffix = size.empty() ? "" : "-" + size;
    const struct {
        std::string folder;
        std::vector<const char*> files;
    } sets[] = {
        {"colour" + suffix,
         {"hand_with_circuit_board.bmp", "board_camera.bmp", "blue_bubbles.bmp"}},
        {"grey" + suffix, {"press_camera_frame.bmp", "lathe_camera_frame.bmp", "motorcycle.bmp"}},
    };
    for (const auto& set : sets) {
        const std::filesystem::path folder = std::filesystem::path(out) / set.folder;
        std::filesystem::create_directories(folder);
        std::vector<Bmp> bases;
        for (const char* file : set.files) {
            bases.push_back(Base(presets + "/" + file, size, width, height));
        }
        for (int i = 0; i < count; ++i) {
            Bmp picture = bases[static_cast<std::size_t>(i / 50) % bases.size()];
            Change(picture, i);
            char name[16];
            std::snprintf(name, sizeof name, "%05d.bmp", i);
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(picture.bytes.data()),
                       static_cast<std::streamsize>(picture.bytes.size()));
        }
    }
}

// ---- encode ----

class Output {
  public:
    explicit Output(const std::string& path)
        : file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (file_ < 0) {
            Die("cannot create " + path);
        }
    }
    ~Output() {
        if (fsync(file_) != 0 || close(file_) != 0) {
            Die("cannot complete the output");
        }
    }
    void Write(const void* data, std::size_t size) {
        if (write(file_, data, size) != static_cast<ssize_t>(size)) {
            Die("cannot write");
        }
    }

  private:
    int file_;
};

std::string FramePath(const std::string& folder, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "/%05d.bmp", i);
    return folder + name;
}

// The bytes an uncompressed AVI frame holds: 24-bit bottom-up rows.
void PlainWrite(const std::string& folder, int count, const std::string& out) {
    Output output(out);
    Bmp picture;
    std::vector<std::uint8_t> dib;
    for (int i = 0; i < count; ++i) {
        ReadInto(FramePath(folder, i), picture.bytes);
        picture.Parse();
        if (picture.bits == 24) {
            output.Write(picture.Row(picture.height - 1), picture.rowBytes * picture.height);
            continue;
        }
        const std::size_t rowBytes = (static_cast<std::size_t>(picture.width) * 3 + 3) / 4 * 4;
        dib.assign(rowBytes * picture.height, 0);
        for (int y = 0; y < picture.height; ++y) {
            const std::uint8_t* from = picture.Row(picture.height - 1 - y);
            std::uint8_t* to = &dib[y * rowBytes];
            for (int x = 0; x < picture.width; ++x) {
                std::memcpy(to + x * 3, picture.Palette() + from[x] * 4, 3);
            }
        }
        output.Write(dib.data(), dib.size());
    }
}

// The encoder opened by the same setup as the command line's compressor,
// its threads included unless THREADS asks for one.
void Encode(const avi::CompressorInfo& compressor, int threads, const std::string& folder,
            int count, const std::string& out) {
    Bmp picture = Load(FramePath(folder, 0));
    const int width = picture.width;
    const int height = picture.height;
    avi::CodecContextPtr context;
    avi::ScalerPtr scaler;
    std::vector<avi::FramePtr> frames;
    try {
        avi::EncoderTuning tuning;
        if (threads != 0) {
            tuning.threads = threads;
        }
        context =
            avi::OpenEncoder(compressor, avi::DefaultCompressionSettings(), width, height, tuning);
        scaler = avi::MakeFrameConverter(
            *context, picture.bits == 8 ? avi::SourcePixels::Palette8 : avi::SourcePixels::Bgr24);
        // A frame the encoder still holds gets a new one beside it, so no
        // frame is copied before it is filled.
        frames.push_back(avi::MakeEncoderFrame(*context));
    } catch (const avi::Error& error) {
        Die(error.what());
    }
    std::size_t next = 0;
    avi::PacketPtr packet(av_packet_alloc());
    if (!packet) {
        Die("cannot allocate a packet");
    }
    Output output(out);
    const auto drain = [&] {
        int received = 0;
        while ((received = avcodec_receive_packet(context.get(), packet.get())) == 0) {
            output.Write(packet->data, static_cast<std::size_t>(packet->size));
            av_packet_unref(packet.get());
        }
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) {
            Die("the encoder failed");
        }
    };
    std::uint32_t palette[256] = {};
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            ReadInto(FramePath(folder, i), picture.bytes);
            picture.Parse();
        }
        if (av_frame_is_writable(frames[next].get()) == 0) {
            frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(next),
                          avi::MakeEncoderFrame(*context));
        }
        AVFrame* const frame = frames[next].get();
        next = (next + 1) % frames.size();
        const std::uint8_t* source[4] = {picture.Row(0), nullptr, nullptr, nullptr};
        const int stride[4] = {-static_cast<int>(picture.rowBytes), 0, 0, 0};
        if (picture.bits == 8) {
            // swscale wants the palette as 32-bit BGRA words with opaque alpha.
            for (int c = 0; c < 256; ++c) {
                std::memcpy(&palette[c], picture.Palette() + c * 4, 4);
                palette[c] |= 0xFF000000u;
            }
            source[1] = reinterpret_cast<const std::uint8_t*>(palette);
        }
        if (sws_scale(scaler.get(), source, stride, 0, height, frame->data, frame->linesize) !=
            height) {
            Die("cannot convert a frame");
        }
        frame->pts = i;
        frame->quality = context->global_quality;
        if (avcodec_send_frame(context.get(), frame) < 0) {
            Die("the encoder refused a frame");
        }
        drain();
    }
    if (avcodec_send_frame(context.get(), nullptr) < 0) {
        Die("the encoder cannot be drained");
    }
    drain();
}

const avi::CompressorInfo& CompressorCoded(const std::string& code) {
    for (const avi::CompressorInfo& info : avi::AvailableCompressors()) {
        std::string text = avi::FourCcText(info.handler);
        text.erase(text.find_last_not_of(' ') + 1);
        if (text == code) {
            return info;
        }
    }
    Die("no compressor " + code);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if ((args.size() == 4 || args.size() == 5) && args[0] == "generate") {
        Generate(args[1], args[2], std::stoi(args[3]), args.size() == 5 ? args[4] : "");
        return 0;
    }
    if (args.size() == 6 && args[0] == "convert") {
        try {
            ConvertBmpPictures(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]), args[5]);
        } catch (const std::runtime_error& error) {
            Die(error.what());
        }
        return 0;
    }
    if (args.size() == 6 && args[0] == "encode") {
        const avi::CompressorInfo& compressor = CompressorCoded(args[1]);
        if (!avi::HasEncoder(compressor)) {
            PlainWrite(args[3], std::stoi(args[4]), args[5]);
        } else {
            Encode(compressor, std::stoi(args[2]), args[3], std::stoi(args[4]), args[5]);
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: command_line_bench_tool generate PRESETS OUT COUNT [WxH]\n"
                 "       command_line_bench_tool encode CODE THREADS FRAMES COUNT OUT\n"
                 "       command_line_bench_tool convert png|jpg FRAMES FIRST COUNT OUT\n");
    return 2;
}
