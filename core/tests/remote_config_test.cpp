// Remote configuration: vetting of documents, texts and links, the curl command, and fetches
// from a local HTTP server with the cache in a temporary home.
#include <gtest/gtest.h>

#include "disk_limits.hpp"
#include "remote_config.hpp"
#include "test_support.hpp"
#include "web_server.hpp"

using namespace test_support;

namespace {

// The domain is a build definition, so the links and messages below follow whatever domain the
// build names.
const std::string domain = POCKETGLASS_WEB_DOMAIN;

// The text is pasted raw into the JSON, so it must already be JSON-escaped. The "\\n" cases depend
// on that.
std::string banner_doc(const std::string& text) {
    return R"({"banner": {"text": ")" + text + R"("}})";
}

std::string link_doc(const std::string& link) {
    return R"({"banner": {"text": "Hi", "link": ")" + link + R"("}})";
}

RemoteConfig with_banner(std::string text, std::optional<std::string> link = std::nullopt) {
    // Version 0 equals a document without "version", as the " Hello " case shows.
    return RemoteConfig{.version = 0, .banner = Banner{std::move(text), std::move(link)}};
}

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(RemoteConfig, ParseReadsTheDocumentShape) {
    struct Case {
        std::string json;
        std::optional<RemoteConfig> expected;
    };
    // version must be a non-negative integer that fits 64 bits: 18446744073709551615 parses and
    // one more fails. A text of only whitespace drops the banner but keeps the document. A missing
    // text, a wrong type or a duplicate member at any depth rejects the whole document.
    const Case cases[] = {
        {"{}", RemoteConfig{}},
        {" \n{\"version\": 7, \"extra\": [1, {\"x\": 2}]}\n ", RemoteConfig{.version = 7}},
        {R"({"version": 18446744073709551615})", RemoteConfig{.version = UINT64_MAX}},
        {R"({"banner": null})", RemoteConfig{}},
        {R"({"banner": {"text": " Hello ", "link": null, "x": 1}})", with_banner("Hello")},
        {R"({"banner": {"text": "   "  , "link": "https://)" + domain + R"("}})", RemoteConfig{}},
        {R"({"version": -1})", std::nullopt},
        {R"({"version": 1.5})", std::nullopt},
        {R"({"version": "3"})", std::nullopt},
        {R"({"version": 18446744073709551616})", std::nullopt},
        {R"({"banner": {"link": "https://)" + domain + R"("}})", std::nullopt},
        {R"({"banner": {"text": 5}})", std::nullopt},
        {R"({"banner": {"text": "a", "link": 5}})", std::nullopt},
        {R"({"banner": "text"})", std::nullopt},
        {R"({"version": 1, "version": 2})", std::nullopt},
        {R"({"extra": 1, "extra": 2})", std::nullopt},
        {R"({"banner": {"text": "a", "text": "b"}})", std::nullopt},
        {R"({} x)", std::nullopt},
        {R"({"version": 1)", std::nullopt},
        {"[]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(remote_config::parse(c.json), c.expected) << c.json;
}

TEST(RemoteConfig, BannerTextsAreDroppedNotRepaired) {
    const std::string e_acute = "\u00e9";  // two bytes
    struct Case {
        std::string text;
        std::optional<std::string> kept;
    };
    // 160 two-byte characters (320 bytes) are kept and 161 are dropped, so the bound counts
    // characters. U+3000 is trimmed like a space. A text holding any sneaky character loses the
    // whole banner instead of being cleaned.
    const Case cases[] = {
        {repeat(e_acute, 160), repeat(e_acute, 160)},
        {repeat(e_acute, 161), std::nullopt},
        {"  News\u3000", "News"},
        {"a\u200bb", std::nullopt},
        {"a\u202eb", std::nullopt},
        {"a\ufeffb", std::nullopt},
        {"a\u2065b", "a\u2065b"},
        {"line\\nbreak", std::nullopt},  // a JSON escape: a line feed inside the text
        {"tab\\there", std::nullopt},
    };
    for (const auto& c : cases) {
        auto config = remote_config::parse(banner_doc(c.text));
        ASSERT_TRUE(config) << c.text;
        EXPECT_EQ(config->banner ? std::optional(config->banner->text) : std::nullopt, c.kept)
            << c.text;
    }
}

TEST(RemoteConfig, LinksStayOnThePublishersDomain) {
    const std::string base = "https://" + domain;
    // long_link is exactly 300 bytes: base, "/", then 300 − base.size() − 1 letters p.
    const std::string long_link = base + "/" + std::string(300 - base.size() - 1, 'p');
    struct Case {
        std::string link;
        bool kept;
    };
    // The host must be the domain or end in "." plus the domain, with no port, no user part and no
    // extra suffix. The scheme must be lowercase https, while the host may be uppercase. Spaces,
    // backslashes, invisible and non-ASCII characters anywhere reject the link.
    const Case cases[] = {
        {base, true},
        {"https://news." + domain + "/a/b?c=d#e", true},
        {"https://WWW." + domain + "/Path", true},
        {long_link, true},
        {long_link + "p", false},  // 301 bytes
        {"http://" + domain + "/", false},
        {"HTTPS://" + domain + "/", false},
        {"https://other.example/", false},
        {"https://" + domain + ":443/", false},
        {"https://evil" + domain + "/", false},
        {"https://." + domain + "/", false},
        {"https://user@" + domain + "/", false},
        {"https://" + domain + ".evil.example/", false},
        {base + "/a b", false},
        {base + "/a\\\\b", false},  // a JSON escape: one backslash
        {base + "/a\u200eb", false},
        {base + "/a\u00a0b", false},
        {"https://b\u00fccher." + domain + "/", false},
    };
    for (const auto& c : cases) {
        auto config = remote_config::parse(link_doc(c.link));
        // A rejected link drops only the link; the banner itself stays.
        ASSERT_TRUE(config && config->banner) << c.link;
        EXPECT_EQ(config->banner->link.has_value(), c.kept) << c.link;
        if (c.kept) {
            EXPECT_EQ(*config->banner->link, c.link);
        }
    }
}

TEST(RemoteConfig, SneakyCharactersAreTheInvisibleAndControlOnes) {
    struct Case {
        char32_t c;
        bool sneaky;
    };
    // Each sneaky range is tested at both ends, along with its neighbours: 0x200A and 0x2010 sit
    // beside 0x200B–0x200F, and 0x2065 sits between 0x2064 and 0x2066.
    const Case cases[] = {
        {0x00, true},    {0x1F, true},   {0x20, false},   {0x7E, false},  {0x7F, true},
        {0x9F, true},    {0xA0, false},  {0x200A, false}, {0x200B, true}, {0x200F, true},
        {0x2010, false}, {0x202A, true}, {0x202E, true},  {0x2060, true}, {0x2064, true},
        {0x2065, false}, {0x2066, true}, {0x2069, true},  {0xFEFF, true}, {0x1F600, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remote_config::is_sneaky(c.c), c.sneaky) << std::hex << std::uint32_t(c.c);
    // short_text trims, then counts characters. "été" is five bytes but three characters, so it
    // fits a bound of 3. An empty text gives nothing.
    EXPECT_EQ(remote_config::short_text(" \u00e9t\u00e9 ", 3), "\u00e9t\u00e9");
    EXPECT_EQ(remote_config::short_text("four", 3), std::nullopt);
    EXPECT_EQ(remote_config::short_text("", 3), std::nullopt);
}

TEST(RemoteConfig, CurlIsBoundedAndHttpsOnlyForHttpsUrls) {
    // -q comes first, as curl requires for it to skip reading any .curlrc. The other options bound
    // every fetch to 10 seconds and 65536 bytes.
    const std::vector<std::string> common{"-q",
                                          "-sSfL",
                                          "--max-time",
                                          "10",
                                          "--max-filesize",
                                          "65536",
                                          "-H",
                                          "Accept: application/json"};
    const std::vector<std::string> https_only{"--proto", "=https", "--proto-redir", "=https"};
    // A local http URL may make its first request over http, but any redirect must be https.
    const std::vector<std::string> local_http{"--proto", "=http", "--proto-redir", "=https"};
    struct Case {
        std::string url;
        std::vector<std::string> protocols;
    };
    const Case cases[] = {
        {remote_config::config_url(), https_only},
        {"http://127.0.0.1:8000/config", local_http},
        {"HTTPS://" + domain + "/", {}},
    };
    for (const auto& c : cases) {
        auto expected = common;
        expected.insert(expected.end(), c.protocols.begin(), c.protocols.end());
        expected.push_back(c.url);
        auto command = remote_config::fetch_command(c.url);
        EXPECT_EQ(command.program, "/usr/bin/curl");
        EXPECT_EQ(command.args, expected) << c.url;
        EXPECT_TRUE(command.env.empty());
    }
    EXPECT_EQ(remote_config::config_url(), "https://" + domain + "/api/apps/pocketglass/config/");
}

TEST(RemoteConfig, FetchCachesOnlyValidDocuments) {
    IsolatedHome home;
    WebServer server;
    const auto cache = home / ".local/share/Pocketglass/remote-config.json";
    const std::string body = R"({"version": 3, "banner": {"text": "New release"}})";
    // Whitespace around the body is served, but the cache must hold the document without it.
    server.put("good.json", "\n\n  " + body + "\n\n");
    server.put("bad.json", R"({"version": "three"})");
    // The padding makes the body about 70000 bytes, over the 65536 that curl is allowed to fetch.
    server.put("huge.json", R"({"version": 1, "pad": ")" + std::string(70000, 'x') + "\"}");

    auto fetched = remote_config::fetch(server.url("good.json"));
    EXPECT_EQ(fetched, (RemoteConfig{.version = 3, .banner = Banner{"New release", {}}}));
    EXPECT_EQ(read_file(cache), body);
    EXPECT_EQ(remote_config::load_cached(), fetched.value());

    struct Case {
        std::string name;
        std::optional<std::string> error;
    };
    // Only a document that fails validation gets this message. A missing file or an oversized body
    // fails inside curl. Either way the cache keeps the good copy.
    const Case failures[] = {
        {"bad.json", "the config from " + domain + " wasn't valid"},
        {"missing.json", std::nullopt},  // curl's own words
        {"huge.json", std::nullopt},
    };
    for (const auto& c : failures) {
        auto failed = remote_config::fetch(server.url(c.name));
        ASSERT_FALSE(failed) << c.name;
        if (c.error) {
            EXPECT_EQ(failed.error(), *c.error);
        } else {
            EXPECT_NE(failed.error(), "the config from " + domain + " wasn't valid");
        }
        EXPECT_EQ(read_file(cache), body) << c.name;
    }
}

// Plain http reaches only this machine, where tests serve the document; anything else is https
// or not fetched at all.
TEST(RemoteConfig, PlainHttpOnlyForThisMachine) {
    struct Case {
        std::string url;
        bool fetchable;
    };
    // Plain http passes only for 127.x addresses, localhost and [::1], with a port of digits only.
    // The host must end where the authority ends, and a user part is refused.
    const Case cases[] = {
        {remote_config::config_url(), true},
        {"https://other.example/config", true},
        {"http://127.0.0.1:8000/config", true},
        {"http://127.1.2.3/config", true},
        {"http://localhost:8000", true},
        {"http://[::1]:8000/config?x#y", true},
        {"http://example.com/config", false},
        {"http://" + domain + "/api/apps/pocketglass/config/", false},
        {"http://10.0.0.1/config", false},
        {"http://127.0.0.1.evil.example/config", false},
        {"http://127.0.0.1@evil.example/config", false},
        {"http://evil.example@127.0.0.1/config", false},
        {"http://127.0.0.1:80x/config", false},
        {"http://[::1].evil.example/", false},
        {"HTTPS://" + domain + "/", false},
        {"ftp://127.0.0.1/config", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(remote_config::fetchable(c.url), c.fetchable) << c.url;

    IsolatedHome home;
    // The URL is refused before any fetch, and the message names it.
    EXPECT_EQ(remote_config::fetch("http://example.com/config"),
              (std::expected<RemoteConfig, std::string>(std::unexpected(
                  "not fetched: http://example.com/config is neither https nor on this machine"))));
    // Nor does a redirect take a fetch from this machine to plain http anywhere.
    WebServer server;
    server.put("good.json", R"({"version": 5})");
    // moved.json answers with a plain-http redirect to good.json. The https-only redirect rule
    // makes it fail, although good.json itself fetches fine.
    server.put("moved.json.redirect", server.url("good.json"));
    EXPECT_EQ(remote_config::fetch(server.url("good.json")), RemoteConfig{.version = 5});
    EXPECT_FALSE(remote_config::fetch(server.url("moved.json")));
}

// The size limit holds however the body comes: a chunked body has no length for curl to refuse
// up front, and an endless one is cut off as soon as it passes the limit, not at a time-out.
TEST(RemoteConfig, BodiesOverTheLimitFailWhateverTheirTransfer) {
    IsolatedHome home;
    WebServer server;
    const auto cache = home / ".local/share/Pocketglass/remote-config.json";
    const std::string too_large = "output too large (more than 64 KiB)";
    // A chunked body of exactly 65536 bytes passes and is cached whole, so the limit is inclusive.
    EXPECT_EQ(remote_config::fetch(server.url("chunked/65536")), RemoteConfig{.version = 1});
    const auto cached = read_file(cache);
    EXPECT_EQ(cached.size(), 65536u);
    struct Case {
        std::string path;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"chunked/65537", std::nullopt},  // curl's or the runner's words, whichever stops first
        {"chunked/104857600", std::nullopt},
        {"endless", too_large},
    };
    for (const auto& c : cases) {
        auto fetched = remote_config::fetch(server.url(c.path));
        ASSERT_FALSE(fetched) << c.path;
        if (c.error) {
            EXPECT_EQ(fetched.error(), *c.error) << c.path;
        }
        EXPECT_EQ(read_file(cache), cached) << c.path;
    }
}

// curl's configuration files are the user's business: a proxy there must not redirect the fetch.
TEST(RemoteConfig, FetchIgnoresCurlsConfigurationFiles) {
    IsolatedHome home;
    ScopedEnv no_proxy("no_proxy", std::nullopt), no_proxy_upper("NO_PROXY", std::nullopt),
        curl_home("CURL_HOME", std::nullopt);
    // Both .curlrc files send traffic to a proxy on port 9, where nothing is expected to answer.
    // The proxy exemptions in the environment are cleared, so reading either file would make the
    // fetch fail.
    write_file(home / ".curlrc", "proxy = \"http://127.0.0.1:9\"\nnoproxy = \"\"\n");
    write_file(home / ".config/.curlrc", "proxy = \"http://127.0.0.1:9\"\nnoproxy = \"\"\n");
    WebServer server;
    server.put("c.json", R"({"version": 4})");
    EXPECT_EQ(remote_config::fetch(server.url("c.json")), RemoteConfig{.version = 4});
}

TEST(RemoteConfig, FetchOnAFullDiskKeepsTheCachedCopy) {
    IsolatedHome home;
    WebServer server;
    const auto cache = home / ".local/share/Pocketglass/remote-config.json";
    const std::string cached = R"({"version": 1, "banner": {"text": "Old news"}})";
    write_file(cache, cached);
    server.put("new.json", R"({"version": 2, "banner": {"text": "A longer piece of new news"}})");
    {
        // The file size limit is the cached size, so writing the longer new document fails. The
        // fetch still returns it, and the old cache stays whole.
        ScopedFileSizeLimit full_disk(cached.size());
        EXPECT_EQ(remote_config::fetch(server.url("new.json")),
                  (RemoteConfig{.version = 2, .banner = Banner{"A longer piece of new news", {}}}));
    }
    EXPECT_EQ(read_file(cache), cached);
}

TEST(RemoteConfig, CacheIsOptional) {
    IsolatedHome home;
    const auto cache = home / ".local/share/Pocketglass/remote-config.json";
    EXPECT_EQ(remote_config::load_cached(), std::nullopt);
    // A cache that isn't UTF-8 or isn't valid reads as nothing, not as an error.
    write_file(cache, "{\"banner\": {\"text\": \"caf\xe9\"}}");  // not UTF-8
    EXPECT_EQ(remote_config::load_cached(), std::nullopt);
    write_file(cache, "{\"version\": -1}");
    EXPECT_EQ(remote_config::load_cached(), std::nullopt);
    write_file(cache, R"({"banner": {"text": "Hi"}})");
    EXPECT_EQ(remote_config::load_cached(), with_banner("Hi"));

    // Without a home there is no data folder: nothing is read, and a fetch still succeeds.
    ScopedEnv no_home("HOME", "");
    EXPECT_EQ(remote_config::load_cached(), std::nullopt);
    WebServer server;
    server.put("c.json", R"({"version": 9})");
    EXPECT_EQ(remote_config::fetch(server.url("c.json")), RemoteConfig{.version = 9});
}

}  // namespace
