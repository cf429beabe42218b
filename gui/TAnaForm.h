#pragma once

#include "app/OperatorPort.h"
#include "gui/ServiceStateView.h"
#include "inbox/Bridge.h"
#include "platform/RegionalSettingsChange.h"

#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;

namespace orvento {

class HistoryWindow;

class LogView;
class MessageBoxes;

// The operator window: device address fields, the manual device operations, the automatic
// receipt service switch and the activity log; it hides to the tray and keeps working there.
// It is the operator port of the core and runs every handler through one error guard.
class TAnaForm final : public QWidget, public OperatorPort {
    Q_OBJECT
public:
    // The window shows and drives the core it is given, and is its operator while it lives.
    explicit TAnaForm(Bridge& bridge, QWidget* parent = nullptr);
    ~TAnaForm() override;

    DeviceLink& Link() { return m_link; }
    void SetMessageBoxes(std::unique_ptr<MessageBoxes> boxes);
    // Where the desktop has no notification area, hiding would leave no way back: the window
    // toggle then minimises instead. Tests set it either way.
    void SetTrayAvailable(bool available);
    bool TrayAvailable() const { return m_trayAvailable; }

    // The window has not yet been hidden to the tray after start.
    bool IlkAcilis = true;

    // What the status line and the tray icon show.
    using ServiceState = orvento::ServiceState;
    ServiceState State() const { return m_shownState; }
    ServiceStateView& StateView() { return *m_stateView; }

    // Shows the window maximised and in front (the tray icon's toggle, a second start).
    void BringForward();
    // Ends the program without asking, once the operation it is on has returned (the installer
    // asks before it replaces the program).
    void EndWithoutAsking() { RequestExit(false); }

    // Controls, under their names in the operator's documentation.
    QScrollArea* PanelScroll; // holds Panel1, and scrolls it on a short screen
    QWidget* Panel1;
    QLabel* Image1;
    QCheckBox* cbxOtomatikFis;
    QLabel* lblDurum; // the service's state, under the check box
    QLabel* Label4;
    QLineEdit* eIpAdres;
    QPushButton* btnBaglan;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* eATKodu;
    QComboBox* cbPort;
    QPushButton* btnOdemeTipiOlustur;
    QPushButton* btnRestart;
    QPushButton* btnRaporZ;
    QPushButton* btnReportX;
    QPushButton* btnTopluGunSonu;
    QLabel* lblFaturaNo;
    QLineEdit* eFaturaNo;
    QPushButton* Button1;
    QPushButton* Button7;
    QPushButton* btnIsGecmisi; // opens the job history window
    QLineEdit* eLogAra; // Ctrl+F: text to find in the log
    QLabel* lblLogAraSonuc; // beside it: "bulunamadı" when the text is not in the log
    LogView* mDurum;
    QMenu* PopupMenu1;
    QAction* ServisBaslatDurdur1; // "Servisi Başlat" while the service is stopped, else "Servisi Durdur"
    QAction* Kapat1;
    QAction* IsGecmisi1;
    QAction* GunlukKlasoru1; // opens the log folder in the system's file manager
    QTimer* tmrOto;
    QSystemTrayIcon* TrayIcon;

