// Runs the picture fuzz target without libFuzzer, so that any compiler and
// the ordinary test run can use it: every file of a seed corpus first, then
// mutations of them (bit flips, truncation, inserted and removed bytes,
// fields overwritten with sizes that tempt overflows, pieces repeated) for
// a given number of seconds, from a fixed seed so that a run can be
// repeated. The input being tried is kept in a file when a sanitizer ends
// the program.
//
//   picture_fuzz_driver CORPUS_FOLDER SECONDS [SEED]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Given by the sanitizer runtime when there is one.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes current;     // the input being tried, for the death callback
int messages = 2;  // where the driver's and the sanitizers' reports go

void KeepCurrentInput() {
    std::ofstream out("picture-fuzz-crash", std::ios::binary);
    out.write(reinterpret_cast<const char*>(current.data()),
              static_cast<std::streamsize>(current.size()));
    dprintf(messages, "picture_fuzz_driver: the input is in ./picture-fuzz-crash\n");
}

// The decoding libraries complain on stderr about every broken input, some
// of them (libpng, libtiff) straight to the descriptor: millions of lines
// in a run. They go to /dev/null; the sanitizers report to the real stderr.
void SilenceLibraries() {
    messages = dup(2);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (messages < 0 || nowhere < 0) {
        messages = 2;
        return;
    }
    if (__sanitizer_set_report_fd != nullptr) {
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(messages)));
    }
    dup2(nowhere, 2);
    close(nowhere);
}

void Run(const Bytes& input) {
    current = input;
    LLVMFuzzerTestOneInput(current.data(), current.size());
}

std::vector<Bytes> ReadCorpus(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Bytes> corpus;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    Bytes Mutate(Bytes input) {
        const int steps = 1 + Below(4);
        for (int i = 0; i < steps; ++i) {
            MutateOnce(input);
        }
        return input;
    }

  private:
    std::size_t Below(std::size_t bound) {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }

    // Values that sit on the edges of the readers' checks.
    std::uint32_t Tempting() {
        static const std::uint32_t kValues[] = {
            0,          1,          2,          0x7F,    0x80,  0xFF,  0x100,
            0x7FFF,     0x8000,     0xFFFF,     0x10000, 16384, 16385, 0x7FFFFFFF,
            0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 1032,    4096,  65535};
        return kValues[Below(std::size(kValues))];
    }

    void MutateOnce(Bytes& input) {
        const std::size_t at = Below(input.size() + 1);
        switch (Below(7)) {
            case 0:  // flip a bit
                if (at < input.size()) {
                    input[at] ^= static_cast<std::uint8_t>(1u << Below(8));
                }
                break;
            case 1:  // cut short
                input.resize(at);
                break;
            case 2:  // insert bytes
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), 1 + Below(8),
                             static_cast<std::uint8_t>(Below(256)));
                break;
            case 3:  // remove bytes
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                            input.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(input.size(), at + 1 + Below(16))));
                break;
            case 4:    // a 16- or 32-bit field, either byte order
            case 5: {  // (most headers sit in the first bytes)
                const std::size_t field = Below(std::min<std::size_t>(input.size(), 64));
                const std::uint32_t value = Tempting();
                const int width = Below(2) == 0 ? 2 : 4;
                const bool bigEndian = Below(2) == 0;
                for (int i = 0; i < width && field + i < input.size(); ++i) {
                    const int shift = 8 * (bigEndian ? width - 1 - i : i);
                    input[field + i] = static_cast<std::uint8_t>(value >> shift);
                }
                break;
            }
            default: {  // repeat a piece
                const std::size_t from = Below(input.size());
                const std::size_t length = std::min(input.size() - from, 1 + Below(64));
                const Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(from),
                                  input.begin() + static_cast<std::ptrdiff_t>(from + length));
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(),
                             piece.end());
                break;
            }
        }
    }

    std::mt19937 random_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER SECONDS [SEED]\n", argv[0]);
        return 2;
    }
    if (__sanitizer_set_death_callback != nullptr) {
        __sanitizer_set_death_callback(KeepCurrentInput);
    }
    std::set_terminate([] {  // an exception the target let escape
        KeepCurrentInput();
        std::abort();
    });
    SilenceLibraries();
    LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<Bytes> corpus = ReadCorpus(argv[1]);
    if (corpus.empty()) {
        dprintf(messages, "picture_fuzz_driver: no seed in %s\n", argv[1]);
        return 2;
    }
    const auto seconds = std::chrono::seconds(std::atoi(argv[2]));
    Mutator mutator(argc > 3 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10))
                             : 17u);

    const auto start = std::chrono::steady_clock::now();
    long runs = 0;
    for (const Bytes& seed : corpus) {
        Run(seed);
        ++runs;
    }
    std::mt19937 pick(1);
    while (std::chrono::steady_clock::now() - start < seconds) {
        Run(mutator.Mutate(corpus[pick() % corpus.size()]));
        ++runs;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("picture_fuzz_driver: %ld runs (%zu seeds) in %.1f s, no finding\n", runs,
                corpus.size(), elapsed);
    return 0;
}
