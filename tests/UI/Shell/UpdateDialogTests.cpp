// The update and what's-new windows, and the rules of the File view's option choices.

#include "ProgramRun.h"

#include "UI/Shell/OptionChoices.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/UpdateDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace Velmora::UI::ShellTesting {

// Drives the update window, the what's-new window and the option parsing, with the modal loop or
// the download swapped for a lambda where a real one would block or need a server. A maker
// registered for the whole program replaces the shared what's-new window and records its openings
// in the two globals here. Update tests that open the window queue their clicks on a timer before
// they call Execute, because Execute blocks until the window closes. The fake downloads run beside
// the window's own loop, so the flags they share with a test are atomic.
int GWhatsNewShown = 0;
std::string GWhatsNewVersion;

namespace {

using Infrastructure::TUpdateOffer;
using Infrastructure::TVerifiedSetup;

// The window tests start with fresh profiles that hold an account, where the what's-new
// window would wait for a click: in this program it is counted instead of shown.
const bool WhatsNewMakerRegistered = [] {
    // Runs while the program's globals are initialized, so the maker is registered before the
    // first test starts. The constant's value carries nothing; it only gives the lambda a place to
    // run.
    RegisterSharedDialogMaker("TVelWhatsNewDialog", [] {
        auto* dialog = new TVelWhatsNewDialog(nullptr);
        // Answers Accepted at once, so the caller goes on as if the user had closed the window.
        // The cast holds because this hook is set only on the dialog created just above.
        dialog->FOpenModal = [](QDialog* ADialog) {
            ++GWhatsNewShown;
            GWhatsNewVersion = static_cast<TVelWhatsNewDialog*>(ADialog)->VersionLabel()->text().toStdString();
            return static_cast<int>(QDialog::Accepted);
        };
        return dialog;
    });
    return true;
}();

// The file size is exactly 4 MB and the title is padded with blanks; the tests rely on both, for
// quarter steps of progress and for the trimmed title.
TUpdateOffer UpdateSampleOffer()
{
    TUpdateOffer offer;
    offer.UpdateAvailable = true;
    offer.LatestVersion = "1.2.0.0";
    offer.Title = "  Velmora 1.2  ";
    offer.FileName = "velmora-setup-1.2.0.0.run";
    offer.PlatformOs = "linux";
    offer.CpuArch = "x86_64";
    offer.FileSize = 4 * 1048576;
    return offer;
}

// The texts these tests read are the German ones, whichever language an earlier test left.
void UseGermanUpdateTexts()
{
    EnsureApplication();
    // Without an initialized catalog there is no current language to switch, so the call is left
    // out.
    if (LocalizationInitialized())
        LocalizationCatalog().SetCurrentTag("de");
}

// Runs AStep on the next turn of the dialog's own loop, again until it answers true.
void WhileUpdateShown(QDialog& ADialog, std::function<bool()> AStep)
{
    // The timer is a child of the dialog and dies with it. AStep is copied into the connection,
    // but what it captures by reference must outlive the dialog's loop.
    auto* timer = new QTimer(&ADialog);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &ADialog, AStep] {
        // The visibility check lets a test start the timer before Execute shows the window:
        // earlier ticks do nothing and the timer keeps running.
        if (ADialog.isVisible() && AStep())
            timer->stop();
    });
    timer->start();
}

}

TEST(UpdateProgress, ReportsAreThinnedWhileTheTotalIsKnownButNeverTheFirstOrTheLast)
{
    // The times are in nanoseconds, so this is one millisecond. The limit is inclusive: 1050 -
    // 1000 = 50 ms is dropped, 1100 - 1000 = 100 ms is posted. A Last of 0 means nothing was
    // posted yet, which is why 5 ms is enough in the first case.
    constexpr int64_t ms = 1'000'000;
    struct TCase {
        int64_t Last, Now, Received, Total;
        bool Posted;
    } cases[] {
        { 0, 5 * ms, 10, 100, true }, // the first report
        { 1000 * ms, 1050 * ms, 20, 100, false }, // 50 ms after the last
        { 1000 * ms, 1100 * ms, 20, 100, true }, // a tenth of a second after
        { 1000 * ms, 1001 * ms, 100, 100, true }, // the last one
        { 1000 * ms, 1001 * ms, 20, 0, true }, // no total: received is never below it
        { 1000 * ms, 1001 * ms, 20, -1, true },
    };
    for (const TCase& test : cases)
        EXPECT_EQ(ShouldPostUpdateProgress(test.Last, test.Now, test.Received, test.Total), test.Posted)
            << test.Last << " " << test.Now << " " << test.Received << "/" << test.Total;
}

