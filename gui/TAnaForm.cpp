#include "gui/TAnaForm.h"

#include "gui/HistoryWindow.h"

#include "app/ActivityLog.h"
#include "app/ApplicationTitle.h"
#include "app/ErrorBoxText.h"
#include "device/PairDevice.h"
#include "gui/ErrorAdvice.h"
#include "gui/GuiArt.h"
#include "gui/HistoryWindow.h"
#include "gui/LogView.h"
#include "gui/MessageBoxes.h"
#include "gui/OneLineValidator.h"
#include "gui/ServiceStateView.h"
#include "gui/UnansweredJobQuestion.h"
#include "operations/DeviceCommands.h"
#include "operations/PaymentTypes.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace orvento {
namespace {

const QString Title = QString::fromUtf8(ApplicationTitle);

QFont TahomaBold(int points)
{
    QFont font(InstalledFamily(QStringLiteral("Tahoma")), points);
    font.setBold(true);
    return font;
}

// Runs `react` whenever `watched` gets an event of one of `types` (the left panel resized: its
// docked controls follow; the panel's scroll bar shown or hidden: the panel's column makes room).
class EventHook final : public QObject {
public:
    EventHook(QObject* watched, std::initializer_list<QEvent::Type> types, std::function<void()> react)
        : QObject(watched)
        , m_types(types)
        , m_react(std::move(react))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (std::find(m_types.begin(), m_types.end(), event->type()) != m_types.end())
            m_react();
        return false;
    }

private:
    std::vector<QEvent::Type> m_types;
    std::function<void()> m_react;
};

// Room under the check box for the status line: the device controls sit this much lower.
constexpr int StatusRoom = 36;

// The name a question about an unanswered job opens with, in quotation marks ("\"s.ini\" işi ..."),
// with its escaped quotation marks and backslashes read back.
QString QuotedName(const QString& text)
{
    if (!text.startsWith(u'"'))
        return {};
    QString name;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size())
            name += text[++i];
        else if (text[i] == u'"')
            return name;
        else
            name += text[i];
    }
    return {};
}

} // namespace

TAnaForm::TAnaForm(Bridge& bridge, QWidget* parent)
    : QWidget(parent)
    , m_link(bridge.Link)
    , m_poller(bridge.Poller)
    , m_logFolder(bridge.LogFile.Folder())
    , m_boxes(std::make_unique<ModalMessageBoxes>())
    , m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    // Running, stopped, waiting for the device, waiting for the operator.
    m_stateIcons[0] = TrayIconImage(QColor(0x2e, 0xa0, 0x43));
    m_stateIcons[1] = TrayIconImage(QColor(0xd0, 0x21, 0x21));
    m_stateIcons[2] = TrayIconImage(QColor(0xf0, 0xa0, 0x00));
    m_stateIcons[3] = TrayIconImage(QColor(0x1f, 0x6f, 0xeb));
    BuildControls();
    bridge.SetOperator(this);
    FormCreate();
}

