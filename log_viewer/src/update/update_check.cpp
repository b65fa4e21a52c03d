/*
 * Derives the update server from a configured address, fetches its version document and turns the
 * body into UTF-8 for parse_version_document. fetch_version_info runs https_get with the time and
 * size limits, then body_as_utf8, then the parser, and returns the first error it meets. None of
 * the helpers keep state.
 */
#include "update/update_check.h"

#include "platform/base/ascii.h"
#include "platform/kube/address.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#ifndef MEROVAN_UPDATE_URL_DEFAULT
#define MEROVAN_UPDATE_URL_DEFAULT "https://merovan.example"
#endif

namespace merovan {

namespace {

// Only spaces and tabs count here, the whitespace of content-type parameters.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The charset parameter of a content type ("" when it names none).
std::string charset_of(std::string_view content_type) {
    // Each pass moves past the next ';' and looks at the parameter up to the following one. The
    // first parameter named charset, in any case, wins, and its value is unquoted but keeps its
    // own case: "text/plain; q=1; Charset=\"ISO-8859-1\"" gives ISO-8859-1.
    std::size_t at = content_type.find(';');
    while (at != std::string_view::npos) {
        content_type.remove_prefix(at + 1);
        at = content_type.find(';');
        const std::string_view param = trim(content_type.substr(0, at));
        const std::size_t eq = param.find('=');
        if (eq == std::string_view::npos || ascii_lower(trim(param.substr(0, eq))) != "charset") {
            continue;
        }
        std::string_view value = trim(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

} // namespace

std::optional<UpdateServer> update_server_from(std::string_view address) {
    const std::string_view text = trim(address);
    // The scheme is compared in any case, and any query or fragment mark turns the check off
    // before the address is parsed.
    if (ascii_lower(text.substr(0, 8)) != "https://" ||
        text.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    auto server = kube::parse_server_address(text, true);
    if (!server || server->scheme != "https") {
        return std::nullopt;
    }
    std::string base = "https://";
    // The base is rebuilt rather than copied: an IP host containing ':' is put in brackets, any
    // other host is lower-cased, and port 443 is left out.
    base += server->host_is_ip && server->host.find(':') != std::string::npos
                ? "[" + server->host + "]"
                : ascii_lower(server->host);
    if (server->port != 443) {
        base += ":" + std::to_string(server->port);
    }
    base += server->path_prefix;
    return UpdateServer{std::move(base)};
}

std::string configured_update_address() {
    if (const char* env = std::getenv("MEROVAN_UPDATE_URL"); env != nullptr) {
        return env;
    }
    return MEROVAN_UPDATE_URL_DEFAULT;
}

Result<std::string> body_as_utf8(std::string_view body, std::string_view content_type) {
    const std::string charset = charset_of(content_type);
    const std::string name = ascii_lower(charset);
    if (name.empty() || name == "utf-8" || name == "utf8") {
        return std::string(body); // parse_version_document checks that it is UTF-8
    }
    UErrorCode status = U_ZERO_ERROR;
    // The unique_ptr closes the converter on every return path.
    std::unique_ptr<UConverter, ConverterClose> converter(ucnv_open(charset.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        return fail("unknown character set \"" + charset + "\"");
    }
    // The stop callback turns an invalid byte into a failure status instead of a substitute
    // character; a failure here carries into ucnv_toUChars, which then converts nothing.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    // Room for two UTF-16 units per input byte plus the terminator; output that does not fit also
    // leaves a failure status and is reported below as invalid.
    std::vector<UChar> chars(body.size() * 2 + 2);
    const int32_t n =
        ucnv_toUChars(converter.get(), chars.data(), static_cast<int32_t>(chars.size()),
                      body.data(), static_cast<int32_t>(body.size()), &status);
    if (U_FAILURE(status)) {
        return fail("the body is not valid " + charset);
    }
    std::string out;
    // n excludes the terminator that ucnv_toUChars writes when there is room for it.
    icu::UnicodeString(chars.data(), n).toUTF8String(out);
    return out;
}

Result<VersionInfo> fetch_version_info(const UpdateServer& server, std::chrono::milliseconds limit,
                                       kube::LookupFn lookup) {
    kube::HttpsGetOptions options;
    options.limit = limit;
    options.max_body = VERSION_DOCUMENT_MAX_BYTES;
    options.lookup = std::move(lookup);
    auto response = kube::https_get(server.base, std::string(UpdateServer::VERSION_PATH), options);
    if (!response) {
        return response.error();
    }
    auto text = body_as_utf8(response->body, response->content_type);
    if (!text) {
        return text.error();
    }
    return parse_version_document(*text);
}

} // namespace merovan
