#include "kube_svc/log_data.h"

#include "kube_svc/slab_arena.h"

#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <utility>

namespace merovan {

static_assert(sizeof(LogData) == 48, "a stored line's fixed part is meant to stay 48 bytes");

LogData::LogData(boost::uuids::uuid id, std::int64_t key, bool has_timestamp,
                 const LineSource* source, const SearchSet* searches, std::uint32_t size)
    : key_(key), id_(id), source_(source), searches_(searches), size_(size),
      flags_(has_timestamp ? has_timestamp_flag : 0) {}

std::optional<UtcDateTime> LogData::timestamp() const {
    if ((flags_ & has_timestamp_flag) == 0) {
        return std::nullopt;
    }
    return UtcDateTime{std::chrono::nanoseconds{key_}};
}

std::optional<std::int64_t> LogData::timestamp_nanos() const {
    if (key_ == NO_SORT_KEY) {
        return std::nullopt;
    }
    return key_;
}

std::vector<SearchPtr> LogData::searches() const {
    std::vector<SearchPtr> live;
    if (const SearchSet* set = search_set()) {
        live.reserve(set->searches.size());
        for (const auto& weak : set->searches) {
            if (auto s = weak.lock()) {
                live.push_back(std::move(s));
            }
        }
    }
    return live;
}

bool LogData::matched_by(const Search& search) const {
    if (const SearchSet* set = search_set()) {
        for (const auto& weak : set->searches) {
            const auto s = weak.lock();
            if (s && s->id == search.id) {
                return true;
            }
        }
    }
    return false;
}

std::partial_ordering LogData::partial_cmp(const LogData& a, const LogData& b) {
    // NO_SORT_KEY is below every key, so plain integer order is the rule.
    return a.key_ <=> b.key_;
}

namespace {

// xoshiro256++ seeded from the system's random source: random ids at a few
// nanoseconds each.
class IdGenerator {
public:
    IdGenerator() {
        std::random_device device;
        for (auto& word : s_) {
            word = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        }
    }

    boost::uuids::uuid next() {
        const std::uint64_t a = step();
        const std::uint64_t b = step();
        boost::uuids::uuid id{};
        std::memcpy(id.data, &a, 8);
        std::memcpy(id.data + 8, &b, 8);
        id.data[6] = static_cast<std::uint8_t>((id.data[6] & 0x0FU) | 0x40U); // version 4
        id.data[8] = static_cast<std::uint8_t>((id.data[8] & 0x3FU) | 0x80U); // RFC 4122 variant
        return id;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t step() {
        const std::uint64_t result = rotl(s_[0] + s_[3], 23) + s_[0];
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    std::uint64_t s_[4]{};
};

} // namespace

struct LineArena::Impl {
    SlabArena slabs;
    IdGenerator ids;
    std::deque<SearchSet> sets;

    // Sources by content, so lines of one stream share one copy of the names
    // even when the sender makes a new LineSource per line.
    std::map<std::pair<std::string, std::string>, LineSourcePtr, std::less<>> by_names;
    // Sources by address: the entries keep their sources alive, so an address
    // cannot come back for other names while it is listed.
    std::unordered_map<const LineSource*, std::pair<LineSourcePtr, const LineSource*>> by_address;
    const LineSource* last_seen = nullptr;
    const LineSource* last_interned = nullptr;
};

LineArena::LineArena() : impl_(std::make_unique<Impl>()) {}

LineArena::~LineArena() = default;

const LineSource* LineArena::intern(const LineSourcePtr& source) {
    auto& d = *impl_;
    if (source.get() == d.last_seen) {
        return d.last_interned;
    }
    const LineSource* interned = nullptr;
    if (const auto it = d.by_address.find(source.get()); it != d.by_address.end()) {
        interned = it->second.second;
    } else {
        auto key = std::pair{source->pod, source->container};
        auto named = d.by_names.find(key);
        if (named == d.by_names.end()) {
            named = d.by_names.emplace(std::move(key), source).first;
        }
        interned = named->second.get();
        constexpr std::size_t max_addresses = 4096;
        if (d.by_address.size() >= max_addresses) {
            d.by_address.clear();
        }
        d.by_address.emplace(source.get(), std::pair{source, interned});
    }
    d.last_seen = source.get();
    d.last_interned = interned;
    return interned;
}

const LogData& LineArena::make_line(const LineSourcePtr& source, std::optional<std::int64_t> key,
                                    bool has_timestamp, std::string_view data,
                                    const SearchSet* searches) {
    // Messages beyond 4 GiB cannot come from a stream; the length field holds
    // any real line.
    const auto size = static_cast<std::uint32_t>(
        std::min<std::size_t>(data.size(), std::numeric_limits<std::uint32_t>::max()));
    void* place = impl_->slabs.allocate(sizeof(LogData) + size, alignof(LogData));
    const LineSource* names = intern(source);
    auto* line = new (place)
        LogData(impl_->ids.next(), key.value_or(NO_SORT_KEY), has_timestamp, names, searches, size);
    std::memcpy(static_cast<char*>(place) + sizeof(LogData), data.data(), size);
    return *line;
}

const SearchSet* LineArena::make_search_set(std::vector<std::weak_ptr<Search>> searches) {
    if (searches.empty()) {
        return nullptr;
    }
    return &impl_->sets.emplace_back(SearchSet{std::move(searches)});
}

std::size_t LineArena::bytes_mapped() const {
    return impl_->slabs.bytes_mapped();
}

} // namespace merovan
