#pragma once
// The process-wide colour table of search pattern texts: a text seen for the
// first time gets a random opaque colour and keeps it for the rest of the run,
// in every log tab.
//
//   Rgba c = COLORS().color_for("(?i)timeout");

#include "types/query.h"
#include "types/rgba.h"

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace merovan {

class ColorTable {
public:
    ColorTable();
    ~ColorTable();
    ColorTable(const ColorTable&) = delete;
    ColorTable& operator=(const ColorTable&) = delete;

    // The colour stored for exactly `text`, if any (read lock).
    std::optional<Rgba> find(std::string_view text) const;

    // The colour stored for `text`; a text without one first gets a random
    // opaque colour (red, green, blue uniform bytes, alpha 255). When another
    // caller stored a colour in the meantime, that one is kept and returned.
    Rgba color_for(std::string_view text);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, Rgba, Hash, std::equal_to<>> colors_;
    struct Random;
    std::unique_ptr<Random> random_; // under the write lock
};

// The process-wide table, built empty on first use.
ColorTable& COLORS();

} // namespace merovan
