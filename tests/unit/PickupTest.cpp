/*
 * Checks how Pickup decides whether an inbox job file is taken now, kept quiet, or is still being
 * written. The inputs are the watcher's change notices, the file's own looks and a clock. Rules
 * feeds notices by hand and moves time itself, and the table cases replay Step lists against it.
 * Other tests drive passes through BeginPass, Look and EndPass to check DueInMs, check that
 * WroteBack keeps our own write-back from waking a pass, and check that the quiet period comes
 * from Ayar.ini.
 */
#include "inbox/Pickup.h"

#include "app/SettingsStore.h"
#include "support/Printing.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>
#include <vector>

namespace orvento {
namespace {

using Change = DirectoryWatcher::Change;
using Verdict = Pickup::Verdict;

// The rules alone, fed notices by hand on a clock the test moves (no folder watched).
struct Rules {
    // Milliseconds on the clock Pickup reads through the lambda below; advancing Now is the only
    // way time passes for these rules.
    qint64 Now = 1000;
    // No folder and no settings store, so the quiet period stays whatever SetQuietMs gives. The
    // lambda captures this, so a copy of Rules would still read the original's Now.
    Pickup Rule { QString(), nullptr, [this] { return Now; } };

    // Names are relative to the inbox; j.ini is the default so the table cases need not name a
    // file.
    void Notice(Change what, const char* name = "j.ini") { Rule.Note({ what, QString::fromLatin1(name) }); }
    Verdict Look(const char* name = "j.ini", bool changed = false)
    {
        // Looks take a full path, joined under /base/tavro so it names the same file as the
        // notices. The flag tells Pickup the size or time differed since its last look.
        return Rule.Look(QStringLiteral("/base/tavro/") + QString::fromLatin1(name), changed);
    }
};

// One step of a case: a notice, a look (with the verdict expected) or time going by.
struct Step {
    // LookChanged is a Look that passes changed = true.
    enum { Notice, Look, LookChanged, Wait } Kind;
    // The defaults let each helper below fill only the fields its kind uses.
    Change What = Change::Lost;
    Verdict Expected = Verdict::Take;
    qint64 Ms = 0;
};
Step N(Change what)
{
    return { Step::Notice, what };
}
Step L(Verdict expected)
{
    return { Step::Look, Change::Lost, expected };
}
Step Changed(Verdict expected)
{
    return { Step::LookChanged, Change::Lost, expected };
}
Step W(qint64 ms)
{
    return { Step::Wait, Change::Lost, Verdict::Take, ms };
}

TEST(PickupTest, AFileIsTakenAtOnceWhenRenamedInAndOnlyOnceQuietWhenWrittenInPlace)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // Applied with SetQuietMs before the steps run; 0 makes the first look after a close take
        // the file.
        qint64 quietMs = 250;
        bool needsCloses = false; // Windows tells no closes: its sharing check finds the writer
    };
    // Example from the in-place case: closed at 1100, so at 1300 only 200 ms have passed and the
    // file is Quiet. At 1350 the full 250 have passed and it is taken, so the period counts from
    // the close and ends inclusively.
    const Case cases[] = {
        { "renamed in: complete at once", { N(Change::RenamedIn), L(Verdict::Take) } },
        { "renamed in and written since: quiet first",
            { N(Change::RenamedIn), N(Change::Written), N(Change::Closed), L(Verdict::Quiet), W(249), L(Verdict::Quiet),
                W(1), L(Verdict::Take) } },
        { "written in place and closed: quiet for the period after the close",
            { N(Change::Created), N(Change::Written), W(100), N(Change::Closed), W(200), L(Verdict::Quiet), W(50),
                L(Verdict::Take) } },
        { "key by key: every key starts the period again",
            { N(Change::Created), N(Change::Written), N(Change::Closed), W(200), N(Change::Written), N(Change::Closed),
                W(200), L(Verdict::Quiet), W(50), L(Verdict::Take) } },
        { "open for writing: never taken before it is closed",
            { N(Change::Written), W(10'000), L(Verdict::Writing), N(Change::Closed), L(Verdict::Quiet), W(250),
                L(Verdict::Take) },
            250, true },
        { "seen first without a notice: as if just written",
            { L(Verdict::Quiet), W(249), L(Verdict::Quiet), W(1), L(Verdict::Take) } },
        { "size or time changed between two looks: quiet again from there",
            { N(Change::RenamedIn), W(500), Changed(Verdict::Quiet), W(250), L(Verdict::Take) } },
        { "notices lost: every file as if just written",
            { N(Change::RenamedIn), N(Change::Lost), L(Verdict::Quiet), W(250), L(Verdict::Take) } },
        { "gone and back under the same name: a new file",
            { N(Change::Created), W(300), N(Change::Gone), N(Change::Created), L(Verdict::Quiet) } },
        { "no quiet period: the first look takes it",
            { N(Change::Created), N(Change::Written), N(Change::Closed), L(Verdict::Take) }, 0 },
        { "no quiet period, yet open for writing", { N(Change::Written), L(Verdict::Writing) }, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without close notices the Writing verdict cannot arise, so those cases are skipped.
        if (c.needsCloses && !DirectoryWatcher::ReportsCloses())
            continue;
        // A fresh Pickup per case, so no notice or clock carries over.
        Rules rules;
        rules.Rule.SetQuietMs(c.quietMs);
        // Counts looks only, so a failure message names which look in the case went wrong.
        int look = 0;
        for (const Step& step : c.steps) {
            switch (step.Kind) {
            case Step::Notice:
                rules.Notice(step.What);
                break;
            case Step::Wait:
                rules.Now += step.Ms;
                break;
            case Step::Look:
            case Step::LookChanged:
                // Compared as ints, so a mismatch prints the verdicts as numbers.
                EXPECT_EQ(int(rules.Look("j.ini", step.Kind == Step::LookChanged)), int(step.Expected))
                    << "look " << look;
                ++look;
                break;
            }
        }
    }
}

TEST(PickupTest, APassIsDueForArrivalsButNotForItsOwnWriteBacksAndMoves)
{
    Rules rules;
    // The empty set of paths that the last pass finds, used to let every tracked file go.
    const QSet<QString> none;
    EXPECT_EQ(rules.Rule.DueInMs(), std::nullopt) << "nothing waits";

    rules.Notice(Change::RenamedIn, "a.ini");
    // A renamed-in file is complete, so a pass is due at once.
    EXPECT_EQ(rules.Rule.DueInMs(), 0);

    // The pass takes it and files it (gone).
    rules.Rule.BeginPass({ QStringLiteral("/base/tavro/a.ini") });
    EXPECT_EQ(rules.Look("a.ini"), Verdict::Take);
    rules.Notice(Change::Gone, "a.ini");
    // Meanwhile the back office writes one in place and renames another in under the filed name.
    rules.Notice(Change::Created, "b.ini");
    // Created then Closed with no rename means written in place, so b.ini waits out its quiet
    // period.
    rules.Notice(Change::Closed, "b.ini");
    // A rename under the filed name after Gone counts as a new arrival, not as the file just
    // taken.
    rules.Notice(Change::RenamedIn, "a.ini");
    rules.Rule.EndPass();
    EXPECT_EQ(rules.Rule.DueInMs(), 0) << "the new a.ini";

    rules.Rule.BeginPass({ QStringLiteral("/base/tavro/a.ini"), QStringLiteral("/base/tavro/b.ini") });
    EXPECT_EQ(rules.Look("a.ini"), Verdict::Take);
    EXPECT_EQ(rules.Look("b.ini"), Verdict::Quiet);
    rules.Rule.EndPass();
    rules.Now += 100;
    // b.ini closed at Now = 1000 and the clock is now 1100, so the pass is due DefaultQuietMs -
    // 100 + 1 ms from now, one ms past the end of the period.
    EXPECT_EQ(rules.Rule.DueInMs(), Pickup::DefaultQuietMs - 100 + 1) << "b.ini once quiet, not a moment before";

    // Taken once quiet: nothing more is due.
    rules.Now += Pickup::DefaultQuietMs - 100 + 1;
    rules.Rule.BeginPass({ QStringLiteral("/base/tavro/a.ini"), QStringLiteral("/base/tavro/b.ini") });
    EXPECT_EQ(rules.Look("b.ini"), Verdict::Take);
    rules.Rule.EndPass();
    EXPECT_EQ(rules.Rule.DueInMs(), std::nullopt);

    // One still open for writing waits for its close, not for a pass.
    rules.Notice(Change::Written, "c.ini");
    if (DirectoryWatcher::ReportsCloses()) {
        // An open writer makes nothing due until its close; without close notices this is not
        // checked.
        EXPECT_EQ(rules.Rule.DueInMs(), std::nullopt);
    }
    rules.Notice(Change::Closed, "c.ini");
    // The close starts a full period, so DefaultQuietMs + 1.
    EXPECT_EQ(rules.Rule.DueInMs(), Pickup::DefaultQuietMs + 1);

    // What a pass no longer finds is let go.
    rules.Rule.BeginPass(none);
    rules.Rule.EndPass();
    EXPECT_EQ(rules.Rule.DueInMs(), std::nullopt);

    rules.Notice(Change::Lost);
    // A lost notice means nothing tracked can be trusted, so a pass over everything is due at
    // once.
    EXPECT_EQ(rules.Rule.DueInMs(), 0) << "lost notices: a look at everything";
    // One per BeginPass above: four passes.
    EXPECT_EQ(rules.Rule.Passes(), 4u);
}

// A job written back and left in the inbox (its name taken in the target folder): our own
// replacement of it wakes no pass however the system announces it, and is complete; the back
// office writing the file after it is an arrival, written in place.
TEST(PickupTest, OurOwnWriteBackWakesNoPassHoweverTheSystemAnnouncesIt)
{
    struct Case {
        const char* what;
        // How the system announces our replacement of the file, which differs by platform.
        std::vector<Change> notices;
        // Whether the back office wrote the file again after our write-back.
        bool rewrittenSince;
    };
    const Case cases[] = {
        { "renamed over it (Linux)", { Change::RenamedIn }, false },
        { "removed and added, moved in from our folder (Windows)", { Change::Gone, Change::Created }, false },
        { "removed, added and written (Windows)", { Change::Gone, Change::Created, Change::Written }, false },
        { "the back office rewrote it in place since", { Change::RenamedIn, Change::Written, Change::Closed }, true },
        { "the back office made it anew since", { Change::Gone, Change::Created, Change::Closed }, true },
    };
    for (const Case& c : cases) {
        // Here the job is a real file on disk that the case rewrites.
        test::TempFolder folder;
        Rules rules;
        const QString path = folder.Write("a.ini", "[YazarKasa]\r\nTip=XRAPOR\r\n");
        rules.Rule.BeginPass({ path });
        // Met with no notice, the file is first Quiet. 1000 ms later it is taken under the quiet
        // period Rules starts with.
        EXPECT_EQ(rules.Rule.Look(path, false), Verdict::Quiet) << c.what;
        rules.Now += 1000;
        EXPECT_EQ(rules.Rule.Look(path, false), Verdict::Take) << c.what;
        folder.Write("a.ini", "[YazarKasa]\r\nTip=XRAPOR\r\n[Sonuc]\r\nOnay=1\r\n");
        // Called after our write and before any notice of it arrives, as the service does.
        rules.Rule.WroteBack(path);
        if (c.rewrittenSince)
            folder.Write("a.ini", "[YazarKasa]\r\nTip=SATIŞ\r\n");
        for (const Change what : c.notices)
            rules.Notice(what, "a.ini");
        rules.Rule.EndPass();
        // Only the back office's rewrite makes a pass due; our own replacement never does.
        EXPECT_EQ(rules.Rule.DueInMs().has_value(), c.rewrittenSince) << c.what;

        rules.Rule.BeginPass({ path });
        // A rewrite counts as written in place, so it is Quiet; our untouched write-back is
        // complete and taken.
        EXPECT_EQ(rules.Rule.Look(path, false), c.rewrittenSince ? Verdict::Quiet : Verdict::Take) << c.what;
        rules.Rule.EndPass();
    }
}

TEST(PickupTest, TheQuietPeriodIsReadFromAyarIniInEachPassThatMeetsAFileWrittenInPlace)
{
    const struct {
        const char* ini;
        // Expected quiet period: an empty, negative, non-numeric or wrong-section value gives
        // 1000, and large values are capped at 60000.
        qint64 quietMs;
    } cases[] = {
        { "", 1000 },
        { "[Servis]\r\nSessizlikMs=0\r\n", 0 },
        { "[Servis]\r\nSessizlikMs=1200\r\n", 1200 },
        { "[Servis]\r\nSessizlikMs=-5\r\n", 1000 },
        { "[Servis]\r\nSessizlikMs=yarım\r\n", 1000 },
        { "[Servis]\r\nSessizlikMs=999999999\r\n", 60'000 },
        { "[Device]\r\nSessizlikMs=0\r\n", 1000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        test::TempFolder folder;
        folder.Write(QStringLiteral("Ayar.ini"), c.ini);
        const SettingsStore settings(folder.File(QStringLiteral("Ayar.ini")));
        // With a settings store and the default clock.
        Pickup pickup(QString(), &settings);
        // 7 marks the period as not yet read from the settings.
        pickup.SetQuietMs(7);
        const QString renamed = folder.File(QStringLiteral("tavro/r.ini"));
        const QString written = folder.File(QStringLiteral("tavro/w.ini"));
        // Only r.ini gets a notice. w.ini is met without one, so it counts as written in place and
        // makes the pass read Ayar.ini.
        pickup.Note({ Change::RenamedIn, QStringLiteral("r.ini") });
        pickup.BeginPass({ renamed, written });
        pickup.Look(renamed, false);
        EXPECT_EQ(pickup.QuietMs(), 7) << "a job renamed in reads nothing";
        pickup.Look(written, false);
        EXPECT_EQ(pickup.QuietMs(), c.quietMs);
        pickup.EndPass();
    }
}

} // namespace
} // namespace orvento
