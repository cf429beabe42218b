/*
 * Asks the operator what to do with a job the device never answered, and keeps asking until an
 * answer holds. The four-way question comes first. Sending again and counting as not done each
 * need a second yes, and completion on the device needs the invoice number. Backing out of any of
 * these follow-ups loops back to the first question. Only the completed-on-device answer carries a
 * number.
 */
#include "gui/UnansweredJobQuestion.h"

#include "gui/MessageBoxes.h"

#include <QStringList>

namespace orvento {

UnansweredJobAnswer AskAboutUnansweredJob(
    MessageBoxes& boxes, QWidget* parent, const QString& caption, const QString& text, const QString& device)
{
    // The two answers that may leave a sale twice or unrecorded, each with its second question.
    const struct {
        UnansweredJobChoice Choice;
        QString Question;
    } confirmed[] = {
        { UnansweredJobChoice::SendAgain,
            QStringLiteral("İş yeniden gönderilsin mi? Cihaz satışı zaten tamamlamış olabilir: önce cihazın bastığı "
                           "son fişe bakın. Satış tamamlanmışsa yeniden göndermek ikinci bir fiş keser.") },
        { UnansweredJobChoice::CountAsNotDone,
            QStringLiteral("İş yapılmadı sayılsın mı? İş red klasörüne taşınır ve arka ofis onu yapılmadı olarak "
                           "okur. Cihaz satışı tamamlamışsa o fiş arka ofiste görünmez: önce cihazın bastığı son "
                           "fişe bakın.") },
    };
    const QStringList answers { QStringLiteral("Yeniden Gönder"), QStringLiteral("Yapılmadı Say"),
        QStringLiteral("Cihazda Tamamlandı"), QStringLiteral("Beklet") };
    for (;;) {
        // Index 3, "Beklet", is the default button, so a box shut without a choice falls through
        // to the hold branch below.
        const int pressed = boxes.Question(parent, caption, text, answers, 3);
        if (pressed == 0 || pressed == 1) {
            // The pressed index picks from `confirmed` directly, so its first two entries must
            // stay in the same order as `answers`.
            const auto& confirmation = confirmed[pressed];
            // The confirm button repeats the chosen answer's own label, and "Vazgeç" (index 1) is
            // the default, so only an explicit confirmation returns.
            if (boxes.Question(parent, caption, confirmation.Question + QStringLiteral("\n\n") + device,
                    { answers[pressed], QStringLiteral("Vazgeç") }, 1)
                == 0)
                return { confirmation.Choice, {} };
        } else if (pressed == 2) {
            // No value means the operator backed out; an empty number is a valid answer for a
            // receipt without one.
            if (const std::optional<QString> number = boxes.InvoiceNumber(parent, caption,
                    QStringLiteral("Cihazın bastığı fişteki fatura numarasını iki kez girin. Fişte numara yoksa iki "
                                   "alanı da boş bırakın.")))
                return { UnansweredJobChoice::CompletedOnDevice, *number };
        } else {
            // Any other index, 3 or an unexpected one, holds the job.
            return { UnansweredJobChoice::Hold, {} };
        }
        // Went back: the question again.
    }
}

} // namespace orvento
