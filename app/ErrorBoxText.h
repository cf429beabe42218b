#pragma once

#include <QString>

namespace orvento {

// The text of the error box: the message with a full stop appended, unless it already ends in a
// full stop or in any character at or below it in the character table (such as "!" or ")").
QString ErrorBoxText(const QString& message);

} // namespace orvento
