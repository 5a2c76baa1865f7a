// The memory behind the records' lpParms. The records are plain values that
// callers copy at will (the writer keeps one for the whole run, the dialog
// works on copies), so no record can own what lpParms points at. The library
// keeps every state it hands out, once per distinct content, until the
// program ends: a copied record never dangles, and the few distinct
// choices a person makes bound the memory.
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include "AviFile.h"
#include "platform/win/NeverDestroyed.h"

namespace avifile {
namespace {

// Far above any compressor's settings; a larger state is a caller's mistake.
constexpr std::size_t kLargestState = 64 * 1024;

struct StatePool {
    std::mutex mutex;
    // The bytes of each state as a string: nodes never move, so neither does
    // their data.
    std::set<std::string> states;
};

// Never destroyed: records that point into it live in module-level state
// of every kind, and a copy read while the process ends must not dangle.
StatePool& Pool() {
    static NeverDestroyed<StatePool> pool;
    return pool.Get();
}

}  // namespace

void SetCompressorState(AVICOMPRESSOPTIONS& options, const void* state, std::size_t size) {
    if (state == nullptr || size == 0) {
        options.lpParms = nullptr;
        options.cbParms = 0;
        return;
    }
    if (size > kLargestState) {
        throw std::length_error("A compressor state of " + std::to_string(size) +
                                " bytes is beyond any compressor's settings");
    }
    StatePool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    const auto kept = pool.states.emplace(static_cast<const char*>(state), size).first;
    // Read only: the pool orders its states by content.
    options.lpParms = const_cast<char*>(kept->data());
    options.cbParms = static_cast<DWORD>(size);
}

}  // namespace avifile

HRESULT AVISaveOptionsFree(int streamCount, AVICOMPRESSOPTIONS** options) {
    if (streamCount < 0 || (streamCount > 0 && options == nullptr)) {
        return AVIERR_BADPARAM;
    }
    for (int i = 0; i < streamCount; ++i) {
        if (options[i] != nullptr) {
            options[i]->lpFormat = nullptr;
            options[i]->cbFormat = 0;
            options[i]->lpParms = nullptr;
            options[i]->cbParms = 0;
        }
    }
    return AVIERR_OK;
}
