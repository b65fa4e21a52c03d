/*
 * Turns the JSON text of Kubernetes API responses into the plain structs of api_types.h. The small
 * member helpers treat a null value like a missing key and turn a value of the wrong type into
 * "absent". parse_list checks the outer shape of a list document and hands its items array to
 * parse_namespace_list or parse_pod_list. Malformed items become default entries rather than
 * errors, so each result keeps one entry per item. api_error uses parse_api_status to pick the
 * message for a refused request.
 */
#include "platform/kube/api_types.h"

#include <boost/json.hpp>

namespace merovan::kube {

namespace {

namespace json = boost::json;

// Returns the member only when it is present and not JSON null, so every caller treats null
// exactly like a missing key.
const json::value* member(const json::object& o, std::string_view key) {
    const json::value* v = o.if_contains(key);
    return v != nullptr && !v->is_null() ? v : nullptr;
}

// A member of any other type (number, bool, object) also gives nullopt rather than an error.
std::optional<std::string> string_member(const json::object& o, std::string_view key) {
    const json::value* v = member(o, key);
    if (v == nullptr || !v->is_string()) {
        return std::nullopt;
    }
    return std::string(v->as_string());
}

// The returned pointer refers into `o` and is valid only as long as `o` is.
const json::object* object_member(const json::object& o, std::string_view key) {
    const json::value* v = member(o, key);
    return v != nullptr && v->is_object() ? &v->as_object() : nullptr;
}

// A missing or non-object "metadata", and any field that is not a string, leave the matching
// optional empty.
ObjectMeta parse_meta(const json::object& item) {
    ObjectMeta meta;
    if (const json::object* m = object_member(item, "metadata")) {
        meta.name = string_member(*m, "name");
        meta.generate_name = string_member(*m, "generateName");
        meta.namespace_name = string_member(*m, "namespace");
    }
    return meta;
}

ContainerState parse_state(const json::object& s) {
    ContainerState state;
    // Presence alone sets these flags: any non-null value counts, whether it is an object or not.
    state.waiting = member(s, "waiting") != nullptr;
    state.running = member(s, "running") != nullptr;
    // terminated_exit_code is set only when "terminated" is an object; it then holds 0 when
    // exitCode is absent, is not a number, or fails the int64 conversion (ec set).
    if (const json::object* t = object_member(s, "terminated")) {
        std::int32_t code = 0;
        if (const json::value* c = member(*t, "exitCode"); c != nullptr && c->is_number()) {
            boost::system::error_code ec;
            const auto v = c->to_number<std::int64_t>(ec);
            code = ec ? 0 : static_cast<std::int32_t>(v);
        }
        state.terminated_exit_code = code;
    }
    return state;
}

Pod parse_pod(const json::object& item) {
    Pod pod;
    pod.metadata = parse_meta(item);
    // containers stays nullopt without a spec object; a spec with no "containers" array gives an
    // empty vector.
    if (const json::object* spec = object_member(item, "spec")) {
        std::vector<std::string> names;
        if (const json::value* cs = member(*spec, "containers"); cs != nullptr && cs->is_array()) {
            for (const auto& c : cs->as_array()) {
                // A non-object entry, or one without a string name, becomes "", so the vector
                // keeps one name per array element in array order.
                names.push_back(c.is_object() ? string_member(c.as_object(), "name").value_or("")
                                              : std::string());
            }
        }
        pod.containers = std::move(names);
    }
    if (const json::object* status = object_member(item, "status")) {
        PodStatus ps;
        // container_statuses stays nullopt when the member is absent or not an array; each array
        // entry gives one ContainerStatus, with an empty name and no state when the entry is
        // malformed.
        if (const json::value* list = member(*status, "containerStatuses");
            list != nullptr && list->is_array()) {
            std::vector<ContainerStatus> statuses;
            for (const auto& entry : list->as_array()) {
                ContainerStatus cs;
                if (entry.is_object()) {
                    cs.name = string_member(entry.as_object(), "name").value_or("");
                    if (const json::object* st = object_member(entry.as_object(), "state")) {
                        cs.state = parse_state(*st);
                    }
                }
                statuses.push_back(std::move(cs));
            }
            ps.container_statuses = std::move(statuses);
        }
        pod.status = std::move(ps);
    }
    return pod;
}

// The items of a list document; `kind` names the list in errors.
Result<json::value> parse_list(std::string_view text, const char* kind) {
    boost::system::error_code ec;
    // A syntax error is returned with the kind, for example "decoding the pod list: " followed by
    // the parser's message.
    json::value doc = json::parse(json::string_view(text.data(), text.size()), ec);
    if (ec) {
        return fail(std::string("decoding the ") + kind + ": " + ec.message());
    }
    if (!doc.is_object()) {
        return fail(std::string("decoding the ") + kind + ": not a JSON object");
    }
    // A missing or null "items" gives an empty array, so an absent list and an empty one look
    // alike; only a value that is not an array is an error.
    const json::value* items = member(doc.as_object(), "items");
    if (items != nullptr && !items->is_array()) {
        return fail(std::string("decoding the ") + kind + ": \"items\" is not a list");
    }
    return items != nullptr ? *items : json::value(json::array());
}

} // namespace

Result<std::vector<Namespace>> parse_namespace_list(std::string_view text) {
    auto items = parse_list(text, "namespace list");
    if (!items) {
        return items.error();
    }
    std::vector<Namespace> out;
    // A non-object item becomes a Namespace with empty metadata instead of being skipped.
    for (const auto& item : items->as_array()) {
        out.push_back({item.is_object() ? parse_meta(item.as_object()) : ObjectMeta{}});
    }
    return out;
}

Result<std::vector<Pod>> parse_pod_list(std::string_view text) {
    auto items = parse_list(text, "pod list");
    if (!items) {
        return items.error();
    }
    std::vector<Pod> out;
    out.reserve(items->as_array().size());
    for (const auto& item : items->as_array()) {
        // A non-object item becomes a default Pod, whose containers and status are both nullopt.
        out.push_back(item.is_object() ? parse_pod(item.as_object()) : Pod{});
    }
    return out;
}

std::optional<ApiStatus> parse_api_status(std::string_view text) {
    boost::system::error_code ec;
    const json::value doc = json::parse(json::string_view(text.data(), text.size()), ec);
    // Invalid JSON or a non-object document means "not a Status" here, never an error.
    if (ec || !doc.is_object()) {
        return std::nullopt;
    }
    const json::object& o = doc.as_object();
    // A nullopt kind compares unequal to "Status"; the fallback accepts any document whose
    // "status" and "message" are both non-null, whatever their types.
    const bool is_status = string_member(o, "kind") == "Status" ||
                           (member(o, "status") != nullptr && member(o, "message") != nullptr);
    if (!is_status) {
        return std::nullopt;
    }
    ApiStatus s;
    // Missing or non-string fields become empty strings.
    s.status = string_member(o, "status").value_or("");
    s.message = string_member(o, "message").value_or("");
    s.reason = string_member(o, "reason").value_or("");
    if (const json::value* c = member(o, "code"); c != nullptr && c->is_number()) {
        const auto v = c->to_number<std::int64_t>(ec);
        // A negative code, or one that fails the conversion, is stored as 0.
        s.code = ec || v < 0 ? 0 : static_cast<unsigned>(v);
    }
    return s;
}

Error api_error(unsigned http_status, std::string_view body) {
    // A Status with an empty message falls through to the generic text below.
    if (const auto status = parse_api_status(body); status && !status->message.empty()) {
        return fail(status->message);
    }
    std::string text = "the server responded with HTTP status " + std::to_string(http_status);
    // Example: status 502 with the body "bad gateway\r\n" gives "the server responded with HTTP
    // status 502: bad gateway". Only the first 200 bytes are kept, only trailing line breaks are
    // stripped, and an empty body adds no colon.
    std::string_view start = body.substr(0, 200);
    while (!start.empty() && (start.back() == '\n' || start.back() == '\r')) {
        start.remove_suffix(1);
    }
    if (!start.empty()) {
        text += ": " + std::string(start);
    }
    return fail(text);
}

} // namespace merovan::kube
