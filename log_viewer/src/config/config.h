#pragma once
// The settings record: the saved searches, the last chosen context, the
// versions whose update notice was skipped and the colour theme. It is read
// once at start from the text stored under "config" (defaults when that text
// is absent or unreadable) and written back as a whole by the save hook.
//
//   LoadedConfig loaded = read_config(storage.get("config"));
//   SharedConfig config{std::move(loaded.config)};
//   { auto c = config.borrow_mut(); c->context = "prod-eu"; }  // one operation
//   storage.set("config", write_config(*config.borrow()));

#include "platform/base/result.h"
#include "types/query.h"
#include "types/rgba.h"
#include "types/saved_search.h"
#include "types/uuid.h"

#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace merovan {

// The colour themes, in the order the "Theme" menu lists them.
enum class Theme : std::uint8_t { Dark, Light, Latte, Frappe, Macchiato, Mocha };

// Every theme, in declaration order.
inline constexpr Theme ALL_THEMES[] = {Theme::Dark,   Theme::Light,     Theme::Latte,
                                       Theme::Frappe, Theme::Macchiato, Theme::Mocha};

// The variant name a theme is stored and shown under ("Light").
std::string_view theme_name(Theme theme);
// The theme of a stored variant name; nothing for any other text.
std::optional<Theme> theme_from_name(std::string_view name);

// The persisted settings, fields in the order they are stored.
struct AppConfig {
    std::vector<SavedSearch> saved_searches;
    std::optional<std::string> context;
    std::optional<std::set<std::string>> suppress_version_check;
    Theme theme = Theme::Light;
};

// The settings of a first start: the "Errors" (default on) and "Warnings"
// searches with fresh UUIDs, no context, no skipped versions, theme Light.
AppConfig default_config();

// The saved searches whose `default` flag is set, in list order.
std::vector<SavedSearch> default_searches(const AppConfig& config);

// The stored text of a record: one line, no spaces between tokens, fields in
// declaration order. What it writes always reads back.
std::string write_config(const AppConfig& config);

// Reads a stored text. Accepts what write_config writes plus whitespace between
// tokens, fields in any order, trailing commas, fields of unknown names (their
// values must be well-formed), missing `context` and `suppress_version_check`,
// and repeated skipped versions. The error says what made the text unreadable.
Result<AppConfig> parse_config(std::string_view text);

// A stored text that could not be read, kept so that the first save of the run
// does not destroy it.
struct UnreadableRecord {
    std::string text;
    std::string reason;
};

// What reading at start gives: the settings to run with and, when the stored
// text was unreadable, that text.
struct LoadedConfig {
    AppConfig config;
    std::optional<UnreadableRecord> unreadable;
};

// Reads the text stored under "config" (nothing when the storage or the key is
// missing). No text or an unreadable one gives the defaults, silently.
LoadedConfig read_config(const std::optional<std::string>& stored);

// Guards the unreadable text a run started from: before the first save
// overwrites the stored record, that text is written to a backup file beside
// the settings storage ("config.unreadable-<UTC time>") and an error record
// says where it went.
class UnreadableBackup {
public:
    UnreadableBackup() = default;
    explicit UnreadableBackup(std::optional<UnreadableRecord> record);

    // Call in the save hook before the new record is stored. Writes the backup
    // the first time (later calls succeed at once). On an error the new record
    // must not be stored; the next save tries the backup again.
    Result<void>
    before_save(const std::filesystem::path& storage_dir,
                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    // Whether an unreadable text still waits for its backup.
    bool pending() const { return record_.has_value(); }
    // The backup file written by the successful before_save, if any.
    const std::optional<std::filesystem::path>& backup_path() const { return backup_path_; }

private:
    std::optional<UnreadableRecord> record_;
    std::optional<std::filesystem::path> backup_path_;
};

// Writes `text` to a new file "config.unreadable-<YYYYMMDDTHHMMSSZ>" in `dir`
// (never replacing an existing file: "-2", "-3", ... are appended when the
// name is taken), readable only by the user. Gives the file's path.
Result<std::filesystem::path> write_unreadable_backup(const std::filesystem::path& dir,
                                                      std::string_view text,
                                                      std::chrono::system_clock::time_point now);

// The one settings object of a run: shared single-thread ownership (copies are
// further holders of the same record) with a run-time borrow check. Borrow it
// for one operation only: any number of shared borrows, or one exclusive
// borrow; any other overlap is a programming error that stops the program.
class SharedConfig {
    struct State;

public:
    explicit SharedConfig(AppConfig config);

    // A shared (read) borrow; released when it goes out of scope.
    class Ref {
    public:
        ~Ref();
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        const AppConfig& operator*() const;
        const AppConfig* operator->() const { return &**this; }

    private:
        friend class SharedConfig;
        explicit Ref(std::shared_ptr<State> state);
        std::shared_ptr<State> state_; // keeps the record alive while borrowed
    };

    // An exclusive (write) borrow; released when it goes out of scope.
    class RefMut {
    public:
        ~RefMut();
        RefMut(const RefMut&) = delete;
        RefMut& operator=(const RefMut&) = delete;
        AppConfig& operator*() const;
        AppConfig* operator->() const { return &**this; }

    private:
        friend class SharedConfig;
        explicit RefMut(std::shared_ptr<State> state);
        std::shared_ptr<State> state_;
    };

    // Borrows for reading; stops the program while an exclusive borrow is active.
    Ref borrow() const { return Ref{state_}; }
    // Borrows for changing; stops the program while any other borrow is active.
    RefMut borrow_mut() const { return RefMut{state_}; }

private:
    std::shared_ptr<State> state_;
};

} // namespace merovan
