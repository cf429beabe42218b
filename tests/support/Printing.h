#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable GoogleTest failure output for Qt texts and bytes (found by argument lookup in the
// global namespace, where QString lives).
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}
