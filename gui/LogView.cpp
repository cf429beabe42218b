#include "gui/LogView.h"

#include "app/DailyLogFile.h"
#include "gui/GuiArt.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace orvento {

// Qt's plain-text layout repaints the whole view when more than one line is appended at once or
// lines are removed, and a repaint shapes every visible line anew: with request bodies of a few
// kilobytes on screen, every log entry cost re-shaping all of them. While the view appends and
// drops lines, this layout keeps quiet and the view repaints only what the new lines change.
class LogView::Layout final : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    bool Quiet = false;

    // After a quiet change: the view adjusts its scroll range to the document's new size.
    void AnnounceSize() { emit documentSizeChanged(documentSize()); }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        const QSignalBlocker quiet(Quiet ? this : nullptr);
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }
};

// Qt repaints a scroll bar whenever its range or position changes, and drawing one (Fusion's
// gradients) costs more than a log entry. This one repaints only when its slider has moved, and
// while lines are being appended at most every ScrollBarRepaintMs: while the log is young its
// slider shrinks with every entry, and an inbox of jobs brings many entries a second.
class LogView::ScrollBar final : public QScrollBar {
public:
    explicit ScrollBar(QWidget* parent)
        : QScrollBar(Qt::Vertical, parent)
    {
        m_later.setSingleShot(true);
        connect(&m_later, &QTimer::timeout, this, [this] { update(); });
    }

    // Set while the view appends: changes then repaint at most every ScrollBarRepaintMs.
    bool Appending = false;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderOrientationChange && Picture() == m_painted)
            return;
        if (Appending && !isSliderDown() && m_sincePaint.isValid() && m_sincePaint.elapsed() < ScrollBarRepaintMs) {
            if (!m_later.isActive())
                m_later.start(int(ScrollBarRepaintMs - m_sincePaint.elapsed()));
            return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override
    {
        m_painted = Picture();
        m_sincePaint.start();
        m_later.stop();
        QScrollBar::paintEvent(event);
    }

private:
    // Where the slider is drawn, which is all of the picture that a change of range or position
    // can move.
    QRect Picture() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }

    QRect m_painted;
    QElapsedTimer m_sincePaint;
    QTimer m_later;
};

namespace {

// Qt shapes a line again whenever it paints it, at a cost that grows with its length: a request
// body of kilobytes cost more than the rest of a request's work. A monospaced face needs no
// shaping for letters standing alone, which is nearly every line: only combining marks (a letter
// and an accent written apart) and characters joined into one picture need it. Scripts that
// always need shaping are shaped all the same.
bool NeedsShaping(const QString& line)
{
    return std::any_of(line.begin(), line.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0x0300 && (c.isMark() || c.isSurrogate() || u == 0x200C || u == 0x200D);
    });
}

// Whether a line of the view's own unshaped text is drawn glyph after glyph from left to right, so
// that its start laid out alone puts every glyph where the whole line does: no letter of a
// right-to-left script, no direction mark or embedding anywhere in it.
bool RunsLeftToRight(const QString& line)
{
    return std::none_of(line.begin(), line.end(), [](QChar c) {
        if (c.unicode() < 0x0590)
            return false;
        switch (c.direction()) {
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirES:
        case QChar::DirET:
        case QChar::DirCS:
        case QChar::DirON:
        case QChar::DirWS:
        case QChar::DirS:
        case QChar::DirB:
        case QChar::DirBN:
            return false;
        default:
            return true;
        }
    });
}

} // namespace

class LogView::Gutter final : public QWidget {
public:
    explicit Gutter(LogView* view)
        : QWidget(view)
        , m_view(view)
    {
        // It paints all of itself, so scrolling moves its pixels instead of repainting it and
        // the view beneath.
        setAttribute(Qt::WA_OpaquePaintEvent);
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
    auto* log = new QTextDocument(this);
    m_layout = new Layout(log);
    log->setDocumentLayout(m_layout);
    setDocument(log);
    m_layout->setPaintDevice(viewport());

    QFont font(InstalledFamily(QStringLiteral("Courier New")), 8);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    m_unshaped.setFontStyleStrategy(QFont::PreferNoShaping);
    // Errors stand out on a long day of requests.
    m_errorShaped.setForeground(ErrorColor);
    m_errorUnshaped = m_unshaped;
    m_errorUnshaped.setForeground(ErrorColor);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBar = new ScrollBar(this);
    setVerticalScrollBar(m_scrollBar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FitGutter();
    // Undo would keep a second copy of a whole day's log, and Ctrl+Z would take entries out of it.
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::updateRequest, this, &LogView::UpdateGutter);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] {
        if (!m_layout->Quiet) // an append fits the gutter once it is done
            FitGutter();
    });
}

int LogView::GutterWidth() const
{
    // Room for three digits, as in the original view, and for more once the line numbers have them.
    const auto digits = QString::number(LineNumber(document()->lastBlock())).size();
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max<int>(3, int(digits));
}

