#pragma once

#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"
#include "platform/Clock.h"
#include "platform/RegionalSettings.h"

#include "support/RecordingBoxes.h"
#include "support/TempFolder.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvento::test {

// The operator window, shown, over a temporary folder whose Ayar.ini points at a device on the
// loopback port given: clock fixed at 05.03.2026 14:07:09.042, Turkish separators, modal boxes
// recorded instead of shown, and the automatic service's timer stopped.
struct WindowHarness {
    TempFolder dir;
    FixedClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 42)) };
    std::vector<RecordingBoxes::Box> boxes;
    std::unique_ptr<Bridge> bridge;
    std::unique_ptr<TAnaForm> form;
    RecordingBoxes* recorder = nullptr; // the form's boxes: answers to give, a look as each opens

    explicit WindowHarness(uint16_t port)
    {
        dir.Write("Ayar.ini",
            QStringLiteral("[Device]\r\neATKodu=AT0000124707\r\ncbPort=%1\r\neIpAdres=127.0.0.1\r\n")
                .arg(port)
                .toUtf8());
        bridge = std::make_unique<Bridge>(dir.Path(), &clock);
        form = std::make_unique<TAnaForm>(*bridge);
        auto recording = std::make_unique<RecordingBoxes>(boxes);
        recorder = recording.get();
        form->SetMessageBoxes(std::move(recording));
        form->Link().Regional = RegionalSettings::Turkish();
        form->tmrOto->stop();
        form->show();
    }
};

} // namespace orvento::test
