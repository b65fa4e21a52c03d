// Setting up the log: the day's file, the writer thread, the filter; and
// stopping it at exit.
#include "platform/logging/setup.h"

#include "platform/logging/data_dir.h"
#include "platform/logging/day_file.h"
#include "platform/logging/pipeline.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace merovan::logging {

namespace {

using namespace std::chrono_literals;

// The writer thread's own state: it alone touches the file.
struct Writer {
    std::shared_ptr<RecordQueue> queue;
    std::filesystem::path logs_dir;
    LogConfig::Clock clock;
    std::function<void(const std::string&)> notice;
    FilePtr file;
    std::chrono::system_clock::time_point next_switch;

    // At a UTC day boundary: the new day's file, or the old one until the
    // next boundary when it cannot be created.
    void switch_day(std::chrono::system_clock::time_point now) {
        auto opened = open_day_file(logs_dir, now);
        if (opened) {
            file = std::move(opened).value();
        } else {
            notice("Couldn't create writer for logs: " + opened.error().message);
        }
        next_switch = next_day_start(now);
    }

    // Writes records until the stop request; a failed write loses its record.
    void run() {
        for (;;) {
            auto batch = queue->take();
            for (const auto& record : batch.records) {
                const auto now = clock();
                if (now >= next_switch) {
                    switch_day(now);
                }
                std::fwrite(record.data(), 1, record.size(), file.get());
            }
            std::fflush(file.get());
            if (batch.stop) {
                file.reset();
                return;
            }
        }
    }
};

void print_to_stderr(const std::string& text) {
    fmt::print(stderr, "{}\n", text);
}

} // namespace

struct LogWriter::State {
    std::shared_ptr<const Pipeline> pipeline;
    std::thread thread;
    std::future<void> done; // ready once the writer reached the stop request
    bool stopped = false;
};

LogWriter::LogWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
LogWriter::LogWriter(LogWriter&&) noexcept = default;

LogWriter::~LogWriter() {
    if (state_) {
        shutdown();
    }
}

void LogWriter::shutdown() {
    if (state_->stopped) {
        return;
    }
    state_->stopped = true;
    const auto& queue = state_->pipeline->queue;
    if (!queue->push_stop(100ms)) {
        fmt::print(stdout, "Failed to send shutdown signal to logging worker. Error: Shutdown\n");
        std::fflush(stdout);
        // The writer ends once it has written what is queued; nobody waits.
        queue->close();
        state_->thread.detach();
    } else if (state_->done.wait_for(1s) == std::future_status::ready) {
        state_->thread.join();
    } else {
        state_->thread.detach(); // what it has not written is lost
    }
    uninstall(state_->pipeline.get());
}

Result<LogWriter> init(LogConfig config) {
    const auto notice = config.notice ? config.notice : print_to_stderr;
    auto file = open_day_file(config.logs_dir, config.clock());
    if (!file) {
        return file.error();
    }

    auto pipeline = std::make_shared<Pipeline>();
    pipeline->clock = config.clock;
    pipeline->queue = std::make_shared<RecordQueue>(config.queue_capacity);

    auto writer = std::make_shared<Writer>();
    writer->queue = pipeline->queue;
    writer->logs_dir = config.logs_dir;
    writer->clock = config.clock;
    writer->notice = notice;
    writer->next_switch = next_day_start(config.clock());
    writer->file = std::move(file).value();

    auto state = std::make_unique<LogWriter::State>();
    std::promise<void> done;
    state->done = done.get_future();
    state->thread = std::thread([writer, done = std::move(done)]() mutable {
        writer->run();
        done.set_value();
    });

    pipeline->filter = LevelFilter::parse(config.filter, notice);
    state->pipeline = pipeline;
    install(std::move(pipeline));
    return LogWriter{std::move(state)};
}

Result<LogWriter> init() {
    const auto data_dir = user_data_dir("merovan");
    if (!data_dir) {
        return fail("Failed to get project dirs");
    }
    LogConfig config;
    config.logs_dir = *data_dir / "logs";
    if (const char* value = std::getenv(LevelFilter::VARIABLE)) {
        config.filter = std::string{value};
    }
    return init(std::move(config));
}

} // namespace merovan::logging
