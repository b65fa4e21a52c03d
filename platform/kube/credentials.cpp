/*
 * Produces the Authorization header and client certificate for each request. TokenFile caches a
 * token file's contents and reads the file again once the last read is a minute old. Credentials
 * keeps its mutable state behind one mutex in State. Without an exec plugin, get() returns the
 * token file's token, the static token or Basic. With a plugin, get() returns the cached answer
 * until it expires; otherwise one caller runs the plugin while the others park as Waiters and are
 * woken when the run ends. invalidate() drops a cached answer by its generation, so the next get()
 * runs the plugin again.
 */
#include "platform/kube/credentials.h"

#include "platform/kube/base64.h"
#include "platform/logging/log.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace merovan::kube {

namespace asio = boost::asio;

namespace {

const logging::Logger LOG{"merovan::kube"};

// How old a token file read may be before token() reads the file again.
constexpr auto TOKEN_FILE_MAX_AGE = std::chrono::minutes(1);

// Strips leading and trailing whitespace, such as a trailing newline.
std::string trimmed(std::string s) {
    // Casting to unsigned char keeps std::isspace defined for bytes above 127.
    auto not_space = [](unsigned char c) { return std::isspace(c) == 0; };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    return s;
}

// An empty Clock means the system clock, so callers may pass {}.
Clock or_system(Clock clock) {
    if (clock) {
        return clock;
    }
    return [] { return std::chrono::system_clock::now(); };
}

} // namespace

TokenFile::TokenFile(std::string path, Clock clock)
    : path_(std::move(path)), clock_(or_system(std::move(clock))) {}

// Does not touch the cached token; a file that is empty after trimming is an error.
Result<std::string> TokenFile::read() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        return fail("unable to read token file " + path_ + ": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string token = trimmed(text.str());
    if (token.empty()) {
        return fail("read empty token from file " + path_);
    }
    return token;
}

Result<void> TokenFile::load() {
    auto token = read();
    if (!token) {
        return token.error();
    }
    token_ = std::move(token).value();
    // The read time starts the one-minute window that token() checks.
    read_at_ = clock_();
    return {};
}

// Example: loaded at t, a call at t+59s returns the cached token without I/O, and a call at t+61s
// reads the file again. Until load() succeeds, read_at_ is the epoch, so the first call reads the
// file.
std::string TokenFile::token() {
    const auto now = clock_();
    if (now - read_at_ < TOKEN_FILE_MAX_AGE) {
        return token_;
    }
    auto fresh = read();
    if (fresh) {
        token_ = std::move(fresh).value();
        // Only a successful read moves read_at_, so after a failure every call tries the file
        // again.
        read_at_ = now;
    } else {
        // The file may be in the middle of being rotated: keep the last good token.
        LOG.error("{}; using the last token read", fresh.error().message);
    }
    return token_;
}

namespace {

// A coroutine parked until the exec plugin run it waits for has ended.
class Waiter {
public:
    virtual ~Waiter() = default;
    // Resumes the waiting coroutine on its own executor.
    virtual void wake() = 0;
};

// Type-erases a completion handler so that State can keep handlers from any coroutine in one
// vector.
template <class Handler>
class WaiterFor final : public Waiter {
public:
    // Tracking outstanding work on the handler's executor keeps its context's run() from returning
    // while the handler waits.
    explicit WaiterFor(Handler handler)
        : work_(asio::prefer(asio::get_associated_executor(handler),
                             asio::execution::outstanding_work.tracked)),
          handler_(std::move(handler)) {}

    void wake() override {
        // Posting rather than calling resumes the coroutine on its own executor, never inline
        // inside the caller of wake().
        asio::post(work_, [h = std::move(handler_)]() mutable { std::move(h)(); });
    }

private:
    // Keeps the executor's context running while the coroutine is parked.
    std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                       asio::execution::outstanding_work.tracked))>
        work_;
    Handler handler_;
};

} // namespace

// Shared state of one Credentials. The fields from mu down are guarded by mu; those above it are
// set by create() and afterwards only read.
struct Credentials::State {
    AuthConfig auth;
    std::string exec_info;
    Clock clock;

    std::mutex mu;
    std::optional<TokenFile> token_file;
    std::optional<ExecCredentialStatus> cached;
    std::uint64_t generation = 0; // of `cached`
    bool running = false;         // an exec plugin run is under way
    std::uint64_t runs = 0;       // runs finished
    std::optional<Error> last_error;
    std::vector<std::unique_ptr<Waiter>> waiters;

    // An answer without an expiration stays valid until it is invalidated.
    bool cached_valid() const {
        return cached && (!cached->expiration || clock() < *cached->expiration);
    }

