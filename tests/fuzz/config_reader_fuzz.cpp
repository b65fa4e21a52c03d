// Feeds arbitrary text to the settings reader. Besides crashes and sanitizer
// reports it checks the round trip: whatever the reader accepts is written in
// a form that reads back and writes again to the same text.
#include "config/config.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = merovan::parse_config(text);
    if (!config) {
        return 0;
    }
    const std::string written = merovan::write_config(*config);
    auto again = merovan::parse_config(written);
    if (!again) {
        std::fprintf(stderr, "written record does not read back: %s\n%s\n",
                     again.error().message.c_str(), written.c_str());
        std::abort();
    }
    if (merovan::write_config(*again) != written) {
        std::fprintf(stderr, "round trip changed the text:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
