#pragma once

#include "gui/MessageBoxes.h"

#include <QString>

#include <vector>

namespace orvento::test {

// Records the window's modal boxes instead of blocking on them.
class RecordingBoxes final : public MessageBoxes {
public:
    struct Box {
        bool error;
        QString caption;
        QString text;
    };
    explicit RecordingBoxes(std::vector<Box>& boxes)
        : m_boxes(boxes)
    {
    }
    void Message(QWidget*, const QString& caption, const QString& text) override
    {
        m_boxes.push_back({ false, caption, text });
    }
    void Error(QWidget*, const QString& caption, const QString& text) override
    {
        m_boxes.push_back({ true, caption, text });
    }

private:
    std::vector<Box>& m_boxes;
};

} // namespace orvento::test
