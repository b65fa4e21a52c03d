/*
 * Filters saved searches by name, deletes one by id, and converts a search colour between its
 * stored premultiplied bytes and the picker's straight 0..1 components; each function works only
 * on the values it is given and keeps no state.
 */
#include "saved_searches_view_rules.h"

#include "namespace_list_view_filter.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace merovan {

namespace {

// NaN becomes 0 and the value is clamped before scaling, so the cast always sees 0..255; 0.5 gives
// lround(127.5) = 128.
std::uint8_t to_byte(float unit) {
    const float held = std::clamp(std::isnan(unit) ? 0.0f : unit, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(held * 255.0f));
}

} // namespace

std::vector<std::size_t> shown_saved_searches(const std::vector<SavedSearch>& searches,
                                              std::string_view filter) {
    // The filter is lowered once, outside the loop; each name is lowered as it is tested.
    const std::string lowered_filter = lower_text(filter);
    std::vector<std::size_t> shown;
    shown.reserve(searches.size());
    for (std::size_t i = 0; i < searches.size(); ++i) {
        if (lowered_filter_keeps(lower_text(searches[i].name), lowered_filter)) {
            shown.push_back(i);
        }
    }
    return shown;
}

bool remove_saved_search(std::vector<SavedSearch>& searches, const boost::uuids::uuid& id) {
    const auto found = std::find_if(searches.begin(), searches.end(),
                                    [&](const SavedSearch& search) { return search.id == id; });
    if (found == searches.end()) {
        return false;
    }
    // Erasing moves every later entry down one place, so indices taken earlier from
    // shown_saved_searches no longer line up after a removal.
    searches.erase(found);
    return true;
}

std::array<float, 4> straight_color(Rgba color) {
    const auto unit = [&](std::uint8_t channel) -> float {
        if (color.a == 0 || color.a == 255) {
            return static_cast<float>(channel) / 255.0f;
        }
        return std::min(1.0f, static_cast<float>(channel) / static_cast<float>(color.a));
    };
    return {unit(color.r), unit(color.g), unit(color.b), static_cast<float>(color.a) / 255.0f};
}

Rgba premultiplied_color(const std::array<float, 4>& straight) {
    const std::uint8_t a = to_byte(straight[3]);
    const auto channel = [&](float unit) -> std::uint8_t {
        const std::uint8_t c = to_byte(unit);
        // Two roundings: the component is first rounded to a byte, then scaled by the alpha byte
        // with +127 rounding; straight 0.5 with alpha 0.5 gives a = 128, c = 128 and (16384 + 127)
        // / 255 = 64.
        return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127u) / 255u);
    };
    return Rgba{channel(straight[0]), channel(straight[1]), channel(straight[2]), a};
}

} // namespace merovan
