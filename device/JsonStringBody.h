#pragma once

#include <QString>
#include <QStringView>

namespace orvento {

// The text as the body of a JSON string (quotation marks, backslashes and control characters
// escaped), without the surrounding quotation marks. Every text from a settings field, a job file
// or the device goes into a request body through this.
QString JsonStringBody(const QString& text);
// The same appended to `out`.
void AppendJsonStringBody(QString& out, QStringView text);

} // namespace orvento
