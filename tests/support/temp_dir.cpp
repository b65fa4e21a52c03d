/*
 * Creates a uniquely named folder with mkdtemp, throwing with strerror's text on failure, and
 * removes it recursively in the destructor. write places files inside it through write_file.
 */
#include "tests/support/temp_dir.h"

#include "tests/support/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace merovan::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp fills in the six X's in place, which is why the
    // string's own buffer is passed.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/merovan-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(std::string_view name, std::string_view content, bool executable) const {
    const fs::path file = path_ / name;
    // Lets `name` contain subfolders such as "a/b/file". This overload throws if the folders
    // cannot be made.
    fs::create_directories(file.parent_path());
    write_file(file, content);
    if (executable) {
        fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    return file;
}

} // namespace merovan::test
