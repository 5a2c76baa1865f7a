// The program's side of the seam (CodecModule.h): the public calls on
// compressors, each loading the codec module the first time one is made.
// A module that cannot be loaded leaves an empty list of compressors and
// its reason (CompressorsUnavailable); nothing is ever called through a
// table that was not found.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avi/CodecModule.h"
#include "avi/CodecModuleBuild.h"
#include "avi/DataRateFloor.h"
#include "avi/Error.h"
#include "avi/SoundFile.h"

// Programs that link the compressors themselves (the core's tests and
// benchmarks) define the entry and use it in place; everywhere else it is
// undefined and the module is opened.
extern "C" const avi::CodecModuleTable* aviwriter_codec_module() __attribute__((weak));

namespace avi {
namespace {

constexpr char kCodecModuleFolders[] = AVIWRITER_CODEC_MODULE_FOLDERS;

struct LoadedModule {
    const CodecModuleTable* table = nullptr;
    std::string problem;  // why table is nullptr
};

// The sink asked for, handed to the module once it is loaded; the mutex
// keeps a sink set during the load from being lost.
std::mutex sinkMutex;
CodecLogSink wantedSink = nullptr;
const CodecModuleTable* loadedTable = nullptr;

std::string DlError() {
    const char* text = dlerror();
    return text != nullptr ? text : "no reason given";
}

struct HandleCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

// The folders the dynamic loader searches for a library the program itself
// asks for, in its order: the program's run path with $ORIGIN expanded,
// LD_LIBRARY_PATH, the system's folders. A plain dlopen searches the run
// path of the object that calls it, and a sanitizer runtime that wraps
// dlopen becomes that caller; opening the module by its full path keeps
// the program's own run path in force either way.
std::vector<std::string> ProgramSearchPath() {
    const std::unique_ptr<void, HandleCloser> program(dlopen(nullptr, RTLD_NOW));
    Dl_serinfo size{};
    if (program == nullptr || dlinfo(program.get(), RTLD_DI_SERINFOSIZE, &size) != 0) {
        return {};
    }
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    *info = size;
    if (dlinfo(program.get(), RTLD_DI_SERINFO, info) != 0) {
        return {};
    }
    std::vector<std::string> folders;
    for (unsigned int i = 0; i < info->dls_cnt; ++i) {
        // An empty entry stands for the working folder, which is no place
        // to load code from.
        if (info->dls_serpath[i].dls_name[0] != '\0') {
            folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    return folders;
}

// The program's own folder, from the file the system started.
std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    const std::string program(path.data(), static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// Where the module lies relative to the program: the installed layout,
// then the build tree's (kCodecModuleFolders, colon-separated); then the
// folders of the program's run path, which the tests and benchmarks have
// instead; by its bare name when none holds it, for dlopen's own search
// and its message. The program itself carries no run path: the dynamic
// loader would search it for every library it loads.
std::vector<std::string> ModuleFolders() {
    std::vector<std::string> folders;
    const std::string program = ProgramFolder();
    std::string relative = kCodecModuleFolders;
    for (std::size_t start = 0; !program.empty() && start <= relative.size();) {
        const std::size_t end = std::min(relative.find(':', start), relative.size());
        if (end > start) {
            folders.push_back(program + "/" + relative.substr(start, end - start));
        }
        start = end + 1;
    }
    for (std::string& folder : ProgramSearchPath()) {
        folders.push_back(std::move(folder));
    }
    return folders;
}

void* OpenModuleFile() {
    for (const std::string& folder : ModuleFolders()) {
        const std::string path = folder + "/" + kCodecModuleName;
        if (access(path.c_str(), F_OK) == 0) {
            return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
    }
    return dlopen(kCodecModuleName, RTLD_NOW | RTLD_LOCAL);
}

LoadedModule Open() {
    if (aviwriter_codec_module != nullptr) {
        return {aviwriter_codec_module(), {}};
    }
    const std::string failed =
        std::string("the codec module ") + kCodecModuleName + " could not be loaded: ";
    // Never closed: compressors, their threads and the exceptions they
    // raise use the module's code until the process ends.
    void* handle = OpenModuleFile();
    if (handle == nullptr) {
        return {nullptr, failed + DlError()};
    }
    const auto entry =
        reinterpret_cast<AviwriterCodecModuleEntry>(dlsym(handle, kCodecModuleEntryName));
    if (entry == nullptr) {
        return {nullptr, failed + "it has no " + kCodecModuleEntryName};
    }
    const CodecModuleTable* table = entry();
    if (table == nullptr || table->stamp.build == nullptr) {
        return {nullptr, failed + "it hands over no table"};
    }
    if (std::strcmp(table->stamp.build, AVIWRITER_CODEC_BUILD) != 0) {
        return {nullptr, failed + "it comes from another build of aviwriter (" +
                             table->stamp.build + "; this program is " + AVIWRITER_CODEC_BUILD +
                             ")"};
    }
    if (table->stamp.layout != SeamLayout()) {
        return {nullptr, failed + "its types differ from this program's in size or alignment"};
    }
    return {table, {}};
}

const LoadedModule& Module() {
    static const LoadedModule loaded = [] {
        LoadedModule module = Open();
        if (module.table != nullptr) {
            const std::lock_guard lock(sinkMutex);
            module.table->setCodecLogSink(wantedSink);
            loadedTable = module.table;
        }
        return module;
    }();
    return loaded;
}

// For the calls that only make sense on a compressor of the list, which
// exists only when the module is there.
const CodecModuleTable& Table() {
    const LoadedModule& module = Module();
    if (module.table == nullptr) {
        throw Error(ErrorKind::NoCompressor, module.problem);
    }
    return *module.table;
}

}  // namespace

std::string CompressorsUnavailable() {
    return Module().problem;
}

const std::vector<CompressorInfo>& AvailableCompressors() {
    static const std::vector<CompressorInfo> none;
    const LoadedModule& module = Module();
    return module.table != nullptr ? module.table->availableCompressors() : none;
}

const CompressorInfo* FindCompressor(FourCc handler) {
    for (const CompressorInfo& info : AvailableCompressors()) {
        if (info.handler == handler) {
            return &info;
        }
    }
    return nullptr;
}

std::string FrameSizeRefusal(const CompressorInfo& compressor, int width, int height) {
    return Table().frameSizeRefusal(compressor.handler, width, height);
}

bool HasEncoder(const CompressorInfo& compressor) {
    return Table().hasEncoder(compressor.handler);
}

bool HasAbout(const CompressorInfo& compressor) {
    return HasEncoder(compressor);
}

CompressorAbout AboutCompressor(const CompressorInfo& compressor) {
    return Table().aboutCompressor(compressor);
}

// Kept until the module is loaded: installing a sink is no reason to load it.
void SetCodecLogSink(CodecLogSink sink) {
    const std::lock_guard lock(sinkMutex);
    wantedSink = sink;
    if (loadedTable != nullptr) {
        loadedTable->setCodecLogSink(sink);
    }
}

std::uint32_t DataRateFloor(FourCc handler, int width, int height, std::uint32_t rate,
                            std::uint32_t scale, const std::uint8_t* picture) {
    return Table().dataRateFloor(handler, width, height, rate, scale, picture);
}

std::unique_ptr<FrameCompressor> MakeFrameCompressor(const CompressorInfo& compressor,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format) {
    return Table().makeFrameCompressor(compressor.handler, settings, format);
}

std::unique_ptr<SoundReader> OpenSoundFile(const std::string& path, SoundReading reading) {
    return Table().openSoundFile(path, reading);
}

std::unique_ptr<SoundEncoder> MakeMp3Encoder(std::uint32_t sampleRate, std::uint16_t channels) {
    return Table().makeMp3Encoder(sampleRate, channels);
}

SoundSupport SoundCodingSupport() {
    return Table().soundSupport();
}

}  // namespace avi
