// Any bytes a back office might leave in the inbox: reading never crashes, and what we write
// back reads again as the same sections, keys and values, and writes back the same bytes. Every
// value reaches a request body whole: as a JSON string it reads back as the same text.
#include "device/JsonStringBody.h"
#include "jobs/JobFile.h"
#include "platform/Error.h"
#include "platform/WholeNumber.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "JobFileFuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace orvento;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    JobFile job;
    try {
        job = JobFile::FromBytes(bytes);
    } catch (const Error& e) {
        Require(e.Message().startsWith(QLatin1String("No mapping")), "unexpected read error");
        return 0;
    }

    const QByteArray written = job.ToBytes();
    JobFile again;
    try {
        again = JobFile::FromBytes(written);
    } catch (const Error&) {
        Require(false, "write-back is not readable");
    }
    const QStringList names = job.SectionNames();
    Require(again.SectionNames() == names, "sections differ after write-back");
    for (qsizetype i = 0; i < names.size(); ++i)
        Require(again.Lines(i) == job.Lines(i), "lines differ after write-back");
    Require(again.ToBytes() == written, "second write-back differs");

    // Every reader over every key found, with both decimal separators.
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (const QString& line : job.Lines(i)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = line.left(eq);
            const QString value = job.ReadString(names[i], key);
            Require(again.ReadString(names[i], key) == value, "value differs after write-back");
            Require(job.ReadInteger(names[i], key, 0) == ParseWholeNumber(value, 0), "integer reader disagrees");
            // Read by the section's position, as a sale reads its items: the same first section and line.
            const std::optional<QStringView> atPosition = job.Value(i, key);
            Require(atPosition.has_value() == !job.ReadString(names[i], key, QStringLiteral("\n")).startsWith(u'\n')
                    && (!atPosition || *atPosition == value),
                "a read by position disagrees with the read by name");
            Require(job.ReadInteger(i, key, 0) == job.ReadInteger(names[i], key, 0), "integer by position disagrees");
            const QByteArray json = '"' + JsonStringBody(value).toUtf8() + '"';
            rapidjson::Document sent;
            sent.Parse<rapidjson::kParseValidateEncodingFlag>(json.constData(), json.size());
            Require(!sent.HasParseError() && sent.IsString(), "a value is not a valid JSON string in the body");
            Require(QByteArray(sent.GetString(), qsizetype(sent.GetStringLength())) == value.toUtf8(),
                "a value does not reach the body whole");
            for (const QChar separator : { QLatin1Char(','), QLatin1Char('.') }) {
                try {
                    job.ReadFloat(names[i], key, 0, separator);
                } catch (const Error& e) {
                    Require(e.Message() == QLatin1String("Floating point overflow"), "unexpected number error");
                }
            }
        }
    }

    // A write of a fresh key lands where a read finds it.
    if (!names.isEmpty()) {
        job.WriteInteger(names.front(), QStringLiteral("Onay"), 1);
        Require(JobFile::FromBytes(job.ToBytes()).ReadInteger(names.front(), QStringLiteral("Onay"), 0) == 1,
            "written key not found");
    }
    return 0;
}
