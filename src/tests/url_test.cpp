/*
 * Checks which texts qv::Url::parse accepts and how it splits and normalises them, including the
 * points where it follows browsers. The cases are literals, so the tests need no files, no network
 * and no order among themselves.
 */
#include "context/url.h"

#include <gtest/gtest.h>

namespace {

TEST(Url, splits_hierarchical_urls_and_normalises_them)
{
    auto url = qv::Url::parse("HTTP://LocalHost:9527/open-space/1/2?view=map#top");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->scheme, "http");
    EXPECT_EQ(url->host, "localhost");
    EXPECT_EQ(url->port, 9527);
    EXPECT_EQ(url->path, "/open-space/1/2");
    EXPECT_EQ(url->query, "view=map");
    EXPECT_EQ(url->fragment, "top");
    EXPECT_EQ(url->origin(), "http://localhost:9527");

    // 443 is the default for https, so naming it leaves the port empty, and an address without a
    // path gets "/".
    auto bare = qv::Url::parse("https://example.org:443");
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare->port.has_value()) << "the default port is dropped";
    EXPECT_EQ(bare->path, "/");

    auto mail = qv::Url::parse("mailto:someone@example.org");
    ASSERT_TRUE(mail.ok());
    EXPECT_FALSE(mail->has_authority);
    EXPECT_EQ(mail->path, "someone@example.org");

    // The brackets stay part of the host, so the colons inside them are not read as the start of a
    // port.
    auto v6 = qv::Url::parse("http://[::1]:9527/");
    ASSERT_TRUE(v6.ok());
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->port, 9527);
}

TEST(Url, refuses_what_is_not_an_absolute_url)
{
    for (auto bad : { "", "not a url", "/relative/path", "1http://x", "http://host:99999/", "http://host:12ab/",
             "http://", "http://exa mple.org/", "http://example.org/\n", "http://localhost:9527http://other/" })
        EXPECT_FALSE(qv::Url::parse(bad).ok()) << bad;
}

TEST(Url, reads_a_backslash_as_a_separator_in_web_addresses_as_browsers_do)
{
    // In these literals two backslashes stand for one character. In the first case that character
    // ends the host, so "@localhost:9527" lands in the path instead of turning the text before it
    // into user info.
    struct Case {
        char const* text;
        char const* host;
        char const* path;
        char const* query;
    } const cases[] = {
        { "http://evil.test\\@localhost:9527/", "evil.test", "/@localhost:9527/", "" },
        { "https://evil.test\\.localhost/", "evil.test", "/.localhost/", "" },
        { "http:\\\\evil.test\\x", "evil.test", "/x", "" },
        { "http://localhost:9527\\a\\b", "localhost", "/a/b", "" },
        // The query keeps its backslashes, as it does in a browser.
        { "http://localhost/p?a\\b", "localhost", "/p", "a\\b" },
    };
    for (auto const& c : cases) {
        auto url = qv::Url::parse(c.text);
        ASSERT_TRUE(url.ok()) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        // value_or lets an absent query match the empty text in the table.
        EXPECT_EQ(url->query.value_or(""), c.query) << c.text;
    }
    // Elsewhere a backslash is an ordinary character.
    EXPECT_EQ(qv::Url::parse("mailto:a\\b@example.org")->path, "a\\b@example.org");
}

}
