/*
 * Handles the command-line options that run beside the window. RunCommandLine registers help and
 * each entry of Modes() with a QCommandLineParser, then runs the first mode whose option is set,
 * passing a ModeContext of parser, program folder and output stream. --check previews each job
 * file through PreviewJob on a local DeviceLink and reports the highest code; --history prints a
 * day's jobs from the journal as CSV; --version prints the title. The returned int is the exit
 * code, and nullopt means no arguments were given, so the window starts.
 */
#include "gui/CommandLine.h"

#include "app/ApplicationTitle.h"
#include "app/SettingsStore.h"
#include "device/DeviceLink.h"
#include "inbox/JobHistory.h"
#include "jobs/JobFile.h"
#include "operations/FormatAmount.h"
#include "operations/JobPreview.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace orvento {

namespace {

// Holds only references to objects owned by RunCommandLine, so it is valid only while a mode runs.
struct ModeContext {
    const QCommandLineParser& Parser;
    const QString& Folder;
    QTextStream& Out;
};

// One mode of the command line: the option that selects it, what it does, and what --help adds
// about it (may be empty). A new mode is one more entry in Modes() below.
struct Mode {
    QCommandLineOption Option;
    // Returns the process exit code.
    int (*Run)(const ModeContext& context);
    const char* HelpNotes;
};

// Printed after Qt's generated help text and before each mode's notes.
const char GeneralNotes[] = R"(
Without arguments the program starts its window and the automatic receipt service.
The options run beside a running copy: they start no window, contact no device and
write no file. On Windows the output goes to the console the program was started from.
)";

const char CheckNotes[] = R"(
--check shows, for each job file, its Tip, the address and the request body the
service would send (the transaction handle's date and sequence as <date> and
<sequence>), or the reason it would not send it, as the log would say it; a
sale's amounts as read by this user's decimal separator, and its warnings
("UYARI : ...", as the log would show them; the sale is sent all the same).
Exit codes (for several files, the highest):
  0  every file would be sent (with or without warnings)
  1  refused by the program: an amount that cannot be read, eSenaryo, an item
     section repeated with other contents, an unknown Tip, not UTF-8, or a device
     address that cannot be used
  2  Onay is not 0: the file would not be sent
  3  the file cannot be read (missing, open for writing elsewhere, not allowed)
 64  an unknown option, or --check without a file
The job file format: docs/job-files.md.
)";

// An amount with no Value prints as "cannot be read" instead of a number.
QString AmountText(const SaleAmount& amount)
{
    return amount.Value ? FormatAmount(*amount.Value) : QStringLiteral("cannot be read");
}

int CheckFile(const QString& path, const QString& folder, QTextStream& out)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Any status other than Ok ends here; Missing gets its own wording, and other failures get the
    // reader's error text.
    const FileSystem::ReadResult read = FileSystem::ReadShared(path);
    if (read.State != FileSystem::Status::Ok) {
        out << shown << ": cannot be read: "
            << (read.State == FileSystem::Status::Missing ? QStringLiteral("no such file") : read.ErrorText) << '\n';
        return CheckUnreadable;
    }
    // The service reads the settings and birim.ini as they are; a link of our own, never sending.
    SettingsStore settings(QDir(folder).filePath(QString::fromLatin1(SettingsStore::FileName)));
    SystemClock clock;
    DeviceLink link(settings, nullptr, clock, folder);
    JobPreview preview;
    // Only Error is caught and reported as a refusal; any other exception leaves CheckFile.
    try {
        preview = PreviewJob(link, JobFile::FromBytes(read.Bytes, QFileInfo(path).absoluteFilePath()));
    } catch (const Error& e) {
        out << shown << ": refused: " << e.Message() << '\n';
        return CheckRefused;
    }

    // Tip and amounts are printed before the outcome is examined, so they appear for confirmed and
    // refused files too.
    out << shown << ": Tip \"" << preview.Tip << "\"\n";
    if (!preview.Amounts.isEmpty()) {
        out << "  amounts (decimal separator \"" << link.Regional.DecimalSeparator << "\"):\n";
        for (const SaleAmount& amount : preview.Amounts)
            out << "    [" << amount.Section << "] " << amount.Key << '=' << amount.Text << "  ->  "
                << AmountText(amount) << '\n';
    }
    switch (preview.Result) {
    case JobPreview::Outcome::Confirmed:
        out << "  not sent: Onay is not 0\n";
        return CheckConfirmed;
    case JobPreview::Outcome::Refused:
        out << "  refused: " << preview.Refusal << '\n';
        return CheckRefused;
    case JobPreview::Outcome::Send:
        break;
    }
    // Warnings, address and body are printed only for a file that would be sent.
    for (const QString& warning : preview.Warnings)
        out << "  " << warning << '\n';
    out << "  would be sent to " << preview.Url << '\n' << "  body: " << preview.Body << '\n';
    return CheckWouldSend;
}

