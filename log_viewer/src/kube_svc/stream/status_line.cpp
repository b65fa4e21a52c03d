/*
 * Reads a log line as a Kubernetes Status object by feeding it to a Boost.JSON basic_parser whose
 * handler checks each parse event as it arrives, without building a document. The handler keeps a
 * stack of frames, one per checked object or "causes" array; each frame records which known
 * members were seen and what the next value must be. Values of unknown members are skipped by
 * counting their nesting depth. A value of the wrong kind sets a syntax error and stops the parse.
 * read_status_code returns the kept code only when the whole line parsed without error.
 */
#include "kube_svc/stream/status_line.h"

#include <boost/json/basic_parser_impl.hpp>

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace merovan {

namespace {

namespace json = boost::json;
using boost::system::error_code;

// What a member's value must be.
enum class Want : std::uint8_t {
    Anything,   // a member of another name: any value, not looked at
    StatusWord, // "Success" or "Failure"
    Code,       // unsigned 16-bit whole number
    Text,       // a string
    Int32,      // signed 32-bit whole number
    Details,    // a StatusDetails object
    Causes,     // an array of StatusCause objects
    Cause,      // a StatusCause object (the elements of Causes)
};

struct Field {
    std::string_view name;
    Want want;
};

// The objects whose members are checked, with their known members.
enum class Schema : std::uint8_t { Status, Details, Causes, Cause };

// A field's position in its array is its bit (1u << index) in Frame::seen.
constexpr std::array STATUS_FIELDS{Field{"status", Want::StatusWord}, Field{"code", Want::Code},
                                   Field{"message", Want::Text}, Field{"reason", Want::Text},
                                   Field{"details", Want::Details}};
constexpr std::array DETAILS_FIELDS{
    Field{"name", Want::Text},     Field{"group", Want::Text},
    Field{"kind", Want::Text},     Field{"uid", Want::Text},
    Field{"causes", Want::Causes}, Field{"retryAfterSeconds", Want::Int32}};
constexpr std::array CAUSE_FIELDS{Field{"reason", Want::Text}, Field{"message", Want::Text},
                                  Field{"field", Want::Text}};

// Causes is an array, so no key is ever looked up under it; its elements get Want::Cause from
// take_want instead.
std::span<const Field> fields_of(Schema schema) {
    switch (schema) {
    case Schema::Status:
        return STATUS_FIELDS;
    case Schema::Details:
        return DETAILS_FIELDS;
    case Schema::Cause:
        return CAUSE_FIELDS;
    case Schema::Causes:
        break;
    }
    return {};
}

// A Boost.JSON parse handler that checks the Status shape as the events come
// (so a member given twice is seen, which a parsed json::object would hide)
// and keeps the code.
class StatusHandler {
public:
    // basic_parser reads these limits from its handler; set to the maximum, the parser refuses
    // nothing for its size and only the handler's checks reject.
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    // Stays 0 when the Status has no "code" member or its value is null.
    std::uint16_t code = 0;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }

    bool on_object_begin(error_code& ec) {
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        // The first object of the document is the Status itself.
        if (frames_.empty()) {
            return push(Schema::Status);
        }
        switch (take_want()) {
        case Want::Anything:
            // An object under an unknown member starts a skip: every event until its matching end
            // is accepted unchecked.
            skip_depth_ = 1;
            return true;
        case Want::Details:
            return push(Schema::Details);
        case Want::Cause:
            return push(Schema::Cause);
        default:
            return reject(ec);
        }
    }
    // Shared with on_array_end: a skipped value is unwound first, and only at depth 0 is a checked
    // frame popped.
    bool on_object_end(std::size_t, error_code&) { return close(); }

    bool on_array_begin(error_code& ec) {
        if (skip_depth_ > 0) {
            ++skip_depth_;
            return true;
        }
        if (frames_.empty()) {
            // A document that is an array is not a Status.
            return reject(ec);
        }
        switch (take_want()) {
        case Want::Anything:
            skip_depth_ = 1;
            return true;
        case Want::Causes:
            return push(Schema::Causes);
        default:
            return reject(ec);
        }
    }
    bool on_array_end(std::size_t, error_code&) { return close(); }

    // A key may arrive in parts, which gather in key_ until on_key completes it.
    bool on_key_part(json::string_view s, std::size_t, error_code&) {
        if (skip_depth_ == 0) {
            key_.append(s.data(), s.size());
        }
        return true;
    }
    bool on_key(json::string_view s, std::size_t, error_code& ec) {
        if (skip_depth_ > 0) {
            return true;
        }
        key_.append(s.data(), s.size());
        Frame& frame = frames_.back();
        // Unknown names leave Anything. For {"code":1,"code":2}, the second "code" finds bit 1
        // already set and rejects.
        frame.want = Want::Anything;
        const auto fields = fields_of(frame.schema);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name == key_) {
                const unsigned bit = 1u << i;
                if ((frame.seen & bit) != 0) {
                    return reject(ec); // a known member given twice
                }
                frame.seen |= bit;
                frame.want = fields[i].want;
            }
        }
        key_.clear();
        return true;
    }

    bool on_string_part(json::string_view s, std::size_t, error_code&) {
        if (skip_depth_ == 0) {
            text_.append(s.data(), s.size());
        }
        return true;
    }
    bool on_string(json::string_view s, std::size_t, error_code& ec) {
        if (skip_depth_ > 0) {
            return true;
        }
        if (frames_.empty()) {
            return reject(ec);
        }
        // Like keys, a string may arrive in parts collected in text_.
        text_.append(s.data(), s.size());
        const Want want = take_want();
        // For example, "status":"Pending" gets StatusWord and fails, while "status":"Failure"
        // passes.
        const bool ok = want == Want::Anything || want == Want::Text ||
                        (want == Want::StatusWord && (text_ == "Success" || text_ == "Failure"));
        text_.clear();
        return ok || reject(ec);
    }

    bool on_number_part(json::string_view, error_code&) { return true; }
    bool on_int64(std::int64_t i, json::string_view, error_code& ec) { return whole_number(i, ec); }
    bool on_uint64(std::uint64_t u, json::string_view, error_code& ec) {
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            // Such a value goes to scalar, which accepts it only under a member that is not looked
            // at.
            return scalar(ec); // fits neither a code nor a 32-bit number
        }
        return whole_number(static_cast<std::int64_t>(u), ec);
    }
    bool on_double(double, json::string_view, error_code& ec) { return scalar(ec); }
    bool on_bool(bool, error_code& ec) { return scalar(ec); }
    bool on_null(error_code& ec) {
        if (skip_depth_ > 0 || frames_.empty()) {
            return skip_depth_ > 0 || reject(ec);
        }
        // An absent value, except as an element of "causes".
        return frames_.back().schema != Schema::Causes || reject(ec);
    }
    bool on_comment_part(json::string_view, error_code&) { return true; }
    bool on_comment(json::string_view, error_code&) { return true; }

