#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

namespace orvento {

// The charset parameter of a Content-Type value ("application/json; charset=ISO-8859-9"), without
// quotes; empty when it names none.
QString ContentTypeCharset(std::string_view contentType);

// The reply's bytes as text, decoded in the charset its Content-Type names. UTF-8 when it names
// none, and also when it names one this system does not know: the device's own replies are UTF-8.
// A byte order mark at the start stays in the text, as U+FEFF, for the reply reader to judge.
QString DecodeReplyText(const QByteArray& body, std::string_view contentType);

} // namespace orvento
