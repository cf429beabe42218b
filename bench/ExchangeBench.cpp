// The exchange with the device: PostJson (settings saved, request logged, libcurl exchange with the
// certificate check, reply decoded) against a bare libcurl POST of the same body, over HTTP and
// HTTPS against yazarkasa-sim. Rounds alternate which goes first; ratios are paired per round.

#include "BareCurl.h"
#include "BenchStats.h"

#include "app/OperatorPort.h"
#include "app/SettingsStore.h"
#include "device/DeviceLink.h"
#include "device/PostJson.h"
#include "platform/Clock.h"
#include "support/HttpsPortLock.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace orvento;

namespace {

// A pairing body padded to about 2 KB with an additional-info text, as a typical sale is.
QString TwoKilobyteBody()
{
    QString body = QStringLiteral(R"({ "TransactionHandle": {   "SerialNumber": "AT0000124707",   )"
                                  R"("TransactionDate": "2026-03-05T14:07:09.042",   "TransactionSequence": 2,   )"
                                  R"("Fingerprint": "KORVEN" }, "Note": ")");
    while (body.size() < 2030)
        body += QStringLiteral("Kalem adı, miktar ve fiyat ");
    return body + QStringLiteral("\"}");
}

void Measure(const char* name, int rounds, const QString& folder, const QString& ip, const QString& port)
{
    SettingsStore settings(QDir(folder).filePath(QStringLiteral("Ayar.ini")));
    SilentOperator quiet;
    SystemClock clock;
    DeviceLink link(settings, quiet, clock, folder);
    link.SetFieldsQuietly({ QStringLiteral("AT0000124707"), port, ip });
    const QString body = TwoKilobyteBody();
    const std::string bodyBytes = body.toStdString();
    const std::string url
        = (port == u"4567" ? "https://" : "http://") + ip.toStdString() + ':' + port.toStdString() + "/Pairing";

    PostJson(link, Endpoint::Pairing, body); // records the certificate, creates Ayar.ini
    bench::BareCurlPost(url, bodyBytes);

    bench::PairedSeries series { name, {}, {} };
    for (int i = 0; i < rounds; ++i) {
        double bridge = 0, floor = 0;
        if (i % 2 == 0) {
            bridge = bench::TimeMs([&] { PostJson(link, Endpoint::Pairing, body); });
            floor = bench::TimeMs([&] { bench::BareCurlPost(url, bodyBytes); });
        } else {
            floor = bench::TimeMs([&] { bench::BareCurlPost(url, bodyBytes); });
            bridge = bench::TimeMs([&] { PostJson(link, Endpoint::Pairing, body); });
        }
        series.Add(bridge, floor);
    }
    series.Print(1.1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    // The folder of Ayar.ini decides what a settings write costs: pass a tmpfs or an ext4 folder.
    const QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral("orvento-bench-XXXXXX")));

    std::printf("exchange: PostJson against a bare libcurl POST, 2 KB body, %d rounds, Ayar.ini in %s (ms)\n\n", rounds,
        qPrintable(parent));
    bench::PairedSeries::PrintHeader("PostJson ms (p10-p90)", "libcurl ms (p10-p90)");
    {
        test::SimProcess sim;
        Measure("HTTP", rounds, folder.path(), QString::fromStdString(sim.Address()), QString::number(sim.HttpPort()));
    }
    {
        test::HttpsPortLock lock;
        test::SimProcess sim(test::HttpsPortLock::SimArguments());
        Measure("HTTPS (certificate pinned)", rounds, folder.path(), QStringLiteral("[::1]"), QStringLiteral("4567"));
    }
    return 0;
}
