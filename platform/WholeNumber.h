#pragma once

#include <QStringView>

namespace orvento {

// The whole-number rule of job files: optional blanks and sign, then decimal digits within the
// signed 32-bit range, or "$", "x", "X", "0x" or "0X" and hexadecimal digits taken as a 32-bit
// two's-complement value; nothing after the digits. Anything else gives `fallback`. Item
// sections are recognised by it too ("1", "01" and "$A" are item numbers).
int ParseWholeNumber(QStringView text, int fallback);

} // namespace orvento
