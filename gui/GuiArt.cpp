#include "gui/GuiArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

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

    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(qRound(size.height() * 0.24));
    title.setBold(true);
    p.setFont(title);
    p.setPen(Brand);
    const QRectF text(mark.right() + size.width() * 0.05, mark.top(), size.width() - mark.right(), markSide * 0.6);
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("ORVENTO"));

    QFont sub(QStringLiteral("Tahoma"));
    sub.setPixelSize(qRound(size.height() * 0.12));
    p.setFont(sub);
    p.setPen(Accent);
    p.drawText(QRectF(text.left(), text.bottom(), text.width(), markSide * 0.4), Qt::AlignLeft | Qt::AlignTop,
        QStringLiteral("Connection"));
    return pixmap;
}

QIcon TrayIconImage()
{
    QIcon icon;
    for (int side : { 16, 22, 32, 48, 64 }) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        DrawMark(p, QRectF(0.5, 0.5, side - 1, side - 1));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace orvento