    // OperatorPort
    void AppendLogLines(const QStringList& lines) override;
    void ProcessPendingEvents() override;
    void SetTrayHint(const QString& hint) override;
    void ShowBalloon(const QString& title, const QString& text) override;
    void ShowMessage(const QString& text) override;
    void DeviceFieldsChanged() override;
    UnansweredJobAnswer AskUnansweredJob(const QString& text) override;
    GrownJobChoice AskGrownJob(const QString& text) override;

signals:
    // A tray balloon was asked for (title, text); the tray shows it where the desktop can.
    void BalloonShown(const QString& title, const QString& text);
    // The program is about to end (the operator confirmed "ÇIKIŞ" or "Kapat", or closed the window).
    void Quitting();

public slots:
    void TrayIconClick();
    // The tray icon was clicked: the left button toggles the window, the right one opens the menu.
    void TrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void TrayIconBalloonClick();
    void tmrOtoTimer();
    void cbxOtomatikFisClick();
    void btnBaglanClick();
    void btnOdemeTipiOlusturClick();
    void btnRestartClick();
    void btnRaporZClick();
    void btnReportXClick();
    void btnTopluGunSonuClick();
    void Button1Click();
    void Button7Click();
    void Kapat1Click();
    // Selects the next occurrence of `text` in the log after the caret, wrapping to the top; false
    // when there is none.
    bool FindInLog(const QString& text);
    // Shows the job history window (one, made on first use), in front.
    void ShowHistory();
    HistoryWindow* History() const { return m_history; }
    // The day log's line that the program ends, with the jobs left waiting; once.
    void LogProgramEnd();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The status line names the job while the operator is asked; the guard returned restores it.
    auto BeginQuestion(const QString& text);
    void FormCreate();
    void BuildControls();
    void LayoutPanel();
    void ToggleWindow();
    void HideToTray();
    void ShowFields();
    // The user's separators, read again wherever the system says they have changed.
    void ReadRegionalSettings();
    // Runs one handler; an error that escapes it is shown in the error box and the program
    // keeps running. No exception ever reaches the event loop. False when the handler failed.
    // With `stopsService`, a failure also stops the automatic service before its box is shown.
    template <class Handler> bool Guarded(Handler&& handler, bool stopsService = false);
    // A manual device operation: asks first when `question` is given, and keeps every operation
    // button off while it runs; a click that arrives meanwhile does nothing.
    template <class Handler> void RunOperation(Handler&& handler);
    bool Confirm(const QString& question, const QString& action);
    // "Yazarkasa: <serial> (<ip>:<port>)": the device a confirmation is about.
    QString DeviceLine() const;

    // While the device is being talked to (a click's operation, or a pass once it has something to
    // say), the operation buttons are off and the status line says so.
    void BeginExchange();
    void EndExchange();
    void SetOperationButtonsEnabled(bool enabled);

    void StopService(const QString& reason);
    void UpdateStatus();
    int WaitingJobs() const;
    void RequestExit(bool ask);
    void AskAndExit();
    void Quit();

    enum class Activity { None, Device, Operator };
    enum class PendingExit { None, Ask, Quit };
    // A pass as soon as a job may be ready in the inbox, behind the tick as the safety net.
    void ScheduleArrivalPass();
    void ArrivalPass();
    bool ArrivalsMayRun() const;

    DeviceLink& m_link;
    InboxPoller& m_poller;
    QString m_logFolder;
    std::unique_ptr<MessageBoxes> m_boxes;
    bool m_trayAvailable;
    bool m_busy = false; // a click's operation or a pass is running
    bool m_inPass = false;
    bool m_buttonsOff = false;
    Activity m_activity = Activity::None;
    QString m_questionName; // the job the operator is asked about
    QString m_stopReason; // why the service stopped; empty while it runs
    QString m_lastJob; // "14:07 satis3.ini (tamam)"
    PendingExit m_pendingExit = PendingExit::None;
    ServiceState m_shownState = ServiceState::Running;
    QIcon m_stateIcons[4];
    ServiceStateView* m_stateView = nullptr;
    bool m_endLogged = false;
    bool m_quitting = false; // Quit has begun: the window's close is the program's end
    HistoryWindow* m_history = nullptr;
    QObject* m_scrollBarHook = nullptr; // fits the panel's column to its scroll bar
    QWidget* m_findRow = nullptr; // the labelled find field and its result, above the log
    QTimer* m_stoppedRefresh; // keeps the count of waiting jobs current while the service is off
    QTimer* m_arrival;
    RegionalSettingsChange m_regionalChange { [this] { ReadRegionalSettings(); } };
};

} // namespace orvento
