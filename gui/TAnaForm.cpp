#include "gui/TAnaForm.h"

#include "app/ActivityLog.h"
#include "app/ApplicationTitle.h"
#include "app/ErrorBoxText.h"
#include "device/PairDevice.h"
#include "gui/GuiArt.h"
#include "gui/LogView.h"
#include "gui/MessageBoxes.h"
#include "operations/DeviceCommands.h"
#include "operations/PaymentTypes.h"
#include "platform/Error.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace orvento {
namespace {

const QString Title = QString::fromUtf8(ApplicationTitle);

QFont TahomaBold(int points)
{
    QFont font(InstalledFamily(QStringLiteral("Tahoma")), points);
    font.setBold(true);
    return font;
}

// Lays out the docked controls of the left panel whenever the panel changes size.
class PanelLayout final : public QObject {
public:
    PanelLayout(QWidget* panel, std::function<void()> relayout)
        : QObject(panel)
        , m_relayout(std::move(relayout))
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_relayout();
        return false;
    }

private:
    std::function<void()> m_relayout;
};

// Drops CR and LF from what is typed or pasted into a field.
class OneLineValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        for (qsizetype i = input.size(); i-- > 0;) {
            if (input[i] == u'\r' || input[i] == u'\n') {
                input.remove(i, 1);
                if (i < pos)
                    --pos;
            }
        }
        return Acceptable;
    }
};

} // namespace

TAnaForm::TAnaForm(Bridge& bridge, QWidget* parent)
    : QWidget(parent)
    , m_link(bridge.Link)
    , m_poller(bridge.Poller)
    , m_boxes(std::make_unique<ModalMessageBoxes>())
    , m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    BuildControls();
    bridge.SetOperator(this);
    FormCreate();
}

TAnaForm::~TAnaForm()
{
    m_poller.Arrivals().WakeWith({});
    m_link.SetOperator(nullptr);
}