    // Requires that cached holds a value and that mu is held; the generation lets the caller later
    // invalidate exactly this answer.
    AuthMaterial exec_material() const {
        AuthMaterial m;
        m.from_exec = true;
        m.generation = generation;
        if (!cached->token.empty()) {
            m.authorization = "Bearer " + cached->token;
        }
        m.exec_certificate = cached->client_certificate;
        return m;
    }
};

namespace {

// Completes once no exec plugin run is under way (at once when none is).
template <class Token>
auto async_wait_idle(Credentials::State& s, Token&& token) {
    // The running check and the queuing happen under one lock. A run ending concurrently therefore
    // either finds this waiter in waiters, or has already cleared running, in which case the
    // waiter is woken at once.
    return asio::async_initiate<Token, void()>(
        [&s](auto handler) {
            std::unique_lock lock(s.mu);
            auto waiter = std::make_unique<WaiterFor<decltype(handler)>>(std::move(handler));
            if (s.running) {
                s.waiters.push_back(std::move(waiter));
                return;
            }
            lock.unlock();
            waiter->wake();
        },
        token);
}

} // namespace

Credentials::Credentials(Key, std::unique_ptr<State> state) : state_(std::move(state)) {}

Credentials::~Credentials() = default;

Result<std::shared_ptr<Credentials>> Credentials::create(const ClientConfig& config, Clock clock) {
    auto state = std::make_unique<State>();
    state->auth = config.auth;
    state->clock = or_system(std::move(clock));
    if (!config.auth.token_file.empty()) {
        state->token_file.emplace(config.auth.token_file, state->clock);
        if (auto loaded = state->token_file->load(); !loaded) {
            // A static token beside the file stands in until the file is readable.
            if (config.auth.token.empty()) {
                return loaded.error();
            }
            LOG.error("{}", loaded.error().message);
        }
    }
    if (config.auth.exec) {
        // The exec info JSON is built once here and reused for every plugin run.
        state->exec_info = exec_info_json(*config.auth.exec, config);
    }
    return std::make_shared<Credentials>(Key{}, std::move(state));
}

bool Credentials::uses_exec() const {
    return state_->auth.exec.has_value();
}

asio::awaitable<Result<AuthMaterial>> Credentials::get() {
    State& s = *state_;
    // The static path takes the lock only around the token file, whose cache token() changes.
    if (!s.auth.exec) {
        AuthMaterial m;
        std::string token = s.auth.token;
        if (s.token_file) {
            std::lock_guard lock(s.mu);
            // The file's token replaces a static token. An empty result, possible when load()
            // failed and the file is still unreadable, falls back to auth.token.
            if (std::string from_file = s.token_file->token(); !from_file.empty()) {
                token = std::move(from_file);
            }
        }
        // A bearer token takes precedence over Basic; with neither, authorization stays empty.
        if (!token.empty()) {
            m.authorization = "Bearer " + token;
        } else if (s.auth.basic) {
            m.authorization =
                "Basic " + base64_encode(s.auth.basic->username + ":" + s.auth.basic->password);
        }
        co_return m;
    }
    std::optional<std::uint64_t> waited_for; // the run this caller waited on
    while (true) {
        {
            std::lock_guard lock(s.mu);
            if (s.cached_valid()) {
                co_return s.exec_material();
            }
            // A run this caller waited for failed: share its error instead of
            // running the plugin once more per waiting request.
            if (waited_for && s.runs > *waited_for && s.last_error) {
                co_return *s.last_error;
            }
            if (!s.running) {
                s.running = true;
                break;
            }
            // Records the run count before waiting, so an error is shared only if a run finished
            // after this point.
            waited_for = s.runs;
        }
        // The lock is released before waiting. After waking, the loop checks again from the top,
        // because another caller may already have started a new run.
        co_await async_wait_idle(s, asio::use_awaitable);
    }
    // The plugin runs without the lock held, so other callers can queue in the meantime.
    auto result = co_await run_exec_plugin(*s.auth.exec, s.exec_info);
    std::vector<std::unique_ptr<Waiter>> waiters;
    Result<AuthMaterial> out = fail("");
    {
        std::lock_guard lock(s.mu);
        s.running = false;
        ++s.runs;
        if (result) {
            s.cached = std::move(result).value();
            // Each successful run gets a new generation, so invalidate() with an older generation
            // leaves this answer alone.
            ++s.generation;
            s.last_error.reset();
            out = s.exec_material();
        } else {
            s.last_error = result.error();
            out = result.error();
        }
        // Waiters are taken out under the lock and woken only after it is released.
        waiters.swap(s.waiters);
    }
    for (auto& w : waiters) {
        w->wake();
    }
    co_return out;
}

// Example: a request sent with generation 3 is refused after a new run has produced generation 4;
// invalidate(3) then keeps the newer answer.
void Credentials::invalidate(std::uint64_t generation) {
    std::lock_guard lock(state_->mu);
    if (state_->cached && state_->generation == generation) {
        state_->cached.reset();
    }
}

} // namespace merovan::kube
