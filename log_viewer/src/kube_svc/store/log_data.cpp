#include "kube_svc/store/log_data.h"

#include "kube_svc/store/slab_arena.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <utility>

namespace merovan {

static_assert(sizeof(LogData) == 32, "a stored line's fixed part is meant to stay 32 bytes");

LogData::LogData(std::int64_t key, bool has_timestamp, const Stream* source, std::uint32_t serial,
                 const SearchSet* searches, std::uint32_t size)
    : key_(key), source_(source), searches_(searches), size_(size),
      serial_and_flag_((serial & ~HAS_TIMESTAMP_BIT) | (has_timestamp ? HAS_TIMESTAMP_BIT : 0)) {}

namespace {

// A bijective 64-bit mixer (the finaliser of MurmurHash3).
constexpr std::uint64_t fmix64(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

} // namespace

boost::uuids::uuid LogData::id() const {
    // The stream's random key mixed with the line's number: random-looking,
    // and distinct for distinct numbers of one stream.
    const std::uint64_t serial = serial_and_flag_ & ~HAS_TIMESTAMP_BIT;
    const std::uint64_t a = fmix64(source_->id_key[0] ^ serial);
    const std::uint64_t b = fmix64(source_->id_key[1] ^ (serial * 0x9E3779B97F4A7C15ULL));
    boost::uuids::uuid id{};
    std::memcpy(id.data, &a, 8);
    std::memcpy(id.data + 8, &b, 8);
    id.data[6] = static_cast<std::uint8_t>((id.data[6] & 0x0FU) | 0x40U); // version 4
    id.data[8] = static_cast<std::uint8_t>((id.data[8] & 0x3FU) | 0x80U); // RFC 4122 variant
    return id;
}

std::optional<UtcDateTime> LogData::timestamp() const {
    if ((serial_and_flag_ & HAS_TIMESTAMP_BIT) == 0) {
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

std::uint64_t random_word(std::random_device& device) {
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

} // namespace

struct LineArena::Impl {
    SlabArena slabs;
    std::random_device device;
    std::uint32_t next_serial = 0;
    std::deque<SearchSet> sets;
    std::deque<LogData::Stream> streams;

    // Streams by names, so lines of one stream share one copy of the names
    // even when the sender makes a new LineSource per line.
    std::map<std::pair<std::string, std::string>, const LogData::Stream*, std::less<>> by_names;
    // Sources by address: the entries keep their sources alive, so an address
    // cannot come back for other names while it is listed.
    std::unordered_map<const LineSource*, std::pair<LineSourcePtr, const LogData::Stream*>>
        by_address;
    // A direct-mapped cache in front of by_address (lines of many streams
    // interleave); it only holds addresses by_address keeps alive.
    struct Recent {
        const LineSource* seen = nullptr;
        const LogData::Stream* interned = nullptr;
    };
    std::array<Recent, 256> recent{};

    static std::size_t slot(const LineSource* s) {
        return (reinterpret_cast<std::uintptr_t>(s) >> 4) % 256;
    }
};

LineArena::LineArena() : impl_(std::make_unique<Impl>()) {}

LineArena::~LineArena() = default;

const LogData::Stream* LineArena::intern(const LineSourcePtr& source) {
    auto& d = *impl_;
    auto& recent = d.recent[Impl::slot(source.get())];
    if (recent.seen == source.get()) {
        return recent.interned;
    }
    const LogData::Stream* interned = nullptr;
    if (const auto it = d.by_address.find(source.get()); it != d.by_address.end()) {
        interned = it->second.second;
    } else {
        auto key = std::pair{source->pod, source->container};
        auto named = d.by_names.find(key);
        if (named == d.by_names.end()) {
            const auto& stream = d.streams.emplace_back(
                LogData::Stream{source, {random_word(d.device), random_word(d.device)}});
            named = d.by_names.emplace(std::move(key), &stream).first;
        }
        interned = named->second;
        constexpr std::size_t MAX_ADDRESSES = 4096;
        if (d.by_address.size() >= MAX_ADDRESSES) {
            d.by_address.clear();
            d.recent.fill(Impl::Recent{});
        }
        d.by_address.emplace(source.get(), std::pair{source, interned});
    }
    recent = Impl::Recent{source.get(), interned};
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
    const LogData::Stream* stream = intern(source);
    auto* line = new (place) LogData(key.value_or(NO_SORT_KEY), has_timestamp, stream,
                                     impl_->next_serial++, searches, size);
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
