#pragma once
// The version check without its window: where the vendor's web server is, and
// the request for its version document (read by update_check_document.h). The
// new-version window (update_notifier.h) runs fetch_version_info on a thread
// of its own.

#include "update/update_check_document.h"

#include "platform/base/result.h"
#include "platform/kube/https_get.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace merovan {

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

// The body as UTF-8 text: converted from the character set that the content
// type names ("text/plain; charset=ISO-8859-1"), UTF-8 when it names none. An
// unknown character set or bytes that are not valid in it are an error.
Result<std::string> body_as_utf8(std::string_view body, std::string_view content_type);

// One GET of the server's version document, given up after `limit`, the
// name's lookup included; the status is not looked at, the body of any answer
// is read as the document. A body longer than VERSION_DOCUMENT_MAX_BYTES is an
// error. `lookup` replaces the system's resolver (for tests).
Result<VersionInfo> fetch_version_info(const UpdateServer& server,
                                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                                       kube::LookupFn lookup = {});

} // namespace merovan
