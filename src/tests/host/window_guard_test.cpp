/*
 * Checks where the main frame may go and what follows when the page's process ends, first as rules
 * on their own and then as setup wires them together. judge_navigation decides from the address,
 * the user's gesture and a list of origins. PageRecoveryPolicy decides from the time since the
 * previous end, read here from a clock the test moves by hand. The last test asks the headless
 * platform instead, which can answer once setup has given it both rules.
 */
#include "host/app_builder.h"
#include "host/setup.h"
#include "host/window_guard.h"
#include "platform/headless/headless_platform.h"
#include "qv_host_site_catalogue.h"

#include "context/app_context.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qv {
namespace {

using platform::Navigation;
using platform::NavigationDecision;
using platform::PageRecovery;

struct NavigationCase {
    char const* target;
    bool user_gesture;
    NavigationDecision decision;
};

TEST(WindowGuard, TheMainFrameFollowsOnlyTheApplicationsOwnAddressesAndSendsWhatTheUserClickedOutside)
{
    auto const origins = app_origins(9527);
    NavigationCase const cases[] = {
        { "http://localhost:9527/", false, NavigationDecision::Follow },
        { "http://localhost:9527/spaces/abc?view=map#top", true, NavigationDecision::Follow },
        { "http://LOCALHOST:9527/help", false, NavigationDecision::Follow },
        { "http://127.0.0.1:9527/frame.html", false, NavigationDecision::Follow },
        { "http://[::1]:9527/", false, NavigationDecision::Follow },
        { "about:blank", false, NavigationDecision::Follow },
        { "about:srcdoc", false, NavigationDecision::Follow },
        { "blob:http://localhost:9527/7a1c9e2e-5d1b-4c55-9a43-0e8f7c1d2b3a", true, NavigationDecision::Follow },
        // The web view saves a data URL that a link asks to download, and
        // shows none in the main frame.
        { "data:image/png;base64,iVBORw0KGgo=", true, NavigationDecision::Follow },
        { "https://example.test/watch", false, NavigationDecision::Refuse },
        { "https://example.test/watch", true, NavigationDecision::OpenOutside },
        { "http://localhost:9528/", false, NavigationDecision::Refuse },
        { "http://localhost/", false, NavigationDecision::Refuse },
        { "https://localhost:9527/", false, NavigationDecision::Refuse },
        { "http://localhost.example.test:9527/", false, NavigationDecision::Refuse },
        { "http://user@evil.test:9527/", false, NavigationDecision::Refuse },
        { "http://127.0.0.2:9527/", false, NavigationDecision::Refuse },
        { "blob:https://example.test/7a1c9e2e", false, NavigationDecision::Refuse },
        { "about:settings", false, NavigationDecision::Refuse },
        { "mailto:team@example.test", true, NavigationDecision::OpenOutside },
        { "file:///etc/passwd", false, NavigationDecision::Refuse },
        { "not a url", false, NavigationDecision::Refuse },
        { "", false, NavigationDecision::Refuse },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.user_gesture ? " (clicked)" : ""));
        EXPECT_EQ(judge_navigation({ "main", c.target, c.user_gesture }, origins), c.decision);
    }
}

// Stands still until advance is called, so steps of an hour cost no time and fall exactly on the
// limit. It starts at one hour, which keeps the first reading apart from a default time point.
class FakeClock {
public:
    PageRecoveryPolicy::Clock::time_point now() const { return m_now; }
    void advance(std::chrono::seconds by) { m_now += by; }

private:
    PageRecoveryPolicy::Clock::time_point m_now { std::chrono::hours(1) };
};

TEST(WindowGuard, AnEndedPageIsReloadedWithANoticeButASecondEndWithinAMinuteShowsTheErrorPage)
{
    FakeClock clock;
    // The policy calls back into clock by reference, so clock must be declared first and outlive
    // it.
    PageRecoveryPolicy policy("http://localhost:9527/", [&clock] { return clock.now(); });

    struct Step {
        // Counted from the step before, not from the start of the test.
        std::chrono::seconds after;
        PageRecovery::Kind kind;
    };
    // The ends fall at 0, 59, 79, 139, 3739 and 3740 seconds. The one at 79 comes more than a
    // minute after the reload at 0 but 20 seconds after the previous end, so the minute runs from
    // the latest end, even one that led to the error page. A gap of exactly 60 seconds already
    // earns a reload.
    Step const steps[] = {
        { std::chrono::seconds(0), PageRecovery::Kind::Reload },
        { std::chrono::seconds(59), PageRecovery::Kind::ErrorPage },
        // The user reloads from the error page, and it ends once more.
        { std::chrono::seconds(20), PageRecovery::Kind::ErrorPage },
        { std::chrono::seconds(60), PageRecovery::Kind::Reload },
        { std::chrono::seconds(3600), PageRecovery::Kind::Reload },
        { std::chrono::seconds(1), PageRecovery::Kind::ErrorPage },
    };
    int index = 0;
    for (auto const& step : steps) {
        SCOPED_TRACE(index++);
        clock.advance(step.after);
        auto recovery = policy.page_ended();
        ASSERT_EQ(recovery.kind, step.kind);
        if (recovery.kind == PageRecovery::Kind::Reload) {
            // For a reload, content carries the notice to show in the page, found by its text and
            // its element id.
            EXPECT_NE(recovery.content.find(std::string(kPageReloadedNotice)), std::string::npos);
            EXPECT_NE(recovery.content.find(std::string(kReloadNoticeId)), std::string::npos);
        } else {
            // The error page takes the place of the application, so it must be a whole document
            // with its own way back. location.replace keeps the error page out of the history, so
            // going back does not return to it.
            EXPECT_TRUE(recovery.content.starts_with("<!doctype html>"));
            EXPECT_NE(recovery.content.find(std::string(kPageFailedTitle)), std::string::npos);
            EXPECT_NE(recovery.content.find(std::string(kReloadButtonId)), std::string::npos);
            EXPECT_NE(recovery.content.find("location.replace(\"http://localhost:9527/\")"), std::string::npos);
        }
    }
}

TEST(WindowGuard, TheSetUpStepGuardsTheMainWindowBeforeOpeningIt)
{
    platform::HeadlessPlatform platform;
    // Before setup there is no policy to ask, so the platform gives no decision. This shows that
    // the answers further down come from what setup installed.
    EXPECT_EQ(platform.navigate({ "main", "https://example.test/", false }), std::nullopt);
    App app(generate_context(host_fixture::site::catalogue_description()), platform);
    ASSERT_TRUE(setup(app).ok());
    ASSERT_EQ(platform.windows().size(), 1u);

    // One address for each decision is enough here, as the rules themselves are covered above;
    // what counts is that the policy and the port reach the platform.
    EXPECT_EQ(platform.navigate({ "main", "http://localhost:9527/spaces", false }), NavigationDecision::Follow);
    EXPECT_EQ(platform.navigate({ "main", "https://example.test/", false }), NavigationDecision::Refuse);
    EXPECT_EQ(platform.navigate({ "main", "https://example.test/", true }), NavigationDecision::OpenOutside);

    // The two ends follow each other directly, well within the minute, so the second must give the
    // error page. That also shows that the state is kept between calls.
    auto first = platform.end_page_process("main");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, PageRecovery::Kind::Reload);
    auto second = platform.end_page_process("main");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, PageRecovery::Kind::ErrorPage);
    // The page has to lead back to the address the window was opened with.
    EXPECT_NE(second->content.find("http://localhost:9527/"), std::string::npos);
}

}
}
