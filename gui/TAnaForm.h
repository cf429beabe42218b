#pragma once

#include "app/OperatorPort.h"
#include "gui/ServiceStateView.h"
#include "inbox/Bridge.h"
#include "platform/RegionalSettingsChange.h"
#include "service/ReceiptService.h"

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
// It shows what the receipt service publishes and passes the operator's clicks and answers on.
class TAnaForm final : public QWidget {
    Q_OBJECT
public:
    // The window runs the receipt service over the core it is given, in this process.
    explicit TAnaForm(Bridge& bridge, QWidget* parent = nullptr);
    // The window of a receipt service it does not run (one running alone, over the local socket).
    explicit TAnaForm(ServiceSession& session, QWidget* parent = nullptr);
    ~TAnaForm() override;

    // The service this window runs in its own process; null for a window of a service running alone.
    ReceiptService* Service() { return m_own.get(); }
    ServiceSession& Session() { return m_session; }
    // The device link of the service this window runs.
    DeviceLink& Link() { return m_own->Link(); }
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
    QTimer* tmrOto; // the tick of the service this window runs; null for a service running alone
    QSystemTrayIcon* TrayIcon;

    // Tray icon hint; at most 127 characters are shown.
    void SetTrayHint(const QString& hint);
    // A balloon: title cut at 63 characters, text at 255, no icon, 5 seconds.
    void ShowBalloon(const QString& title, const QString& text);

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
    // One tick of the service this window runs.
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
    void Subscribe();
    void FormCreate();
    void BuildControls();
    void LayoutPanel();
    void ToggleWindow();
    void HideToTray();
    void ShowFields();
    void ReadRegionalSettings();
    // Runs one of the window's own handlers; an error that escapes it is shown in the error box.
    template <class Handler> void Guarded(Handler&& handler);
    // A manual device operation, passed to the service: asks first when a question is given; a
    // click while the device is being talked to does nothing.
    void RunOperation(ManualOperation operation, const QString& invoiceNo = {});
    bool Confirm(const QString& question, const QString& action);
    void AskUnansweredJob(const UnansweredJob& job);
    void AskGrownJob(const QString& text);
    // "Yazarkasa: <serial> (<ip>:<port>)": the device a confirmation is about.
    QString DeviceLine() const;

    void SetOperationButtonsEnabled(bool enabled);
    // The operation buttons are on unless the device is being talked to or no service answers.
    void ShowOperationButtons();
    void UpdateStatus();
    void RequestExit(bool ask);
    void AskAndExit();
    void Quit();

    enum class PendingExit { None, Ask, Quit };

    std::unique_ptr<ReceiptService> m_own;
    ServiceSession& m_session;
    std::unique_ptr<MessageBoxes> m_boxes;
    SystemClock m_systemClock; // the day the history opens at, for a service running alone
    bool m_trayAvailable;
    bool m_buttonsOff = false;
    qint64 m_asking = 0; // the question whose box is open
    bool m_withdrawn = false; // and another window answered it first
    PendingExit m_pendingExit = PendingExit::None;
    ServiceState m_shownState = ServiceState::Running;
    QIcon m_stateIcons[4];
    ServiceStateView* m_stateView = nullptr;
    bool m_endLogged = false;
    bool m_quitting = false; // Quit has begun: the window's close is the program's end
    HistoryWindow* m_history = nullptr;
    QObject* m_scrollBarHook = nullptr; // fits the panel's column to its scroll bar
    QWidget* m_findRow = nullptr; // the labelled find field and its result, above the log
    RegionalSettingsChange m_regionalChange { [this] { ReadRegionalSettings(); } };
};

} // namespace orvento
