/*
 * Lowers the soft RLIMIT_FSIZE for the object's lifetime and keeps the previous soft limit and
 * SIGXFSZ handler to put back in the destructor. The hard limit is written back as it was read.
 */
#include "tests/support/file_size_limit.h"

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace merovan::test {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("getrlimit(RLIMIT_FSIZE) failed");
    }
    old_limit_ = limit.rlim_cur;
    // SIGXFSZ is ignored before the limit drops, so a write past it fails with an error instead of
    // ending the process.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        // The handler is put back before throwing, because no destructor runs for a constructor
        // that throws.
        std::signal(SIGXFSZ, old_handler_);
        throw std::runtime_error("setrlimit(RLIMIT_FSIZE) failed");
    }
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(old_limit_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler_);
}

} // namespace merovan::test
