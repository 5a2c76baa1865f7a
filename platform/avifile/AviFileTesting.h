// Hooks for tests of the AVI library; not for production callers.
#pragma once

#include <cstdint>
#include <string>

namespace avifile::testing {

// The size at which a RIFF is closed and the next one begun, for files opened
// from now on; 0 restores the default of 1 GiB. Lets tests reach the OpenDML
// layout with small files.
void SetRiffSizeLimit(std::uint64_t bytes);

// The message of the last failure an entry point turned into a result code.
std::string LastErrorMessage();

// How many AVIFileInit calls have not been matched by AVIFileExit yet.
int LibraryUseCount();

}  // namespace avifile::testing
