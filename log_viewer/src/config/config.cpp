#include "config/config.h"

#include "platform/base/check.h"

#include <re2/re2.h>

#include <array>
#include <utility>

namespace merovan {
namespace {

constexpr std::array<std::string_view, 6> THEME_NAMES = {"Dark",   "Light",     "Latte",
                                                         "Frappe", "Macchiato", "Mocha"};

// A built-in pattern that does not compile is a defect of the program itself.
Query compile_builtin(std::string_view pattern) {
    auto query = compile_query(pattern);
    MEROVAN_CHECK(query.ok(), "Invalid regex");
    return std::move(query).value();
}

SavedSearch builtin_search(std::string name, std::string_view pattern, Rgba color,
                           bool is_default) {
    return SavedSearch{.id = new_uuid(),
                       .name = std::move(name),
                       .query = compile_builtin(pattern),
                       .color = color,
                       .icon = U'\u23FA',
                       .default_ = is_default,
                       .editing = false};
}

} // namespace

std::string_view theme_name(Theme theme) {
    return THEME_NAMES.at(static_cast<std::size_t>(theme));
}

std::optional<Theme> theme_from_name(std::string_view name) {
    for (const Theme theme : ALL_THEMES) {
        if (theme_name(theme) == name) {
            return theme;
        }
    }
    return std::nullopt;
}

AppConfig default_config() {
    AppConfig config;
    config.saved_searches.push_back(builtin_search(
        "Errors", R"re(.*\s((?i)error|fatal|failed(?-i))\s.*)re", Rgba{255, 0, 0, 255}, true));
    config.saved_searches.push_back(builtin_search("Warnings", R"re(.*\s((?i)warn(?-i))\s.*)re",
                                                   Rgba{207, 111, 57, 255}, false));
    return config;
}

std::vector<SavedSearch> default_searches(const AppConfig& config) {
    std::vector<SavedSearch> out;
    for (const auto& search : config.saved_searches) {
        if (search.default_) {
            out.push_back(search);
        }
    }
    return out;
}

LoadedConfig read_config(const std::optional<std::string>& stored) {
    if (!stored) {
        return LoadedConfig{default_config(), std::nullopt};
    }
    auto parsed = parse_config(*stored);
    if (!parsed) {
        return LoadedConfig{default_config(), UnreadableRecord{*stored, parsed.error().message}};
    }
    return LoadedConfig{std::move(parsed).value(), std::nullopt};
}

// Borrow state: 0 free, n > 0 shared borrows, -1 one exclusive borrow.
struct SharedConfig::State {
    AppConfig config;
    int borrows = 0;
};

SharedConfig::SharedConfig(AppConfig config)
    : state_(std::make_shared<State>(State{std::move(config), 0})) {}

SharedConfig::Ref::Ref(std::shared_ptr<State> state) : state_(std::move(state)) {
    MEROVAN_CHECK(state_->borrows >= 0, "settings already borrowed for changing");
    ++state_->borrows;
}

SharedConfig::Ref::~Ref() {
    --state_->borrows;
}

const AppConfig& SharedConfig::Ref::operator*() const {
    return state_->config;
}

SharedConfig::RefMut::RefMut(std::shared_ptr<State> state) : state_(std::move(state)) {
    MEROVAN_CHECK(state_->borrows >= 0, "settings already borrowed for changing");
    MEROVAN_CHECK(state_->borrows == 0, "settings already borrowed for reading");
    state_->borrows = -1;
}

SharedConfig::RefMut::~RefMut() {
    state_->borrows = 0;
}

AppConfig& SharedConfig::RefMut::operator*() const {
    return state_->config;
}

} // namespace merovan
