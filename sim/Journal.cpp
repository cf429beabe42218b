/*
 * Appends one JSON line per request and per reply to a file opened for append, counting requests
 * so each reply line can name its request's number. Record assigns the number and writes the
 * request; RecordReply writes later with the number the caller carries in the reply. A
 * default-built journal has no file and writes nothing, but still counts.
 */
#include "Journal.h"

#include "Charset.h"
#include "System.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace orvento::sim {

// In the form the bridge writes its transaction dates.
std::string Journal::Now()
{
    // The time is taken once, so the seconds and the milliseconds describe the same instant.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder of milliseconds since the epoch is the fraction of the current second: an
    // epoch count ending in 1234042 gives 42, printed as "042".
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm local = LocalTime(seconds);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections: tm_year 126 and tm_mon 2
    // print as "2026-03".
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return text;
}

namespace {

void WriteText(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& bytes)
{
    // Text is sanitized first so that a request's bytes, whatever their encoding, always give
    // valid JSON.
    const std::string text = SanitizeUtf8(bytes);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

// Opened in append mode, so a restart adds to an existing journal instead of replacing it.
Journal::Journal(const std::string& path)
    : m_file(OpenFile(path, "ab"))
{
    if (!m_file)
        throw std::runtime_error("cannot open the journal " + path);
}

uint64_t Journal::Record(const SimRequest& request)
{
    // The count rises even without a file, so request numbers stay the same whether or not
    // journaling is on.
    ++m_count;
    if (!m_file)
        return m_count;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("time");
    writer.String(Now().c_str());
    writer.Key("n");
    writer.Uint64(m_count);
    writer.Key("method");
    WriteText(writer, request.Method);
    writer.Key("target");
    WriteText(writer, request.Target);
    writer.Key("headers");
    writer.StartArray();
    // Each header becomes its own two-element array, which keeps duplicates and their arrival
    // order.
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
    WriteLine(buffer.GetString());
    return m_count;
}

void Journal::RecordReply(const SimReply& reply, const std::string& time, bool delivered)
{
    if (!m_file)
        return;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("time");
    writer.String(time.c_str());
    writer.Key("n");
    // The reply carries the number Record returned for its request, tying the two lines together.
    writer.Uint64(reply.Request);
    writer.Key("status");
    writer.Int(reply.Status);
    writer.Key("body");
    WriteText(writer, reply.Body);
    writer.Key("delivered");
    writer.Bool(delivered);
    writer.EndObject();
    WriteLine(buffer.GetString());
}

void Journal::WriteLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), m_file.get());
    std::fputc('\n', m_file.get());
    // Flushing each line lets a reader see the record as soon as it is written.
    std::fflush(m_file.get());
}

} // namespace orvento::sim