void LogView::FitGutter()
{
    if (viewportMargins().left() != GutterWidth())
        setViewportMargins(GutterWidth(), 0, 0, 0);
    const QRect r = contentsRect();
    m_gutter->setGeometry(QRect(r.left(), r.top(), GutterWidth(), r.height()));
}

bool LogView::IsErrorLine(const QString& line)
{
    // The device's or our refusal, a failure's cause, and the job summaries of red and of no answer.
    return line.startsWith(QLatin1String("HATA")) || line.startsWith(QLatin1String("Neden: "))
        || line.contains(QStringLiteral(" → red")) || line.contains(QStringLiteral(" → cevap alınamadı"));
}

void LogView::AppendLines(const QStringList& lines)
{
    // Hidden (in the tray most of the day), the view keeps the lines aside and takes them in when
    // it is shown: taking in a line costs more than the rest of what a request's log entry does.
    if (!isVisible()) {
        m_pending += lines;
        if (const qsizetype over = m_pending.size() - MaxLines; over > 0) {
            m_pending.remove(0, over);
            m_pendingDropped += int(over);
        }
        return;
    }

    const int top = firstVisibleBlock().blockNumber();
    const int firstChanged = document()->blockCount() - 1;
    // An empty view has no lines, while a view whose only line is empty has one: the document
    // cannot tell the two apart, so remember whether anything was appended.
    const bool empty = document()->isEmpty() && !m_appended;
    m_appended = m_appended || !lines.isEmpty();

    m_layout->Quiet = true;
    m_scrollBar->Appending = true;
    // Placed inside the edit block, the cursor lays out no line on its way to the end.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(document()->characterCount() - 1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0 || !empty)
            cursor.insertBlock();
        const QString shown = LogLineAsShown(lines[i]);
        const bool shaped = NeedsShaping(shown);
        if (IsErrorLine(shown))
            cursor.insertText(shown, shaped ? m_errorShaped : m_errorUnshaped);
        else
            cursor.insertText(shown, shaped ? m_shaped : m_unshaped);
    }
    cursor.endEditBlock();
    const int dropped = std::max(0, document()->blockCount() - MaxLines);
    DropOldestLines(dropped, top);
    m_layout->Quiet = false;
    m_layout->AnnounceSize();

    // A caret at the end of the log has followed the new lines by itself when the last of them
    // is empty, as every entry's is; placing it anew would lay out the lines around it.
    const int start = document()->lastBlock().position();
    const QTextCursor current = textCursor();
    if (current.position() != start || current.hasSelection()) {
        QTextCursor caret(document());
        caret.setPosition(start);
        setTextCursor(caret);
    }
    ensureCursorVisible();
    m_scrollBar->Appending = false;

    // Scrolling has moved what was on screen; what is new is painted from its first line down.
    const QTextBlock first = document()->findBlockByNumber(std::max(0, firstChanged - dropped));
    const int y = std::max(0, qFloor(blockBoundingGeometry(first).translated(contentOffset()).top()));
    if (y < viewport()->height()) {
        viewport()->update(0, y, viewport()->width(), viewport()->height() - y);
        m_gutter->update(0, y, m_gutter->width(), m_gutter->height() - y);
    }
    FitGutter();
}

void LogView::DropOldestLines(int count, int topBlock)
{
    if (count <= 0)
        return;
    // Inside an edit block the cursor does not lay out the line it lands on.
    QTextCursor cut(document());
    cut.beginEditBlock();
    cut.setPosition(document()->findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cut.endEditBlock();
    m_dropped += count;

    // Hidden, the view is painted whole when shown; when lines on screen dropped off, the view
    // jumps a whole screen and more to the newest line and is painted whole too.
    if (!viewport()->isVisible() || topBlock < count)
        return;
    // The view keeps its place as a line number, so it now stands `count` lines further down
    // than what it shows: move the picture up by the height of those lines to match.
    // A screenful of them moves the whole picture out: it is painted anew instead, without laying
    // out the rest of the lines (all of the view's, when it takes in what came while it was hidden).
    int shift = 0;
    for (QTextBlock b = document()->findBlockByNumber(topBlock - count); b.isValid() && b.blockNumber() < topBlock;
         b = b.next()) {
        shift += qRound(blockBoundingRect(b).height());
        if (shift >= viewport()->height()) {
            viewport()->update();
            m_gutter->update();
            return;
        }
    }
    viewport()->scroll(0, -shift);
    m_gutter->scroll(0, -shift);
}

QStringList LogView::Lines() const
{
    QStringList lines;
    if (!document()->isEmpty() || m_appended)
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
            lines << block.text();
    for (const QString& line : m_pending)
        lines << LogLineAsShown(line);
    return lines.mid(std::max<qsizetype>(0, lines.size() - MaxLines));
}

int LogView::LineNumber(const QTextBlock& block) const
{
    return m_dropped + block.blockNumber() + 1;
}

void LogView::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (!m_pending.isEmpty()) {
        m_dropped += std::exchange(m_pendingDropped, 0);
        AppendLines(std::exchange(m_pending, {}));
    }
}