TAnaForm::~TAnaForm()
{
    // The scroll bar is hidden as the window goes: nothing of the window may answer that.
    delete m_scrollBarHook;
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
    // The log is the program's record: read, selected and copied, never typed into.
    mDurum->setReadOnly(true);
    mDurum->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Ctrl+F finds text in the log: a labelled field above it, shown while searching; Enter finds
    // the next, and the row says when there is none.
    m_findRow = new QWidget(this);
    eLogAra = new QLineEdit(m_findRow);
    eLogAra->setObjectName(QStringLiteral("eLogAra"));
    eLogAra->setPlaceholderText(QStringLiteral("Enter: sonraki, Esc: kapat"));
    auto* findLabel = new QLabel(QStringLiteral("Günlükte &ara:"), m_findRow);
    findLabel->setBuddy(eLogAra);
    lblLogAraSonuc = new QLabel(m_findRow);
    lblLogAraSonuc->setObjectName(QStringLiteral("lblLogAraSonuc"));
    auto* findLayout = new QHBoxLayout(m_findRow);
    findLayout->setContentsMargins(4, 2, 4, 2);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(eLogAra, 1);
    findLayout->addWidget(lblLogAraSonuc);
    m_findRow->hide();
    eLogAra->hide();
    auto* logColumn = new QVBoxLayout;
    logColumn->setContentsMargins(0, 0, 0, 0);
    logColumn->setSpacing(0);
    logColumn->addWidget(m_findRow);
    logColumn->addWidget(mDurum, 1);

    // The panel scrolls where the screen is too short for it (a small screen, a large scaling), so
    // that no button is ever out of reach.
    PanelScroll = new QScrollArea(this);
    PanelScroll->setObjectName(QStringLiteral("PanelScroll"));
    PanelScroll->setFrameShape(QFrame::NoFrame);
    PanelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PanelScroll->setWidgetResizable(true);
    PanelScroll->setWidget(Panel1);
    const auto fitPanel = [this] {
        const QScrollBar* bar = PanelScroll->verticalScrollBar();
        PanelScroll->setFixedWidth(Panel1->width() + (bar->isVisible() ? bar->sizeHint().width() : 0));
    };
    m_scrollBarHook = new EventHook(PanelScroll->verticalScrollBar(), { QEvent::Show, QEvent::Hide }, fitPanel);
    fitPanel();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelScroll);
    layout->addLayout(logColumn, 1);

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

    cbxOtomatikFis = new QCheckBox(QStringLiteral("TAVRO Otomatik Fiş &Servisi"), Panel1);
    cbxOtomatikFis->setObjectName(QStringLiteral("cbxOtomatikFis"));
    cbxOtomatikFis->setFont(TahomaBold(10));
    cbxOtomatikFis->setChecked(true);
    lblDurum = new QLabel(Panel1);
    lblDurum->setObjectName(QStringLiteral("lblDurum"));
    lblDurum->setTextFormat(Qt::PlainText);
    lblDurum->setWordWrap(true);
    lblDurum->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const int d = StatusRoom;
    Label4 = label("Label4", QStringLiteral("İp &Adresi"), 9, 142 + d);
    eIpAdres = edit("eIpAdres", QStringLiteral("192.168.1.121"), { 9, 158 + d, 192, 23 });
    btnBaglan = button("btnBaglan", QStringLiteral("&Bağlan"), { 207, 158 + d, 84, 65 });
    btnBaglan->setFont(TahomaBold(8));
    Label1 = label("Label1", QStringLiteral("Yazarkasa &Kodu"), 9, 184 + d);
    Label2 = label("Label2", QStringLiteral("Port &No"), 137, 184 + d);
    eATKodu = edit("eATKodu", QStringLiteral("AT0000124707"), { 9, 200 + d, 121, 23 });
    cbPort = new QComboBox(Panel1);
    cbPort->setObjectName(QStringLiteral("cbPort"));
    cbPort->setEditable(true);
    cbPort->setInsertPolicy(QComboBox::NoInsert);
    cbPort->addItems({ QStringLiteral("4567"), QStringLiteral("4568") });
    cbPort->setGeometry(136, 200 + d, 66, 23);
    btnOdemeTipiOlustur
        = button("btnOdemeTipiOlustur", QStringLiteral("Ödeme &Tiplerini Yenile"), { 9, 258 + d, 282, 38 });
    btnRestart = button("btnRestart", QStringLiteral("Cihazı &Yeniden Başlat"), { 9, 302 + d, 282, 38 });
    btnRaporZ = button("btnRaporZ", QStringLiteral("&Z Raporu Al"), { 9, 346 + d, 282, 38 });
    btnReportX = button("btnReportX", QStringLiteral("&X Raporu Al"), { 9, 390 + d, 282, 38 });
    btnTopluGunSonu = button("btnTopluGunSonu", QStringLiteral("Toplu &Gün Sonu Al"), { 9, 434 + d, 282, 38 });
    // The invoice number field names itself; it and its button sit a little lower to make room.
    lblFaturaNo = label("lblFaturaNo", QStringLiteral("&Fatura No"), 16, 478 + d);
    eFaturaNo = edit("eFaturaNo", QString(), { 16, 494 + d, 275, 23 });
    lblFaturaNo->setBuddy(eFaturaNo);
    Label4->setBuddy(eIpAdres);
    Label1->setBuddy(eATKodu);
    Label2->setBuddy(cbPort);
    Button1 = button("Button1", QStringLiteral("Satışı İ&ptal Et"), { 16, 523 + d, 275, 36 });
    btnIsGecmisi = button("btnIsGecmisi", QStringLiteral("İş G&eçmişi"), { 16, 565 + d, 275, 30 });
    Button7 = button("Button7", QStringLiteral("ÇIKIŞ"), { 0, 0, 305, 38 });
    Button7->setFont(TahomaBold(10));
    // Tab follows the form top to bottom: the device's address and serial number before "Bağlan",
    // then the operations in their order, then the log.
    QWidget* const order[] = { cbxOtomatikFis, eIpAdres, eATKodu, cbPort, btnBaglan, btnOdemeTipiOlustur, btnRestart,
        btnRaporZ, btnReportX, btnTopluGunSonu, eFaturaNo, Button1, btnIsGecmisi, Button7, mDurum };
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Below the last control, the room for "ÇIKIŞ": the panel is never shorter, and scrolls.
    Panel1->setMinimumHeight(btnIsGecmisi->geometry().bottom() + 1 + 9 + 38);
    new EventHook(Panel1, { QEvent::Resize }, [this] { LayoutPanel(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ServisBaslatDurdur1 = PopupMenu1->addAction(QStringLiteral("Servisi Durdur"));
    ServisBaslatDurdur1->setObjectName(QStringLiteral("ServisBaslatDurdur1"));
    PopupMenu1->addSeparator();
    IsGecmisi1 = PopupMenu1->addAction(QStringLiteral("İş Geçmişi"));
    IsGecmisi1->setObjectName(QStringLiteral("IsGecmisi1"));
    GunlukKlasoru1 = PopupMenu1->addAction(QStringLiteral("Günlük Klasörünü Aç"));
    GunlukKlasoru1->setObjectName(QStringLiteral("GunlukKlasoru1"));
    PopupMenu1->addSeparator();
    Kapat1 = PopupMenu1->addAction(QStringLiteral("Kapat"));
    Kapat1->setObjectName(QStringLiteral("Kapat1"));

    TrayIcon = new QSystemTrayIcon(m_stateIcons[0], this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setContextMenu(PopupMenu1);
    TrayIcon->setToolTip(Title);
    if (m_trayAvailable)
        TrayIcon->show();
    m_stateView = new ServiceStateView(
        { lblDurum, TrayIcon, ServisBaslatDurdur1, [this](const QString& text) { ShowBalloon(Title, text); },
            [this] { return isVisible() && !isMinimized(); } },
        this);
    m_stateView->SetHint(Title);

    tmrOto = new QTimer(this);
    tmrOto->setObjectName(QStringLiteral("tmrOto"));
    tmrOto->setInterval(1000);
    m_stoppedRefresh = new QTimer(this);
    m_stoppedRefresh->setInterval(2000);
    connect(m_stoppedRefresh, &QTimer::timeout, this, &TAnaForm::UpdateStatus);
    m_arrival = new QTimer(this);
    m_arrival->setSingleShot(true);
    m_arrival->setTimerType(Qt::PreciseTimer); // never before the file is quiet

    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TAnaForm::TrayIconActivated);
    // The menu's item does what the check box does, and says which it will do.
    connect(ServisBaslatDurdur1, &QAction::triggered, cbxOtomatikFis, &QCheckBox::click);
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
    connect(Button7, &QPushButton::clicked, this, &TAnaForm::Button7Click);
    connect(Kapat1, &QAction::triggered, this, &TAnaForm::Kapat1Click);
    connect(btnIsGecmisi, &QPushButton::clicked, this, &TAnaForm::ShowHistory);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_findRow->show();
        eLogAra->show();
        eLogAra->setFocus();
        eLogAra->selectAll();
    });
    connect(eLogAra, &QLineEdit::returnPressed, this, [this] {
        const bool found = eLogAra->text().isEmpty() || FindInLog(eLogAra->text());
        lblLogAraSonuc->setText(found ? QString() : QStringLiteral("bulunamadı"));
    });
    connect(eLogAra, &QLineEdit::textChanged, lblLogAraSonuc, &QLabel::clear);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), eLogAra, nullptr, nullptr, Qt::WidgetShortcut),
        &QShortcut::activated, this, [this] {
            eLogAra->hide();
            m_findRow->hide();
            mDurum->setFocus();
        });
    connect(IsGecmisi1, &QAction::triggered, this, &TAnaForm::ShowHistory);
    connect(GunlukKlasoru1, &QAction::triggered, this, [this] {
        QDir().mkpath(m_logFolder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_logFolder));
    });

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
    const int box = cbxOtomatikFis->sizeHint().height();
    cbxOtomatikFis->setGeometry(0, 117, width, box);
    lblDurum->setGeometry(9, 117 + box, width - 18, 142 + StatusRoom - 117 - box - 2);
    Button7->setGeometry(0, Panel1->height() - 38, width, 38);
}

