#pragma once

#include "gui/MessageBoxes.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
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
        int safe = -1; // the question's default, Escape and close answer
        QString explanation = {}; // an error box's second paragraph
        bool invoiceNumber = false; // the two invoice number fields
    };
    // A question is answered with the next of `Answers`, else with the button at `questionAnswer`;
    // -1 stands for Escape (the safe answer).
    explicit RecordingBoxes(std::vector<Box>& boxes, int questionAnswer = -1)
        : m_boxes(boxes)
        , m_questionAnswer(questionAnswer)
    {
    }
    std::deque<int> Answers;
    // What the operator types into the invoice number fields (the same twice); nullopt goes back.
    std::deque<std::optional<QString>> Numbers;
    // Runs as each box opens, with the window as it stands behind it.
    std::function<void(const Box&)> OnBox;

    void Message(QWidget*, const QString& caption, const QString& text) override { Record({ false, caption, text }); }
    void Error(QWidget*, const QString& caption, const QString& text, const QString& explanation) override
    {
        Record({ true, caption, text, {}, -1, explanation });
    }
    int Question(QWidget*, const QString& caption, const QString& text, const QStringList& answers, int safe) override
    {
        Record({ false, caption, text, answers, safe });
        int answer = m_questionAnswer;
        if (!Answers.empty()) {
            answer = Answers.front();
            Answers.pop_front();
        }
        return answer < 0 ? safe : answer;
    }
    std::optional<QString> InvoiceNumber(QWidget*, const QString& caption, const QString& text) override
    {
        Record({ false, caption, text, {}, -1, {}, true });
        if (Numbers.empty())
            return std::nullopt;
        const std::optional<QString> number = Numbers.front();
        Numbers.pop_front();
        return number;
    }

private:
    void Record(const Box& box)
    {
        m_boxes.push_back(box);
        if (OnBox)
            OnBox(box);
    }

    std::vector<Box>& m_boxes;
    int m_questionAnswer;
};

} // namespace orvento::test