private:
    struct Frame {
        Schema schema;
        unsigned seen = 0;
        Want want = Want::Anything; // of the member whose key came last
    };

    // A new frame starts with no members seen and Want::Anything.
    bool push(Schema schema) {
        frames_.push_back(Frame{schema});
        return true;
    }
    bool close() {
        if (skip_depth_ > 0) {
            --skip_depth_;
        } else {
            frames_.pop_back();
        }
        return true;
    }
    static bool reject(error_code& ec) {
        ec = json::error::syntax;
        return false;
    }
    // What the value now arriving must be: the current member's, or a cause
    // inside "causes".
    Want take_want() {
        Frame& frame = frames_.back();
        if (frame.schema == Schema::Causes) {
            return Want::Cause;
        }
        const Want want = frame.want;
        frame.want = Want::Anything;
        return want;
    }
    // A value that no checked member accepts unless it is ignored.
    bool scalar(error_code& ec) {
        if (skip_depth_ > 0) {
            return true;
        }
        return (!frames_.empty() && take_want() == Want::Anything) || reject(ec);
    }
    bool whole_number(std::int64_t value, error_code& ec) {
        if (skip_depth_ > 0) {
            return true;
        }
        if (frames_.empty()) {
            return reject(ec);
        }
        switch (take_want()) {
        case Want::Anything:
            return true;
        case Want::Code:
            // For example, 404 is kept while 70000 or -1 rejects.
            if (value < 0 || value > std::numeric_limits<std::uint16_t>::max()) {
                return reject(ec);
            }
            if (frames_.back().schema == Schema::Status) {
                code = static_cast<std::uint16_t>(value);
            }
            return true;
        case Want::Int32:
            // Int32 is only retryAfterSeconds; its value is range-checked, not kept.
            return (value >= std::numeric_limits<std::int32_t>::min() &&
                    value <= std::numeric_limits<std::int32_t>::max()) ||
                   reject(ec);
        default:
            return reject(ec);
        }
    }

    std::vector<Frame> frames_;
    // Counts the objects and arrays open inside an ignored value; while it is above 0, every event
    // is accepted unchecked.
    std::size_t skip_depth_ = 0; // inside a value that is not looked at
    std::string key_;
    std::string text_;
};

} // namespace

std::optional<std::uint16_t> read_status_code(std::string_view line) {
    json::basic_parser<StatusHandler> parser{json::parse_options{}};
    error_code ec;
    // more=false marks the line as the whole document. ec is set by a handler rejection or by
    // malformed JSON, and used short of the line's size means characters remain after the
    // document.
    const std::size_t used = parser.write_some(false, line.data(), line.size(), ec);
    if (ec || used != line.size()) {
        return std::nullopt;
    }
    return parser.handler().code;
}

bool status_line_stops(std::string_view line) {
    const auto code = read_status_code(line);
    // A Status without a code reads as 0, so it stops the stream too.
    return code.has_value() && *code != 200;
}

} // namespace merovan
