#include "device/ReplyText.h"

#include <QStringDecoder>
#include <QStringList>

namespace orvento {

QString ContentTypeCharset(std::string_view contentType)
{
    const QString value = QString::fromLatin1(contentType.data(), static_cast<qsizetype>(contentType.size()));
    const QStringList parts = value.split(u';');
    // The first part is the media type itself; parameters follow.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || parameter.left(equals).trimmed().compare(u"charset", Qt::CaseInsensitive) != 0)
            continue;
        QString charset = parameter.mid(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith(u'"') && charset.endsWith(u'"'))
            charset = charset.mid(1, charset.size() - 2);
        return charset;
    }
    return {};
}

QString DecodeReplyText(const QByteArray& body, std::string_view contentType)
{
    const QString charset = ContentTypeCharset(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData(), QStringConverter::Flag::Stateless);
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace orvento
