#include "device/Transport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

// The service manager waits for the job at the device before it kills: longer than any request.
TEST(ServiceUnitFileTest, TheStopWaitsLongerThanARequest)
{
    QFile unit(QStringLiteral(ORVENTO_TEST_DATA "/../../packaging/linux/orvento-connection.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    const QRegularExpressionMatch stop = QRegularExpression(QStringLiteral("(?m)^TimeoutStopSec=(\\d+)$")).match(text);
    ASSERT_TRUE(stop.hasMatch());
    EXPECT_GT(stop.captured(1).toLongLong() * 1000, orvento::RequestTimeoutMs);
    EXPECT_TRUE(text.contains(QStringLiteral("\nExecStart=/opt/orvento-connection/orvento-connection --service\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nRestart=on-failure\n")));
}
