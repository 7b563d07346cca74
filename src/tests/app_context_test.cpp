#include "context/app_context.h"
#include "context/context_error.h"
#include "generated/app_constants.h"
#include "qv_fixture_catalogue.h"

#include <gtest/gtest.h>

namespace {

TEST(AppContext, carries_the_compiled_in_configuration)
{
    auto context = qv::generate_context(qv::fixture::catalogue_description());
    auto const& config = context.config;
    EXPECT_EQ(config.product_name, "Quorvandelle");
    EXPECT_EQ(config.product_name.size(), 12u);
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.identifier, "ai.quorvandelle.app");
    ASSERT_EQ(config.windows.size(), 1u);
    auto const& window = config.windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Quorvandelle");
    EXPECT_EQ(window.width, 1280u);
    EXPECT_EQ(window.height, 800u);
    EXPECT_FALSE(window.create) << "only the set-up step opens a window";
    EXPECT_EQ(config.dev_url.origin(), "http://localhost:5173");
    EXPECT_EQ(config.dev_url.path, "/");
    EXPECT_EQ(config.dist_folder, "../dist");
    EXPECT_EQ(config.bundle_icons,
        (std::vector<std::string> {
            "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico" }));
    EXPECT_FALSE(config.content_security_policy.has_value());

    EXPECT_EQ(context.package.name, "Quorvandelle");
    EXPECT_EQ(context.package.version.major, 0u);
    EXPECT_EQ(context.package.version.minor, 1u);
    EXPECT_EQ(context.package.version.patch, 0u);
    EXPECT_EQ(context.package.authors, "you");
    EXPECT_EQ(context.package.description.size(), 11u);
    EXPECT_EQ(context.package.internal_name, "app");

    EXPECT_EQ(context.default_window_icon.width, 32u);
    EXPECT_EQ(context.default_window_icon.height, 32u);
    EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);

    // The catalogue is referenced, not copied: entries still point at the
    // compiled-in streams.
    EXPECT_EQ(context.assets.entries().data(), qv::fixture::catalogue_description().entries.data());
}

TEST(AppContext, shares_one_port_constant_with_the_window_address)
{
    EXPECT_EQ(qv::generated::kAssetServerPort, 9527);
    EXPECT_EQ(qv::generated::kWindowUrlFormat, "http://localhost:{}");
    EXPECT_EQ(qv::generated::kContextThreadName.size(), 32u);
    EXPECT_EQ(qv::generated::kIdentifier, "ai.quorvandelle.app");
}

TEST(AppContext, stops_with_a_context_error_when_a_compiled_in_value_does_not_parse)
{
    struct Damage {
        char const* what;
        void (*apply)(qv::ContextSource&);
    };
    Damage const damages[] = {
        { "development URL", [](qv::ContextSource& s) { s.dev_url = "not a url"; } },
        { "version", [](qv::ContextSource& s) { s.version = "0.1"; } },
        { "capability tables", [](qv::ContextSource& s) { s.capabilities = nullptr; } },
    };
    for (auto const& damage : damages) {
        auto source = qv::generated::context_source();
        damage.apply(source);
        EXPECT_THROW(qv::generate_context(qv::fixture::catalogue_description(), source), qv::ContextError)
            << damage.what;
    }
}

TEST(SemanticVersion, parses_plain_and_pre_release_versions_and_refuses_the_rest)
{
    auto plain = qv::SemanticVersion::parse("0.1.0");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->minor, 1u);
    auto pre = qv::SemanticVersion::parse("1.2.3-beta.1+build");
    ASSERT_TRUE(pre.ok());
    EXPECT_EQ(pre->pre_release, "beta.1");
    for (auto bad : { "", "1", "1.2", "1.2.3.4", "01.2.3", "a.b.c", "1.2.-3", "1.2.3-" })
        EXPECT_FALSE(qv::SemanticVersion::parse(bad).ok()) << bad;
}

}
