// The processors this process may run on: its affinity, as taskset sets it,
// rather than every processor of the machine.
#pragma once

namespace avi {

unsigned UsableProcessors();

}  // namespace avi
