#pragma once
// An environment variable set for the length of one test.

#include <optional>
#include <string>

namespace merovan::test {

// Sets or (with nullopt) unsets an environment variable until destruction,
// then restores it. Use before any thread that reads the environment starts.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace merovan::test
