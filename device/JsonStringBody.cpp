#include "device/JsonStringBody.h"

#include <rapidjson/writer.h>

#include <algorithm>

namespace orvento {

namespace {

// The writer's output, byte by byte. RapidJSON's own StringBuffer does arithmetic on a null
// pointer on its first write, which is undefined behaviour.
struct Utf8Sink {
    using Ch = char;
    QByteArray Bytes;
    void Put(char c) { Bytes.append(c); }
    void Flush() { }
};

} // namespace

QString JsonStringBody(const QString& text)
{
    // Most texts need nothing escaped: they are kept as they are. A lone surrogate is changed on
    // its way to UTF-8, so it takes the writer's way too.
    const bool plain = std::none_of(text.begin(), text.end(),
        [](QChar c) { return c.unicode() < 0x20 || c == u'"' || c == u'\\' || c.isSurrogate(); });
    if (plain)
        return text;
    const QByteArray utf8 = text.toUtf8();
    Utf8Sink sink;
    rapidjson::Writer<Utf8Sink> writer(sink);
    writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    // The writer adds the quotation marks; the caller's text already has its own.
    return QString::fromUtf8(sink.Bytes.mid(1, sink.Bytes.size() - 2));
}

} // namespace orvento
