#include "api/content.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv::standin {
namespace {

// The web client classifies links by the same table of cases, so the kind
// the back end stores is the kind the page shows.
TEST(LinkKinds, agree_with_the_cases_shared_with_the_web_client)
{
    std::ifstream file(QV_LINK_KIND_CASES);
    ASSERT_TRUE(file) << "cannot read " << QV_LINK_KIND_CASES;
    std::stringstream text;
    text << file.rdbuf();
    Json table = Json::parse(text.str());
    ASSERT_GT(table["cases"].size(), 10u);
    for (auto const& c : table["cases"]) {
        std::string const url = c["url"];
        EXPECT_EQ(resource_type_for(url), c["kind"].get<std::string>()) << url;
    }
}

} // namespace
} // namespace qv::standin
