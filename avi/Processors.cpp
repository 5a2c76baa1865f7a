/*
 * Counts the processors in this process's affinity mask, or the machine's hardware threads when
 * the mask cannot be read.
 */
#include "Processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace avi {

unsigned UsableProcessors() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
        return static_cast<unsigned>(std::max(CPU_COUNT(&usable), 1));
    }
    // hardware_concurrency gives 0 when unknown, so the result is never below one.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace avi
