#pragma once

#include <QString>

namespace orvento {

// A text the device gave us (a sale's numbers, the last invoice number, a payment type's name),
// made fit for one line of a job file or an INI file: CR, LF and NUL each become a blank, so a
// device cannot add or cut lines, keys or sections of the files the back office reads.
QString FileSafeDeviceText(QString text);

} // namespace orvento