bool TAnaForm::FindInLog(const QString& text)
{
    if (text.isEmpty())
        return false;
    // From the caret on, then once more from the top.
    if (mDurum->find(text))
        return true;
    QTextCursor top(mDurum->document());
    mDurum->setTextCursor(top);
    return mDurum->find(text);
}

void TAnaForm::ShowHistory()
{
    // Reading the journal while a job is sent changes nothing for the service: a connection of its own.
    if (!m_history)
        m_history = new HistoryWindow(m_poller.JobJournal().Path(), m_link.GetClock(), this);
    else
        m_history->ShowDay(m_link.GetClock().Now().date());
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void TAnaForm::FormCreate()
{
    IlkAcilis = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    m_link.SetFieldsQuietly(m_link.Settings().LoadAtStart(m_link.Port()));
    ShowFields();
    UpdateStatus();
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
    // A pass that has something to say is about to talk to the device, or is doing so: the buttons
    // go off before this entry lets the window paint, as the window cannot paint during the exchange.
    if (m_inPass && m_activity == Activity::None)
        BeginExchange();
    mDurum->AppendLines(lines);
}

void TAnaForm::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void TAnaForm::SetTrayHint(const QString& hint)
{
    m_stateView->SetHint(hint.left(127));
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

UnansweredJobAnswer TAnaForm::AskUnansweredJob(const QString& text)
{
    if (m_inPass && m_activity == Activity::None)
        BeginExchange();
    const Activity before = m_activity;
    m_activity = Activity::Operator;
    m_questionName = QuotedName(text);
    UpdateStatus();
    const auto restore = qScopeGuard([this, before] {
        m_activity = before;
        UpdateStatus();
    });
    // Holding sends nothing and changes nothing: it is what Enter, Escape and closing the box mean.
    return AskAboutUnansweredJob(*m_boxes, this, Title, text, DeviceLine());
}

// --- window and tray ---

void TAnaForm::ToggleWindow()
{
    if (isVisible() && !isMinimized()) {
        if (m_trayAvailable)
            HideToTray();
        else
            showMinimized();
    } else {
        BringForward();
    }
}

void TAnaForm::HideToTray()
{
    hide();
    ShowBalloon(Title, m_stateView->HidingBalloon());
}

void TAnaForm::BringForward()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    raise();
    activateWindow();
}

void TAnaForm::TrayIconClick()
{
    Guarded([this] { ToggleWindow(); });
}

void TAnaForm::TrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The right button opens the menu, which the platform shows itself; it toggles nothing, so
    // that "Kapat", "İş Geçmişi" and the service item can be reached.
    if (reason != QSystemTrayIcon::Unknown && reason != QSystemTrayIcon::Context)
        TrayIconClick();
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
    // The close box puts the window away as the tray icon's click does: jobs keep coming, and
    // ending the program is asked for by "ÇIKIŞ" and "Kapat". Without a tray it asks, as they do.
    event->ignore();
    if (m_trayAvailable)
        HideToTray();
    else
        RequestExit(true);
}

