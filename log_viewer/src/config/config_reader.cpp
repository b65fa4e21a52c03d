// Reads the settings record from its stored notation (notation_scanner.h):
// which fields `AppConfig` and its saved searches have, which are required,
// and how their values are written: [lists], Some(...)/None, "text", 'c'
// characters, ((r,g,b,a)) colours, UUIDs as texts and bare theme names.
#include "config/config.h"
#include "config/notation_scanner.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <span>
#include <utility>

namespace merovan {
namespace {

class ConfigReader {
public:
    explicit ConfigReader(std::string_view text) : in_(text) {}

    // The whole text as one record, nothing after it.
    Result<AppConfig> read() {
        in_.skip_ws();
        MEROVAN_TRY(config, app_config());
        in_.skip_ws();
        if (!in_.at_end()) {
            return in_.error("unexpected text after the record");
        }
        return config;
    }

private:
    using Field = NotationScanner::Field;

    // A UUID written as a text of 36 characters, hexadecimal in 8-4-4-4-12.
    Result<boost::uuids::uuid> uuid() {
        in_.skip_ws();
        const std::size_t start = in_.pos();
        MEROVAN_TRY(t, in_.text());
        const std::string& s = *t;
        boost::uuids::uuid id{};
        const auto bad = [&] {
            in_.seek(start);
            return in_.error("not a UUID");
        };
        if (s.size() != 36) {
            return bad();
        }
        std::size_t byte = 0;
        for (std::size_t i = 0; i < s.size();) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (s[i] != '-') {
                    return bad();
                }
                ++i;
                continue;
            }
            const auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9') {
                    return c - '0';
                }
                if (c >= 'a' && c <= 'f') {
                    return c - 'a' + 10;
                }
                if (c >= 'A' && c <= 'F') {
                    return c - 'A' + 10;
                }
                return -1;
            };
            const int hi = hex(s[i]);
            const int lo = hex(s[i + 1]);
            if (hi < 0 || lo < 0) {
                return bad();
            }
            id.data[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
            i += 2;
        }
        return id;
    }

    // ((r,g,b,a)): four components in a tuple inside a one-value tuple.
    Result<Rgba> color() {
        MEROVAN_TRY(outer, in_.expect('('));
        MEROVAN_TRY(inner, in_.expect('('));
        std::uint8_t parts[4] = {};
        std::size_t n = 0;
        MEROVAN_TRY(components, in_.sequence(')', [&]() -> Result<void> {
            MEROVAN_TRY(v, in_.component());
            if (n < 4) {
                parts[n] = *v;
            }
            ++n; // counted on, so that the error can say how many there were
            return {};
        }));
        if (n != 4) {
            return in_.error("a colour has four components, found " + std::to_string(n));
        }
        in_.eat(','); // the outer parenthesis holds one value; a comma may follow it
        MEROVAN_TRY(close, in_.expect(')'));
        return Rgba{parts[0], parts[1], parts[2], parts[3]};
    }

    // A search pattern as a text that must compile.
    Result<Query> query() {
        in_.skip_ws();
        const std::size_t start = in_.pos();
        MEROVAN_TRY(pattern, in_.text());
        auto q = compile_query(*pattern);
        if (!q) {
            in_.seek(start);
            return in_.error("query does not compile: " + q.error().message);
        }
        return q;
    }

    Result<SavedSearch> saved_search() {
        MEROVAN_TRY(opened, in_.expect('('));
        SavedSearch s;
        Field known[] = {
            {"id", true, [&] { return assign(s.id, uuid()); }},
            {"name", true, [&] { return assign(s.name, in_.text()); }},
            {"query", true, [&] { return assign(s.query, query()); }},
            {"color", true, [&] { return assign(s.color, color()); }},
            {"icon", true, [&] { return assign(s.icon, in_.character()); }},
            {"default", true, [&] { return assign(s.default_, in_.boolean()); }},
        };
        MEROVAN_TRY(fields, in_.record(known, "a saved search"));
        return s;
    }

    Result<std::vector<SavedSearch>> saved_searches() {
        MEROVAN_TRY(opened, in_.expect('['));
        std::vector<SavedSearch> out;
        MEROVAN_TRY(items, in_.sequence(']', [&]() -> Result<void> {
            MEROVAN_TRY(s, saved_search());
            out.push_back(std::move(s).value());
            return {};
        }));
        return out;
    }

    Result<std::set<std::string>> text_set() {
        MEROVAN_TRY(opened, in_.expect('['));
        std::set<std::string> out;
        MEROVAN_TRY(items, in_.sequence(']', [&]() -> Result<void> {
            MEROVAN_TRY(t, in_.text());
            out.insert(std::move(t).value()); // a repeated text is kept once
            return {};
        }));
        return out;
    }

    Result<Theme> theme() {
        const auto word = in_.ident();
        if (auto t = theme_from_name(word)) {
            return *t;
        }
        return in_.error("unknown theme");
    }

    Result<AppConfig> app_config() {
        MEROVAN_TRY(opened, in_.expect('('));
        AppConfig c;
        Field known[] = {
            {"saved_searches", true, [&] { return assign(c.saved_searches, saved_searches()); }},
            {"context", false,
             [&] { return in_.optional(c.context, [this] { return in_.text(); }); }},
            {"suppress_version_check", false,
             [&] { return in_.optional(c.suppress_version_check, [this] { return text_set(); }); }},
            {"theme", true, [&] { return assign(c.theme, theme()); }},
        };
        MEROVAN_TRY(fields, in_.record(known, "the record"));
        return c;
    }

    NotationScanner in_;
};

} // namespace

Result<AppConfig> parse_config(std::string_view text) {
    return ConfigReader{text}.read();
}

} // namespace merovan
