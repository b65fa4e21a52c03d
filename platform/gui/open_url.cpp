#include "platform/gui/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace merovan::gui {

namespace {

// posix_spawn file actions, destroyed on scope exit.
class FileActions {
public:
    FileActions() : error_(::posix_spawn_file_actions_init(&actions_)) {}
    ~FileActions() {
        if (error_ == 0) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // 0, or the error of the set-up.
    int error() const { return error_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    int error_;
};

std::string error_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

} // namespace

Result<void> open_url(const std::string& url) {
    return start_detached({"xdg-open", url});
}

Result<void> start_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return fail("cannot start a program without a name");
    }
    std::vector<std::string> storage = argv;
    std::vector<char*> args;
    for (auto& a : storage) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    const std::string& program = argv.front();

    FileActions actions;
    int err = actions.error();
    if (err == 0) {
        // Whatever this process has open (API connections, the log file,
        // the storage) stays out of the program and of what it starts.
        err = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    }
    pid_t pid = -1;
    if (err == 0) {
        err = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, args.data(), environ);
    }
    if (err != 0) {
        return fail("cannot start " + program + ": " + error_text(err));
    }
    // Not waited for here: the browser may take its time. The thread only
    // collects the exit status so that no zombie is left.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child stays a zombie until the program ends.
    }
    return {};
}

} // namespace merovan::gui