void TAnaForm::Button7Click()
{
    RequestExit(true);
}

void TAnaForm::Kapat1Click()
{
    RequestExit(true);
}

void TAnaForm::RequestExit(bool ask)
{
    if (m_busy) {
        if (m_pendingExit == PendingExit::None)
            WriteLog(m_link.Port(), QStringLiteral("Çıkış, süren işlem bitince yapılacak."));
        if (m_pendingExit != PendingExit::Quit)
            m_pendingExit = ask ? PendingExit::Ask : PendingExit::Quit;
        return;
    }
    if (ask)
        AskAndExit();
    else
        Quit();
}

void TAnaForm::AskAndExit()
{
    QString question = QStringLiteral("Orvento Connection kapatılsın mı? Program kapalıyken tavro klasörüne bırakılan "
                                      "işler yazarkasaya gönderilmez.");
    if (const int waiting = WaitingJobs(); waiting > 0)
        question += QStringLiteral("\n\nŞu anda tavro klasöründe %1 iş bekliyor.").arg(waiting);
    if (m_boxes->Question(this, Title, question, { QStringLiteral("Çıkış"), QStringLiteral("Vazgeç") }, 1) != 0)
        return;
    // A pass may have begun while the question was open: it ends first.
    if (m_busy)
        m_pendingExit = PendingExit::Quit;
    else
        Quit();
}

