// A program started for the user (the browser through xdg-open) inherits the
// standard descriptors only: no file and no socket of ours stays open in it.

#include "platform/gui/open_url.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace merovan::gui {
namespace {

// A descriptor of the test's own, closed on scope exit.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

TEST(StartDetached, TheProgramSeesOnlyTheStandardDescriptors) {
    const test::TempDir dir;
    // A file and a connected socket, both left open across exec on purpose.
    const Fd file{::open((dir.path() / "open-file").c_str(), O_WRONLY | O_CREAT, 0600)};
    const Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
    ASSERT_GE(file.fd, 3);
    ASSERT_GE(listener.fd, 3);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener.fd, 1), 0);
    ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const Fd client{::socket(AF_INET, SOCK_STREAM, 0)};
    ASSERT_EQ(::connect(client.fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::fcntl(file.fd, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(::fcntl(client.fd, F_GETFD) & FD_CLOEXEC, 0);

    // The shell lists its descriptors into a file that appears whole.
    const auto listing = dir.path() / "fds";
    const auto started =
        start_detached({"sh", "-c", R"(ls /proc/self/fd > "$1.part" && mv "$1.part" "$1")", "sh",
                        listing.string()});
    ASSERT_TRUE(started.ok()) << started.error().message;
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(listing); }));
    // 0, 1 and 2, and 3: the directory ls reads.
    EXPECT_EQ(test::read_file(listing), "0\n1\n2\n3\n");
}

TEST(StartDetached, AProgramThatIsNotThereFails) {
    const auto started = start_detached({"merovan-no-such-program", "x"});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message,
              "cannot start merovan-no-such-program: No such file or directory");
}

} // namespace
} // namespace merovan::gui
