// The version is written once, in project() of CMakeLists.txt; the texts that carry it keep the
// form the back office and the device have always seen.

#include "app/ApplicationTitle.h"
#include "device/HttpExchange.h"

#include <gtest/gtest.h>

#include <string>

namespace orvento {
namespace {

TEST(VersionTest, TitleAndUserAgentAreAsBefore)
{
    EXPECT_EQ(std::string(ApplicationTitle), "Orvento Connection vs.1.02.01");
    EXPECT_EQ(std::string(HttpExchange::UserAgent), "OrventoConnection/1.02.01 libcurl");
}

} // namespace
} // namespace orvento