TEST(UpdateProgress, TheDetailShowsMegabytesAndTheShareClamped)
{
    UseGermanUpdateTexts();
    double percent = 0;
    // 3 * 1048576 / 2 is 1572864 bytes, or 1.5 MB. With a total of 0 no share can be computed, and
    // percent is set to -1 as the sign for that.
    EXPECT_EQ(UpdateProgressDetail(3 * 1048576 / 2, 0, percent), "1,5 MB geladen");
    EXPECT_EQ(percent, -1);
    EXPECT_EQ(UpdateProgressDetail(1048576, 4 * 1048576, percent), "1,0 von 4,0 MB – 25 %");
    EXPECT_EQ(percent, 25);
    // 9 of 4 bytes would be 225 percent; the share is capped at 100.
    UpdateProgressDetail(9, 4, percent);
    EXPECT_EQ(percent, 100);
}

// Text that is no whole number gives the default, while a number outside the range gives the
// nearest limit: "-3" becomes 8 and "100" becomes 72. The twenty nines do not fit the integer, so
// they count as unreadable and give 12, not the maximum of 32. Blanks around a number are ignored.
TEST(OptionChoices, TypedSizesFallBackAndAreClamped)
{
    struct TCase {
        const char* Text;
        int32_t Default, Min, Max, Expected;
    } cases[] {
        { "abc", 12, 8, 32, 12 }, { "4", 12, 8, 32, 8 }, { " 14 ", 12, 8, 32, 14 }, { "50", 12, 8, 72, 50 },
        { "100", 12, 8, 72, 72 }, { "", 10, 8, 32, 10 }, { "12pt", 12, 8, 32, 12 }, { "-3", 12, 8, 32, 8 },
        { "99999999999999999999", 12, 8, 32, 12 },
    };
    for (const TCase& test : cases)
        EXPECT_EQ(OptionSizeFromText(test.Text, test.Default, test.Min, test.Max), test.Expected) << test.Text;
}

// Position 0 is the automatic entry, so the packs start at 1: index 2 is languages[1], "en", and
// index 3 is languages[2], "fr". A position wins over the text, as "Deutsch (de)" at index 0 still
// gives "auto". With -1 the text decides, compared without regard to case, either as the full
// entry or as the bare tag.
TEST(OptionChoices, ALanguageChoiceByPositionTextOrTag)
{
    const std::vector<Core::TVelmoraLanguageInfo> languages { { "de", "German", "Deutsch", "", Core::vmtdLeftToRight, "" },
        { "en", "English", "English", "", Core::vmtdLeftToRight, "" }, { "fr", "French", "Français", "", Core::vmtdLeftToRight, "" } };
    const std::string automatic = "Automatisch (Systemsprache)";
    struct TCase {
        int Index;
        const char* Text;
        std::optional<std::string> Tag;
    } cases[] {
        { 0, "Deutsch (de)", "auto" },
        { -1, "automatisch (systemsprache)", "auto" },
        { -1, " AUTO ", "auto" },
        { 2, "English (en)", "en" },
        { -1, "français (FR)", "fr" },
        { -1, "EN", "en" },
        { -1, "de_de", std::nullopt }, // no pack "de-DE" in this list
        { -1, "Klingonisch", std::nullopt },
        { 3, "whatever", "fr" },
    };
    for (const TCase& test : cases)
        EXPECT_EQ(LanguageOptionTag(test.Index, test.Text, automatic, languages), test.Tag) << test.Index << " " << test.Text;
    EXPECT_EQ(LanguageOptionText(languages[2]), "Français (fr)");
}

