/*
 * Implements the scratch folder and the whole-file helpers. The constructor makes a uniquely named
 * folder under the temporary folder, and the destructor removes that folder with everything left
 * in it. Names lists whatever is still inside.
 */
#include "tests/support/TestFiles.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

ScratchFolder::ScratchFolder(const std::string& prefix) {
    // mkdtemp fills in the trailing six X characters of the buffer in place, so after the call the
    // pattern holds the created path. A prefix of "test" gives test- followed by six generated
    // characters.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so that tests can compare the result with a fixed list whatever order the directory
    // gives.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace testsupport
