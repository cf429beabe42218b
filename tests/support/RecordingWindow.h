#pragma once

#include "gui/TAnaForm.h"
#include "inbox/Bridge.h"

#include "support/RecordingBoxes.h"
#include "support/RecordingOperations.h"
#include "support/TempFolder.h"

#include <QFileInfo>

#include <functional>
#include <memory>
#include <vector>

namespace orvento::test {

// The operator window, shown, with a notification area, over a temporary folder: the job
// operations recorded instead of sent (the device taken as paired), modal boxes recorded instead
// of shown. `prepare` readies the folder before the service first looks at it.
struct RecordingWindow {
    TempFolder dir;
    std::vector<RecordingBoxes::Box> boxes;
    RecordingOperations* operations = nullptr;
    std::unique_ptr<Bridge> bridge;
    std::unique_ptr<TAnaForm> form;
    RecordingBoxes* recorder = nullptr; // the form's boxes: answers to give, a look as each opens

    explicit RecordingWindow(const std::function<void(const TempFolder&)>& prepare = {})
    {
        if (prepare)
            prepare(dir);
        auto recording = std::make_unique<RecordingOperations>();
        operations = recording.get();
        bridge = std::make_unique<Bridge>(dir.Path(), nullptr, std::move(recording));
        bridge->Link.Baglandi = true;
        form = std::make_unique<TAnaForm>(*bridge);
        auto boxRecorder = std::make_unique<RecordingBoxes>(boxes);
        recorder = boxRecorder.get();
        form->SetMessageBoxes(std::move(boxRecorder));
        form->SetTrayAvailable(true);
        form->show();
    }

    // Filed in tavro/onay.
    bool Filed(const QString& name) const { return QFileInfo::exists(dir.File("tavro/onay/" + name)); }
};

} // namespace orvento::test
