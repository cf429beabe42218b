#pragma once

namespace orvento {

// Window caption and application title: captions of message and error boxes, balloon title and
// the prefix of the tray hint.
inline constexpr char ApplicationTitle[] = "Orvento Connection vs.1.02.01";

} // namespace orvento
