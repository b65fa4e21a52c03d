#include "util/colors.h"

#include <mutex>
#include <random>

namespace merovan {

struct ColorTable::Random {
    std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<unsigned> byte{0, 255};

    std::uint8_t next() { return static_cast<std::uint8_t>(byte(engine)); }
};

ColorTable::ColorTable() : random_(std::make_unique<Random>()) {}

ColorTable::~ColorTable() = default;

std::optional<Rgba> ColorTable::find(std::string_view text) const {
    const std::shared_lock lock(mutex_);
    const auto it = colors_.find(text);
    if (it == colors_.end()) {
        return std::nullopt;
    }
    return it->second;
}

Rgba ColorTable::color_for(std::string_view text) {
    if (const auto stored = find(text)) {
        return *stored;
    }
    const std::unique_lock lock(mutex_);
    const Rgba fresh{random_->next(), random_->next(), random_->next(), 255};
    // try_emplace keeps a colour stored between the two locks: a text never
    // changes colour once one was handed out.
    return colors_.try_emplace(std::string{text}, fresh).first->second;
}

ColorTable& COLORS() {
    static ColorTable table;
    return table;
}

} // namespace merovan
