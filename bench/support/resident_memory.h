#pragma once
// The process's resident memory as Linux reports it, for the memory
// benchmarks: the present size, the peak and a reset of the peak.

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace merovan::bench {

// The resident size now, in bytes.
inline std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The peak resident size so far (VmHWM), in bytes.
inline std::size_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stoul(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// Makes the peak resident size start again from the present size.
inline bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace merovan::bench
