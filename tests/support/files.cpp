/*
 * Whole-file helpers in binary mode, so bytes pass through unchanged. Neither reports failure: an
 * unreadable file reads as empty, and a failed open writes nothing.
 */
#include "tests/support/files.h"

#include <fstream>
#include <sstream>

namespace merovan::test {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace merovan::test
