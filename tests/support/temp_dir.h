#pragma once
// A temporary folder for one test, removed with its contents afterwards.

#include <filesystem>
#include <string_view>

namespace merovan::test {

// A fresh temporary folder under $TMPDIR (else /tmp), removed with its
// contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to `name` inside the folder (creating subfolders) and
    // returns the file's path; `executable` sets mode 0755.
    std::filesystem::path write(std::string_view name, std::string_view content,
                                bool executable = false) const;

private:
    std::filesystem::path path_;
};

} // namespace merovan::test