// Qt's plain-text view draws each line whole, glyph after glyph, however far it runs past the
// right edge: a request body of kilobytes cost more to draw than all else an entry does, though a
// few dozen of its characters show. This draws the lines as Qt does and a long line only as far
// as the view shows it; anything out of the ordinary it leaves to Qt.
void LogView::paintEvent(QPaintEvent* event)
{
    if (!placeholderText().isEmpty() || overwriteMode() || backgroundVisible() || !extraSelections().isEmpty()) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    QPointF offset = contentOffset();
    QRect clip = event->rect();
    const qreal documentWidth = document()->documentLayout()->documentSize().width();
    painter.setBrushOrigin(offset);
    // The strip right of the longest line is kept clear of a whole-line selection, as Qt does.
    const int maxX = int(offset.x() + std::max(qreal(viewport()->width()), documentWidth) - document()->documentMargin()
        + cursorWidth());
    clip.setRight(std::min(clip.right(), maxX));
    painter.setClipRect(clip);

    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    painter.setPen(context.palette.text().color());
    const bool caretShown = !isReadOnly() || (textInteractionFlags() & Qt::TextSelectableByKeyboard);
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF r = blockBoundingRect(block).translated(offset);
        if (block.isVisible() && r.bottom() >= clip.top() && r.top() <= clip.bottom()) {
            const int start = block.position();
            const int length = block.length();
            QList<QTextLayout::FormatRange> selections;
            for (const QAbstractTextDocumentLayout::Selection& range : context.selections) {
                const int from = range.cursor.selectionStart() - start;
                const int to = range.cursor.selectionEnd() - start;
                if (from < length && to > 0 && to > from)
                    selections.append({ from, to - from, range.format });
            }
            const bool caretHere
                = caretShown && context.cursorPosition >= start && context.cursorPosition < start + length;
            QTextLayout* layout = block.layout();
            const bool preedit = !layout->preeditAreaText().isEmpty();
            if (!selections.isEmpty() || preedit || !DrawVisibleStart(painter, block, offset, clip))
                layout->draw(&painter, offset, selections, clip);
            // The caret is drawn over the text, the same however much of the line was drawn.
            if (caretHere || (!isReadOnly() && context.cursorPosition < -1 && preedit)) {
                const int position = context.cursorPosition < -1
                    ? layout->preeditAreaPosition() - (context.cursorPosition + 2)
                    : context.cursorPosition - start;
                layout->drawCursor(&painter, offset, position, cursorWidth());
            }
        }
        offset.ry() += r.height();
        if (offset.y() > viewport()->height())
            break;
    }
}

bool LogView::DrawVisibleStart(QPainter& painter, const QTextBlock& block, QPointF offset, const QRectF& clip) const
{
    // A line of one run of the view's unshaped text, laid out as one line.
    QTextBlock::iterator only = block.begin();
    if (only.atEnd() || !(++QTextBlock::iterator(only)).atEnd()
        || only.fragment().charFormat().fontStyleStrategy() != QFont::PreferNoShaping
        || only.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush) || block.layout()->lineCount() != 1)
        return false;
    const QString text = block.text();
    // Room for the characters up to the clip's right edge, and a few more for glyphs reaching
    // over their neighbours.
    const qreal rightEdge = clip.right() - offset.x();
    const qreal advance = QFontMetricsF(font(), viewport()).averageCharWidth();
    qsizetype count = qsizetype(std::max(qreal(0), rightEdge) / std::max(qreal(1), advance)) + 8;
    if (count >= text.size() || !RunsLeftToRight(text))
        return false;

    const QTextLine whole = block.layout()->lineAt(0);
    QFont face = font();
    face.setStyleStrategy(QFont::PreferNoShaping);
    while (count < text.size()) {
        if (text[count - 1].isHighSurrogate())
            ++count;
        QTextLayout start(text.left(count), face, viewport());
        start.setTextOption(document()->defaultTextOption());
        start.beginLayout();
        QTextLine line = start.createLine();
        line.setLeadingIncluded(true);
        line.setLineWidth(whole.width());
        line.setPosition(whole.position());
        start.endLayout();
        if (line.naturalTextWidth() >= rightEdge + 4 * advance) {
            // A glyph further on from a face of other proportions makes the whole line taller or
            // deeper than its start: then its baseline lies elsewhere and the line is drawn whole.
            if (line.ascent() != whole.ascent() || line.descent() != whole.descent()
                || line.leading() != whole.leading())
                return false;
            start.draw(&painter, offset, {}, clip);
            return true;
        }
        count *= 2;
    }
    return false;
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    FitGutter();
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
                QString::number(LineNumber(block)));
        block = block.next();
        top += height;
    }
}

} // namespace orvento
