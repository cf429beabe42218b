#pragma once

#include "app/Version.h"

namespace orvento {

// Window caption and application title: captions of message and error boxes, balloon title and
// the prefix of the tray hint.
inline constexpr char ApplicationTitle[] = "Orvento Connection vs." ORVENTO_VERSION_TEXT;

} // namespace orvento
