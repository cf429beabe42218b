#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QTextCharFormat>

namespace orvento {

// The activity log view: an editable plain-text view with a line-number gutter (three digits wide,
// wider when the numbers need it), Courier New 8 pt, vertical scroll bar only, without undo.
// Entries are appended after whatever text is there. It keeps the latest MaxLines lines: older
// ones drop off the top (the day's log file keeps them), and the gutter goes on counting from the
// first line ever appended.
class LogView final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int MaxLines = 10000;
    // While lines are appended the scroll bar is repainted at most this often.
    static constexpr int ScrollBarRepaintMs = 100;

    explicit LogView(QWidget* parent = nullptr);

    // Appends the lines, drops the oldest beyond MaxLines, puts the caret at the start of the last
    // line with nothing selected and scrolls it into view. U+2028, U+2029, U+FDD0 and U+FDD1 show
    // as "\u2028" and so on. Only what the new lines change is repainted. While the view is hidden
    // the lines wait aside; it takes them in and scrolls to the newest when it is shown.
    void AppendLines(const QStringList& lines);
    // Every line the view holds, those waiting while it is hidden included.
    QStringList Lines() const;
    // The number the gutter shows beside a line the view holds: 1 for the first line ever appended.
    int LineNumber(const QTextBlock& block) const;

    int GutterWidth() const;

    // Lines shown in ErrorColor: a refusal ("HATA ..."), a failure's cause ("Neden: ..."), and the
    // summary of a job filed into red or left without an answer.
    static bool IsErrorLine(const QString& line);
    static constexpr QColor ErrorColor { 176, 0, 0 };

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Removes the first `count` lines; `topBlock` is the line that was at the top of the view.
    void DropOldestLines(int count, int topBlock);
    // Draws the part of a long line that the clip can show, from its start up to a little past
    // the clip's right edge; false, having drawn nothing, when the line is to be drawn whole.
    bool DrawVisibleStart(QPainter& painter, const QTextBlock& block, QPointF offset, const QRectF& clip) const;
    // Makes the gutter as wide as the line numbers need and places it beside the text.
    void FitGutter();
    void PaintGutter(QPaintEvent* event);
    void UpdateGutter(const QRect& rect, int dy);

    class Gutter;
    class Layout;
    class ScrollBar;
    Gutter* m_gutter;
    Layout* m_layout;
    ScrollBar* m_scrollBar;
    bool m_appended = false;
    QTextCharFormat m_shaped; // the view's own font
    QTextCharFormat m_unshaped; // the same, not shaped
    QTextCharFormat m_errorShaped;
    QTextCharFormat m_errorUnshaped;
    int m_dropped = 0; // lines that have dropped off the top
    QStringList m_pending; // appended while hidden, the latest MaxLines
    int m_pendingDropped = 0; // appended while hidden and dropped before the view took them in
};

} // namespace orvento
