// The version check without its window: the vendor address, reading the
// version document, the body's character set, and real HTTPS requests to the
// fake API server (its override answers stand in for the vendor's server).

#include "update/update_check.h"
#include "update/update_check_nesting.h"

#include "platform/logging/log.h"
#include "tests/support/fake_apiserver.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace merovan {
namespace {

using namespace std::chrono_literals;

TEST(UpdateServer, OnlyHttpsAddressesTurnTheCheckOn) {
    struct Case {
        std::string address;
        std::optional<std::string> base;
    };
    const std::vector<Case> cases = {
        {"https://merovan.example", "https://merovan.example"},
        {"https://merovan.example/", "https://merovan.example"},
        {"https://merovan.example:443", "https://merovan.example"},
        {"https://127.0.0.1:8443/vendor/", "https://127.0.0.1:8443/vendor"},
        {"HTTPS://Updates.Example", "https://updates.example"},
        {"  https://merovan.example  ", "https://merovan.example"},
        {"", std::nullopt},
        {"http://merovan.example", std::nullopt},
        {"merovan.example", std::nullopt},
        {"ftp://merovan.example", std::nullopt},
        {"https://", std::nullopt},
        {"https://user:secret@merovan.example", std::nullopt},
        {"https://merovan.example/?next=evil", std::nullopt},
        {"https://merovan.example/#x", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<UpdateServer> server = update_server_from(c.address);
        EXPECT_EQ(server ? std::optional(server->base) : std::nullopt, c.base) << c.address;
    }
    const UpdateServer server = *update_server_from("https://127.0.0.1:8443/vendor");
    EXPECT_EQ(server.version_url(), "https://127.0.0.1:8443/vendor/static/version.toml");
    EXPECT_EQ(server.download_url(), "https://127.0.0.1:8443/vendor/download/");
}

TEST(UpdateServer, TheEnvironmentOverridesTheBuiltInAddress) {
    {
        const test::ScopedEnv unset("MEROVAN_UPDATE_URL", std::nullopt);
        EXPECT_EQ(configured_update_address(), "https://merovan.example");
    }
    {
        const test::ScopedEnv local("MEROVAN_UPDATE_URL", "https://127.0.0.1:1");
        EXPECT_EQ(configured_update_address(), "https://127.0.0.1:1");
    }
    {
        const test::ScopedEnv off("MEROVAN_UPDATE_URL", "");
        EXPECT_EQ(configured_update_address(), "");
        EXPECT_FALSE(update_server_from(configured_update_address()));
    }
}

TEST(VersionDocument, ReadsCurrentAndMsgAndRejectsWrongTypes) {
    struct Case {
        const char* text;
        std::optional<VersionInfo> info;
    };
    const std::vector<Case> cases = {
        {"current = \"0.3.3\"\n", VersionInfo{"0.3.3", std::nullopt}},
        {"current = \"0.4.0\"\nmsg = \"Faster search\"\n", VersionInfo{"0.4.0", "Faster search"}},
        {"current = \" 0.3.3 \"\n", VersionInfo{" 0.3.3 ", std::nullopt}},
        {"released = 2026-01-02\ncurrent = \"1.0\"\n[extra]\nx = 1\n",
         VersionInfo{"1.0", std::nullopt}},
        {"current = \"ü\"\nmsg = \"\"\n", VersionInfo{"ü", ""}},
        {"", std::nullopt},
        {"msg = \"no current\"\n", std::nullopt},
        {"current = 4\n", std::nullopt},
        {"current = 2026-01-02\n", std::nullopt},
        {"[current]\nv = \"1\"\n", std::nullopt},
        {"current = \"0.4.0\"\nmsg = 1\n", std::nullopt},
        {"current = \"0.4.0\"\ncurrent = \"0.4.1\"\n", std::nullopt},
        {"<html><body>404 Not Found</body></html>", std::nullopt},
        {"current = \"\xff\"\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const Result<VersionInfo> read = parse_version_document(c.text);
        if (c.info) {
            ASSERT_TRUE(read) << c.text << ": " << read.error().message;
            EXPECT_EQ(*read, *c.info) << c.text;
        } else {
            EXPECT_FALSE(read) << c.text;
        }
    }
}

// `times` copies of `piece` after `head`, then `tail`.
std::string repeated(std::string_view head, std::string_view piece, std::size_t times,
                     std::string_view tail = "") {
    std::string out(head);
    out.reserve(head.size() + piece.size() * times + tail.size());
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    out += tail;
    return out;
}

TEST(TomlNesting, CountsHeadersDottedKeysAndBracketsButNotStringsOrComments) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    const std::vector<Case> cases = {
        {"", 1},
        {"current = \"0.4.0\"\nmsg = \"Faster\"\n", 1},
        {"msg = \"a.b.c [x] {y} # z\"\n", 1},
        {"# [[a.b.c]] {{{ a.b.c\ncurrent = \"1\" # [[[\n", 1},
        {"pi = 3.14\nwhen = 1979-05-27T07:32:00.999Z\nlist = [1.5, 2.5]\n", 2},
        {"a.b.c = 1\n", 3},
        {"\"a.b\".c = 1\n'x.y' = 2\n", 2},
        {"a . b = 1\n", 2},
        {"[a.b]\nc.d = 1\n", 4},
        {"[[a.b]]\nc = 1\n[x]\ny = 1\n", 3},
        {"[a]\nb = { c = 1, d.e = [1, [2]] }\n", 6},
        {"x = [[1, 2], [3, 4]]\ny = 1\n", 3},
        {"x = [\n  { a = 1 },\n  { b = 2 },\n]\n", 3},
        {"msg = \"\"\"\n[[[[\na.b.c.d = {\n\"\"\"\ncurrent = \"1\"\n", 1},
        {"msg = '''{{{{ a.b.c'''\n", 1},
        {"msg = \"say \\\"[[[\\\" here\"\n", 1},
        // Up to two quotes after the closing three belong to the string.
        {"a = [\"\"\"x\"\"\"\", [[[1]]]]\n", 5},
        // No escapes in literal strings.
        {"p = ['C:\\', [[1]]]\n", 4},
        // A string that does not end stops at the end of its line.
        {"a = \"abc\n[b.c]\n", 2},
        {repeated("a", ".a", 40, " = 1\n"), 41},
        {repeated("x = ", "[", 40), 41},
        {repeated("x = ", "{a = ", 40), 41},
        {repeated("[a", ".a", 40, "]\n"), 41},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toml_nesting_depth(c.text), c.depth) << c.text;
    }
}

TEST(VersionDocument, RefusesDocumentsNestedDeeperThanTheLimitBeforeReadingThem) {
    constexpr std::size_t LIMIT = VERSION_DOCUMENT_MAX_DEPTH;
    const std::string head = "current = \"0.4.0\"\n";
    struct Case {
        std::string text;
        bool read;
    };
    const std::vector<Case> cases = {
        {repeated(head + "a", ".a", LIMIT - 1, " = 1\n"), true},
        {repeated(head + "a", ".a", LIMIT, " = 1\n"), false},
        {repeated(head + "x = ", "[", LIMIT - 1) + std::string(LIMIT - 1, ']') + "\n", true},
        {repeated(head + "x = ", "[", LIMIT) + std::string(LIMIT, ']') + "\n", false},
        {repeated(head + "x = ", "{a = ", LIMIT - 1, "1") + repeated("", " }", LIMIT - 1, "\n"),
         true},
        {repeated(head + "x = ", "{a = ", LIMIT, "1") + repeated("", " }", LIMIT, "\n"), false},
        {repeated(head + "[a", ".a", LIMIT - 1, "]\n"), true},
        {repeated(head + "[a", ".a", LIMIT, "]\n"), false},
        // Deep enough to overflow the reader's stack if it were read.
        {repeated(head + "a", ".a", 100'000, " = 1\n"), false},
        {repeated(head + "x = ", "[", 100'000), false},
    };
    for (const Case& c : cases) {
        const Result<VersionInfo> read = parse_version_document(c.text);
        const std::string shown =
            c.text.substr(0, 60) + "... (" + std::to_string(c.text.size()) + " bytes)";
        if (c.read) {
            ASSERT_TRUE(read) << shown << ": " << read.error().message;
            EXPECT_EQ(read->current, "0.4.0");
        } else {
            ASSERT_FALSE(read) << shown;
            EXPECT_NE(read.error().message.find("nested deeper than 32 levels"), std::string::npos)
                << read.error().message;
        }
    }
}

TEST(VersionBody, IsReadInTheCharsetOfTheContentType) {
    struct Case {
        std::string body;
        std::string content_type;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"current = \"0.4\"", "", "current = \"0.4\""},
        {"current = \"0.4\"", "application/toml", "current = \"0.4\""},
        {"msg = \"\xc3\xa9t\xc3\xa9\"", "text/plain; charset=utf-8", "msg = \"\xc3\xa9t\xc3\xa9\""},
        {"msg = \"\xe9t\xe9\"", "text/plain; charset=ISO-8859-1", "msg = \"\xc3\xa9t\xc3\xa9\""},
        {"msg = \"\xe9t\xe9\"", "text/plain;Charset=\"latin1\"", "msg = \"\xc3\xa9t\xc3\xa9\""},
        {std::string("c\0u\0r\0", 6), "text/plain; format=x; charset=UTF-16LE", "cur"},
        {"x", "text/plain; charset=no-such-charset", std::nullopt},
        {"\x80\x81", "text/plain; charset=Shift_JIS", std::nullopt},
    };
    for (const Case& c : cases) {
        const Result<std::string> text = body_as_utf8(c.body, c.content_type);
        if (c.text) {
            ASSERT_TRUE(text) << c.content_type << ": " << text.error().message;
            EXPECT_EQ(*text, *c.text) << c.content_type;
        } else {
            EXPECT_FALSE(text) << c.content_type;
        }
    }
}

// The fake API server answering each path prefix of `answers` with a fixed
// version document; the check trusts its CA through SSL_CERT_FILE, the way
// OpenSSL lets the system roots be replaced.
struct Answer {
    std::string prefix;
    unsigned status = 200;
    std::string body;
    std::string content_type = "application/toml";
};

std::string scenario(const std::vector<Answer>& answers, const std::string& tls = "") {
    boost::json::array overrides;
    for (const Answer& a : answers) {
        overrides.push_back(boost::json::object{{"path", a.prefix + "/static/version.toml"},
                                                {"status", a.status},
                                                {"body", a.body},
                                                {"content_type", a.content_type}});
    }
    boost::json::object s{{"overrides", overrides}};
    if (!tls.empty()) {
        s["tls"] = boost::json::parse(tls);
    }
    return boost::json::serialize(s);
}

UpdateServer server_at(const std::string& url) {
    const std::optional<UpdateServer> server = update_server_from(url);
    EXPECT_TRUE(server) << url;
    return server.value_or(UpdateServer{});
}

struct FetchVersion : ::testing::Test {
    test::ScopedEnv no_proxy{"HTTPS_PROXY", std::nullopt};
    test::ScopedEnv no_proxy_lower{"https_proxy", std::nullopt};
};

TEST_F(FetchVersion, ReadsTheBodyOfEveryAnswerWhateverItsStatus) {
    const test::FakeApiServer server(scenario({
        {"/same", 200, "current = \"0.3.3\"\n"},
        {"/older", 200, "current = \"0.3.2\"\nmsg = \"Please update\"\n"},
        {"/nomsg", 200, "current = \"0.4.0\"\nother = true\n"},
        {"/number", 200, "current = 4\n"},
        {"/missing", 200, "msg = \"hi\"\n"},
        {"/notfound", 404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html"},
        {"/errorpage", 500, "current = \"0.5.0\"\n", "text/plain"},
        {"/utf8", 200, "current = \"0.4.0\"\nmsg = \"\xc3\xa9\"\n", "text/plain; charset=utf-8"},
    }));
    const test::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().string());
    struct Case {
        std::string prefix;
        std::optional<VersionInfo> info;
    };
    const std::vector<Case> cases = {
        {"/same", VersionInfo{"0.3.3", std::nullopt}},
        {"/older", VersionInfo{"0.3.2", "Please update"}},
        {"/nomsg", VersionInfo{"0.4.0", std::nullopt}},
        {"/number", std::nullopt},
        {"/missing", std::nullopt},
        {"/notfound", std::nullopt},
        {"/errorpage", VersionInfo{"0.5.0", std::nullopt}},
        {"/utf8", VersionInfo{"0.4.0", "\xc3\xa9"}},
        {"/nothing-here", std::nullopt}, // the fake server's own 401 Status body
    };
    for (const Case& c : cases) {
        const Result<VersionInfo> info = fetch_version_info(server_at(server.url() + c.prefix));
        if (c.info) {
            ASSERT_TRUE(info) << c.prefix << ": " << info.error().message;
            EXPECT_EQ(*info, *c.info) << c.prefix;
        } else {
            EXPECT_FALSE(info) << c.prefix;
        }
    }
    EXPECT_EQ(server.requests_to("/older/static/version.toml").size(), 1u);
}

// `text` in UTF-16LE.
std::string utf16le(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

TEST_F(FetchVersion, HostileDocumentsAreAFailedCheck) {
    const std::string head = "current = \"0.4.0\"\n";
    // A valid document of exactly the longest body read, and one byte more.
    const std::string at_cap =
        repeated(head + "# ", "x", VERSION_DOCUMENT_MAX_BYTES - head.size() - 3, "\n");
    ASSERT_EQ(at_cap.size(), VERSION_DOCUMENT_MAX_BYTES);
    const std::string over_cap = at_cap + "\n";
    const std::vector<Answer> answers = {
        {"/deep-key", 200, repeated(head + "a", ".a", 100'000, " = 1\n")}, // about 200 kB
        {"/short-deep-key", 200, repeated(head + "a", ".a", 2'000, " = 1\n")},
        {"/deep-arrays", 200, repeated(head + "x = ", "[", 5'000) + std::string(5'000, ']')},
        {"/deep-tables", 200,
         repeated(head + "x = ", "{a = ", 2'000, "1") + repeated("", "}", 2'000)},
        {"/deep-header", 200, repeated(head + "[a", ".a", 5'000, "]\nb = 1\n")},
        {"/over-cap", 200, over_cap},
        {"/at-cap", 200, at_cap},
        // Checked as the text the reader would see, after the conversion
        // from the body's character set: U+3001 is "01 30" in UTF-16LE, no
        // byte beyond ASCII in the body, and 3 bytes in UTF-8.
        {"/utf16-line-start", 200, utf16le(u"current = \"0.4.0\"\n\u3001 = 1\n"),
         "text/plain; charset=UTF-16LE"},
        {"/utf16-in-string", 200, utf16le(u"current = \"0.4.0\"\nmsg = \"\u3001\"\n"),
         "text/plain; charset=UTF-16LE"},
        {"/utf16-over-cap", 200,
         utf16le(u"current = \"0.4.0\"\n# " + std::u16string(6'000, u'\u3001')),
         "text/plain; charset=UTF-16LE"},
        {"/utf8-line-start", 200, head + "\xc3\xa9 = 1\n", "text/plain; charset=utf-8"},
    };
    const test::FakeApiServer server(scenario(answers));
    const test::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().string());
    struct Case {
        std::string prefix;
        std::string error; // part of the error; empty: the document is read
    };
    const std::vector<Case> cases = {
        {"/deep-key", "longer than 16384 bytes"},
        {"/short-deep-key", "nested deeper than 32 levels"},
        {"/deep-arrays", "nested deeper than 32 levels"},
        {"/deep-tables", "nested deeper than 32 levels"},
        {"/deep-header", "nested deeper than 32 levels"},
        {"/over-cap", "longer than 16384 bytes"},
        {"/at-cap", ""},
        {"/utf16-line-start", "beyond ASCII outside strings and comments on line 2"},
        {"/utf16-in-string", ""},
        {"/utf16-over-cap", "version document: longer than 16384 bytes"},
        {"/utf8-line-start", "beyond ASCII outside strings and comments on line 2"},
    };
    // A failed check is silent: it leaves no record.
    const logging::LogCapture capture;
    for (const Case& c : cases) {
        const Result<VersionInfo> info = fetch_version_info(server_at(server.url() + c.prefix));
        if (c.error.empty()) {
            ASSERT_TRUE(info) << c.prefix << ": " << info.error().message;
            EXPECT_EQ(info->current, "0.4.0") << c.prefix;
        } else {
            ASSERT_FALSE(info) << c.prefix;
            EXPECT_NE(info.error().message.find(c.error), std::string::npos)
                << c.prefix << ": " << info.error().message;
        }
    }
    EXPECT_TRUE(capture.records().empty()) << capture.records().front().message;
}

TEST_F(FetchVersion, ACertificateThatDoesNotVerifyFails) {
    // Trusted CA, but a certificate for another name; and the right name
    // signed by a CA that is not trusted.
    const test::FakeApiServer other_name(scenario({{"", 200, "current = \"0.4.0\"\n"}},
                                                  R"({"san_dns": ["other.test"], "san_ip": []})"));
    const test::FakeApiServer good(scenario({{"", 200, "current = \"0.4.0\"\n"}}));
    {
        const test::ScopedEnv trust("SSL_CERT_FILE", other_name.ca_file().string());
        const Result<VersionInfo> info = fetch_version_info(server_at(other_name.url()));
        ASSERT_FALSE(info);
        EXPECT_NE(info.error().message.find("verify"), std::string::npos) << info.error().message;
    }
    {
        const test::ScopedEnv trust("SSL_CERT_FILE", other_name.ca_file().string());
        const Result<VersionInfo> info = fetch_version_info(server_at(good.url()));
        ASSERT_FALSE(info);
        EXPECT_NE(info.error().message.find("verify"), std::string::npos) << info.error().message;
    }
    {
        // The control: the same server with its own CA trusted.
        const test::ScopedEnv trust("SSL_CERT_FILE", good.ca_file().string());
        EXPECT_TRUE(fetch_version_info(server_at(good.url())));
    }
    EXPECT_TRUE(other_name.requests_to("/static/version.toml").empty());
}

// A server that accepts connections and never says a word.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST_F(FetchVersion, AStalledServerIsGivenUpAfterTheLimit) {
    const SilentServer silent;
    const auto start = std::chrono::steady_clock::now();
    const Result<VersionInfo> info = fetch_version_info(server_at(silent.url()), 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(info);
    EXPECT_NE(info.error().message.find("within 300 ms"), std::string::npos)
        << info.error().message;
    EXPECT_GE(took, 300ms);
    // Well below the TLS handshake's own 10 s.
    EXPECT_LT(took, 8s);
}

// A name lookup that hangs until the test ends (10 s at most), as one can
// when a name server never answers.
class HangingLookup {
public:
    HangingLookup() : released_(release_.get_future().share()) {}
    ~HangingLookup() { release_.set_value(); }
    HangingLookup(const HangingLookup&) = delete;
    HangingLookup& operator=(const HangingLookup&) = delete;

    kube::LookupFn fn() const {
        return [released = released_](const std::string&) -> Result<std::vector<std::string>> {
            released.wait_for(10s);
            return fail("the hanging lookup was let go");
        };
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_;
};

TEST_F(FetchVersion, TheLimitAlsoEndsANameLookupThatHangs) {
    const test::FakeApiServer server(scenario({{"", 200, "current = \"0.4.0\"\n"}},
                                              R"({"san_dns": ["updates.test"], "san_ip": []})"));
    const test::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().string());
    const UpdateServer named = server_at("https://updates.test:" + std::to_string(server.port()));
    {
        const HangingLookup hanging;
        const auto start = std::chrono::steady_clock::now();
        const Result<VersionInfo> info = fetch_version_info(named, 300ms, hanging.fn());
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(info);
        EXPECT_NE(info.error().message.find("within 300 ms"), std::string::npos)
            << info.error().message;
        EXPECT_GE(took, 300ms);
    }
    {
        // The addresses a lookup gives are dialled; the server is still
        // verified and asked by its name.
        std::vector<std::string> asked;
        const Result<VersionInfo> info =
            fetch_version_info(named, 5s, [&](const std::string& host) {
                asked.push_back(host);
                return Result<std::vector<std::string>>(std::vector<std::string>{"127.0.0.1"});
            });
        ASSERT_TRUE(info) << info.error().message;
        EXPECT_EQ(info->current, "0.4.0");
        EXPECT_EQ(asked, std::vector<std::string>{"updates.test"});
    }
    {
        const Result<VersionInfo> info = fetch_version_info(named, 5s, [](const std::string&) {
            return Result<std::vector<std::string>>(fail("Name or service not known"));
        });
        ASSERT_FALSE(info);
        EXPECT_NE(info.error().message.find("lookup updates.test: Name or service not known"),
                  std::string::npos)
            << info.error().message;
    }
    EXPECT_EQ(server.requests_to("/static/version.toml").size(), 1u);
}

TEST_F(FetchVersion, GoesThroughTheProxyOfHttpsProxyUnlessNoProxyExemptsIt) {
    // "updates.test" stands for 127.0.0.1 at the proxy; loopback addresses
    // never go through a proxy, so the check names the server that way.
    const test::FakeApiServer server(scenario({{"", 200, "current = \"0.4.0\"\n"}},
                                              R"({"san_dns": ["updates.test"], "san_ip": []})"));
    const test::FakeProxy proxy;
    const test::ScopedEnv trust("SSL_CERT_FILE", server.ca_file().string());
    const test::ScopedEnv via("HTTPS_PROXY", proxy.url());
    const std::string url = "https://updates.test:" + std::to_string(server.port());
    {
        const test::ScopedEnv none("NO_PROXY", std::nullopt);
        const Result<VersionInfo> info = fetch_version_info(server_at(url));
        ASSERT_TRUE(info) << info.error().message;
        EXPECT_EQ(info->current, "0.4.0");
        const auto tunnels = proxy.journal();
        ASSERT_EQ(tunnels.size(), 1u);
        EXPECT_EQ(tunnels[0].kind, "connect");
        EXPECT_EQ(tunnels[0].target, "updates.test:" + std::to_string(server.port()));
    }
    {
        // Exempt: the check then resolves "updates.test" itself, which fails.
        const test::ScopedEnv exempt("NO_PROXY", ".test");
        EXPECT_FALSE(fetch_version_info(server_at(url), 5s));
        EXPECT_EQ(proxy.journal().size(), 1u);
    }
}

} // namespace
} // namespace merovan
