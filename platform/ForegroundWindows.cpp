#include "platform/Foreground.h"

#include "platform/WindowsApi.h"

namespace orvento {

void LetAnotherProgramComeForward()
{
    // Only the foreground program may allow this; a failure leaves the other window where it is.
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace orvento
