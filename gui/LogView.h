#pragma once

#include <QPlainTextEdit>

namespace orvento {

// The activity log view: an editable plain-text view with a line-number gutter, Courier New 8 pt,
// vertical scroll bar only, without undo. Entries are appended after whatever text is there.
class LogView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // Appends the lines, puts the caret at the start of the last line with nothing selected and
    // scrolls it into view. U+2028, U+2029, U+FDD0 and U+FDD1 show as "\u2028" and so on.
    void AppendLines(const QStringList& lines);
    QStringList Lines() const;

    int GutterWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintGutter(QPaintEvent* event);
    void UpdateGutter(const QRect& rect, int dy);

    class Gutter;
    Gutter* m_gutter;
    bool m_appended = false;
};

} // namespace orvento
