#include "gui/ServiceStateView.h"

#include <QAction>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>

namespace orvento {
namespace {

struct Look {
    QColor Background;
    QColor Text;
    bool Bold;
};

// Running green, stopped red, waiting for the device amber, waiting for the operator blue: the
// tray icon's colours, dark on light so that the text reads in every one.
Look LookOf(ServiceState state)
{
    switch (state) {
    case ServiceState::Running:
        return { QColor(0xe6, 0xf4, 0xea), QColor(0x1e, 0x6b, 0x32), false };
    case ServiceState::Stopped:
        return { QColor(0xfd, 0xe2, 0xe2), QColor(0xa0, 0x10, 0x10), true };
    case ServiceState::WaitingForDevice:
        return { QColor(0xff, 0xf4, 0xd6), QColor(0x7a, 0x52, 0x00), false };
    case ServiceState::WaitingForOperator:
        break;
    }
    return { QColor(0xe3, 0xed, 0xfd), QColor(0x1f, 0x4f, 0xa8), true };
}

} // namespace

ServiceStateView::ServiceStateView(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_reminder(new QTimer(this))
{
    m_reminder->setInterval(ReminderMs);
    // The first reminder goes at the stop; the timer keeps the next ones a minute apart, also when
    // the service stops again soon after it was started.
    connect(m_reminder, &QTimer::timeout, this, [this] {
        if (m_state == ServiceState::Stopped)
            Remind();
        else
            m_reminder->stop();
    });
    m_parts.Line->setAutoFillBackground(true);
    m_parts.Line->setMargin(3);
}

void ServiceStateView::Show(ServiceState state, const QString& text)
{
    const bool stopping = state == ServiceState::Stopped && m_state != ServiceState::Stopped;
    m_state = state;
    m_text = text;
    const Look look = LookOf(state);
    QPalette palette = m_parts.Line->palette();
    palette.setColor(QPalette::Window, look.Background);
    palette.setColor(QPalette::WindowText, look.Text);
    m_parts.Line->setPalette(palette);
    QFont font = m_parts.Line->font();
    font.setBold(look.Bold);
    m_parts.Line->setFont(font);
    m_parts.Line->setText(text);
    m_parts.StartStop->setText(
        state == ServiceState::Stopped ? QStringLiteral("Servisi Başlat") : QStringLiteral("Servisi Durdur"));
    UpdateToolTip();
    if (stopping && !m_reminder->isActive()) {
        Remind();
        m_reminder->start();
    }
}

void ServiceStateView::SetHint(const QString& hint)
{
    m_hint = hint;
    UpdateToolTip();
}

QString ServiceStateView::HidingBalloon() const
{
    if (m_state == ServiceState::Stopped)
        return m_text
            + QStringLiteral("\nFişler yazarkasaya gönderilmiyor. Başlatmak için tepsi menüsünden \"Servisi "
                             "Başlat\"ı seçin.");
    return QStringLiteral("Arka planda çalışmaya devam ediyor...");
}

void ServiceStateView::Remind()
{
    if (!m_parts.WindowInSight())
        m_parts.Balloon(HidingBalloon());
}

void ServiceStateView::UpdateToolTip()
{
    // The tray shows at most 127 characters: the state first, so that it is never the part cut.
    QString tip = m_text;
    if (!m_hint.isEmpty())
        tip += u'\n' + m_hint;
    m_parts.Tray->setToolTip(tip.left(127));
}

} // namespace orvento
