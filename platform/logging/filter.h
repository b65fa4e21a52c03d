#pragma once
// The level filter, built once from the log-filter variable (MEROVAN_LOG):
// comma-separated directives, each a level ("error", "warn", "info", "debug",
// "trace", "off", any case), "target=level", or a bare target (every level of
// that target). A target directive covers the target and its sub-modules
// ("merovan::kube_svc" covers "merovan::kube_svc::stream"); the longest
// matching one wins, and a plain level sets the default for all other targets.
// With target directives only, other targets are off. Unset, empty, not UTF-8
// or without a readable directive: error records only.

#include "platform/logging/log.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merovan::logging {

class LevelFilter {
public:
    // The name of the environment variable the program reads.
    static constexpr const char* VARIABLE = "MEROVAN_LOG";

    // Error records only.
    LevelFilter() = default;

    // Builds the filter from the variable's value (nullopt: unset). Each
    // directive that cannot be read is skipped and reported through `notice`.
    static LevelFilter parse(const std::optional<std::string>& value,
                             const std::function<void(const std::string&)>& notice);

    // Whether a record of `level` from `target` passes.
    bool admits(Level level, std::string_view target) const;

    // The most verbose level any target admits (0 when all are off), for a
    // quick rejection before the target is looked at.
    int max_level() const;

private:
    struct Directive {
        std::string target;
        int level; // 0: off, else a Level value
    };

    int default_level_ = static_cast<int>(Level::Error);
    std::vector<Directive> targets_; // longest target first
};

} // namespace merovan::logging
