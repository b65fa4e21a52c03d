#include "update/update_check_document.h"

#include "update/update_check_chars.h"
#include "update/update_check_nesting.h"

#include <toml++/toml.h>

#include <string>

namespace merovan {

Result<VersionInfo> parse_version_document(std::string_view text) {
    // The text alone is checked first, in linear scans: its characters, its
    // nesting and its length (a body converted from another character set
    // can come out longer than the body was).
    if (auto checked = check_toml_characters(text); !checked) {
        return checked.error();
    }
    if (toml_nesting_depth(text) > VERSION_DOCUMENT_MAX_DEPTH) {
        return fail("version document: nested deeper than " +
                    std::to_string(VERSION_DOCUMENT_MAX_DEPTH) + " levels");
    }
    if (text.size() > VERSION_DOCUMENT_MAX_BYTES) {
        return fail("version document: longer than " + std::to_string(VERSION_DOCUMENT_MAX_BYTES) +
                    " bytes");
    }
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& e) {
        return fail("version document: " + std::string(e.description()));
    }
    const toml::node* current = table.get("current");
    if (current == nullptr) {
        return fail("version document: no \"current\"");
    }
    if (!current->is_string()) {
        return fail("version document: \"current\" is not a string");
    }
    VersionInfo info{**current->as_string(), std::nullopt};
    if (const toml::node* msg = table.get("msg"); msg != nullptr) {
        if (!msg->is_string()) {
            return fail("version document: \"msg\" is not a string");
        }
        info.msg = **msg->as_string();
    }
    return info;
}

} // namespace merovan
