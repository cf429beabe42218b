#include "gui/TAnaForm.h"

#include "gui/HistoryWindow.h"

#include "app/ActivityLog.h"
#include "app/ApplicationTitle.h"
#include "app/ErrorBoxText.h"
#include "gui/GuiArt.h"
#include "gui/HistoryWindow.h"
#include "gui/LogView.h"
#include "gui/MessageBoxes.h"
#include "gui/OneLineValidator.h"
#include "gui/ServiceStateView.h"
#include "gui/UnansweredJobQuestion.h"
#include "platform/Error.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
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

} // namespace

TAnaForm::TAnaForm(Bridge& bridge, QWidget* parent)
    : QWidget(parent)
    , m_own(std::make_unique<ReceiptService>(bridge))
    , m_session(*m_own)
    , m_boxes(std::make_unique<ModalMessageBoxes>())
    , m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    BuildControls();
    Subscribe();
    FormCreate();
}

TAnaForm::TAnaForm(ServiceSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_boxes(std::make_unique<ModalMessageBoxes>())
    , m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    BuildControls();
    Subscribe();
    FormCreate();
}

TAnaForm::~TAnaForm()
{
    // The scroll bar is hidden as the window goes: nothing of the window may answer that.
    delete m_scrollBarHook;
    // The service goes first while the window it talks to is still whole.
    m_own.reset();
}