int Check(const ModeContext& context)
{
    const QStringList files = context.Parser.positionalArguments();
    if (files.isEmpty()) {
        context.Out << "--check needs at least one job file\n";
        return CommandLineUsage;
    }
    // Starts at the would-send code and keeps the highest code over all files, as the help
    // promises: two sendable files and one with Onay not 0 give 2.
    int code = CheckWouldSend;
    for (const QString& file : files)
        code = std::max(code, CheckFile(file, context.Folder, context.Out));
    return code;
}

const char HistoryNotes[] = R"(
--history [YYYY-MM-DD] prints the jobs of that day (today without a date) from the
job journal IsKaydi.db beside the program, as CSV for Excel: UTF-8 with BOM, ";"
between fields, local times, amounts with this user's decimal separator; one line
per job with its outcome (tamam, red, belirsiz = sent without an answer, bekliyor),
invoice or Z number, or the error. The journal keeps 30 days. Exit code 64 for a
date that cannot be read, 3 for a journal that cannot be read.
)";

int History(const ModeContext& context)
{
    const QStringList arguments = context.Parser.positionalArguments();
    // Without arguments today's date is used; text that does not fit yyyy-MM-dd, or a month of 13,
    // gives an invalid QDate.
    const QDate day = arguments.isEmpty() ? QDate::currentDate()
                                          : QDate::fromString(arguments.first(), QStringLiteral("yyyy-MM-dd"));
    // More than one positional argument is also a usage error, so only a single day can be asked
    // for.
    if (!day.isValid() || arguments.size() > 1) {
        context.Out << "--history takes one date, YYYY-MM-DD\n";
        return CommandLineUsage;
    }
    try {
        // An Error from opening or querying the journal is printed and returns 3, the help's code
        // for an unreadable journal.
        JobHistory history(QDir(context.Folder).filePath(QString::fromLatin1(Journal::FileName)));
        // The day is passed as both ends of the range; the CSV comes back as UTF-8 bytes and is
        // decoded for the stream, with amounts formatted by the system's regional settings.
        context.Out << QString::fromUtf8(HistoryCsv(history.Jobs(day, day), RegionalSettings::FromSystem()));
    } catch (const Error& e) {
        context.Out << e.Message() << '\n';
        return CheckUnreadable;
    }
    return 0;
}

int Version(const ModeContext& context)
{
    context.Out << QString::fromUtf8(ApplicationTitle) << '\n';
    return 0;
}

// Order matters: RunCommandLine runs the first set option in this order, so --check given with
// --history runs --check.
std::vector<Mode> Modes()
{
    return {
        { QCommandLineOption(QStringList { QStringLiteral("check") },
              QStringLiteral("Shows what the service would send for each job file, sending nothing.")),
            &Check, CheckNotes },
        { QCommandLineOption(QStringList { QStringLiteral("history") },
              QStringLiteral("Prints a day's jobs from the job journal as CSV, changing nothing.")),
            &History, HistoryNotes },
        { QCommandLineOption(QStringList { QStringLiteral("v"), QStringLiteral("version") },
              QStringLiteral("Shows the program's name and version.")),
            &Version, "" },
    };
}

} // namespace

std::optional<int> RunCommandLine(const QStringList& arguments, const QString& folder, QTextStream& out)
{
    // The first argument is the program itself, as QCommandLineParser expects; with nothing after
    // it the caller starts the window.
    if (arguments.size() <= 1)
        return std::nullopt;
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(ApplicationTitle));
    const QCommandLineOption help(
        QStringList { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Shows this help."));
    parser.addOption(help);
    const std::vector<Mode> modes = Modes();
    for (const Mode& mode : modes)
        parser.addOption(mode.Option);
    parser.addPositionalArgument(QStringLiteral("files"),
        QStringLiteral("Job files, for --check; a date, for --history."), QStringLiteral("[job file...|YYYY-MM-DD]"));

    // An unknown option fails the parse and gives the usage code.
    if (!parser.parse(arguments)) {
        out << parser.errorText() << "\nSee --help.\n";
        return CommandLineUsage;
    }
    // Help is checked before the modes, so --help wins over any mode option given with it.
    if (parser.isSet(help)) {
        out << parser.helpText() << GeneralNotes;
        for (const Mode& mode : modes)
            out << mode.HelpNotes;
        return 0;
    }
    const ModeContext context { parser, folder, out };
    for (const Mode& mode : modes)
        if (parser.isSet(mode.Option))
            return mode.Run(context);
    // Reached with positional arguments but no option, for example a job file alone.
    out << "No option given. See --help.\n";
    return CommandLineUsage;
}

} // namespace orvento