void TAnaForm::LogProgramEnd()
{
    if (m_endLogged)
        return;
    m_endLogged = true;
    // Support reads in the day's log when the bridge was down and what it left behind.
    WriteLog(m_link.Port(),
        QStringLiteral("Orvento Connection kapatıldı; tavro klasöründe %1 iş bekliyor.").arg(WaitingJobs()));
}

void TAnaForm::Quit()
{
    LogProgramEnd();
    emit Quitting();
    QCoreApplication::quit();
}

// --- the automatic receipt service ---

void TAnaForm::tmrOtoTimer()
{
    // A tick while a pass or a click's operation runs (inside one of its log writes) does nothing;
    // the next tick after it comes as usual.
    if (m_busy)
        return;
    m_busy = true;
    m_inPass = true;
    tmrOto->stop();
    InboxPoller::PassReport report;
    const bool completed = Guarded(
        [this, &report] {
            if (cbxOtomatikFis->isChecked())
                report = m_poller.RunPass();
        },
        true);
    m_inPass = false;
    if (!report.Filed.isEmpty()) {
        const QString last = report.Filed.back();
        const bool done = QFileInfo(QFileInfo(last).path()).fileName() == QLatin1String(InboxPoller::DoneFolder);
        m_lastJob = QStringLiteral("%1 %2 (%3)")
                        .arg(m_link.GetClock().Now().time().toString(
                                 QStringLiteral("HH'%1'mm").arg(m_link.Regional.TimeSeparator)),
                            QFileInfo(last).fileName(), done ? QStringLiteral("tamam") : QStringLiteral("red"));
    }
    // After an error, or a job the operator chose to hold, the job stays in the inbox and the
    // service stays off until the operator checks the box again; the window stays in view.
    if (completed && report.Held) {
        m_activity = Activity::None;
        StopService(QStringLiteral("\"%1\" bekletildi").arg(m_questionName));
    }
    if (completed && !report.Held) {
        if (cbxOtomatikFis->isChecked())
            tmrOto->start();
        if (IlkAcilis) {
            TrayIconBalloonClick();
            IlkAcilis = false;
        }
    }
    EndExchange();
    ScheduleArrivalPass();
}

bool TAnaForm::ArrivalsMayRun() const
{
    // Arrivals never resume a stopped service (only the operator does), never start a pass
    // within another, and leave the first pass, which hides the window, to the tick.
    return !m_busy && !IlkAcilis && cbxOtomatikFis->isChecked() && tmrOto->isActive()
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
    if (cbxOtomatikFis->isChecked()) {
        tmrOto->start();
        m_stopReason.clear();
        WriteLog(m_link.Port(), QStringLiteral("Otomatik fiş servisi yeniden başlatıldı."));
    } else {
        StopService(QStringLiteral("servis kutusu kapatıldı"));
    }
    UpdateStatus();
}

