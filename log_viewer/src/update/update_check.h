#pragma once
// The version check without its window: where the vendor's web server is, the
// request for its version document and how that document is read. The
// new-version window (update_notifier.h) runs fetch_version_info on a thread
// of its own.

#include "platform/base/result.h"
#include "platform/kube/https_get.h"

#include <chrono>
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

// The vendor's web server, "https://host[:port][/prefix]" without a trailing
// "/", from which the version document and the download page are served.
struct UpdateServer {
    std::string base;

    // The version document's address.
    std::string version_url() const { return base + std::string(VERSION_PATH); }
    // The download page's address, for the browser.
    std::string download_url() const { return base + std::string(DOWNLOAD_PATH); }

    static constexpr std::string_view VERSION_PATH = "/static/version.toml";
    static constexpr std::string_view DOWNLOAD_PATH = "/download/";
};

// The server named by `address` when it is an https URL with a host and at
// most a path (no user information, query or fragment); nothing otherwise,
// which turns the check off.
std::optional<UpdateServer> update_server_from(std::string_view address);

// The address the check uses: MEROVAN_UPDATE_URL when it is set (also when
// empty), else the one the build was configured with.
std::string configured_update_address();

// The longest body the check reads as a version document, and the deepest
// nesting (update_check_nesting.h) it lets the TOML reader see. Real
// documents are a few hundred bytes and one level deep; a deep one would
// overflow the reader's recursion.
inline constexpr std::size_t kVersionDocumentMaxBytes = 16 * 1024;
inline constexpr std::size_t kVersionDocumentMaxDepth = 32;

// Reads a version document: `current` a string (required), `msg` a string
// (optional), other keys ignored. A wrong type, a missing `current`, text
// that is not TOML or nests deeper than kVersionDocumentMaxDepth is an error.
Result<VersionInfo> parse_version_document(std::string_view text);

// The body as UTF-8 text: converted from the character set that the content
// type names ("text/plain; charset=ISO-8859-1"), UTF-8 when it names none. An
// unknown character set or bytes that are not valid in it are an error.
Result<std::string> body_as_utf8(std::string_view body, std::string_view content_type);

// One GET of the server's version document, given up after `limit`, the
// name's lookup included; the status is not looked at, the body of any answer
// is read as the document. A body longer than kVersionDocumentMaxBytes is an
// error. `lookup` replaces the system's resolver (for tests).
Result<VersionInfo> fetch_version_info(const UpdateServer& server,
                                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                                       kube::LookupFn lookup = {});

} // namespace merovan
