#include "gui/GuiArt.h"

#include <QFont>
#include <QFontDatabase>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <map>

namespace orvento {
namespace {

const QColor Brand(0x1d, 0x4e, 0x89);
const QColor Accent(0x2a, 0x9d, 0x8f);

void DrawMark(QPainter& p, const QRectF& r)
{
    // A receipt with a card stripe: the bridge between the till and the card terminal.
    QPainterPath receipt;
    receipt.addRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, Brand);
    g.setColorAt(1, Accent);
    p.fillPath(receipt, g);
    p.setPen(QPen(Qt::white, r.width() * 0.07, Qt::SolidLine, Qt::RoundCap));
    const qreal x0 = r.left() + r.width() * 0.25;
    const qreal x1 = r.right() - r.width() * 0.25;
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + r.height() * (0.3 + 0.2 * i);
        p.drawLine(QPointF(x0, y), QPointF(i == 2 ? (x0 + x1) / 2 : x1, y));
    }
}

// Draws the mark at the size a platform asks for, once for each size.
class MarkIconEngine final : public QIconEngine {
public:
    explicit MarkIconEngine(const QColor& badge)
        : m_badge(badge)
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QPixmap& drawn = m_drawn[{ size.width(), size.height() }];
        if (drawn.isNull()) {
            drawn = QPixmap(size);
            drawn.fill(Qt::transparent);
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF whole(0.5, 0.5, size.width() - 1, size.height() - 1);
            DrawMark(p, whole);
            if (m_badge.isValid()) {
                // A dot in the corner, ringed in white so it reads on any panel colour.
                const qreal d = whole.width() * 0.5;
                const QRectF dot(whole.right() - d, whole.bottom() - d, d, d);
                p.setPen(QPen(Qt::white, qMax<qreal>(1, d * 0.12)));
                p.setBrush(m_badge);
                p.drawEllipse(dot.adjusted(d * 0.06, d * 0.06, -d * 0.06, -d * 0.06));
            }
        }
        return drawn;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return { { 16, 16 }, { 22, 22 }, { 32, 32 }, { 48, 48 }, { 64, 64 } };
    }
    QIconEngine* clone() const override { return new MarkIconEngine(m_badge); }

private:
    QColor m_badge;
    std::map<std::pair<int, int>, QPixmap> m_drawn;
};

// `family` where it is installed, else the first installed of the faces of its kind, else
// `family` itself (the system then finds a substitute as before).
QString ChooseInstalled(const QString& family, QStringList alike)
{
    alike.prepend(family);
    const QString found = FirstInstalled(alike, QFontDatabase::families());
    return found.isEmpty() ? family : found;
}

} // namespace

QPixmap LogoPixmap(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal markSide = size.height() * 0.62;
    const QRectF mark(size.width() * 0.08, (size.height() - markSide) / 2, markSide, markSide);
    DrawMark(p, mark);

    QFont title(InstalledFamily(QStringLiteral("Tahoma")));
    title.setPixelSize(qRound(size.height() * 0.24));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Brand);
    const QRectF text(mark.right() + size.width() * 0.05, mark.top(), size.width() - mark.right(), markSide * 0.6);
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("ORVENTO"));

    QFont sub(InstalledFamily(QStringLiteral("Tahoma")));
    sub.setPixelSize(qRound(size.height() * 0.12));
    p.setFont(sub);
    p.setPen(Accent);
    p.drawText(QRectF(text.left(), text.bottom(), text.width(), markSide * 0.4), Qt::AlignLeft | Qt::AlignTop,
        QStringLiteral("Connection"));
    return pixmap;
}

QIcon TrayIconImage(const QColor& badge)
{
    return QIcon(new MarkIconEngine(badge));
}

QString InstalledFamily(const QString& family)
{
    // Nearest first: Selawik has Segoe UI's measures, Noto Sans and Open Sans are humanist faces
    // like it; Verdana is Tahoma's wider sibling and DejaVu Sans is drawn after Verdana; Liberation
    // Mono and Cousine have Courier New's measures and Nimbus Mono is a Courier. DejaVu comes with
    // every system the project installs.
    static const QString segoe = ChooseInstalled(QStringLiteral("Segoe UI"),
        { QStringLiteral("Selawik"), QStringLiteral("Noto Sans"), QStringLiteral("Open Sans"),
            QStringLiteral("DejaVu Sans") });
    static const QString tahoma
        = ChooseInstalled(QStringLiteral("Tahoma"), { QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans") });
    static const QString courier = ChooseInstalled(QStringLiteral("Courier New"),
        { QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"), QStringLiteral("Nimbus Mono PS"),
            QStringLiteral("DejaVu Sans Mono") });
    if (family == u"Segoe UI")
        return segoe;
    if (family == u"Tahoma")
        return tahoma;
    if (family == u"Courier New")
        return courier;
    return family;
}

QString FirstInstalled(const QStringList& candidates, const QStringList& installed)
{
    for (const QString& candidate : candidates)
        for (const QString& name : installed) {
            const QString family = name.section(QLatin1String(" ["), 0, 0); // "Family [Foundry]"
            if (family.compare(candidate, Qt::CaseInsensitive) == 0)
                return candidate;
        }
    return {};
}

} // namespace orvento
