#pragma once
// One active search of a log tab, shared by reference counting: the search
// service's lists and maps hold strong references, stored lines weak ones.
//
//   auto s = std::make_shared<Search>(new_uuid(), *compile_query("(?i)error"),
//                                     "(?i)error", Rgba{255, 0, 0, 255}, SEARCH_ICON);
//   s->pattern->pattern();        // its query text
//   auto look = s->look();        // name, colour and icon under the search's lock

#include "types/query.h"
#include "types/rgba.h"
#include "types/saved_search.h"
#include "types/uuid.h"

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <string>

namespace merovan {

// The marker of searches made from typed text.
inline constexpr char32_t SEARCH_ICON = U'\u23FA';

class Search {
public:
    Search(boost::uuids::uuid id, Query pattern, std::string name, Rgba color, char32_t icon);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // The search's identity: hashing and equality of searches use it alone.
    const boost::uuids::uuid id;
    // The compiled expression; its source text is the search's query.
    const Query pattern;

    // The label, colour and marker, read together under one hold of the lock.
    struct Look {
        std::string name;
        Rgba color;
        char32_t icon;
    };
    Look look() const;
    std::string name() const;
    Rgba color() const;
    char32_t icon() const;

    // Renames or recolours the search in place (the findings windows).
    void set_name(std::string name);
    void set_color(Rgba color);

private:
    mutable std::shared_mutex mutex_;
    std::string name_;
    Rgba color_;
    char32_t icon_;
};

using SearchPtr = std::shared_ptr<Search>;

// A new search from a saved one: a new random id (not the saved search's), a
// copy of its compiled query and its name, colour and icon.
SearchPtr search_from_saved(const SavedSearch& saved);

// Hash and equality of searches by id, for maps keyed by SearchPtr; lookups
// also take a `const Search&` or an id.
struct SearchIdHash {
    using is_transparent = void;
    std::size_t operator()(const boost::uuids::uuid& id) const;
    std::size_t operator()(const Search& s) const { return (*this)(s.id); }
    std::size_t operator()(const SearchPtr& s) const { return (*this)(s->id); }
};

struct SearchIdEq {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return id_of(a) == id_of(b);
    }

private:
    static const boost::uuids::uuid& id_of(const boost::uuids::uuid& id) { return id; }
    static const boost::uuids::uuid& id_of(const Search& s) { return s.id; }
    static const boost::uuids::uuid& id_of(const SearchPtr& s) { return s->id; }
};

} // namespace merovan
