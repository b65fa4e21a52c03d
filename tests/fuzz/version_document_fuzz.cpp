// Feeds arbitrary text to the version document's reader, the checks that run
// before the TOML reader included. Besides crashes and sanitizer reports
// (the TOML reader is compiled into this target, so they see its code too)
// it checks what an accepted document gives: text the window can draw.
#include "update/update_check_document.h"

#include "kube_svc/stream/line_splitter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Stops the run when `text`, read from an accepted document, is not UTF-8.
void expect_utf8(std::string_view what, const std::string& text) {
    if (merovan::valid_utf8_prefix(text) != text.size()) {
        std::fprintf(stderr, "accepted document gives a %.*s that is not UTF-8\n",
                     static_cast<int>(what.size()), what.data());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto info = merovan::parse_version_document(text);
    if (!info) {
        return 0;
    }
    if (size > merovan::VERSION_DOCUMENT_MAX_BYTES) {
        std::fprintf(stderr, "a document of %zu bytes was read\n", size);
        std::abort();
    }
    expect_utf8("current", info->current);
    if (info->msg) {
        expect_utf8("msg", *info->msg);
    }
    return 0;
}
