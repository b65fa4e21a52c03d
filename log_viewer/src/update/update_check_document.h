#pragma once
// The version document: what the vendor's server offers, and how the text of
// its answer is read into it. The text is checked before the TOML reader
// sees it, so that no text the reader handles badly reaches it.

#include "platform/base/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace merovan {

// What the vendor's server offers.
struct VersionInfo {
    std::string current;
    std::optional<std::string> msg;

    friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

// The longest body the check reads as a version document, and the deepest
// nesting (update_check_nesting.h) it lets the TOML reader see. Real
// documents are a few hundred bytes and one level deep; a deep one would
// overflow the reader's recursion.
inline constexpr std::size_t VERSION_DOCUMENT_MAX_BYTES = 16 * 1024;
inline constexpr std::size_t VERSION_DOCUMENT_MAX_DEPTH = 32;

// Reads a version document: `current` a string (required), `msg` a string
// (optional), other keys ignored. A wrong type, a missing `current`, text
// that is not TOML or nests deeper than VERSION_DOCUMENT_MAX_DEPTH is an error.
Result<VersionInfo> parse_version_document(std::string_view text);

} // namespace merovan