void TAnaForm::StopService(const QString& reason)
{
    tmrOto->stop();
    // The box shows what the service does: a stopped service is never shown checked.
    cbxOtomatikFis->setChecked(false);
    m_stopReason = reason;
    WriteLog(m_link.Port(), QStringLiteral("Otomatik fiş servisi durdu: ") + reason);
    UpdateStatus();
}

int TAnaForm::WaitingJobs() const
{
    try {
        return int(FileSystem::ListFiles(m_poller.InboxPath()).size());
    } catch (...) {
        return 0; // the count is only shown; a folder that cannot be listed shows none
    }
}

void TAnaForm::UpdateStatus()
{
    QString text;
    ServiceState state;
    if (m_activity == Activity::Operator) {
        state = ServiceState::WaitingForOperator;
        text = QStringLiteral("Operatör kararı bekleniyor: ") + m_questionName;
    } else if (m_activity == Activity::Device) {
        state = ServiceState::WaitingForDevice;
        text = QStringLiteral("Cihaz yanıtı bekleniyor…");
    } else if (!cbxOtomatikFis->isChecked()) {
        state = ServiceState::Stopped;
        text = QStringLiteral("Servis durdu: %1 · %2 iş bekliyor")
                   .arg(m_stopReason.isEmpty() ? QStringLiteral("servis kutusu kapalı") : m_stopReason)
                   .arg(WaitingJobs());
    } else {
        state = ServiceState::Running;
        text = QStringLiteral("Servis çalışıyor");
        if (!m_lastJob.isEmpty())
            text += QStringLiteral(" · son iş ") + m_lastJob;
    }
    m_stateView->Show(state, text);
    if (state == ServiceState::Stopped)
        m_stoppedRefresh->start();
    else
        m_stoppedRefresh->stop();
    if (state != m_shownState) {
        m_shownState = state;
        TrayIcon->setIcon(m_stateIcons[int(state)]);
    }
}

void TAnaForm::BeginExchange()
{
    m_activity = Activity::Device;
    SetOperationButtonsEnabled(false);
    UpdateStatus();
}

void TAnaForm::EndExchange()
{
    if (m_buttonsOff) {
        // Clicks that waited in the queue during the exchange reach buttons that are still off, and
        // so do nothing.
        QCoreApplication::processEvents();
        SetOperationButtonsEnabled(true);
    }
    m_activity = Activity::None;
    m_busy = false;
    UpdateStatus();
    if (m_pendingExit != PendingExit::None) {
        const bool ask = m_pendingExit == PendingExit::Ask;
        m_pendingExit = PendingExit::None;
        QTimer::singleShot(0, this, [this, ask] { RequestExit(ask); });
    }
}

void TAnaForm::SetOperationButtonsEnabled(bool enabled)
{
    m_buttonsOff = !enabled;
    for (QPushButton* button :
        { btnBaglan, btnOdemeTipiOlustur, btnRestart, btnRaporZ, btnReportX, btnTopluGunSonu, Button1 })
        button->setEnabled(enabled);
}

// --- device operations ---

template <class Handler> void TAnaForm::RunOperation(Handler&& handler)
{
    // A click that reaches us while the device is being talked to does nothing.
    if (m_busy)
        return;
    m_busy = true;
    BeginExchange();
    Guarded(std::forward<Handler>(handler));
    EndExchange();
}

QString TAnaForm::DeviceLine() const
{
    const DeviceFields& device = m_link.Fields();
    return QStringLiteral("Yazarkasa: %1 (%2:%3)").arg(device.eATKodu, device.eIpAdres, device.cbPort);
}

