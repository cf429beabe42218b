#pragma once

#include "app/OperatorPort.h"

#include <QString>

class QWidget;

namespace orvento {

class MessageBoxes;

// Asks the operator about a job without an answer that settles it. "Beklet" is the default and
// what Escape and the close box mean. Sending again and counting as not done each ask once more,
// naming the device (`device`, "Yazarkasa: ..."), since either may leave a sale twice or unrecorded;
// "Vazgeç" there goes back to the question.
UnansweredJobAnswer AskAboutUnansweredJob(
    MessageBoxes& boxes, QWidget* parent, const QString& caption, const QString& text, const QString& device);

} // namespace orvento