TEST(UpdateDialog, TheOfferAsShownFirst)
{
    UseGermanUpdateTexts();
    TVelUpdateDialog dialog;
    TUpdateOffer offer = UpdateSampleOffer();
    dialog.Prepare(offer);
    EXPECT_EQ(dialog.VersionBadgeLabel()->text(), QStringLiteral("1.2.0.0"));
    EXPECT_EQ(dialog.TitleLabel()->toolTip(), QStringLiteral("Velmora 1.2"));
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Das signierte Update kann jetzt installiert werden."));
    EXPECT_EQ(dialog.DetailLabel()->text(), QStringLiteral("Paket: velmora-setup-1.2.0.0.run · linux/x86_64"));
    EXPECT_TRUE(dialog.DownloadProgress()->isHidden());
    EXPECT_EQ(dialog.InstallButton()->text(), QStringLiteral("Jetzt aktualisieren"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Später"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // The same window is prepared a second time, so the new values must replace the old ones. A
    // title of blanks counts as no title and brings the general sentence.
    offer.Title = "   ";
    offer.Mandatory = true;
    dialog.Prepare(offer);
    EXPECT_EQ(dialog.TitleLabel()->toolTip(), QStringLiteral("Eine neue Velmora-Version ist verfügbar"));
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Dieses Update ist für den sicheren Betrieb erforderlich."));
}

TEST(UpdateDialog, AVerifiedDownloadClosesWithTheSetup)
{
    UseGermanUpdateTexts();
    TVelUpdateDialog dialog;
    dialog.FDownload = [](const TUpdateOffer& AOffer, Infrastructure::TVelmoraUpdateProgress AProgress,
                           Infrastructure::TVelmoraUpdateCancelled, TVerifiedSetup& ASetup, std::string&) {
        // Steps of 1 MB give five reports, 0 to 4 MB. The last one equals the total, so it gets
        // past the thinning however fast the loop runs, and the bar can reach 100.
        for (int64_t received = 0; received <= AOffer.FileSize; received += AOffer.FileSize / 4)
            AProgress(received, AOffer.FileSize);
        ASetup = { "/tmp/setup.run", AOffer.FileSize, "ab" };
        return true;
    };
    // Queued before Execute, which does not return until the window closes. One click is enough
    // here, since a verified download closes the window by itself.
    WhileUpdateShown(dialog, [&] {
        dialog.InstallButton()->click();
        return true;
    });
    TVerifiedSetup setup;
    EXPECT_TRUE(dialog.Execute(UpdateSampleOffer(), setup));
    EXPECT_EQ(setup.FileName, "/tmp/setup.run");
    EXPECT_EQ(dialog.DownloadProgress()->value(), 100);
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Update wurde geprüft und ist bereit."));
    EXPECT_FALSE(dialog.Busy());
}

TEST(UpdateDialog, CancelDuringTheDownloadWaitsForTheWorkerAndAnswersFalse)
{
    UseGermanUpdateTexts();
    TVelUpdateDialog dialog;
    // Set by the download and read by the timer step, which run on different threads.
    std::atomic<bool> started { false };
    dialog.FDownload = [&started](const TUpdateOffer&, Infrastructure::TVelmoraUpdateProgress AProgress,
                           Infrastructure::TVelmoraUpdateCancelled ACancelled, TVerifiedSetup&, std::string& AError) {
        // A server that sends no length: the detail counts megabytes, the bar stays.
        AProgress(3 * 1048576, 0);
        started = true;
        // Holds the download open until the window passes the cancel on, so the test sees the
        // running state for as long as it needs.
        while (!ACancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        AError = "Der Download wurde abgebrochen.";
        return false;
    };
    bool cancelDisabled = false, closeRefused = false, detailSeen = false;
    int step = 0;
    // The first tick starts the download and the later ones wait for its report to arrive. The
    // started flag alone would not do, because the label changes only once the window has handled
    // the report.
    WhileUpdateShown(dialog, [&] {
        if (step == 0) {
            dialog.InstallButton()->click();
            step = 1;
            return false;
        }
        if (!started || dialog.DetailLabel()->text() != QStringLiteral("3,0 MB geladen"))
            return false;
        detailSeen = dialog.DownloadProgress()->value() == 0;
        // Tried before the cancel click, while the download is still running normally; afterwards
        // a refusal could come from the cancelling state instead.
        closeRefused = !dialog.close();
        dialog.CancelButton()->click();
        cancelDisabled = !dialog.CancelButton()->isEnabled()
            && dialog.StatusLabel()->text() == QStringLiteral("Download wird abgebrochen …");
        return true;
    });
    TVerifiedSetup setup;
    EXPECT_FALSE(dialog.Execute(UpdateSampleOffer(), setup));
    EXPECT_TRUE(setup.IsEmpty());
    EXPECT_TRUE(detailSeen);
    EXPECT_TRUE(closeRefused) << "the close box does nothing while the download runs";
    EXPECT_TRUE(cancelDisabled);
}

TEST(UpdateDialog, AFailedDownloadStaysOpenUntilClosed)
{
    UseGermanUpdateTexts();
    TVelUpdateDialog dialog;
    dialog.FDownload = [](const TUpdateOffer&, Infrastructure::TVelmoraUpdateProgress, Infrastructure::TVelmoraUpdateCancelled,
                           TVerifiedSetup&, std::string& AError) {
        AError = "Die Prüfsumme des Setups stimmt nicht.";
        return false;
    };
    bool failedShown = false;
    int step = 0;
    // Tick one starts the download, the next ones wait until the window is no longer busy, and the
    // last reads the error and closes. Without that second click Execute would never return, as a
    // failure leaves the window open.
    WhileUpdateShown(dialog, [&] {
        if (step++ == 0) {
            dialog.InstallButton()->click();
            return false;
        }
        if (dialog.Busy())
            return false;
        failedShown = dialog.StatusLabel()->text() == QStringLiteral("Das Update konnte nicht geladen werden.")
            && dialog.DetailLabel()->text() == QStringLiteral("Die Prüfsumme des Setups stimmt nicht.")
            && !dialog.InstallButton()->isEnabled() && dialog.CancelButton()->text() == QStringLiteral("Schließen");
        dialog.CancelButton()->click();
        return true;
    });
    TVerifiedSetup setup;
    EXPECT_FALSE(dialog.Execute(UpdateSampleOffer(), setup));
    EXPECT_TRUE(failedShown);
}

TEST(UpdateDialog, ASecondExecuteWhileADownloadRunsAnswersAtOnce)
{
    UseGermanUpdateTexts();
    // Held by pointer so that the test can destroy the window at a chosen moment, with release and
    // shown still alive.
    auto dialog = std::make_unique<TVelUpdateDialog>();
    std::atomic<bool> release { false };
    dialog->FDownload = [&release](const TUpdateOffer&, Infrastructure::TVelmoraUpdateProgress,
                            Infrastructure::TVelmoraUpdateCancelled ACancelled, TVerifiedSetup&, std::string&) {
        // Ends on release or on cancel, so destroying the window cannot wait forever on this loop
        // if it cancels its worker.
        while (!release && !ACancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    };
    bool shown = false;
    dialog->FOpenModal = [&shown](QDialog*) {
        shown = true;
        return 0;
    };
    // Starts the download without a modal loop, which leaves the window busy while the test goes
    // on to call Execute.
    dialog->Prepare(UpdateSampleOffer());
    dialog->StartDownload();
    TVerifiedSetup setup;
    EXPECT_FALSE(dialog->Execute(UpdateSampleOffer(), setup));
    EXPECT_FALSE(shown);
    release = true;
    // Destroying the window waits for its worker; what it posted is dropped with it.
    dialog.reset();
    // Works off the event queue after the window is gone, so a late report still aimed at it would
    // show up here.
    QCoreApplication::processEvents();
}

TEST(WhatsNewDialog, TheReleaseChangesAndTheBrandLogoPlaces)
{
    UseGermanUpdateTexts();
    TVelWhatsNewDialog dialog;
    dialog.PrepareContent("1.0.0.0");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Neu in Velmora"));
    EXPECT_EQ(dialog.VersionLabel()->text(), QStringLiteral("Version 1.0.0.0"));
    EXPECT_EQ(dialog.CloseButton()->text(), QStringLiteral("Schließen"));
    EXPECT_EQ(dialog.ChangeTitle(0)->text(), QStringLiteral("Gelesen-Status schneller auf allen Geräten"));
    EXPECT_EQ(dialog.ChangeTitle(2)->text(), QStringLiteral("Kalender und PIM synchronisieren zuverlässiger"));
    // This release fills the first three slots; the rest must be hidden, not shown empty.
    for (int i = 0; i < TVelWhatsNewDialog::ChangeSlots; ++i)
        EXPECT_EQ(dialog.ChangeEntry(i)->isHidden(), i >= 3) << i;

    namespace fs = std::filesystem;
    const std::string root = MakeTempFolder("whatsnew");
    const fs::path program = fs::path(root) / "a/b/c/bin", current = fs::path(root) / "cwd";
    fs::create_directories(program);
    fs::create_directories(current);
    EXPECT_EQ(TVelWhatsNewDialog::FindBrandLogo(program.string(), current.string()), "");
    // Creates the file with its folders and returns the path in normal form, the form the search
    // result is compared in.
    auto place = [](const fs::path& AFile) {
        fs::create_directories(AFile.parent_path());
        std::ofstream(AFile) << "png";
        return AFile.lexically_normal().string();
    };
    // The files are added from the lowest priority to the highest, and nothing is removed in
    // between, so each new one must win over those already there: the current folder, then a
    // folder above the program, then the program's own.
    const std::string third = place(current / "Assets/Branding/velmora-mark.png");
    EXPECT_EQ(TVelWhatsNewDialog::FindBrandLogo(program.string(), current.string()), third);
    // The program runs in a/b/c/bin, so this file lies three levels above it.
    const std::string second = place(fs::path(root) / "a/Assets/Branding/velmora-mark.png");
    EXPECT_EQ(TVelWhatsNewDialog::FindBrandLogo(program.string(), current.string()), second);
    const std::string first = place(program / "Branding/velmora-mark.png");
    EXPECT_EQ(TVelWhatsNewDialog::FindBrandLogo(program.string(), current.string()), first);
    fs::remove_all(root);
}

}
