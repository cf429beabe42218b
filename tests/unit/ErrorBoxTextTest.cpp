/*
 * Checks that ErrorBoxText adds a full stop unless the message already ends in a full stop, a
 * bang, a comma, a dash or a double quote, and that an empty message stays empty.
 */
#include "app/ErrorBoxText.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBoxTextTest, FullStopOnlyWhenTheMessageEndsAboveIt)
{
    struct Case {
        QString message;
        QString shown;
    };
    const Case cases[] = {
        { "HTTP/1.1 500 Internal Server Error", "HTTP/1.1 500 Internal Server Error." },
        { "Unable to write to /x/Ayar.ini", "Unable to write to /x/Ayar.ini." },
        { "Already ends.", "Already ends." },
        { "Ends in a bang!", "Ends in a bang!" },
        { "Ends in a comma,", "Ends in a comma," },
        { "Ends in a dash-", "Ends in a dash-" },
        { "Ends in a slash/", "Ends in a slash/." },
        { "Ends in a digit 7", "Ends in a digit 7." },
        { "Ends in a quote\"", "Ends in a quote\"" },
        { QStringLiteral("Türkçe ı"), QStringLiteral("Türkçe ı.") },
        { "", "" },
    };
    // Messages ending in a slash, a digit or a letter, including a non-ASCII letter, still take
    // the stop.
    for (const auto& c : cases)
        EXPECT_EQ(orvento::ErrorBoxText(c.message), c.shown) << c.message.toStdString();
}

} // namespace
