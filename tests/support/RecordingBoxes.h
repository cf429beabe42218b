#pragma once

#include "gui/MessageBoxes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orvento::test {

// Records the window's modal boxes instead of blocking on them.
class RecordingBoxes final : public MessageBoxes {
public:
    struct Box {
        bool error;
        QString caption;
        QString text;
        QStringList answers = {}; // the buttons of a question
    };
    // A question is answered with the button at `questionAnswer`.
    explicit RecordingBoxes(std::vector<Box>& boxes, int questionAnswer = -1)
        : m_boxes(boxes)
        , m_questionAnswer(questionAnswer)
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
    int Question(QWidget*, const QString& caption, const QString& text, const QStringList& answers) override
    {
        m_boxes.push_back({ false, caption, text, answers });
        return m_questionAnswer;
    }

private:
    std::vector<Box>& m_boxes;
    int m_questionAnswer;
};

} // namespace orvento::test
