#include "operations/DeviceText.h"

namespace orvento {

QString FileSafeDeviceText(QString text)
{
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            c = u' ';
    return text;
}

} // namespace orvento
