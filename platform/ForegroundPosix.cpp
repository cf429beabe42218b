/*
 * Supplies the non-Windows form of the foreground hand-off, which deliberately does nothing.
 */
#include "platform/Foreground.h"

namespace orvento {

void LetAnotherProgramComeForward()
{
}

} // namespace orvento
