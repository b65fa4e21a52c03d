/*
 * Holds a search's fixed identity and pattern beside its changeable label, colour and icon, which
 * every accessor reads under a shared hold of the search's mutex and every setter changes under an
 * exclusive one.
 */
#include "kube_svc/search/search.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace merovan {

Search::Search(boost::uuids::uuid id_, Query pattern_, std::string name, Rgba color, char32_t icon)
    : id(id_), pattern(std::move(pattern_)), name_(std::move(name)), color_(color), icon_(icon) {}

// One hold covers all three fields, so a concurrent rename cannot pair a new name with an old
// colour.
Search::Look Search::look() const {
    const std::shared_lock lock(mutex_);
    return Look{name_, color_, icon_};
}

std::string Search::name() const {
    const std::shared_lock lock(mutex_);
    return name_;
}

Rgba Search::color() const {
    const std::shared_lock lock(mutex_);
    return color_;
}

char32_t Search::icon() const {
    const std::shared_lock lock(mutex_);
    return icon_;
}

void Search::set_name(std::string name) {
    const std::unique_lock lock(mutex_);
    name_ = std::move(name);
}

void Search::set_color(Rgba color) {
    const std::unique_lock lock(mutex_);
    color_ = color;
}

SearchPtr search_from_saved(const SavedSearch& saved) {
    return std::make_shared<Search>(new_uuid(), saved.query, saved.name, saved.color, saved.icon);
}

std::size_t SearchIdHash::operator()(const boost::uuids::uuid& id) const {
    // Random (version 4) ids: any 8 of their bytes are a good hash.
    std::uint64_t h = 0;
    // Only the first 8 of the 16 bytes feed the hash; SearchIdEq still compares whole ids.
    std::memcpy(&h, id.data, sizeof h);
    return static_cast<std::size_t>(h);
}

} // namespace merovan
