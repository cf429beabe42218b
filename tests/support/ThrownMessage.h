#pragma once

#include "platform/Error.h"

#include <QString>

#include <exception>
#include <optional>

namespace orvento::test {

// The message of the Error the call throws; "<no error>" when it returns, "<other: ...>" for
// any other exception.
template <typename Call> QString ThrownMessage(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.Message();
    } catch (const std::exception& other) {
        return QStringLiteral("<other: %1>").arg(QString::fromUtf8(other.what()));
    }
    return QStringLiteral("<no error>");
}

// The Error the call throws, with its cause lines; nullopt when it returns.
template <typename Call> std::optional<Error> ThrownError(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace orvento::test
