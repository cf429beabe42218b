#include "app/FileLoggingOperator.h"

namespace orvento {

void FileLoggingOperator::SetWindow(OperatorPort* window)
{
    m_window = window;
    ShowFailure();
}

void FileLoggingOperator::AppendLogLines(const QStringList& lines)
{
    // The file is written behind the view: a failure the writer met since the last entry is
    // shown before this one.
    ShowFailure();
    Window().AppendLogLines(lines);
    m_file.Append(lines);
}

void FileLoggingOperator::AppendFileOnlyLines(const QStringList& lines)
{
    ShowFailure();
    m_file.Append(lines);
}

void FileLoggingOperator::ShowFailure()
{
    if (!m_window)
        return;
    // An entry of its own in the view, with the empty line that follows every entry.
    if (const std::optional<QString> failure = m_file.TakeFailure())
        m_window->AppendLogLines({ *failure, QString() });
}

} // namespace orvento
