/*
 * Appends a full stop unless the last character is at most '.'.
 */
#include "app/ErrorBoxText.h"

namespace orvento {

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.'))
        return message + u'.';
    return message;
}

} // namespace orvento