void TAnaForm::BuildControls()
{
    // Running, stopped, waiting for the device, waiting for the operator.
    m_stateIcons[0] = TrayIconImage(QColor(0x2e, 0xa0, 0x43));
    m_stateIcons[1] = TrayIconImage(QColor(0xd0, 0x21, 0x21));
    m_stateIcons[2] = TrayIconImage(QColor(0xf0, 0xa0, 0x00));
    m_stateIcons[3] = TrayIconImage(QColor(0x1f, 0x6f, 0xeb));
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

    tmrOto = m_own ? m_own->tmrOto : nullptr;

    connect(TrayIcon, &QSystemTrayIcon::activated, this, &TAnaForm::TrayIconActivated);
    // The menu's item does what the check box does, and says which it will do.
    connect(ServisBaslatDurdur1, &QAction::triggered, cbxOtomatikFis, &QCheckBox::click);
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, &TAnaForm::TrayIconBalloonClick);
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
        const QString folder = m_session.LogFolder();
        QDir().mkpath(folder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });

    // The fields are the single source of the next request's address: what the operator types
    // is what the next request uses.
    auto bind = [this](QString DeviceFields::*field) {
        return [this, field](const QString& text) {
            DeviceFields fields = m_session.Fields();
            fields.*field = text;
            m_session.SetFields(fields);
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
    const Clock& clock = m_own ? m_own->Link().GetClock() : m_systemClock;
    if (!m_history)
        m_history = new HistoryWindow(m_session.JournalPath(), clock, this);
    else
        m_history->ShowDay(clock.Now().date());
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void TAnaForm::Subscribe()
{
    ServiceSession* session = &m_session;
    connect(session, &ServiceSession::StatusChanged, this, &TAnaForm::UpdateStatus);
    connect(session, &ServiceSession::LogLines, this, [this](const QStringList& lines) { mDurum->AppendLines(lines); });
    connect(session, &ServiceSession::FieldsChanged, this, &TAnaForm::ShowFields);
    connect(session, &ServiceSession::TrayHint, this, &TAnaForm::SetTrayHint);
    connect(session, &ServiceSession::Balloon, this, &TAnaForm::ShowBalloon);
    connect(session, &ServiceSession::Message, this,
        [this](const QString& text) { m_boxes->Message(this, Title, text); });
    connect(session, &ServiceSession::ErrorRaised, this,
        [this](const QString& text, const QString& explanation) { m_boxes->Error(this, Title, text, explanation); });
    connect(session, &ServiceSession::QuestionAsked, this, &TAnaForm::AskUnansweredJob);
    connect(session, &ServiceSession::GrownJobAsked, this, &TAnaForm::AskGrownJob);
    connect(session, &ServiceSession::QuestionWithdrawn, this, [this](qint64 id) {
        if (m_asking != 0 && m_asking == id) {
            m_withdrawn = true;
            m_boxes->Withdraw(true);
        }
    });
    connect(session, &ServiceSession::ExchangeBegan, this, [this] { SetOperationButtonsEnabled(false); });
    connect(session, &ServiceSession::ExchangeEnded, this, [this] {
        if (m_buttonsOff) {
            // Clicks that waited in the queue during the exchange reach buttons that are still off,
            // and so do nothing.
            QCoreApplication::processEvents();
            SetOperationButtonsEnabled(true);
        }
    });
    connect(session, &ServiceSession::PassCompleted, this, [this] {
        // The first pass hides the window to the tray.
        if (IlkAcilis) {
            TrayIconBalloonClick();
            IlkAcilis = false;
        }
    });
    connect(session, &ServiceSession::OperationFinished, this, [this](ManualOperation operation, bool failed) {
        // A cancel the device accepted is done: the number goes, so a second click cannot cancel again.
        if (operation == ManualOperation::CancelSale && !failed)
            eFaturaNo->clear();
    });
    connect(session, &ServiceSession::Idle, this, [this] {
        if (m_pendingExit != PendingExit::None) {
            const bool ask = m_pendingExit == PendingExit::Ask;
            m_pendingExit = PendingExit::None;
            QTimer::singleShot(0, this, [this, ask] { RequestExit(ask); });
        }
    });
}

void TAnaForm::FormCreate()
{
    IlkAcilis = true;
    setWindowState(windowState() | Qt::WindowMaximized);
    if (m_own)
        m_own->Start();
    ShowFields();
    UpdateStatus();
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
    const DeviceFields fields = m_session.Fields();
    eATKodu->setText(fields.eATKodu);
    cbPort->setEditText(fields.cbPort);
    eIpAdres->setText(fields.eIpAdres);
}

// --- what the service says ---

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

void TAnaForm::AskUnansweredJob(const UnansweredJob& job)
{
    m_asking = job.Id;
    m_withdrawn = false;
    const auto done = qScopeGuard([this] { m_asking = 0; });
    const UnansweredJobAnswer given = AskAboutUnansweredJob(*m_boxes, this, Title, job.Text, DeviceLine());
    // Another window answered first: this one's boxes went, and its answer with them.
    if (m_withdrawn)
        m_boxes->Withdraw(false);
    else
        m_session.Answer(job.Id, given);
}

void TAnaForm::AskGrownJob(const QString& text)
{
    // Filing it in red sends nothing: it is what Enter, Escape and closing the box mean.
    const QStringList answers { QStringLiteral("Red Klasörüne Koy"), QStringLiteral("Yeni Satış Olarak Gönder") };
    m_session.AnswerGrownJob(
        m_boxes->Question(this, Title, text, answers, 0) == 1 ? GrownJobChoice::SendAsNew : GrownJobChoice::FileRefused);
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
    m_session.ReadRegionalSettings();
}

void TAnaForm::closeEvent(QCloseEvent* event)
{
    // The close box puts the window away as the tray icon's click does: jobs keep coming, and
    // ending the program is asked for by "ÇIKIŞ" and "Kapat". Without a tray it asks, as they do.
    // The close that quitting itself sends to the window is taken: ignored, it would cancel the end.
    if (m_quitting) {
        event->accept();
        return;
    }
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
    // The window of a service running alone ends alone: the service, and the job at the device, go on.
    if (!m_own) {
        Quit();
        return;
    }
    if (m_session.Busy()) {
        if (m_pendingExit == PendingExit::None)
            WriteLog(m_own->Link().Port(), QStringLiteral("Çıkış, süren işlem bitince yapılacak."));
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
    if (const int waiting = m_own->CountWaitingJobs(); waiting > 0)
        question += QStringLiteral("\n\nŞu anda tavro klasöründe %1 iş bekliyor.").arg(waiting);
    if (m_boxes->Question(this, Title, question, { QStringLiteral("Çıkış"), QStringLiteral("Vazgeç") }, 1) != 0)
        return;
    // A pass may have begun while the question was open: it ends first.
    if (m_own->Busy())
        m_pendingExit = PendingExit::Quit;
    else
        Quit();
}

void TAnaForm::LogProgramEnd()
{
    // The window of a service running alone ends nothing: the service logs its own end.
    if (m_endLogged || !m_own)
        return;
    m_endLogged = true;
    // Support reads in the day's log when the bridge was down and what it left behind.
    WriteLog(m_own->Link().Port(),
        QStringLiteral("Orvento Connection kapatıldı; tavro klasöründe %1 iş bekliyor.").arg(m_own->CountWaitingJobs()));
}

void TAnaForm::Quit()
{
    LogProgramEnd();
    m_quitting = true;
    emit Quitting();
    QCoreApplication::quit();
}

// --- the automatic receipt service ---

void TAnaForm::tmrOtoTimer()
{
    if (m_own)
        m_own->tmrOtoTimer();
}

void TAnaForm::cbxOtomatikFisClick()
{
    if (cbxOtomatikFis->isChecked())
        m_session.Resume();
    else
        m_session.Stop();
    UpdateStatus();
}

void TAnaForm::UpdateStatus()
{
    const ServiceStatus status = m_session.Status();
    m_stateView->Show(status.State, StatusLine(status), status.Running);
    // The box shows what the service does: a stopped service is never shown checked.
    cbxOtomatikFis->setChecked(status.Running);
    // Without a service nothing may reach the device, and there is nothing to switch.
    cbxOtomatikFis->setEnabled(!status.Absent);
    if (status.Absent)
        m_buttonsOff = false; // no exchange runs where there is no service
    ShowOperationButtons();
    if (status.State != m_shownState) {
        m_shownState = status.State;
        TrayIcon->setIcon(m_stateIcons[int(status.State)]);
    }
}

void TAnaForm::SetOperationButtonsEnabled(bool enabled)
{
    m_buttonsOff = !enabled;
    ShowOperationButtons();
}

void TAnaForm::ShowOperationButtons()
{
    const bool enabled = !m_buttonsOff && !m_session.Status().Absent;
    for (QPushButton* button :
        { btnBaglan, btnOdemeTipiOlustur, btnRestart, btnRaporZ, btnReportX, btnTopluGunSonu, Button1 })
        button->setEnabled(enabled);
}

// --- device operations ---

void TAnaForm::RunOperation(ManualOperation operation, const QString& invoiceNo)
{
    // A click that reaches us while the device is being talked to does nothing.
    m_session.RunOperation(operation, invoiceNo);
}

QString TAnaForm::DeviceLine() const
{
    const DeviceFields device = m_session.Fields();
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
    RunOperation(ManualOperation::Pair);
}

void TAnaForm::btnOdemeTipiOlusturClick()
{
    RunOperation(ManualOperation::PaymentTypes);
}

void TAnaForm::btnRestartClick()
{
    if (m_session.Busy()
        || !Confirm(QStringLiteral("Yazarkasa yeniden başlatılsın mı? Cihaz açılana kadar satış yapılamaz."),
            QStringLiteral("Yeniden Başlat")))
        return;
    RunOperation(ManualOperation::Reboot);
}

void TAnaForm::btnRaporZClick()
{
    if (m_session.Busy()
        || !Confirm(QStringLiteral("Z raporu alınsın mı? Z raporu günü kapatır ve geri alınamaz."),
            QStringLiteral("Z Raporu Al")))
        return;
    RunOperation(ManualOperation::ZReport);
}

void TAnaForm::btnReportXClick()
{
    RunOperation(ManualOperation::XReport);
}

void TAnaForm::btnTopluGunSonuClick()
{
    if (m_session.Busy()
        || !Confirm(QStringLiteral("Toplu gün sonu alınsın mı? Günün kart işlemleri bankaya gönderilir ve geri "
                                   "alınamaz."),
            QStringLiteral("Toplu Gün Sonu Al")))
        return;
    RunOperation(ManualOperation::BatchEndOfDay);
}

void TAnaForm::Button1Click()
{
    if (m_session.Busy())
        return;
    // Only the operator is asked for a number; a cancel job sends what its file holds.
    const QString invoiceNo = eFaturaNo->text();
    if (invoiceNo.isEmpty()) {
        m_boxes->Message(this, Title, QStringLiteral("Fatura Numarası Girmelisiniz"));
        eFaturaNo->setFocus();
        return;
    }
    if (!Confirm(
            QStringLiteral("\"%1\" numaralı faturanın satışı iptal edilsin mi? İptal geri alınamaz.").arg(invoiceNo),
            QStringLiteral("Satışı İptal Et")))
        return;
    RunOperation(ManualOperation::CancelSale, invoiceNo);
}

// --- errors ---

template <class Handler> void TAnaForm::Guarded(Handler&& handler)
{
    try {
        handler();
        return;
    } catch (const Error& e) {
        m_boxes->Error(this, Title, ErrorBoxText(e.Message()), {});
    } catch (const std::exception& e) {
        m_boxes->Error(this, Title, ErrorBoxText(QString::fromLocal8Bit(e.what())), {});
    } catch (...) {
        m_boxes->Error(this, Title, ErrorBoxText(QStringLiteral("Unknown error")), {});
    }
}

} // namespace orvento
