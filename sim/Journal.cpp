#include "Journal.h"

#include "Charset.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace orvento::sim {

namespace {

// Local time with milliseconds, in the form the bridge writes its transaction dates.
std::string LocalTimestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return text;
}

void WriteText(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& bytes)
{
    const std::string text = SanitizeUtf8(bytes);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

Journal::Journal(const std::string& path)
    : m_file(std::fopen(path.c_str(), "ab"))
{
    if (!m_file)
        throw std::runtime_error("cannot open the journal " + path);
}

void Journal::Record(const SimRequest& request)
{
    if (!m_file)
        return;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("time");
    writer.String(LocalTimestamp().c_str());
    writer.Key("method");
    WriteText(writer, request.Method);
    writer.Key("target");
    WriteText(writer, request.Target);
    writer.Key("headers");
    writer.StartArray();
    for (const auto& [name, value] : request.Headers) {
        writer.StartArray();
        WriteText(writer, name);
        WriteText(writer, value);
        writer.EndArray();
    }
    writer.EndArray();
    writer.Key("body");
    WriteText(writer, request.Body);
    writer.Key("tls");
    writer.Bool(request.Tls);
    writer.EndObject();

    std::fwrite(buffer.GetString(), 1, buffer.GetSize(), m_file.get());
    std::fputc('\n', m_file.get());
    std::fflush(m_file.get());
}

} // namespace orvento::sim