bool TAnaForm::Confirm(const QString& question, const QString& action)
{
    const QString text = question + QStringLiteral("\n\n") + DeviceLine();
    // "Vazgeç" is the default: Enter and Escape leave the device alone.
    return m_boxes->Question(this, Title, text, { action, QStringLiteral("Vazgeç") }, 1) == 0;
}

void TAnaForm::btnBaglanClick()
{
    RunOperation([this] { PairDevice(m_link); });
}

void TAnaForm::btnOdemeTipiOlusturClick()
{
    RunOperation([this] { RefreshPaymentTypes(m_link, nullptr); });
}

void TAnaForm::btnRestartClick()
{
    if (m_busy
        || !Confirm(QStringLiteral("Yazarkasa yeniden başlatılsın mı? Cihaz açılana kadar satış yapılamaz."),
            QStringLiteral("Yeniden Başlat")))
        return;
    RunOperation([this] { SendReboot(m_link, nullptr); });
}

void TAnaForm::btnRaporZClick()
{
    if (m_busy
        || !Confirm(QStringLiteral("Z raporu alınsın mı? Z raporu günü kapatır ve geri alınamaz."),
            QStringLiteral("Z Raporu Al")))
        return;
    RunOperation([this] { SendZReport(m_link, nullptr); });
}

void TAnaForm::btnReportXClick()
{
    RunOperation([this] { SendXReport(m_link, nullptr); });
}

void TAnaForm::btnTopluGunSonuClick()
{
    if (m_busy
        || !Confirm(QStringLiteral("Toplu gün sonu alınsın mı? Günün kart işlemleri bankaya gönderilir ve geri "
                                   "alınamaz."),
            QStringLiteral("Toplu Gün Sonu Al")))
        return;
    RunOperation([this] { SendBatchEod(m_link, nullptr); });
}

void TAnaForm::Button1Click()
{
    if (m_busy)
        return;
    // Only the operator is asked for a number; a cancel job sends what its file holds.
    const QString invoiceNo = eFaturaNo->text();
    if (invoiceNo.isEmpty()) {
        ShowMessage(QStringLiteral("Fatura Numarası Girmelisiniz"));
        eFaturaNo->setFocus();
        return;
    }
    if (!Confirm(
            QStringLiteral("\"%1\" numaralı faturanın satışı iptal edilsin mi? İptal geri alınamaz.").arg(invoiceNo),
            QStringLiteral("Satışı İptal Et")))
        return;
    RunOperation([this, invoiceNo] {
        // A cancel the device accepted is done: the number goes, so a second click cannot cancel again.
        if (!SendCancelSale(m_link, nullptr, invoiceNo))
            eFaturaNo->clear();
    });
}

// --- errors ---

template <class Handler> bool TAnaForm::Guarded(Handler&& handler, bool stopsService)
{
    // A click handled while a job from the inbox is being sent (inside one of its log writes) is
    // the operator's own request: it must not be recorded as that job's exchange.
    ExchangeJournal* const job = m_link.Journal();
    m_link.SetJournal(nullptr);
    const auto restore = qScopeGuard([this, job] { m_link.SetJournal(job); });
    QString message;
    QString jobPath;
    try {
        handler();
        return true;
    } catch (const Error& e) {
        // Through the core's port, so that these lines reach the log file like every other entry.
        for (const QString& line : e.CauseLines())
            WriteLog(m_link.Port(), line);
        message = e.Message();
        jobPath = e.JobPath();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    const QString text = ErrorBoxText(message);
    const ErrorAdvice advice = AdviceFor(message, m_link.Fields(), jobPath);
    QString explanation = advice.Explanation;
    // The exchange is over, and so is a pass; the box may stay a while.
    m_inPass = false;
    m_activity = Activity::None;
    WriteLog(m_link.Port(), QStringLiteral("HATA KUTUSU: ") + text);
    UpdateStatus();
    if (stopsService) {
        // Stopped, and shown so, before the box.
        StopService(advice.Reason);
        explanation += QStringLiteral("\n\n") + ServiceStoppedNote(jobPath);
    }
    m_boxes->Error(this, Title, text, explanation);
    return false;
}

} // namespace orvento
