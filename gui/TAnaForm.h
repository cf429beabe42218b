#pragma once

#include "app/OperatorPort.h"
#include "inbox/Bridge.h"
#include "platform/RegionalSettingsChange.h"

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
class QTimer;

namespace orvento {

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

    // Controls, under their names in the operator's documentation.
    QWidget* Panel1;
    QLabel* Image1;
    QCheckBox* cbxOtomatikFis;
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
    QLineEdit* eFaturaNo;
    QPushButton* Button1;
    QPushButton* Button7;
    LogView* mDurum;
    QMenu* PopupMenu1;
    QAction* Kapat1;
    QTimer* tmrOto;
    QSystemTrayIcon* TrayIcon;

    // OperatorPort
    void AppendLogLines(const QStringList& lines) override;
    void ProcessPendingEvents() override;
    void SetTrayHint(const QString& hint) override;
    void ShowBalloon(const QString& title, const QString& text) override;
    void ShowMessage(const QString& text) override;
    void DeviceFieldsChanged() override;
    UnansweredJobChoice AskUnansweredJob(const QString& text) override;

signals:
    // A tray balloon was asked for (title, text); the tray shows it where the desktop can.
    void BalloonShown(const QString& title, const QString& text);

public slots:
    void TrayIconClick();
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

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    void LayoutPanel();
    void ToggleWindow();
    void ShowFields();
    // The user's separators, read again wherever the system says they have changed.
    void ReadRegionalSettings();
    // Runs one handler; an error that escapes it is shown in the error box and the program
    // keeps running. No exception ever reaches the event loop. False when the handler failed.
    template <class Handler> bool Guarded(Handler&& handler);
    // A pass as soon as a job may be ready in the inbox, behind the tick as the safety net.
    void ScheduleArrivalPass();
    void ArrivalPass();
    bool ArrivalsMayRun() const;
    void ShowErrorBox(const QString& message);

    DeviceLink& m_link;
    InboxPoller& m_poller;
    std::unique_ptr<MessageBoxes> m_boxes;
    bool m_trayAvailable;
    bool m_polling = false;
    QTimer* m_arrival;
    RegionalSettingsChange m_regionalChange { [this] { ReadRegionalSettings(); } };
};

} // namespace orvento
