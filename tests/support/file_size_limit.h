#pragma once
// A limit on the size of the files the test process writes (RLIMIT_FSIZE),
// for one test: a write past it fails with "File too large" on a real regular
// file, the way a full disk makes a write fail. SIGXFSZ, which such a write
// would raise, is ignored meanwhile; both are put back on destruction.
//
//   test::FileSizeLimit limit{0};   // every write that adds a byte fails

#include <cstdint>

namespace merovan::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t old_limit_ = 0;
    void (*old_handler_)(int) = nullptr;
};

} // namespace merovan::test
