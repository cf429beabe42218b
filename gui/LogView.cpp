#include "gui/LogView.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace orvento {

namespace {

// The text document breaks a line at these characters, so a request body holding one would show
// as two lines. Each is shown as its JSON escape instead: the line stays one line and the
// character stays visible.
QString OneLine(QString line)
{
    for (const char16_t c : { u'\u2028', u'\u2029', u'\uFDD0', u'\uFDD1' })
        line.replace(QChar(c), QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')));
    return line;
}

} // namespace

class LogView::Gutter final : public QWidget {
public:
    explicit Gutter(LogView* view)
        : QWidget(view)
        , m_view(view)
    {
    }
    QSize sizeHint() const override { return { m_view->GutterWidth(), 0 }; }

protected:
    void paintEvent(QPaintEvent* event) override { m_view->PaintGutter(event); }

private:
    LogView* m_view;
};

LogView::LogView(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_gutter(new Gutter(this))
{
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setViewportMargins(GutterWidth(), 0, 0, 0);
    // Undo would keep a second copy of a whole day's log, and Ctrl+Z would take entries out of it.
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::updateRequest, this, &LogView::UpdateGutter);
}

int LogView::GutterWidth() const
{
    // Room for three digits, as in the original view; longer numbers still paint, just tighter.
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * 3;
}

void LogView::AppendLines(const QStringList& lines)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // An empty view has no lines, while a view whose only line is empty has one: the document
    // cannot tell the two apart, so remember whether anything was appended.
    const bool empty = document()->isEmpty() && !m_appended;
    m_appended = m_appended || !lines.isEmpty();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0 || !empty)
            cursor.insertBlock();
        cursor.insertText(OneLine(lines[i]));
    }
    cursor.endEditBlock();

    QTextCursor caret(document()->lastBlock());
    caret.movePosition(QTextCursor::StartOfBlock);
    setTextCursor(caret);
    ensureCursorVisible();
}

QStringList LogView::Lines() const
{
    QStringList lines;
    if (document()->isEmpty() && !m_appended)
        return lines;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    m_gutter->setGeometry(QRect(r.left(), r.top(), GutterWidth(), r.height()));
}

void LogView::UpdateGutter(const QRect& rect, int dy)
{
    if (dy != 0)
        m_gutter->scroll(0, dy);
    else
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
}

void LogView::PaintGutter(QPaintEvent* event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top())
            painter.drawText(0, top, m_gutter->width() - 4, fontMetrics().height(), Qt::AlignRight,
                QString::number(block.blockNumber() + 1));
        block = block.next();
        top += height;
    }
}

} // namespace orvento
