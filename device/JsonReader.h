#pragma once

#include "device/JsonValue.h"

#include <QStringView>

#include <cstddef>
#include <optional>

namespace orvento {

// Reads one JSON text, with only blanks, tabs, CR and LF around it, into a tree that keeps
// member order, duplicate names and every number as written (one beyond the range of a double
// included). Nothing when the text is not exactly one JSON value: broken grammar, a NUL, an
// escaped lone surrogate, or containers nested deeper than `maxDepth`, the outermost counting
// as the first level.
std::optional<JsonValue> ReadJson(QStringView text, size_t maxDepth);

} // namespace orvento