void TAnaForm::BuildControls()
{
    setWindowTitle(Title);
    setWindowIcon(TrayIconImage());
    setFont(QFont(InstalledFamily(QStringLiteral("Segoe UI")), 9));
    resize(1261, 924);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(305);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);

    mDurum = new LogView(this);
    mDurum->setObjectName(QStringLiteral("mDurum"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(mDurum, 1);

    auto label = [this](const char* name, const QString& caption, int x, int y) {
        auto* l = new QLabel(caption, Panel1);
        l->setObjectName(QString::fromLatin1(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto button = [this](const char* name, const QString& caption, QRect geometry) {
        auto* b = new QPushButton(caption, Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        return b;
    };
    auto edit = [this](const char* name, const QString& text, QRect geometry) {
        auto* e = new QLineEdit(text, Panel1);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(geometry);
        return e;
    };

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(LogoPixmap(QSize(290, 110)));

    cbxOtomatikFis = new QCheckBox(QStringLiteral("TAVRO Otomatik Fiş Servisi"), Panel1);
    cbxOtomatikFis->setObjectName(QStringLiteral("cbxOtomatikFis"));
    cbxOtomatikFis->setFont(TahomaBold(10));
    cbxOtomatikFis->setChecked(true);

    Label4 = label("Label4", QStringLiteral("İp Adresi"), 9, 142);
    eIpAdres = edit("eIpAdres", QStringLiteral("192.168.1.121"), { 9, 158, 192, 23 });
    btnBaglan = button("btnBaglan", QStringLiteral("Bağlan"), { 207, 158, 84, 65 });
    btnBaglan->setFont(TahomaBold(8));
    Label1 = label("Label1", QStringLiteral("Yazarkasa Kodu"), 9, 184);
    Label2 = label("Label2", QStringLiteral("Port No"), 137, 184);
    eATKodu = edit("eATKodu", QStringLiteral("AT0000124707"), { 9, 200, 121, 23 });
    cbPort = new QComboBox(Panel1);
    cbPort->setObjectName(QStringLiteral("cbPort"));
    cbPort->setEditable(true);
    cbPort->setInsertPolicy(QComboBox::NoInsert);
    cbPort->addItems({ QStringLiteral("4567"), QStringLiteral("4568") });
    cbPort->setGeometry(136, 200, 66, 23);
    btnOdemeTipiOlustur = button("btnOdemeTipiOlustur", QStringLiteral("Ödeme Tiplerini Yenile"), { 9, 258, 282, 38 });
    btnRestart = button("btnRestart", QStringLiteral("Cihazı Yeniden Başlat"), { 9, 302, 282, 38 });
    btnRaporZ = button("btnRaporZ", QStringLiteral("Z Raporu Al"), { 9, 346, 282, 38 });
    btnReportX = button("btnReportX", QStringLiteral("X Raporu Al"), { 9, 390, 282, 38 });
    btnTopluGunSonu = button("btnTopluGunSonu", QStringLiteral("Toplu Gün Sonu Al"), { 9, 434, 282, 38 });
    eFaturaNo = edit("eFaturaNo", QString(), { 16, 488, 275, 23 });
    Button1 = button("Button1", QStringLiteral("Satışı İptal Et"), { 16, 517, 275, 36 });
    // "ÇIKIŞ" has no action: the window's close box is the only way the program ends.
    Button7 = button("Button7", QStringLiteral("ÇIKIŞ"), { 0, 0, 305, 38 });
    Button7->setFont(TahomaBold(10));
    new PanelLayout(Panel1, [this] { LayoutPanel(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Kapat1 = PopupMenu1->addAction(QStringLiteral("Kapat")); // bound to nothing, like "ÇIKIŞ"
    Kapat1->setObjectName(QStringLiteral("Kapat1"));

    TrayIcon = new QSystemTrayIcon(TrayIconImage(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(PopupMenu1);
    TrayIcon->setToolTip(Title);
    if (m_trayAvailable)
        TrayIcon->show();

    tmrOto = new QTimer(this);
    tmrOto->setObjectName(QStringLiteral("tmrOto"));
    tmrOto->setInterval(1000);
    m_arrival = new QTimer(this);
    m_arrival->setSingleShot(true);
    m_arrival->setTimerType(Qt::PreciseTimer); // never before the file is quiet

    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Any mouse button toggles the window; the right button also opens the menu.
        if (reason != QSystemTrayIcon::Unknown)
            TrayIconClick();
    });
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, &TAnaForm::TrayIconBalloonClick);
    connect(tmrOto, &QTimer::timeout, this, &TAnaForm::tmrOtoTimer);
    connect(m_arrival, &QTimer::timeout, this, &TAnaForm::ArrivalPass);
    m_poller.Arrivals().WakeWith([this] { ScheduleArrivalPass(); });
    connect(cbxOtomatikFis, &QCheckBox::clicked, this, &TAnaForm::cbxOtomatikFisClick);
    connect(btnBaglan, &QPushButton::clicked, this, &TAnaForm::btnBaglanClick);
    connect(btnOdemeTipiOlustur, &QPushButton::clicked, this, &TAnaForm::btnOdemeTipiOlusturClick);
    connect(btnRestart, &QPushButton::clicked, this, &TAnaForm::btnRestartClick);
    connect(btnRaporZ, &QPushButton::clicked, this, &TAnaForm::btnRaporZClick);
    connect(btnReportX, &QPushButton::clicked, this, &TAnaForm::btnReportXClick);
    connect(btnTopluGunSonu, &QPushButton::clicked, this, &TAnaForm::btnTopluGunSonuClick);
    connect(Button1, &QPushButton::clicked, this, &TAnaForm::Button1Click);

    // The fields are the single source of the next request's address: what the operator types
    // is what the next request uses.
    auto bind = [this](QString DeviceFields::*field) {
        return [this, field](const QString& text) {
            DeviceFields fields = m_link.Fields();
            fields.*field = text;
            m_link.SetFieldsQuietly(fields);
        };
    };
    // Each field is saved as one line of Ayar.ini, which refuses a line break: a pasted address
    // loses its line breaks instead.
    auto* oneLine = new OneLineValidator(this);
    eATKodu->setValidator(oneLine);
    cbPort->setValidator(oneLine);
    eIpAdres->setValidator(oneLine);
    connect(eATKodu, &QLineEdit::textChanged, this, bind(&DeviceFields::eATKodu));
    connect(cbPort, &QComboBox::currentTextChanged, this, bind(&DeviceFields::cbPort));
    connect(eIpAdres, &QLineEdit::textChanged, this, bind(&DeviceFields::eIpAdres));
}

void TAnaForm::LayoutPanel()
{
    const int width = Panel1->width();
    Image1->setGeometry(0, 0, width, 117);
    cbxOtomatikFis->setGeometry(0, 117, width, cbxOtomatikFis->sizeHint().height());
    Button7->setGeometry(0, Panel1->height() - 38, width, 38);
}

void TAnaForm::FormCreate()
{
    IlkAcilis = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    m_link.SetFieldsQuietly(m_link.Settings().LoadAtStart(m_link.Port()));
    ShowFields();
    tmrOto->start();
}

void TAnaForm::SetMessageBoxes(std::unique_ptr<MessageBoxes> boxes)
{
    m_boxes = std::move(boxes);
}

void TAnaForm::SetTrayAvailable(bool available)
{
    m_trayAvailable = available;
    TrayIcon->setVisible(available);
}

void TAnaForm::ShowFields()
{
    const QSignalBlocker a(eATKodu), b(cbPort), c(eIpAdres);
    const DeviceFields& fields = m_link.Fields();
    eATKodu->setText(fields.eATKodu);
    cbPort->setEditText(fields.cbPort);
    eIpAdres->setText(fields.eIpAdres);
}

// --- the operator port ---

void TAnaForm::AppendLogLines(const QStringList& lines)
{
    mDurum->AppendLines(lines);
}

void TAnaForm::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void TAnaForm::SetTrayHint(const QString& hint)
{
    TrayIcon->setToolTip(hint.left(127));
}

void TAnaForm::ShowBalloon(const QString& title, const QString& text)
{
    const QString shownTitle = title.left(63);
    const QString shownText = text.left(255);
    if (m_trayAvailable)
        TrayIcon->showMessage(shownTitle, shownText, QSystemTrayIcon::NoIcon, 5000);
    emit BalloonShown(shownTitle, shownText);
}

void TAnaForm::ShowMessage(const QString& text)
{
    m_boxes->Message(this, Title, text);
}

void TAnaForm::DeviceFieldsChanged()
{
    ShowFields();
}

UnansweredJobChoice TAnaForm::AskUnansweredJob(const QString& text)
{
    // Holding is the answer that sends nothing and changes nothing: also what closing the box means.
    switch (m_boxes->Question(this, Title, text,
        { QStringLiteral("Yeniden Gönder"), QStringLiteral("Yapılmadı Say"), QStringLiteral("Beklet") })) {
    case 0:
        return UnansweredJobChoice::SendAgain;
    case 1:
        return UnansweredJobChoice::CountAsNotDone;
    default:
        return UnansweredJobChoice::Hold;
    }
}

// --- window and tray ---

void TAnaForm::ToggleWindow()
{
    if (isVisible() && !isMinimized()) {
        if (m_trayAvailable) {
            hide();
            ShowBalloon(Title, QStringLiteral("Arka planda çalışmaya devam ediyor..."));
        } else {
            showMinimized();
        }
    } else {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        show();
        raise();
        activateWindow();
    }
}

void TAnaForm::TrayIconClick()
{
    Guarded([this] { ToggleWindow(); });
}

void TAnaForm::TrayIconBalloonClick()
{
    // Clicking a balloon must never put an error box in front of the operator.
    try {
        ToggleWindow();
    } catch (...) {
    }
}

void TAnaForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayAvailable) {
        // Minimising hides to the tray: the window leaves the taskbar, the tray icon remains.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
    } else if (event->type() == QEvent::LocaleChange) {
        ReadRegionalSettings();
    }
}

void TAnaForm::ReadRegionalSettings()
{
    m_link.Regional = RegionalSettings::FromSystem();
}

void TAnaForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    QCoreApplication::quit();
}

// --- the automatic receipt service ---

void TAnaForm::tmrOtoTimer()
{
    // A tick while a pass runs (the check box switched off and on during it) does nothing.
    if (m_polling)
        return;
    m_polling = true;
    tmrOto->stop();
    bool held = false;
    const bool completed = Guarded([this, &held] {
        if (cbxOtomatikFis->isChecked())
            held = m_poller.RunPass().Held;
    });
    // After an error, or a job the operator chose to hold, the job stays in the inbox and the
    // service stays off until the operator switches the check box off and on; the window stays in
    // view.
    if (completed && !held) {
        if (cbxOtomatikFis->isChecked())
            tmrOto->start();
        if (IlkAcilis) {
            TrayIconBalloonClick();
            IlkAcilis = false;
        }
    }
    m_polling = false;
    ScheduleArrivalPass();
}

bool TAnaForm::ArrivalsMayRun() const
{
    // Arrivals never resume a stopped service (only the operator does), never start a pass
    // within another, and leave the first pass, which hides the window, to the tick.
    return !m_polling && !IlkAcilis && cbxOtomatikFis->isChecked() && tmrOto->isActive()
        && !m_poller.Arrivals().InPass();
}

void TAnaForm::ScheduleArrivalPass()
{
    const std::optional<qint64> due = m_poller.Arrivals().DueInMs();
    if (due && ArrivalsMayRun())
        m_arrival->start(int(std::min<qint64>(*due, tmrOto->interval())));
}

void TAnaForm::ArrivalPass()
{
    if (ArrivalsMayRun())
        tmrOtoTimer();
}

void TAnaForm::cbxOtomatikFisClick()
{
    if (cbxOtomatikFis->isChecked())
        tmrOto->start();
    else
        tmrOto->stop();
}

// --- device operations ---

void TAnaForm::btnBaglanClick()
{
    Guarded([this] { PairDevice(m_link); });
}

void TAnaForm::btnOdemeTipiOlusturClick()
{
    Guarded([this] { RefreshPaymentTypes(m_link, nullptr); });
}

void TAnaForm::btnRestartClick()
{
    Guarded([this] { SendReboot(m_link, nullptr); });
}

void TAnaForm::btnRaporZClick()
{
    Guarded([this] { SendZReport(m_link, nullptr); });
}

void TAnaForm::btnReportXClick()
{
    Guarded([this] { SendXReport(m_link, nullptr); });
}

void TAnaForm::btnTopluGunSonuClick()
{
    Guarded([this] { SendBatchEod(m_link, nullptr); });
}

void TAnaForm::Button1Click()
{
    Guarded([this] {
        // Only the operator is asked for a number; a cancel job sends what its file holds.
        const QString invoiceNo = eFaturaNo->text();
        if (invoiceNo.isEmpty()) {
            ShowMessage(QStringLiteral("Fatura Numarası Girmelisiniz"));
            return;
        }
        SendCancelSale(m_link, nullptr, invoiceNo);
    });
}

// --- errors ---

template <class Handler> bool TAnaForm::Guarded(Handler&& handler)
{
    // A click handled while a job from the inbox is being sent (inside one of its log writes) is
    // the operator's own request: it must not be recorded as that job's exchange.
    ExchangeJournal* const job = m_link.Journal();
    m_link.SetJournal(nullptr);
    const auto restore = qScopeGuard([this, job] { m_link.SetJournal(job); });
    try {
        handler();
        return true;
    } catch (const Error& e) {
        // Through the core's port, so that these lines reach the log file like every other entry.
        for (const QString& line : e.CauseLines())
            WriteLog(m_link.Port(), line);
        ShowErrorBox(e.Message());
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}

void TAnaForm::ShowErrorBox(const QString& message)
{
    m_boxes->Error(this, Title, ErrorBoxText(message));
}

} // namespace orvento
