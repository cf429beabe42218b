#pragma once

namespace orvento {

// A program the operator has just started may hand the foreground on: called before asking the copy
// that already runs to bring its window forward, which Windows otherwise refuses a program in the
// background (it would only flash its taskbar button). Elsewhere there is nothing to hand on.
void LetAnotherProgramComeForward();

} // namespace orvento
