#pragma once
// A claim on something that has at most one holder at a time (a search
// service's worker side): taken by raising a flag, given back by lowering it
// when the claim ends. Move-only, as the holder it stands for.
//
//   SoleClaim claim = take_sole_claim(taken_);   // empty when held already
//   if (!claim) { ... }

#include <atomic>
#include <memory>

namespace merovan {

// Lowers the flag of an ending claim.
struct SoleClaimRelease {
    void operator()(std::atomic<bool>* taken) const {
        taken->store(false, std::memory_order_release);
    }
};

using SoleClaim = std::unique_ptr<std::atomic<bool>, SoleClaimRelease>;

// Raises `taken` and returns the claim on it; an empty claim when it was
// raised already (another holder has it).
inline SoleClaim take_sole_claim(std::atomic<bool>& taken) {
    if (taken.exchange(true, std::memory_order_acq_rel)) {
        return SoleClaim{};
    }
    return SoleClaim{&taken};
}

} // namespace merovan
