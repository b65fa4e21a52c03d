#pragma once
// Whole-file reads and writes for tests.

#include <filesystem>
#include <string>
#include <string_view>

namespace merovan::test {

// The bytes of `path`; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Replaces `path` with `content`.
void write_file(const std::filesystem::path& path, std::string_view content);

} // namespace merovan::test
