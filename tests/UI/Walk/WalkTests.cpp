// A user's day with mail, walked through the running program: the steps run in their
// order over one profile (an empty one at the start) and one set of servers, each starting
// the program, doing what a user does with keys and the mouse, closing it (or killing it)
// and checking the result on the servers. A step that fails keeps a screenshot of the
// display; the wizard, a reopened draft and the password prompt are kept in any case.

#include "WalkSession.h"

#include "WmSession.h"

#include "../../include/TestDeadline.h"

#include <gtest/gtest.h>

#include "Core/Base64.h"
#include "Domain/DisplayNames.h"
#include "Domain/TimeHelpers.h"
#include "Application/Reporting/StandardReports.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/Account/AccountDialogPresenter.h"
#include "UI/Shell/PrintCommand.h"
#include "UI/Views/MessageListModel.h"
#include "velReport/Rendering/PdfOutput.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/TextLayout.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/UiLocalization.h"

#include <QtGui/QGuiApplication>

#include <cstring>
#include <set>

#include <algorithm>
#include <ctime>
#include <regex>
#include <set>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace Velmora::UI::Walk;

namespace {

// Set when the account exists in the profile (through the wizard or its stand-in).
bool GAccountReady = false;

class Walk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WmSession::Available())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        if (!S().Problem().empty())
            GTEST_SKIP() << S().Problem();
    }
    void TearDown() override
    {
        if (HasFailure() && WmSession::Available() && S().Problem().empty() && !FShotTaken)
            FailureShot();
        if (S().ProgramRunning())
            S().KillProgram();
    }
    // The display as the failure left it, kept for a person to look at.
    void FailureShot()
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::printf("screenshot of the failure: %s\n", S().Screenshot(name + "-failed").c_str());
        FShotTaken = true;
    }
    bool FShotTaken = false;
    static TWalkSession& S() { return TWalkSession::Get(); }

    // Starts the program and waits for its main window, made the active one.
    TWindow Start()
    {
        S().StartProgram();
        TWindow main = S().MainWindow();
        if (main)
            S().Activate(main);
        return main;
    }
    // Starts the program and waits until the inbox shows its newest message.
    TWindow StartOnInbox()
    {
        TWindow main = Start();
        if (main) {
            EXPECT_TRUE(S().WaitRegionContent(ListX - 180, RowY(0) - 30, 400, 40, "the inbox's first row"));
        }
        return main;
    }
    void CloseAndCheck()
    {
        if (HasFailure())
            FailureShot();
        S().CloseProgram();
        EXPECT_FALSE(S().ProgramRunning());
    }

    // The main window's places (it fills the 1280 × 1024 display; one row per message).
    static constexpr int ListX = 520;
    static int RowY(int ARow) { return FirstRowY + ARow * RowHeight; }
    static constexpr int FirstRowY = 338;
    static constexpr int RowHeight = 92;
    static constexpr int FolderX = 75;
    // The contacts module's entry of the account's own address book, and where its name
    // begins: a short name ("contacts") ends before OwnAddressBookX, and the sidebar's edge,
    // which a region there also took in, stands further right when the sidebar is wider.
    static constexpr int OwnAddressBookX = 120, OwnAddressBookY = 278;
    static constexpr int OwnAddressBookNameX = 40;
    // The preview's subject line (screen places).
    static constexpr int PreviewTitleX = 850, PreviewTitleY = 205;
    // The top of a reply window's body (screen places; the window keeps its placement).
    static constexpr int ReplyBodyX = 120, ReplyBodyY = 450;
    // The calendar's grid (screen places; the main window fills the display).
    static constexpr int CalendarGridX = 420, CalendarGridY = 380, CalendarGridWidth = 700, CalendarGridHeight = 400;
    // The inside of a row of the contacts module's list of cards (screen places).
    static constexpr int ContactRowX = 300, ContactRowWidth = 400, ContactRowHeight = 22;
    static int ContactRowY(int ARow) { return 259 + ARow * 34; }
    // The appointment window's ribbon: Save & close, and the button that makes the
    // appointment a meeting (its places).
    static constexpr int AppointmentSaveX = 47, AppointmentSaveY = 107;
    static int AppointmentInviteX() { return S().German() ? 357 : 332; }
    static constexpr int AppointmentInviteY = 107;
    // The calendar's month view (the module opens in it): six rows of weeks from Monday;
    // the label of a cell's first appointment in a row, and a place in the Sunday column.
    static int MonthLabelY(int ARow) { return 300 + ARow * 1154 / 10; }
    static constexpr int MonthSundayX = 1200;
    // A place in a day's column (0 Monday … 6 Sunday): the columns are 146 pixels apart.
    static int MonthDayX(int AWeekday) { return MonthSundayX - (6 - AWeekday) * 146; }
    // The column of today's row to use for an item of every day: its Sunday, which nothing
    // else of the walk fills, while that Sunday is still in today's month; else today's own
    // day. A selected day of the next month becomes the calendar's anchor, and the next
    // refresh shows that month (and no longer the selection).
    static int TodaysRowDayColumn()
    {
        const std::time_t now = std::time(nullptr);
        std::tm today {};
        localtime_r(&now, &today);
        const int weekday = (today.tm_wday + 6) % 7;
        std::tm next = today;
        next.tm_mday += 6 - weekday;
        next.tm_isdst = -1;
        std::mktime(&next);
        return next.tm_mon == today.tm_mon ? 6 : weekday;
    }
    // The row of today in the month view of today's month.
    static int TodaysMonthRow()
    {
        const std::time_t now = std::time(nullptr);
        std::tm first {};
        localtime_r(&now, &first);
        const int day = first.tm_mday;
        first.tm_mday = 1;
        first.tm_isdst = -1;
        std::mktime(&first);
        const int offset = (first.tm_wday + 6) % 7;
        return (offset + day - 1) / 7;
    }
    enum TFolderRow { frInbox, frDrafts, frSent, frTrash, frJunk, frArchive, frOutbox, frFirstOwn };
    static int FolderY(TFolderRow ARow) { return 299 + ARow * 24; }
    // The account's row above its folders, and the chevron that opens it.
    static constexpr int AccountChevronX = 16, AccountRowY = 274;
    // The message list's context menu opens at the pointer; its entries lie at these
    // distances below it, whichever of them are enabled.
    enum TMenuEntry { meReply = 78, meMarkRead = 146, meFlag = 190, meJunk = 345, meArchive = 413, meDelete = 435 };
    void ContextCommand(const TWindow& AMain, int ARow, TMenuEntry AEntry)
    {
        const size_t windows = S().MappedWindows();
        S().Click(AMain, ListX, RowY(ARow), 3);
        EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the context menu", [&] { return S().MappedWindows() > windows; },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
        // Where the menu does not fit below the pointer it opens above it.
        const int top = RowY(ARow) + MenuHeight > 1024 ? RowY(ARow) - MenuHeight : RowY(ARow);
        S().Click(AMain, ListX + 40, top + AEntry);
        // A command that opens no window of its own: the menu has closed before the next
        // click, which would otherwise only close it.
        if (AEntry != meReply) {
            EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the context menu to close", [&] { return S().MappedWindows() <= windows; },
                [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
        }
    }
    static constexpr int MenuHeight = 445;
    // The ribbon's tabs and the Folder page's buttons.
    static constexpr int StartTabX = 106, FolderTabX = 265, FolderTabY = 46;
    static constexpr int NewFolderX = 48, NewFolderY = 105;
    static constexpr int RenameFolderX = 226, RenameFolderY = 105;
    static constexpr int DeleteFolderX = 330, DeleteFolderY = 130;
    // The name field of the folder's properties dialog, which opens over the main window's
    // middle (screen places, which are the main window's).
    static constexpr int FolderNameX = 679, FolderNameY = 358;
    // The tree's row (its y) of a top-level folder of the account with that name, read from
    // the profile while the program is closed; -1 when there is none.
    static int FolderRowOf(const std::string& AName)
    {
        int row = -1;
        S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
            const auto accounts = AContext.FAccountRepository->GetAccounts();
            if (accounts.empty())
                return;
            int index = 0;
            for (const auto& folder : AContext.FMailRepository->GetNavigationFolders(accounts.front().Id)) {
                if (!folder.ParentId.empty() || !Velmora::Domain::IsFolderShownInNavigation(folder))
                    continue;
                if (folder.DisplayName == AName)
                    row = FolderY(static_cast<TFolderRow>(index));
                ++index;
            }
        });
        return row;
    }
    // Opens the empty folder at that row of the tree: clicked until its empty list shows
    // (a start's own selection of the inbox may come after the first click).
    bool OpenEmptyFolderAt(const TWindow& AMain, int AY)
    {
        return ::Velmora::TestWait::WaitUntil("the empty folder's list", [&] {
            return !S().RegionHasContent(ListX - 180, RowY(0) - 30, 400, 40);
        }, [&] { S().Click(AMain, FolderX, AY); std::this_thread::sleep_for(std::chrono::milliseconds(250)); });
    }
    void SelectRow(const TWindow& AMain, int ARow) { S().Click(AMain, ListX, RowY(ARow)); }
    void OpenFolder(const TWindow& AMain, TFolderRow AFolder) { S().Click(AMain, FolderX, FolderY(AFolder)); }
    // Opens a folder that holds one message and waits until its list shows that row alone:
    // the first row of the list shown before (the inbox's) would pass for it, and a click
    // meant for the folder's row would land on the inbox's. Clicked again now and then, as
    // a click that comes while the start still selects the inbox goes to that selection.
    bool OpenFolderOfOne(const TWindow& AMain, TFolderRow AFolder, const char* AWhat)
    {
        OpenFolder(AMain, AFolder);
        return ::Velmora::TestWait::WaitUntil(AWhat, [&] {
            return S().RegionHasContent(ListX - 180, RowY(0) - 30, 400, 40) && !S().RegionHasContent(ListX - 180, RowY(1) - 30, 400, 40);
        }, [&, looks = 0]() mutable {
            if (++looks % 20 == 0)
                OpenFolder(AMain, AFolder);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    }

    // The compose window, by the caption its subject gives it.
    TWindow Compose(const std::string& ASubject)
    {
        return S().WaitWindow(ASubject + " \xE2\x80\x93 " + S().Text("Nachricht", "message"), "the compose window");
    }
    TWindow NewCompose()
    {
        S().Keys("ctrl+n");
        return Compose(S().Text("Unbenannt", "Unnamed"));
    }
    // "Speichern" of the account settings, pressed until the dialog has closed: it stays
    // disabled while a connection test runs, as the user sees.
    bool SaveAccountSettings(const TWindow& ASettings, const char* AWhat)
    {
        return ::Velmora::TestWait::WaitUntil(AWhat, [&] {
            if (!S().WindowViewable(ASettings))
                return true;
            S().Click(ASettings, 818, 637);
            return false;
        }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); });
    }
    // A reply or forward first asks whether the original goes below the answer: yes.
    void KeepOriginal(const TWindow& AOver)
    {
        TWindow question = S().WaitActiveOther(AOver, "the question whether to keep the original");
        ASSERT_TRUE(question);
        S().Activate(question);
        S().Keys("Return");
        ASSERT_TRUE(S().WaitWindowGone(question, "the question to close"));
    }
    // A send-and-receive run (F9) in the main window.
    void SendReceive(const TWindow& AMain)
    {
        S().Activate(AMain);
        S().Keys("F9");
    }
    // Waits for the server to show what a run takes there. F9 pressed while another run goes
    // (the start's own, which fetches the inbox first) does nothing, as the button does; so it
    // is pressed again every five seconds meanwhile, as a user would.
    bool WaitServerAfterRun(const TWindow& AMain, const char* AWhat, const std::function<bool(const TServerState&)>& ACondition,
        TServerState* ALast = nullptr)
    {
        int looks = 0;
        return S().WaitServer(AWhat, ACondition, ALast, [&] {
            if (++looks % 20 == 0)
                SendReceive(AMain);
        });
    }
    // Types the text and makes it bold with the ribbon's button (the line is selected).
    void TypeBoldLine(const TWindow& ACompose, const std::string& AText)
    {
        S().Type(AText);
        S().Keys("shift+Home");
        S().Click(ACompose, ComposeBoldX, ComposeBoldY);
        // Back into the text, at the end of the first line.
        S().Click(ACompose, 900, 349);
    }
    // The compose window's places (its own coordinates).
    static constexpr int ComposeToX = 624, ComposeToY = 227;
    static constexpr int ComposeBoldX = 279, ComposeBoldY = 82;
    static constexpr int ComposeBulletsX = 317, ComposeBulletsY = 82;
    static constexpr int ComposeAttachX = 412, ComposeAttachY = 107;
    // Sends the compose window with Ctrl+Enter and waits until it has gone. After the file
    // dialog (or while a large file is still being taken in) the window may not take the
    // first Ctrl+Enter: it is made active and pressed again until it has closed (once
    // closed, the mail is in the outbox; the counts at the server tell a double).
    void Send(const TWindow& ACompose)
    {
        EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the compose window to close after sending", [&] {
            if (!S().WindowViewable(ACompose))
                return true;
            S().Activate(ACompose);
            if (S().WindowViewable(ACompose))
                S().Keys("ctrl+Return");
            return false;
        }, [&] {
            // The next press comes three seconds later unless the window closed before.
            const auto press = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < press && S().WindowViewable(ACompose))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }));
    }
    // The parts of a received mail of one type.
    static std::vector<nlohmann::json> Parts(const TReceived& AMail, const std::string& AType)
    {
        std::vector<nlohmann::json> found;
        for (const auto& part : AMail.Mime["parts"])
            if (part["type"] == AType)
                found.push_back(part);
        return found;
    }
    static std::string Text(const TReceived& AMail, const std::string& AType)
    {
        const auto parts = Parts(AMail, AType);
        return parts.empty() || !parts[0].contains("text") ? std::string() : parts[0]["text"].get<std::string>();
    }
    // How many received mails carry that subject.
    static size_t Count(const std::string& ASubject)
    {
        size_t found = 0;
        for (const TReceived& mail : S().Received())
            found += mail.Header("subject") == ASubject;
        return found;
    }
    // The sign-ins of the user that the server logged so far.
    static size_t Logins()
    {
        const std::string log = S().Imap().Log();
        size_t count = 0;
        for (size_t at = log.find("Login: user=<walker>"); at != std::string::npos; at = log.find("Login: user=<walker>", at + 1))
            ++count;
        return count;
    }
    // The prefixes the program writes in the interface language (German "AW:" and "WG:",
    // English "RE:" and "FW:"); either language's are recognised in a subject.
    static std::string ReplyPrefix() { return S().Text("AW: ", "RE: "); }
    static std::string ForwardPrefix() { return S().Text("WG: ", "FW: "); }
};

}

// The wizard: an empty profile opens it, the address and the servers go in, the connection
// test meets the server's own certificate and offers to trust it for localhost.
TEST_F(Walk, Step01_TheWizardSetsUpTheAccountTrustingTheServersCertificate)
{
    S().PrepareProfile();
    S().StartProgram();
    TWindow settings = S().WaitWindow(S().Text("Kontoeinstellungen", "Account settings"), "the set-up wizard");
    ASSERT_TRUE(settings);
    S().Activate(settings);
    S().Type(S().Address());
    S().Screenshot("wizard-address");
    // "Manuell einrichten": the servers are typed in (the test's servers announce nothing).
    S().Click(settings, 298, 394);
    const std::string port = std::to_string(S().Imap().ImapsPort());
    const std::string smtp = std::to_string(S().SmtpPort());
    const std::string dav = "https://localhost:" + std::to_string(S().DavPort()) + "/";
    const struct {
        int X, Y;
        std::string Text;
    } fields[] = {
        { 687, 137, "localhost" }, { 505, 165, port }, { 687, 192, TWalkDovecot::User },
        { 687, 240, "localhost" }, { 505, 268, smtp }, { 687, 297, "testuser" },
        { 726, 380, dav }, { 726, 408, dav },
    };
    for (const auto& field : fields) {
        S().Click(settings, field.X, field.Y);
        S().Keys("ctrl+a");
        S().Type(field.Text);
    }
    // The General page: the name and the password.
    S().Click(settings, 395, 83);
    S().Click(settings, 701, 137);
    S().Keys("ctrl+a");
    S().Type("Wanda Walker");
    S().Click(settings, 701, 248);
    S().Keys("ctrl+a");
    S().Type(S().Imap().Password());
    // "Einstellungen testen": the server shows its own certificate, the wizard asks.
    S().Click(settings, 730, 637);
    TWindow question = S().WaitActiveOther(settings, "the certificate question");
    ASSERT_TRUE(question);
    S().Screenshot("wizard-certificate");
    // Trusted for localhost alone.
    S().Keys("Return");
    ASSERT_TRUE(S().WaitWindowGone(question, "the certificate question to close"));
    // Written once the answer has reached the connection test, which may be after the
    // question's window has gone.
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the trusted certificate's file",
        [] { return std::filesystem::exists(S().DataRoot() + "/trust/localhost.pem"); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }));
    // "Speichern" ends the wizard once the connection test that follows the trust is over
    // (the button is disabled while it runs, as a user sees); the new account's first run
    // starts with the save and fills the inbox, without F9 and without the timer.
    ASSERT_TRUE(SaveAccountSettings(settings, "the wizard to close after Speichern"));
    TWindow main = S().MainWindow();
    ASSERT_TRUE(main);
    EXPECT_TRUE(S().WaitRegionContent(ListX - 180, RowY(0) - 30, 400, 40, "the inbox's first row without F9"));
    // An account added after the start shows collapsed in the folder tree: the user opens
    // it once, the tree keeps it open from then on.
    S().Click(main, AccountChevronX, AccountRowY);
    EXPECT_TRUE(S().WaitRegionContent(FolderX - 50, FolderY(frDrafts) - 10, 150, 20, "the account's folders in the tree"));
    S().Screenshot("wizard-done");
    CloseAndCheck();
    GAccountReady = !HasFailure();
}

// Stands in for the wizard where it did not make the account: the certificate becomes the
// anchor of localhost alone (as velaccount does), the account is saved as the wizard would.
// An account the wizard saved before a later check of its step failed is kept, so that the
// profile never holds two.
TEST_F(Walk, Step02_SetUpWithoutTheWizard)
{
    if (!GAccountReady) {
        bool saved = false;
        S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
            saved = !AContext.FAccountRepository->GetAccounts().empty();
        });
        if (!saved) {
            S().TrustServerCertificate();
            S().SeedAccount();
        } else if (!std::filesystem::exists(S().DataRoot() + "/trust/localhost.pem"))
            S().TrustServerCertificate();
        GAccountReady = true;
    }
    S().PrepareProfile();
}


// Opening the program and its inbox marks nothing read on the server: only the message the
// user selects is shown and marked.
TEST_F(Walk, Step03_OpeningTheInboxMarksNothingRead)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // Away and back: the inbox opens again. Each list is awaited before the next click: a
    // click that comes while the folder is still being switched meets no row.
    OpenFolder(main, frDrafts);
    ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the empty Drafts list after the click",
        [&] { return !S().RegionHasContent(ListX - 180, RowY(0) - 30, 400, 40); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }));
    OpenFolder(main, frInbox);
    ASSERT_TRUE(S().WaitRegionContent(ListX - 180, RowY(2) - 30, 400, 40, "the inbox's third row after coming back"));
    SelectRow(main, 2);
    TServerState state;
    ASSERT_TRUE(S().WaitServer("the selected message read on the server",
        [](const TServerState& AState) {
            const auto found = AState.WithSubject("INBOX", "Grundriss Obergeschoss");
            return !found.empty() && found[0].Has("\\Seen");
        },
        &state))
        << state.Describe();
    for (const char* subject : { "Re: Grundriss Obergeschoss", "Rechnung 2026-117" })
        EXPECT_FALSE(state.WithSubject("INBOX", subject).at(0).Has("\\Seen")) << subject << "\n" << state.Describe();
    CloseAndCheck();
}

// Every kind of mail is shown when the user selects it (plain text, HTML with a remote
// image, alternative parts, an attachment, a reply with Cc), and each selected one is
// marked read on the server, the others stay unread.
TEST_F(Walk, Step04_ReadMailOfEveryKind)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    const struct {
        int Row;
        const char* Subject;
        const char* Shot;
    } rows[] = {
        { 1, "Rechnung 2026-117", "read-attachment" },
        { 2, "Grundriss Obergeschoss", "read-alternative" },
        { 3, "Neuheiten im Dezember", "read-html" },
        { 4, "Protokoll vom Dienstag", "read-plain" },
        { 0, "Re: Grundriss Obergeschoss", "read-reply" },
    };
    for (const auto& row : rows) {
        SelectRow(main, row.Row);
        TServerState state;
        EXPECT_TRUE(S().WaitServer("a selected message read on the server",
            [&](const TServerState& AState) {
                const auto found = AState.WithSubject("INBOX", row.Subject);
                return !found.empty() && found[0].Has("\\Seen");
            },
            &state))
            << row.Subject << "\n" << state.Describe();
        S().Screenshot(row.Shot);
    }
    const TServerState state = S().Server();
    for (const TServerMessage& message : state.Folders.at("INBOX")) {
        if (message.Subject.rfind("Lieferverzug", 0) == 0) {
            EXPECT_FALSE(message.Has("\\Seen")) << message.Subject;
        }
    }
    CloseAndCheck();
}

// A new mail with a completed recipient, bold text, a bulleted list and an attachment
// reaches the SMTP server whole: both body forms, the list, the emphasis and the file.
TEST_F(Walk, Step05_WriteAndSendAFormattedMailWithAnAttachment)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    const std::string file = S().MakeFile("Einkauf.txt", "Kaffee, Tee\n");
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Kim Schneider <kim@example.test>");
    S().Keys("Tab Tab");
    S().Type("Einkaufsliste");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Einkaufsliste"));
    TypeBoldLine(compose, "Hallo Kim, wichtig ist:");
    S().Keys("Return");
    S().Click(compose, ComposeBulletsX, ComposeBulletsY);
    S().Type("Milch");
    S().Keys("Return");
    S().Type("Brot");
    S().Click(compose, ComposeAttachX, ComposeAttachY);
    TWindow picker = S().WaitWindow(S().Text("Datei anfügen", "Attach"), "the file dialog");
    ASSERT_TRUE(picker);
    S().Type(file);
    S().Keys("Return");
    ASSERT_TRUE(S().WaitWindowGone(picker, "the file dialog to close"));
    S().Screenshot("compose-before-send");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the mail at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    EXPECT_EQ(mail.Header("subject"), "Einkaufsliste");
    EXPECT_EQ(mail.Header("to"), "Kim Schneider <kim@example.test>");
    EXPECT_EQ(mail.Header("from"), "Wanda Walker <walker@localhost.test>");
    EXPECT_FALSE(mail.Header("message-id").empty());
    EXPECT_EQ(mail.Envelope["rcpt_tos"], nlohmann::json::array({ "kim@example.test" }));
    EXPECT_EQ(mail.Mime["multipart"], nlohmann::json::array({ "multipart/mixed", "multipart/alternative" })) << mail.Raw;
    const std::string plain = Text(mail, "text/plain");
    EXPECT_NE(plain.find("Hallo Kim, wichtig ist:"), std::string::npos) << plain;
    EXPECT_NE(plain.find("- Milch"), std::string::npos) << plain;
    EXPECT_NE(plain.find("- Brot"), std::string::npos) << plain;
    const std::string html = Text(mail, "text/html");
    EXPECT_NE(html.find("font-weight:bold"), std::string::npos) << html;
    EXPECT_NE(html.find("<ul>"), std::string::npos) << html;
    // The list item keeps its bold word, and no span that carries nothing goes out.
    EXPECT_NE(html.find("Milch</span></li>"), std::string::npos) << html;
    EXPECT_EQ(html.find("</span></span>"), std::string::npos) << html;
    const auto files = Parts(mail, "text/plain");
    ASSERT_EQ(files.size(), 2u) << mail.Raw;
    EXPECT_EQ(files[1]["filename"], "Einkauf.txt");
    EXPECT_EQ(files[1]["disposition"], "attachment");
    EXPECT_EQ(files[1]["text"], "Kaffee, Tee\n");
    // The next run puts the sent copy into the server's Sent folder.
    SendReceive(main);
    TServerState state;
    EXPECT_TRUE(WaitServerAfterRun(main, "the sent copy on the server",
        [](const TServerState& AState) { return !AState.WithSubject("Sent", "Einkaufsliste").empty(); }, &state))
        << state.Describe();
    CloseAndCheck();
}

// Reply to all on one's own sent mail answers its recipients: Kim, as Einkaufsliste went,
// never the user himself.
TEST_F(Walk, Step05b_ReplyAllToOnesOwnSentMail)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    ASSERT_TRUE(OpenFolderOfOne(main, frSent, "the sent mail alone in the list"));
    SelectRow(main, 0);
    S().Keys("ctrl+shift+r");
    KeepOriginal(main);
    TWindow compose = Compose(ReplyPrefix() + "Einkaufsliste");
    ASSERT_TRUE(compose);
    S().Type("Noch Butter dazu.");
    Send(compose);
    OpenFolder(main, frInbox);
    ASSERT_TRUE(S().WaitReceived("the answer to the own mail at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    EXPECT_EQ(mail.Header("subject"), ReplyPrefix() + "Einkaufsliste");
    EXPECT_EQ(mail.Header("to"), "Kim Schneider <kim@example.test>") << mail.Raw;
    EXPECT_EQ(mail.Envelope["rcpt_tos"], nlohmann::json::array({ "kim@example.test" })) << mail.Raw;
    CloseAndCheck();
}

// A reply goes to the sender with the subject marked and the text quoted.
TEST_F(Walk, Step06_Reply)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    SelectRow(main, 0);
    S().Keys("ctrl+r");
    KeepOriginal(main);
    // The subject keeps its one prefix.
    TWindow compose = Compose("Re: Grundriss Obergeschoss");
    ASSERT_TRUE(compose);
    S().Type("Einverstanden.");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the reply at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    EXPECT_EQ(mail.Header("subject"), "Re: Grundriss Obergeschoss");
    EXPECT_EQ(mail.Envelope["rcpt_tos"], nlohmann::json::array({ "joerg@example.test" })) << mail.Raw;
    const std::string plain = Text(mail, "text/plain");
    EXPECT_NE(plain.find("Einverstanden."), std::string::npos) << plain;
    EXPECT_NE(plain.find("Und die Treppe bleibt, wo sie ist."), std::string::npos) << plain;
    CloseAndCheck();
}

// A reply's plain-text part as it arrives: the typed line, then the quote with every line
// of it after "> ", the original's header lines and its text.
TEST_F(Walk, Step06b_AReplysPlainPartQuotesTheOriginal)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    SelectRow(main, 0);
    S().Keys("ctrl+r");
    KeepOriginal(main);
    TWindow compose = Compose("Re: Grundriss Obergeschoss");
    ASSERT_TRUE(compose);
    S().Type("Gut so.");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the reply at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    const std::string plain = Text(mail, "text/plain");
    EXPECT_EQ(plain.rfind("Gut so.", 0), 0u) << plain;
    EXPECT_NE(plain.find("\n> " + S().Text("Von:", "From:") + " J\xC3\xB6rg Wei\xC3\x9F" "enborn <joerg@example.test>\n"), std::string::npos)
        << plain;
    EXPECT_NE(plain.find("\n> Und die Treppe bleibt, wo sie ist."), std::string::npos) << plain;
    // No line of the quote goes without its mark.
    const size_t quote = plain.find("\n> ");
    ASSERT_NE(quote, std::string::npos) << plain;
    for (size_t at = quote + 1; at < plain.size();) {
        const size_t end = plain.find('\n', at);
        const std::string line = plain.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_EQ(line.rfind(">", 0), 0u) << "[" << line << "]\n" << plain;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    CloseAndCheck();
}

// A reply and a forward keep the conversation: In-Reply-To and References name the
// original and its ancestors.
TEST_F(Walk, Step07_RepliesAndForwardsKeepTheThread)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    SelectRow(main, 0);
    S().Keys("ctrl+r");
    KeepOriginal(main);
    TWindow reply = Compose("Re: Grundriss Obergeschoss");
    ASSERT_TRUE(reply);
    S().Type("Gut.");
    Send(reply);
    SelectRow(main, 0);
    S().Keys("ctrl+f");
    TWindow forward = Compose(ForwardPrefix() + "Re: Grundriss Obergeschoss");
    ASSERT_TRUE(forward);
    S().Type("Zur Kenntnis.");
    S().Click(forward, ComposeToX, ComposeToY);
    S().Type("Ines <ines@example.test>");
    S().Keys("Tab");
    Send(forward);
    ASSERT_TRUE(S().WaitReceived("the reply and the forward at the SMTP server", before + 2));
    const auto mails = S().Received();
    const TReceived& answer = mails.at(before);
    EXPECT_EQ(answer.Header("in-reply-to"), "<thread-2@example.test>");
    EXPECT_EQ(answer.Header("references"), "<alternative-1@example.test> <thread-2@example.test>");
    const TReceived& forwarded = mails.at(before + 1);
    EXPECT_EQ(forwarded.Header("references"), "<alternative-1@example.test> <thread-2@example.test>");
    CloseAndCheck();
}

// Reply to all answers the sender and the other recipients, never the user.
TEST_F(Walk, Step08_ReplyAll)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    SelectRow(main, 0);
    S().Keys("ctrl+shift+r");
    KeepOriginal(main);
    TWindow compose = Compose("Re: Grundriss Obergeschoss");
    ASSERT_TRUE(compose);
    S().Type("An alle: passt.");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the reply to all at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    auto recipients = mail.Envelope["rcpt_tos"].get<std::vector<std::string>>();
    std::sort(recipients.begin(), recipients.end());
    EXPECT_EQ(recipients, (std::vector<std::string> { "joerg@example.test", "kim@example.test" })) << mail.Raw;
    CloseAndCheck();
}

// The list's context menu answers the message under the pointer, as the ribbon does.
TEST_F(Walk, Step08b_ReplyFromTheContextMenu)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    ContextCommand(main, 2, meReply);
    KeepOriginal(main);
    TWindow compose = Compose(ReplyPrefix() + "Grundriss Obergeschoss");
    ASSERT_TRUE(compose);
    S().Type("Passt.");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the reply at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    EXPECT_EQ(mail.Header("subject"), ReplyPrefix() + "Grundriss Obergeschoss");
    EXPECT_EQ(mail.Envelope["rcpt_tos"], nlohmann::json::array({ "joerg@example.test" })) << mail.Raw;
    CloseAndCheck();
}

// A forward carries the original's attachment to the new recipient.
TEST_F(Walk, Step09_Forward)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    SelectRow(main, 1);
    S().Keys("ctrl+f");
    TWindow compose = Compose(ForwardPrefix() + "Rechnung 2026-117");
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Ines <ines@example.test>");
    S().Keys("Tab");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the forward at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    EXPECT_EQ(mail.Header("subject"), ForwardPrefix() + "Rechnung 2026-117");
    EXPECT_EQ(mail.Envelope["rcpt_tos"], nlohmann::json::array({ "ines@example.test" })) << mail.Raw;
    const auto pdf = Parts(mail, "application/pdf");
    ASSERT_EQ(pdf.size(), 1u) << mail.Raw;
    EXPECT_EQ(pdf[0]["filename"], "Rechnung-117.pdf");
    EXPECT_EQ(pdf[0]["size"], 82);
    EXPECT_NE(Text(mail, "text/plain").find("Im Anhang die Rechnung."), std::string::npos) << mail.Raw;
    CloseAndCheck();
}


// A draft with a completed recipient is saved with Ctrl+S into the Drafts folder (of the
// profile: IMAP drafts stay local).
TEST_F(Walk, Step10_SaveADraft)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    // Kim is a recipient of an earlier mail: the completion offers the address.
    S().Type("kim");
    S().Screenshot("to-completion");
    S().Keys("Return Tab Tab");
    S().Type("Reiseplan");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Reiseplan"));
    S().Type("Abfahrt um acht.");
    S().Keys("ctrl+s");
    S().Keys("Escape");
    ASSERT_TRUE(S().WaitWindowGone(compose, "the compose window to close after saving"));
    CloseAndCheck();
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        int drafts = 0;
        for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
            Velmora::Domain::TMailFolder folder;
            ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Velmora::Domain::mfkDrafts, folder));
            for (const auto& message : AContext.FMailRepository->GetMessages(folder.Id, ""))
                if (message.Subject == "Reiseplan") {
                    ++drafts;
                    EXPECT_EQ(message.ToAddresses, "Kim Schneider <kim@example.test>");
                    EXPECT_NE(message.BodyText.find("Abfahrt um acht."), std::string::npos) << message.BodyText;
                }
        }
        EXPECT_EQ(drafts, 1);
    });
}

// The draft opens in the compose window again, takes a change and is sent; it leaves the
// Drafts folder.
TEST_F(Walk, Step11_ReopenTheDraftChangeAndSendIt)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    ASSERT_TRUE(OpenFolderOfOne(main, frDrafts, "the draft alone in the list"));
    S().Click(main, ListX, RowY(0), 1, 2);
    // On a busy machine xdotool's second click can come later than the double-click time
    // and the two are two single clicks: double-clicked again after ten seconds, as a user would.
    TWindow compose = S().WaitWindow("Reiseplan \xE2\x80\x93 " + S().Text("Nachricht", "message"), "the reopened draft",
        [&, looks = 0]() mutable {
            if (++looks % 100 == 0)
                S().Click(main, ListX, RowY(0), 1, 2);
        });
    ASSERT_TRUE(compose);
    S().Screenshot("reopened-draft");
    // The subject is reached from the recipients with Tab.
    S().Click(compose, ComposeToX, ComposeToY);
    S().Keys("Tab Tab End");
    S().Type(" (neu)");
    ASSERT_TRUE(Compose("Reiseplan (neu)"));
    Send(compose);
    // Back to the inbox, where the next start opens again.
    OpenFolder(main, frInbox);
    if (!S().WaitReceived("the sent draft at the SMTP server", before + 1)) {
        // Where the mail stayed tells which hand-over failed.
        CloseAndCheck();
        S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
            for (const auto& account : AContext.FAccountRepository->GetAccounts())
                for (const auto& folder : AContext.FMailRepository->GetFolders(account.Id))
                    for (const auto& message : AContext.FMailRepository->GetMessages(folder.Id, ""))
                        if (message.Subject.rfind("Reiseplan", 0) == 0)
                            ADD_FAILURE() << "\"" << message.Subject << "\" stayed in the folder of kind " << static_cast<int>(folder.Kind)
                                          << " in send state " << static_cast<int>(message.SendState) << ": " << message.LastError;
        });
        FAIL() << "the reopened draft never reached the SMTP server";
    }
    const TReceived mail = S().Received().at(before);
    EXPECT_EQ(mail.Header("subject"), "Reiseplan (neu)");
    EXPECT_EQ(mail.Envelope["rcpt_tos"], nlohmann::json::array({ "kim@example.test" })) << mail.Raw;
    EXPECT_NE(Text(mail, "text/plain").find("Abfahrt um acht."), std::string::npos) << mail.Raw;
    CloseAndCheck();
    // The sent draft has left the Drafts folder.
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
            Velmora::Domain::TMailFolder folder;
            ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Velmora::Domain::mfkDrafts, folder));
            for (const auto& message : AContext.FMailRepository->GetMessages(folder.Id, ""))
                EXPECT_EQ(message.Subject.rfind("Reiseplan", 0), std::string::npos) << message.Subject;
        }
    });
}

// A saved draft reopened, given the user's second account as sender and saved, becomes
// that account's draft: it leaves the first account's Drafts and opens again from the
// second account's with that sender. The second account (the same servers, another
// address) goes again at the end.
TEST_F(Walk, Step11b_ADraftGivenTheOtherAccountAsSenderMovesThere)
{
    ASSERT_TRUE(GAccountReady);
    Velmora::Core::TEntityId second;
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        const auto accounts = AContext.FAccountRepository->GetAccounts();
        ASSERT_EQ(accounts.size(), 1u);
        Velmora::Domain::TMailAccountSettings settings;
        ASSERT_TRUE(AContext.FAccountRepository->TryGetSettings(accounts[0].Id, settings));
        std::string password;
        ASSERT_TRUE(AContext.FCredentialVault->TryGetSecret(settings.CredentialKey, password));
        Velmora::Domain::TMailAccount account = accounts[0];
        account.Id = Velmora::Core::NewEntityId();
        account.DisplayName = "Wanda Zwei";
        account.EmailAddress = "wanda.zwei@localhost.test";
        account.SortOrder = accounts[0].SortOrder + 1;
        settings.AccountId = account.Id;
        settings.CredentialKey = "velmora-account:" + account.Id;
        settings.CalDavUrl.clear();
        settings.CardDavUrl.clear();
        AContext.FCredentialVault->StoreSecret(settings.CredentialKey, password);
        AContext.FAccountRepository->SaveAccount(account, settings);
        AContext.FAccountRepository->EnsureStandardFolders(account.Id);
        second = account.Id;
    });
    ASSERT_FALSE(second.empty());
    struct TDropAccount {
        Velmora::Core::TEntityId Id;
        ~TDropAccount()
        {
            S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) { AContext.FAccountRepository->DeleteAccount(Id); });
        }
    } dropAccount { second };
    const auto draftsOf = [](Velmora::Infrastructure::TVelmoraContext& AContext, const Velmora::Core::TEntityId& AAccount) {
        std::vector<Velmora::Domain::TMailMessage> found;
        Velmora::Domain::TMailFolder folder;
        if (AContext.FMailRepository->TryGetFolderByKind(AAccount, Velmora::Domain::mfkDrafts, folder))
            for (const auto& message : AContext.FMailRepository->GetMessages(folder.Id, ""))
                if (message.Subject == "Kontowechsel")
                    found.push_back(message);
        return found;
    };

    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Kim Schneider <kim@example.test>");
    S().Keys("Tab Tab");
    S().Type("Kontowechsel");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Kontowechsel"));
    S().Type("Vom zweiten Konto.");
    S().Keys("ctrl+s");
    S().Keys("Escape");
    ASSERT_TRUE(S().WaitWindowGone(compose, "the compose window to close after saving"));

    // Reopened from the Drafts folder, the sender is switched to the second account.
    ASSERT_TRUE(OpenFolderOfOne(main, frDrafts, "the draft alone in the list"));
    S().Click(main, ListX, RowY(0), 1, 2);
    TWindow reopened = S().WaitWindow("Kontowechsel \xE2\x80\x93 " + S().Text("Nachricht", "message"), "the reopened draft",
        [&, looks = 0]() mutable {
            if (++looks % 100 == 0)
                S().Click(main, ListX, RowY(0), 1, 2);
        });
    ASSERT_TRUE(reopened);
    // From the recipients the sender list is one Shift+Tab away; Down picks the next sender.
    S().Click(reopened, ComposeToX, ComposeToY);
    S().Keys("shift+Tab Down");
    S().Keys("ctrl+s");
    S().Screenshot("draft-moved");
    S().Keys("Escape");
    ASSERT_TRUE(S().WaitWindowGone(reopened, "the compose window to close after saving the moved draft"));
    OpenFolder(main, frInbox);
    CloseAndCheck();
    Velmora::Core::TEntityId first;
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        for (const auto& account : AContext.FAccountRepository->GetAccounts())
            if (account.Id != second)
                first = account.Id;
        EXPECT_TRUE(draftsOf(AContext, first).empty());
        const auto moved = draftsOf(AContext, second);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].FromAddress, "wanda.zwei@localhost.test");
        EXPECT_EQ(moved[0].ToAddresses, "Kim Schneider <kim@example.test>");
        EXPECT_NE(moved[0].BodyText.find("Vom zweiten Konto."), std::string::npos) << moved[0].BodyText;
    });

    // It opens again from the second account's Drafts, with the second account as sender:
    // with the first account's folders closed, the second account's follow its row.
    main = StartOnInbox();
    ASSERT_TRUE(main);
    // The first account's row closes, the second account's row below it opens, and its
    // Drafts folder is chosen; that list holds the one draft.
    S().Click(main, AccountChevronX, AccountRowY);
    const int secondAccountY = AccountRowY + 35;
    const int secondDraftsY = secondAccountY + 25 + 24;
    ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the first account's folders to close",
        [&] { return !S().RegionHasContent(FolderX - 50, secondDraftsY - 10, 150, 20); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }));
    S().Click(main, AccountChevronX, secondAccountY);
    ASSERT_TRUE(S().WaitRegionContent(FolderX - 50, secondDraftsY - 10, 150, 20, "the second account's folders"));
    S().Click(main, FolderX, secondDraftsY);
    ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the second account's Drafts in the list",
        [&] { return S().RegionHasContent(ListX - 180, RowY(0) - 30, 400, 40) && !S().RegionHasContent(ListX - 180, RowY(1) - 30, 400, 40); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }));
    S().Click(main, ListX, RowY(0), 1, 2);
    TWindow again = S().WaitWindow("Kontowechsel \xE2\x80\x93 " + S().Text("Nachricht", "message"), "the moved draft reopened",
        [&, looks = 0]() mutable {
            if (++looks % 100 == 0)
                S().Click(main, ListX, RowY(0), 1, 2);
        });
    ASSERT_TRUE(again);
    S().Screenshot("moved-draft-reopened");
    S().Keys("Escape");
    ASSERT_TRUE(S().WaitWindowGone(again, "the reopened moved draft to close"));
    // The tree as the next steps find it: the second account closed, the first open.
    S().Click(main, AccountChevronX, secondAccountY);
    S().Click(main, AccountChevronX, AccountRowY);
    OpenFolder(main, frInbox);
    CloseAndCheck();
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        const auto moved = draftsOf(AContext, second);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].FromAddress, "wanda.zwei@localhost.test");
    });
}

// A send whose confirmation is slow (the server takes the mail and holds its 250, as
// content filters do) while the user clicks another folder: the send goes on to the
// server's answer. The recipient has it once, its sent copy reaches the server's Sent
// folder, and the outbox is empty; nothing is left "possibly sent".
TEST_F(Walk, Step11c_ASendWithASlowConfirmationOutlastsAFolderClick)
{
    ASSERT_TRUE(GAccountReady);
    const std::string subject = "Langsame Bestaetigung";
    S().ClearSmtpMark("hold-started");
    S().ClearSmtpMark("hold-release");
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Hanna Halt <hold@example.test>");
    S().Keys("Tab Tab");
    S().Type(subject);
    S().Keys("Tab");
    ASSERT_TRUE(Compose(subject));
    S().Type("Die Antwort des Servers dauert.");
    Send(compose);
    ASSERT_TRUE(S().WaitSmtpMark("the SMTP server holding its confirmation", "hold-started"));
    // The first account's Drafts is empty since the draft moved to the second account: the
    // empty list tells that the window has taken the click.
    OpenFolder(main, frDrafts);
    ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the empty Drafts list after the click",
        [&] { return !S().RegionHasContent(ListX - 180, RowY(0) - 30, 400, 40); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }));
    S().Screenshot("drafts-while-sending");
    S().SetSmtpMark("hold-release");
    // Only a message filed as sent goes to the server's Sent folder.
    TServerState state;
    EXPECT_TRUE(WaitServerAfterRun(main, "the sent copy of the slowly confirmed mail on the server",
        [&](const TServerState& AState) { return !AState.WithSubject("Sent", subject).empty(); }, &state))
        << state.Describe();
    OpenFolder(main, frInbox);
    CloseAndCheck();
    EXPECT_EQ(Count(subject), 1u);
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
            Velmora::Domain::TMailFolder outbox;
            ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Velmora::Domain::mfkOutbox, outbox));
            for (const auto& message : AContext.FMailRepository->GetMessages(outbox.Id, ""))
                ADD_FAILURE() << "\"" << message.Subject << "\" stayed in the outbox in send state "
                              << static_cast<int>(message.SendState) << ": " << message.LastError;
        }
    });
}

// Marking unread, flagging and deleting reach the server, and the next run leaves them so.
TEST_F(Walk, Step12_MarkFlagAndDelete)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // Protokoll (read since the reading step) becomes unread again.
    ContextCommand(main, 4, meMarkRead);
    // Neuheiten is flagged.
    ContextCommand(main, 3, meFlag);
    // The newest delivery notice goes to the deleted items.
    SelectRow(main, 5);
    S().Keys("Delete");
    auto changed = [](const TServerState& AState) {
        const auto protocol = AState.WithSubject("INBOX", "Protokoll vom Dienstag");
        const auto news = AState.WithSubject("INBOX", "Neuheiten im Dezember");
        return protocol.size() == 1 && !protocol[0].Has("\\Seen") && news.size() == 1 && news[0].Has("\\Flagged")
            && AState.WithSubject("INBOX", "Lieferverzug Auftrag 4721").empty()
            && AState.WithSubject("Trash", "Lieferverzug Auftrag 4721").size() == 1;
    };
    TServerState state;
    EXPECT_TRUE(S().WaitServer("unread, flag and delete on the server", changed, &state)) << state.Describe();
    CloseAndCheck();
    // The next run brings nothing back.
    main = StartOnInbox();
    ASSERT_TRUE(main);
    SendReceive(main);
    // A change after the run's own: when it is on the server, the run is over.
    ContextCommand(main, 2, meFlag);
    EXPECT_TRUE(WaitServerAfterRun(main, "the next run's change on the server",
        [](const TServerState& AState) {
            const auto plan = AState.WithSubject("INBOX", "Grundriss Obergeschoss");
            return plan.size() == 1 && plan[0].Has("\\Flagged");
        },
        &state))
        << state.Describe();
    EXPECT_TRUE(changed(state)) << state.Describe();
    CloseAndCheck();
}

// Far down the inbox (scrolled with the wheel past its first page): the message read there
// stays the selected one through the reload its read mark brings, and the flag set next at
// the same row reaches that message on the server and no other.
TEST_F(Walk, Step12b_AMessageReadFarDownKeepsItsPlaceForTheNextCommand)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    const TServerState before = S().Server();
    ASSERT_TRUE(before.Valid);
    auto subjectsWith = [](const TServerState& AState, const char* AFlag, bool AHas) {
        std::set<std::string> subjects;
        for (const TServerMessage& message : AState.Folders.at("INBOX"))
            if (message.Has(AFlag) == AHas)
                subjects.insert(message.Subject);
        return subjects;
    };
    const std::set<std::string> unread = subjectsWith(before, "\\Seen", false);
    const std::set<std::string> flagged = subjectsWith(before, "\\Flagged", true);
    // Down to the end with the wheel: the rows below the first page are loaded on the way, and
    // the sixth row on screen is one of them.
    S().Click(main, ListX, RowY(2), 5, 30);
    SelectRow(main, 5);
    std::string chosen;
    TServerState state;
    ASSERT_TRUE(S().WaitServer("the message read far down marked on the server",
        [&](const TServerState& AState) {
            std::vector<std::string> read;
            for (const std::string& subject : unread)
                if (subjectsWith(AState, "\\Seen", true).count(subject) != 0)
                    read.push_back(subject);
            if (read.size() == 1)
                chosen = read.front();
            return read.size() == 1;
        },
        &state))
        << state.Describe();
    ASSERT_EQ(chosen.rfind("Lieferverzug Auftrag ", 0), 0u) << chosen;
    // Below the list's first page of twenty rows (five other messages stand above 4720).
    EXPECT_LE(std::stoi(chosen.substr(std::strlen("Lieferverzug Auftrag "))), 4705) << chosen;
    S().Screenshot("read-far-down");
    // Follow up, at the row the message stands in.
    ContextCommand(main, 5, meFlag);
    std::set<std::string> expected = flagged;
    expected.insert(chosen);
    EXPECT_TRUE(S().WaitServer("the flag on the message read far down and on no other",
        [&](const TServerState& AState) { return subjectsWith(AState, "\\Flagged", true) == expected; }, &state))
        << chosen << "\n" << state.Describe();
    CloseAndCheck();
}

// A flag another client clears on the server goes here at the next run: the program shows the
// message of the step before without its flag.
TEST_F(Walk, Step12c_AFlagClearedByAnotherClientGoesAtTheNextRun)
{
    ASSERT_TRUE(GAccountReady);
    const TServerState before = S().Server();
    ASSERT_TRUE(before.Valid);
    std::string subject;
    int64_t uid = 0;
    for (const TServerMessage& message : before.Folders.at("INBOX"))
        if (message.Subject.rfind("Lieferverzug", 0) == 0 && message.Has("\\Flagged")) {
            subject = message.Subject;
            uid = message.Uid;
        }
    ASSERT_FALSE(subject.empty()) << before.Describe();
    ASSERT_EQ(S().Imap().Doveadm({ "flags", "remove", "-u", TWalkDovecot::User, "\\Flagged", "mailbox", "INBOX", "uid",
                  std::to_string(uid) }),
        0);
    auto flaggedHere = [&] {
        bool flagged = true;
        S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
            const auto accounts = AContext.FAccountRepository->GetAccounts();
            Velmora::Domain::TMailFolder inbox;
            if (accounts.empty() || !AContext.FMailRepository->TryGetFolderByKind(accounts.front().Id, Velmora::Domain::mfkInbox, inbox))
                return;
            for (const auto& message : AContext.FMailRepository->GetMessageSummaries(inbox.Id, ""))
                if (message.Subject == subject)
                    flagged = message.IsFlagged;
        });
        return flagged;
    };
    ASSERT_TRUE(flaggedHere()) << subject;
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // A run (F9, again every five seconds while one goes) brings the server's flags.
    auto pressed = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the cleared flag gone here", [&] { return !flaggedHere(); }, [&] {
        if (std::chrono::steady_clock::now() - pressed >= std::chrono::seconds(5)) {
            SendReceive(main);
            pressed = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    })) << subject;
    S().Screenshot("flag-cleared-elsewhere");
    CloseAndCheck();
    // Gone for good: the program started again shows it so.
    EXPECT_FALSE(flaggedHere()) << subject;
}

// A message dragged onto a folder of the user's own moves there on the server, and the
// folder lists each of the server's messages once: after a run over the folder its rows in
// the profile are the server's messages with their UIDs, the dragged one among them once
// (the folder holds mail of its own, whose UIDs the message had in the inbox).
TEST_F(Walk, Step13_MoveByDrag)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    S().Screenshot("folders-before-drag");
    // "Projekte" stands below the standard folders.
    S().Drag(main, ListX, RowY(5), FolderX, FolderY(frFirstOwn));
    TServerState state;
    EXPECT_TRUE(S().WaitServer("the dragged message in Projekte on the server",
        [](const TServerState& AState) {
            return AState.WithSubject("Projekte", "Lieferverzug Auftrag 4720").size() == 1
                && AState.WithSubject("INBOX", "Lieferverzug Auftrag 4720").empty();
        },
        &state))
        << state.Describe();
    // The folder opened and a run started on it: it is the run's preferred folder.
    OpenFolder(main, frFirstOwn);
    SendReceive(main);
    const auto serverRows = [](const TServerState& AState) {
        std::vector<std::string> rows;
        const auto found = AState.Folders.find("Projekte");
        if (found != AState.Folders.end())
            for (const TServerMessage& message : found->second)
                rows.push_back(std::to_string(message.Uid) + " " + message.Subject);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const auto profileRows = [] {
        std::vector<std::string> rows;
        S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
            const auto accounts = AContext.FAccountRepository->GetAccounts();
            if (accounts.empty())
                return;
            for (const auto& folder : AContext.FMailRepository->GetFolders(accounts.front().Id))
                if (folder.ServerId == "Projekte")
                    for (const auto& message : AContext.FMailRepository->GetMessageSummaries(folder.Id, ""))
                        rows.push_back(message.ServerId + " " + message.Subject);
        });
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    std::vector<std::string> listed;
    EXPECT_TRUE(WaitServerAfterRun(main, "the profile's Projekte to list the server's messages, each once",
        [&](const TServerState& AState) {
            listed = profileRows();
            return serverRows(AState).size() == 13 && listed == serverRows(AState);
        },
        &state))
        << state.Describe() << "\nthe profile lists:\n" << ::testing::PrintToString(listed);
    OpenFolder(main, frInbox);
    CloseAndCheck();
    EXPECT_EQ(profileRows(), serverRows(S().Server()));
}

// A folder made, renamed and deleted in the program is made, renamed and deleted on the
// server. The tree lists an account's folders in the store's order, which follows the
// server's folder list once a run has mirrored it: the step reads the row of a folder from
// the profile while the program is closed, and starts the program again on it.
TEST_F(Walk, Step13b_CreateRenameAndDeleteAFolder)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // The ribbon's Folder page: New folder, Rename folder, Delete folder.
    S().Click(main, FolderTabX, FolderTabY);
    S().Click(main, NewFolderX, NewFolderY);
    TWindow dialog = S().WaitActiveOther(main, "the new folder's dialog");
    ASSERT_TRUE(dialog);
    S().Type("Ablage");
    S().Keys("Return");
    ASSERT_TRUE(S().WaitWindowGone(dialog, "the new folder's dialog to close"));
    TServerState state;
    EXPECT_TRUE(S().WaitServer("the new folder on the server",
        [](const TServerState& AState) { return AState.Folders.count("Ablage") == 1; }, &state))
        << state.Describe();
    CloseAndCheck();
    int row = FolderRowOf("Ablage");
    ASSERT_GT(row, 0) << "the new folder is not in the profile";
    main = StartOnInbox();
    ASSERT_TRUE(main);
    ASSERT_TRUE(S().WaitRegionContent(FolderX - 50, row - 10, 150, 20, "the new folder in the folder tree"));
    S().Screenshot("folder-created");
    ASSERT_TRUE(OpenEmptyFolderAt(main, row));
    S().Click(main, FolderTabX, FolderTabY);
    S().Click(main, RenameFolderX, RenameFolderY);
    dialog = S().WaitActiveOther(main, "the folder's dialog");
    ASSERT_TRUE(dialog);
    S().Screenshot("folder-rename");
    // The dialog opens on its General page with no field focused: into the name.
    S().Click(main, FolderNameX, FolderNameY);
    S().Keys("ctrl+a");
    S().Type("Ablage 2026");
    S().Keys("Return");
    ASSERT_TRUE(S().WaitWindowGone(dialog, "the folder's dialog to close"));
    // The rename is kept locally; the next run takes it to the server.
    SendReceive(main);
    EXPECT_TRUE(WaitServerAfterRun(main, "the renamed folder on the server",
        [](const TServerState& AState) { return AState.Folders.count("Ablage 2026") == 1 && AState.Folders.count("Ablage") == 0; },
        &state))
        << state.Describe();
    OpenFolder(main, frInbox);
    CloseAndCheck();
    row = FolderRowOf("Ablage 2026");
    ASSERT_GT(row, 0) << "the renamed folder is not in the profile";
    main = StartOnInbox();
    ASSERT_TRUE(main);
    ASSERT_TRUE(S().WaitRegionContent(FolderX - 50, row - 10, 150, 20, "the renamed folder in the folder tree"));
    ASSERT_TRUE(OpenEmptyFolderAt(main, row));
    S().Click(main, FolderTabX, FolderTabY);
    S().Click(main, DeleteFolderX, DeleteFolderY);
    dialog = S().WaitActiveOther(main, "the question whether to delete the folder");
    ASSERT_TRUE(dialog);
    S().Keys("Return");
    ASSERT_TRUE(S().WaitWindowGone(dialog, "the question to close"));
    SendReceive(main);
    EXPECT_TRUE(WaitServerAfterRun(main, "the folder gone from the server",
        [](const TServerState& AState) { return AState.Folders.count("Ablage 2026") == 0 && AState.Folders.count("Projekte") == 1; },
        &state))
        << state.Describe();
    S().Click(main, StartTabX, FolderTabY);
    OpenFolder(main, frInbox);
    CloseAndCheck();
    EXPECT_EQ(FolderRowOf("Ablage 2026"), -1);
}

// Offline, a message is moved into "Projekte", read and flagged there, and moved back to
// the inbox. Once the server is back, the message is in the inbox with the flag, and no
// other message of the server took one (the message of "Projekte" with the inbox UID the
// moved one had, above all).
TEST_F(Walk, Step13c_ReadAndFlagBetweenTwoMovesOffline)
{
    ASSERT_TRUE(GAccountReady);
    // The flagged messages of the server, as "folder: subject".
    const auto flagged = [](const TServerState& AState) {
        std::set<std::string> result;
        for (const auto& [folder, messages] : AState.Folders)
            for (const TServerMessage& message : messages)
                if (message.Has("\\Flagged"))
                    result.insert(folder + ": " + message.Subject);
        return result;
    };
    const std::set<std::string> flaggedBefore = flagged(S().Server());
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    S().Imap().Stop();
    S().Drag(main, ListX, RowY(0), FolderX, FolderY(frFirstOwn));
    CloseAndCheck();
    // The dragged message, and its row in "Projekte" (the newest first).
    std::string subject;
    bool wasRead = false;
    int row = -1;
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        const auto accounts = AContext.FAccountRepository->GetAccounts();
        ASSERT_FALSE(accounts.empty());
        Velmora::Core::TEntityId moved;
        for (const auto& operation : AContext.FMailRepository->GetPendingOperations(accounts.front().Id))
            if (operation.Kind == Velmora::Domain::mokMove)
                moved = operation.MessageId;
        Velmora::Domain::TMailMessage message;
        ASSERT_TRUE(AContext.FMailRepository->TryGetMessage(moved, message)) << "no move is queued";
        subject = message.Subject;
        wasRead = message.IsRead;
        auto rows = AContext.FMailRepository->GetMessageSummaries(message.FolderId, "");
        std::stable_sort(rows.begin(), rows.end(),
            [](const auto& A, const auto& B) { return A.ReceivedUtc > B.ReceivedUtc; });
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Id == moved)
                row = static_cast<int>(i);
    });
    ASSERT_FALSE(subject.empty());
    ASSERT_GE(row, 0);
    ASSERT_LT(row, 6) << "the moved message is below the visible rows of Projekte";
    main = StartOnInbox();
    ASSERT_TRUE(main);
    // Projekte's rows, not the inbox's that stand in the same places until its list shows:
    // the rows have changed. The pointer rests on the tree since the drag, so no row changes
    // by being hovered.
    const int listTop = RowY(0) - 30, listHeight = RowY(row) + 10 - listTop;
    const std::string inboxRows = S().RegionDigest(ListX - 180, listTop, 400, listHeight);
    OpenFolder(main, frFirstOwn);
    ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the moved message's row in Projekte", [&] {
        return S().RegionDigest(ListX - 180, listTop, 400, listHeight) != inboxRows
            && S().RegionHasContent(ListX - 180, RowY(row) - 30, 400, 40);
    }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }));
    if (!wasRead)
        ContextCommand(main, row, meMarkRead);
    ContextCommand(main, row, meFlag);
    S().Drag(main, ListX, RowY(row), FolderX, FolderY(frInbox));
    ASSERT_TRUE(S().Imap().Start());
    OpenFolder(main, frInbox);
    SendReceive(main);
    std::set<std::string> expected = flaggedBefore;
    expected.insert("INBOX: " + subject);
    TServerState state;
    EXPECT_TRUE(WaitServerAfterRun(main, "the flag on the message moved back, on no other",
        [&](const TServerState& AState) {
            const auto back = AState.WithSubject("INBOX", subject);
            return back.size() == 1 && back[0].Has("\\Flagged") && back[0].Has("\\Seen") && flagged(AState) == expected;
        },
        &state))
        << state.Describe();
    // The later steps find the message as it was: its flag goes, and its read mark when it
    // had none. Its row in the inbox, read from the profile.
    CloseAndCheck();
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        const auto accounts = AContext.FAccountRepository->GetAccounts();
        ASSERT_FALSE(accounts.empty());
        Velmora::Domain::TMailFolder inbox;
        ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(accounts.front().Id, Velmora::Domain::mfkInbox, inbox));
        auto rows = AContext.FMailRepository->GetMessageSummaries(inbox.Id, "");
        std::stable_sort(rows.begin(), rows.end(), [](const auto& A, const auto& B) { return A.ReceivedUtc > B.ReceivedUtc; });
        row = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Subject == subject)
                row = static_cast<int>(i);
    });
    ASSERT_GE(row, 0);
    ASSERT_LT(row, 6);
    main = StartOnInbox();
    ASSERT_TRUE(main);
    ContextCommand(main, row, meFlag);
    if (!wasRead)
        ContextCommand(main, row, meMarkRead);
    EXPECT_TRUE(WaitServerAfterRun(main, "the message as it was before the step",
        [&](const TServerState& AState) {
            const auto back = AState.WithSubject("INBOX", subject);
            return back.size() == 1 && back[0].Has("\\Seen") == wasRead && flagged(AState) == flaggedBefore;
        },
        &state))
        << state.Describe();
    CloseAndCheck();
}

// Archiving and filing as junk create the server's folders where it has none and move
// the messages there; a later run keeps them there. Dovecot announces no CREATE-SPECIAL-USE,
// so the folders the program makes carry their names, not a special-use attribute.
TEST_F(Walk, Step14_ArchiveAndJunk)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    ContextCommand(main, 5, meArchive);
    TServerState state;
    auto archived = [](const TServerState& AState) {
        return AState.Filed("Lieferverzug Auftrag 4719", "\\Archive", "Archiv");
    };
    EXPECT_TRUE(S().WaitServer("the archived message in the server's archive", archived, &state)) << state.Describe();
    ContextCommand(main, 5, meJunk);
    auto junk = [](const TServerState& AState) {
        return AState.Filed("Lieferverzug Auftrag 4718", "\\Junk", "Junk");
    };
    EXPECT_TRUE(S().WaitServer("the junk message in the server's junk folder", junk, &state)) << state.Describe();
    // Dragged onto Archiv.
    S().Drag(main, ListX, RowY(5), FolderX, FolderY(frArchive));
    EXPECT_TRUE(S().WaitServer("the dragged message in the server's archive",
        [](const TServerState& AState) { return AState.WithSubject("INBOX", "Lieferverzug Auftrag 4717").empty(); }, &state))
        << state.Describe();
    // The ribbon's "In Archiv verschieben" (its place depends on the language's captions).
    // The selected message is read in the preview; the quick step has taken it once the
    // preview shows something else. On a busy machine the list may still be rebuilt after
    // the drag when the button is pressed, and the press finds no selection: the message
    // stays where it was, and the row is selected and the button pressed again, as a user would.
    const auto preview = [] { return S().RegionDigest(PreviewTitleX, PreviewTitleY, 400, 40); };
    const auto quickArchive = [&] {
        SelectRow(main, 5);
        std::string shown;
        EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the selected message in the preview", [&] {
            const std::string first = preview();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            shown = preview();
            return first == shown && S().RegionHasContent(PreviewTitleX, PreviewTitleY, 400, 40);
        }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }));
        S().Click(main, S().German() ? 962 : 792, S().German() ? 105 : 125);
        return shown;
    };
    std::string shown = quickArchive();
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the message to leave the list after the quick step",
        [&] { return preview() != shown; },
        [&, looks = 0]() mutable {
            if (++looks % 50 == 0)
                shown = quickArchive();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }));
    // The quick step files the message locally; the next run takes the move to the server.
    SendReceive(main);
    EXPECT_TRUE(WaitServerAfterRun(main, "the message moved by the ribbon in the server's archive",
        [](const TServerState& AState) { return AState.WithSubject("INBOX", "Lieferverzug Auftrag 4716").empty(); }, &state))
        << state.Describe();
    CloseAndCheck();
    main = StartOnInbox();
    ASSERT_TRUE(main);
    SendReceive(main);
    ContextCommand(main, 1, meFlag);
    EXPECT_TRUE(WaitServerAfterRun(main, "the next run's change on the server",
        [](const TServerState& AState) {
            const auto bill = AState.WithSubject("INBOX", "Rechnung 2026-117");
            return bill.size() == 1 && bill[0].Has("\\Flagged");
        },
        &state))
        << state.Describe();
    EXPECT_TRUE(archived(state) && junk(state)) << state.Describe();
    // The dragged and the ribbon's message stay out of the inbox, in a folder of the server.
    for (const char* subject : { "Lieferverzug Auftrag 4717", "Lieferverzug Auftrag 4716" }) {
        EXPECT_FALSE(state.FolderOf(subject).empty()) << subject << "\n" << state.Describe();
        EXPECT_NE(state.FolderOf(subject), "INBOX") << subject << "\n" << state.Describe();
    }
    // The server's folder list with its attributes: one archive and one junk folder, under
    // the program's names "Archiv" and "Junk-E-Mail" (Dovecot takes no special use from a
    // client's CREATE), and the folders the server marks keep their marks.
    const auto marked = [&](const std::string& AName, const std::string& AUse) {
        const auto found = state.Special.find(AName);
        return found != state.Special.end() && std::count(found->second.begin(), found->second.end(), AUse) == 1;
    };
    int archives = 0, junks = 0;
    for (const auto& [name, attributes] : state.Special) {
        archives += name == "Archiv" || marked(name, "\\Archive");
        junks += name == "Junk-E-Mail" || marked(name, "\\Junk");
    }
    EXPECT_EQ(archives, 1) << state.Describe();
    EXPECT_EQ(junks, 1) << state.Describe();
    EXPECT_TRUE(marked("Sent", "\\Sent") && marked("Trash", "\\Trash") && marked("Drafts", "\\Drafts")) << state.Describe();
    CloseAndCheck();
}

// A search lists its hits; opening another folder ends it, and Escape in the box ends it.
TEST_F(Walk, Step15_SearchAndLeaveTheSearch)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    S().Keys("ctrl+e");
    S().Type("Lieferverzug");
    S().Keys("Return");
    S().Screenshot("search-hits");
    // Entwürfe is empty since the draft went out: its list shows no row once the search
    // has ended.
    OpenFolder(main, frDrafts);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the empty folder without the search's rows",
        [&] { return !S().RegionHasContent(ListX - 180, RowY(0) - 30, 400, 40); }));
    OpenFolder(main, frInbox);
    S().Keys("ctrl+e");
    S().Type("Lieferverzug");
    S().Keys("Return Escape");
    // The inbox again: its newest message, no delivery notice, stands at the top.
    S().Screenshot("search-ended");
    CloseAndCheck();
}

// Stopping the IMAP server while the program runs, then starting it again: the program
// reports the failure without a form, and its next run after the start works.
TEST_F(Walk, Step16_StopAndRestartTheServer)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    S().Imap().Stop();
    SendReceive(main);
    S().Screenshot("server-down");
    for (const std::string& name : S().WindowNames())
        EXPECT_EQ(name.find(S().Text("Fehler melden", "Report")), std::string::npos) << name;
    ASSERT_TRUE(S().Imap().Start());
    SendReceive(main);
    ContextCommand(main, 4, meFlag);
    TServerState state;
    EXPECT_TRUE(WaitServerAfterRun(main, "a change after the server came back",
        [](const TServerState& AState) {
            const auto protocol = AState.WithSubject("INBOX", "Protokoll vom Dienstag");
            return protocol.size() == 1 && protocol[0].Has("\\Flagged");
        },
        &state))
        << state.Describe();
    CloseAndCheck();
}

// Killed just after the SMTP server accepted a mail, before the program could note that
// it went out: after the restart it is not sent a second time.
TEST_F(Walk, Step17_KilledWhileSending)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Ole <ole@example.test>");
    S().Keys("Tab Tab");
    S().Type("Unterbrochen");
    S().Keys("Tab");
    S().Type("Gesendet, als das Programm endete.");
    S().Keys("ctrl+Return");
    ASSERT_TRUE(S().WaitReceived("the mail at the SMTP server", before + 1));
    S().KillProgram();
    main = StartOnInbox();
    ASSERT_TRUE(main);
    // A second mail after the restart: the outbox goes out in its order, so when this one
    // has arrived every earlier one has had its chance.
    SendReceive(main);
    compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Ole <ole@example.test>");
    S().Keys("Tab Tab");
    S().Type("Nach dem Neustart");
    S().Keys("Tab");
    S().Type("Zweite Nachricht.");
    Send(compose);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the mail after the restart at the SMTP server",
        [&] { return Count("Nach dem Neustart") == 1; }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }));
    EXPECT_EQ(Count("Unterbrochen"), 1u);
    CloseAndCheck();
}

// Killed while the mail leaves the compose window: after the restart it arrives once, or,
// when the kill came while its data was being handed to the server or before the program
// recorded the server's answer (on a busy machine the program may get that far), it waits
// in the outbox marked "possibly sent", as after Step17c, whether or not the server kept
// it. When the kill came earlier still, while the message was prepared for the outbox (on
// a slow machine), it waits there marked as an interrupted preparation, with the error that
// asks the user to open and send it again. It is never lost and never sent twice.
TEST_F(Walk, Step17b_KilledRightAfterSend)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Ole <ole@example.test>");
    S().Keys("Tab Tab");
    S().Type("Abgeschickt");
    S().Keys("Tab");
    S().Type("Gesendet, kurz bevor das Programm endete.");
    S().Keys("ctrl+Return");
    ASSERT_TRUE(S().WaitWindowGone(compose, "the compose window to close after sending"));
    S().KillProgram();
    main = StartOnInbox();
    ASSERT_TRUE(main);
    SendReceive(main);
    compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Ole <ole@example.test>");
    S().Keys("Tab Tab");
    S().Type("Zweiter Versuch");
    S().Keys("Tab");
    S().Type("Zweite Nachricht.");
    Send(compose);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the mail after the restart at the SMTP server",
        [&] { return Count("Zweiter Versuch") == 1; }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }));
    CloseAndCheck();
    int inOutbox = 0;
    Velmora::Domain::TMailSendState outboxState {};
    std::string outboxError;
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
            Velmora::Domain::TMailFolder outbox;
            if (AContext.FMailRepository->TryGetFolderByKind(account.Id, Velmora::Domain::mfkOutbox, outbox))
                for (const auto& message : AContext.FMailRepository->GetMessages(outbox.Id, ""))
                    if (message.Subject == "Abgeschickt") {
                        ++inOutbox;
                        outboxState = message.SendState;
                        outboxError = message.LastError;
                    }
        }
    });
    if (Count("Abgeschickt") == 0) {
        EXPECT_EQ(inOutbox, 1) << "the mail sent before the kill is neither at the server nor in the outbox";
        if (outboxState == Velmora::Domain::mssPreparationFailed)
            EXPECT_NE(outboxError, "") << "an interrupted preparation tells the user what to do";
        else
            EXPECT_EQ(outboxState, Velmora::Domain::mssPossiblySent);
    } else {
        EXPECT_EQ(Count("Abgeschickt"), 1u);
        // Still in the outbox only when the kill came before the server's answer was
        // recorded; then it must not go out again by itself.
        EXPECT_LE(inOutbox, 1);
        if (inOutbox == 1) {
            EXPECT_EQ(outboxState, Velmora::Domain::mssPossiblySent)
                << "the mail the server kept waits in the outbox to be sent again";
        }
    }
}

// Killed while a large mail goes out, after the SMTP server took its data and before its
// reply (the server holds the reply back): the program cannot know whether the mail went.
// After the restart it stays in the outbox marked "possibly sent" for the user to decide:
// nothing lost, nothing sent a second time unasked.
TEST_F(Walk, Step17c_KilledWhileSendingALargeMail)
{
    ASSERT_TRUE(GAccountReady);
    std::string plan;
    for (int line = 0; plan.size() < 4 * 1024 * 1024; ++line)
        plan += "Zeile " + std::to_string(line) + " des Bauplans fuer das Obergeschoss\n";
    const std::string file = S().MakeFile("Bauplan.txt", plan);
    S().ClearSmtpMark("delay-started");
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    // The server takes a mail to delay@ and answers it a minute later.
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Verzoegert <delay@example.test>");
    S().Keys("Tab Tab");
    S().Type("Grosser Plan");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Grosser Plan"));
    S().Type("Der Plan im Anhang.");
    S().Click(compose, ComposeAttachX, ComposeAttachY);
    TWindow picker = S().WaitWindow(S().Text("Datei anfügen", "Attach"), "the file dialog");
    ASSERT_TRUE(picker);
    S().Type(file);
    S().Keys("Return");
    ASSERT_TRUE(S().WaitWindowGone(picker, "the file dialog to close"));
    Send(compose);
    ASSERT_TRUE(S().WaitSmtpMark("the SMTP server holding its reply to the large mail", "delay-started"));
    S().KillProgram();
    ASSERT_EQ(Count("Grosser Plan"), 1u);
    auto possiblySent = [] {
        int found = 0;
        S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
            for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
                Velmora::Domain::TMailFolder outbox;
                ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Velmora::Domain::mfkOutbox, outbox));
                for (const auto& message : AContext.FMailRepository->GetMessages(outbox.Id, ""))
                    if (message.Subject == "Grosser Plan") {
                        ++found;
                        EXPECT_EQ(message.SendState, Velmora::Domain::mssPossiblySent) << message.LastError;
                        EXPECT_TRUE(message.HasAttachments);
                    }
            }
        });
        return found;
    };
    EXPECT_EQ(possiblySent(), 1);
    main = StartOnInbox();
    ASSERT_TRUE(main);
    SendReceive(main);
    // A mail after the restart: when it has arrived, the outbox has had its run.
    compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("Ole <ole@example.test>");
    S().Keys("Tab Tab");
    S().Type("Nach dem Abbruch");
    S().Keys("Tab");
    S().Type("Dritte Nachricht.");
    Send(compose);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the mail after the restart at the SMTP server",
        [&] { return Count("Nach dem Abbruch") == 1; }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }));
    // The outbox shows the mail with its mark.
    OpenFolder(main, frOutbox);
    EXPECT_TRUE(S().WaitRegionContent(ListX - 180, RowY(0) - 30, 400, 40, "the possibly sent mail in the outbox"));
    S().Screenshot("outbox-possibly-sent");
    OpenFolder(main, frInbox);
    CloseAndCheck();
    EXPECT_EQ(Count("Grosser Plan"), 1u);
    EXPECT_EQ(possiblySent(), 1);
}

// Killed while the first run of a large folder fetches: the server keeps every message
// as it was, and the program starts again on the inbox.
TEST_F(Walk, Step18_KilledWhileSyncing)
{
    ASSERT_TRUE(GAccountReady);
    for (int i = 1; i <= 150; ++i)
        ASSERT_TRUE(S().Imap().Save("Rundschreiben", "From: Verein <verein@example.test>\nTo: walker@localhost.test\nSubject: Rundschreiben "
                + std::to_string(i) + "\nMessage-ID: <rund-" + std::to_string(i) + "@example.test>\nDate: 01 Oct 2026 10:00:00 +0200\n\nText "
                + std::to_string(i) + "\n"))
            << S().Imap().Problem;
    const TServerState before = S().Server();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // The kill comes once the run has signed in to fetch the new folder.
    const size_t logins = Logins();
    SendReceive(main);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the run's sign-in at the server", [&] { return Logins() > logins; },
        [&, looks = 0]() mutable {
            // Pressed again while the start's own run goes (see WaitServerAfterRun).
            if (++looks % 250 == 0)
                SendReceive(main);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }));
    S().KillProgram();
    main = StartOnInbox();
    ASSERT_TRUE(main);
    SendReceive(main);
    ContextCommand(main, 0, meFlag);
    TServerState state;
    EXPECT_TRUE(WaitServerAfterRun(main, "a change after the restart on the server",
        [](const TServerState& AState) {
            const auto reply = AState.WithSubject("INBOX", "Re: Grundriss Obergeschoss");
            return reply.size() == 1 && reply[0].Has("\\Flagged");
        },
        &state))
        << state.Describe();
    ASSERT_EQ(state.Folders["Rundschreiben"].size(), 150u);
    for (const TServerMessage& message : state.Folders["Rundschreiben"]) {
        std::string flags;
        for (const std::string& flag : message.Flags)
            flags += " " + flag;
        EXPECT_TRUE(message.Flags.empty()) << message.Subject << ":" << flags;
    }
    EXPECT_EQ(state.Folders["INBOX"].size(), before.Folders.at("INBOX").size());
    CloseAndCheck();
}

// Each module creates its item from its own window; after a restart all four are in the
// profile.
// The appointment's day, typed into its date field: a week ahead, so that no reminder is due.
static std::tm AppointmentDay()
{
    const std::time_t later = std::time(nullptr) + 7 * 86400;
    std::tm day {};
    localtime_r(&later, &day);
    return day;
}
static std::string DayText(const char* AFormat)
{
    const std::tm day = AppointmentDay();
    char text[32];
    std::strftime(text, sizeof text, AFormat, &day);
    return text;
}
// The appointment window's reminder list, opened and its first entry ("none") taken. The
// list has closed before the next click, which would otherwise only close it (on a slow
// machine the list can open after the keys meant for it).
static void ChooseNoReminder(const TWindow& AItem)
{
    TWalkSession& walk = TWalkSession::Get();
    const size_t windows = walk.MappedWindows();
    walk.Click(AItem, 216, 364);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the reminder list", [&] { return walk.MappedWindows() > windows; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
    walk.Keys("Home Return");
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the reminder list to close", [&] { return walk.MappedWindows() <= windows; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
}
// A new appointment from the calendar: its subject, its start day typed in the interface
// language's form and no reminder (the first entry of the reminder's list). The window
// stays open; an empty window when it did not open.
static TWindow NewAppointmentWithDay(const TWindow& AMain, const std::string& ASubject)
{
    TWalkSession& walk = TWalkSession::Get();
    walk.Activate(AMain);
    walk.Keys("ctrl+2");
    walk.Keys("ctrl+n");
    TWindow item = walk.WaitWindow(walk.Text("Termin", "appointment"), "the new appointment's window");
    if (!item)
        return item;
    walk.Activate(item);
    walk.Type(ASubject);
    walk.Keys("Tab ctrl+a");
    walk.Type(DayText(walk.German() ? "%d.%m.%Y" : "%m/%d/%Y"));
    walk.Keys("Tab");
    ChooseNoReminder(item);
    return item;
}

TEST_F(Walk, Step19_CreateAnAppointmentAContactATaskAndANote)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    const struct {
        const char* Module;
        const char* German;
        const char* English;
    } windows[] = {
        { "ctrl+2", "Termin", "appointment" },
        { "ctrl+3", "Kontakt", "contact" },
        { "ctrl+4", "Aufgabe", "task" },
        { "ctrl+5", "Notiz", "Note" },
    };
    for (const auto& each : windows) {
        S().Activate(main);
        S().Keys(each.Module);
        if (std::string(each.English) == "appointment") {
            // The calendar's first visit after the start shows its grid at once, not an empty
            // area until a view button is pressed.
            EXPECT_TRUE(S().WaitRegionContent(CalendarGridX, CalendarGridY, CalendarGridWidth, CalendarGridHeight,
                "the calendar's grid on its first visit"));
            S().Screenshot("calendar-first-visit");
        }
        if (std::string(each.English) == "contact") {
            // The account's own address book, chosen as the place of the new contact once the
            // module lists it (a contact made before goes into the local address book).
            EXPECT_TRUE(S().WaitRegionContent(OwnAddressBookNameX, OwnAddressBookY - 8, 150, 16, "the account's address book listed"));
            S().Click(main, OwnAddressBookX, OwnAddressBookY);
            S().Screenshot("contacts-module");
        }
        S().Keys("ctrl+n");
        TWindow item = S().WaitWindow(S().Text(each.German, each.English), "the new item's window");
        ASSERT_TRUE(item) << each.English;
        S().Activate(item);
        const std::string kind = each.English;
        if (kind == "appointment") {
            S().Type("Zahnarzt");
            // The start date typed in the interface language's form, the field's text replaced.
            S().Keys("Tab ctrl+a");
            S().Type(DayText(S().German() ? "%d.%m.%Y" : "%m/%d/%Y"));
            S().Keys("Tab");
            S().Screenshot("appointment-typed-date");
            // Today, without a reminder (the first entry of the reminder's list): no
            // reminder window comes between the walk's keys.
            ChooseNoReminder(item);
            S().Click(item, 53, 215);
        } else if (kind == "contact") {
            S().Type("Petra Lorenz");
            S().Click(item, 300, 455);
            S().Type("petra@example.test");
            S().Click(item, 48, 105);
        } else if (kind == "task") {
            // Typed text stays ASCII: xdotool types other letters by remapping a key for a
            // moment, and on a busy machine the program reads the key after the remap.
            S().Type("Steuerbescheid");
            S().Click(item, 48, 106);
        } else {
            S().Type("Paket bei Familie Berg");
            S().Click(item, 55, 111);
        }
        EXPECT_TRUE(S().WaitWindowGone(item, "the item's window to close after saving")) << kind;
    }
    CloseAndCheck();
    main = StartOnInbox();
    ASSERT_TRUE(main);
    CloseAndCheck();
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        bool appointment = false, contact = false, task = false, note = false;
        const auto now = Velmora::Core::TDateTime::Now();
        const std::tm day = AppointmentDay();
        for (const auto& each : AContext.FCalendarRepository->GetAppointments(
                 Velmora::Core::TDateTime::FromUnixMilliseconds(now.UnixMilliseconds() - 2LL * 86400000),
                 Velmora::Core::TDateTime::FromUnixMilliseconds(now.UnixMilliseconds() + 10LL * 86400000)))
            if (each.Subject == "Zahnarzt") {
                appointment = true;
                // On the typed day.
                EXPECT_EQ(Velmora::Domain::UtcToLocalTime(each.StartUtc).DateOnly(),
                    Velmora::Core::TDateTime::Encode(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday));
                // The end field still showed today: the saved end follows the start.
                EXPECT_GT(each.EndUtc.UnixMilliseconds(), each.StartUtc.UnixMilliseconds());
            }
        for (const auto& each : AContext.FContactRepository->GetContacts(""))
            contact = contact || (each.DisplayName == "Petra Lorenz" && each.Email1 == "petra@example.test");
        for (const auto& each : AContext.FTaskRepository->GetTasks(true))
            task = task || each.Subject == "Steuerbescheid";
        for (const auto& each : AContext.FNoteRepository->GetNotes(""))
            note = note || each.Body.find("Paket bei Familie Berg") != std::string::npos
                || each.Subject.find("Paket bei Familie Berg") != std::string::npos;
        EXPECT_TRUE(appointment);
        EXPECT_TRUE(contact);
        EXPECT_TRUE(task);
        EXPECT_TRUE(note);
    });
}

// The appointment, the contact and the task made in the program reach the account's
// collections on the DAV server.
TEST_F(Walk, Step19b_TheAppointmentAndTheContactReachTheDavServer)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    SendReceive(main);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the appointment, the contact and the task on the DAV server", [] {
        const std::string content = S().DavContent();
        // The appointment on the day typed into its date field.
        return content.find("SUMMARY:Zahnarzt") != std::string::npos && content.find("petra@example.test") != std::string::npos
            && content.find(":" + DayText("%Y%m%d") + "T") != std::string::npos && content.find("SUMMARY:Steuerbescheid") != std::string::npos;
    }, [&, polls = 0]() mutable {
        // F9 while the start's own run (the inbox first) is going does nothing, as the
        // button does: pressed again every five seconds, as a user would.
        if (++polls % 25 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    })) << DayText("%Y%m%d") << "\n" << S().DavContent();
    CloseAndCheck();
}


// A new appointment whose start day is typed with a two-digit year (4 January of next
// year) asks before its window closes: "cancel" keeps the window and what was typed,
// "save" stores it. It is stored on that day of this century, and goes to the DAV server
// on it, in its own zone.
TEST_F(Walk, Step19h_ATypedAppointmentAsksBeforeItClosesAndATwoDigitYearIsThisCentury)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    const std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    const int year = today.tm_year + 1900 + 1;
    char typed[16];
    std::snprintf(typed, sizeof typed, S().German() ? "4.1.%02d" : "1/4/%02d", year % 100);
    S().Activate(main);
    S().Keys("ctrl+2");
    S().Keys("ctrl+n");
    TWindow item = S().WaitWindow(S().Text("Termin", "appointment"), "the new appointment's window");
    ASSERT_TRUE(item);
    S().Activate(item);
    S().Type("Kontrolltermin");
    S().Keys("Tab ctrl+a");
    S().Type(typed);
    S().Keys("Tab");
    ChooseNoReminder(item);
    S().Screenshot("appointment-two-digit-year");
    S().Keys("Escape");
    TWindow question = S().WaitActiveOther(item, "the question whether to save the typed appointment");
    ASSERT_TRUE(question);
    S().Screenshot("appointment-close-question");
    // Keep editing: the window stays with what was typed.
    S().Keys("Escape");
    ASSERT_TRUE(S().WaitWindowGone(question, "the question to close"));
    S().Activate(item);
    S().Keys("Escape");
    question = S().WaitActiveOther(item, "the question again");
    ASSERT_TRUE(question);
    // Its default answer saves.
    S().Keys("Return");
    EXPECT_TRUE(S().WaitWindowGone(item, "the appointment's window to close after saving"));
    char icsDay[16];
    std::snprintf(icsDay, sizeof icsDay, "%04d0104T", year);
    SendReceive(main);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the appointment on the DAV server", [&] {
        const std::string content = S().DavContent();
        const size_t at = content.find("SUMMARY:Kontrolltermin");
        return at != std::string::npos && content.find(icsDay) != std::string::npos;
    }, [&, polls = 0]() mutable {
        if (++polls % 25 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    })) << icsDay << "\n" << S().DavContent();
    CloseAndCheck();
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        bool found = false;
        for (const auto& each : AContext.FCalendarRepository->GetAppointments(
                 Velmora::Core::TDateTime::Encode(year - 101, 1, 1), Velmora::Core::TDateTime::Encode(year + 1, 1, 1)))
            if (each.Subject == "Kontrolltermin") {
                found = true;
                EXPECT_EQ(Velmora::Domain::UtcToLocalTime(each.StartUtc).DateOnly(), Velmora::Core::TDateTime::Encode(year, 1, 4));
            }
        EXPECT_TRUE(found);
    });
}

// The local calendar date so many days from today, and its iCalendar form.
static std::tm LocalDayFromToday(int ADays)
{
    const std::time_t then = std::time(nullptr) + static_cast<std::time_t>(ADays) * 86400;
    std::tm day {};
    localtime_r(&then, &day);
    return day;
}
static std::string ICalDate(const std::tm& ADay)
{
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &ADay);
    return text;
}
static Velmora::Core::TDateTime StoreDate(const std::tm& ADay)
{
    return Velmora::Core::TDateTime::Encode(ADay.tm_year + 1900, ADay.tm_mon + 1, ADay.tm_mday);
}
// The text of an iCalendar or vCard resource with its folded lines joined and CRLF made LF.
static std::string Unfolded(std::string AText)
{
    for (size_t at = AText.find('\r'); at != std::string::npos; at = AText.find('\r', at))
        AText.erase(at, 1);
    for (size_t at = AText.find("\n "); at != std::string::npos; at = AText.find("\n ", at))
        AText.erase(at, 2);
    for (size_t at = AText.find("\n\t"); at != std::string::npos; at = AText.find("\n\t", at))
        AText.erase(at, 2);
    return AText;
}
// The lines of an unfolded text that begin with AName (a property name with ":" or ";").
static std::vector<std::string> LinesOf(const std::string& AText, const std::string& AName)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < AText.size()) {
        size_t end = AText.find('\n', start);
        if (end == std::string::npos)
            end = AText.size();
        const std::string line = AText.substr(start, end - start);
        if (line.rfind(AName, 0) == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}
// The server's resource of a collection whose unfolded text holds ANeedle: its file name
// and unfolded text, an empty name for none.
static std::pair<std::string, std::string> DavItemWith(const std::string& ACollection, const std::string& ANeedle)
{
    for (const auto& [name, text] : TWalkSession::Get().DavItems(ACollection))
        if (Unfolded(text).find(ANeedle) != std::string::npos)
            return { name, Unfolded(text) };
    return {};
}
static std::string CrLf(const std::string& AText)
{
    std::string out;
    for (const char c : AText)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}
static std::string CalendarResource(const std::string& AComponent)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another device//EN\r\n" + AComponent + "END:VCALENDAR\r\n";
}

// A change made on another device (the server's card changed, a card added there) shows
// in the contacts module that is open during the program's next run, and the store holds it.

TEST_F(Walk, Step19c_AServerChangeShowsInTheOpenContactsModule)
{
    ASSERT_TRUE(GAccountReady);
    const auto petra = DavItemWith("contacts", "petra@example.test");
    ASSERT_FALSE(petra.first.empty()) << S().DavContent();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    S().Activate(main);
    S().Keys("ctrl+3");
    ASSERT_TRUE(S().WaitRegionContent(OwnAddressBookNameX, OwnAddressBookY - 8, 150, 16, "the account's address book listed"));
    S().Click(main, OwnAddressBookX, OwnAddressBookY);
    ASSERT_TRUE(S().WaitRegionContent(ContactRowX, ContactRowY(0), ContactRowWidth, ContactRowHeight, "Petra's card in the list"));
    // The list's name column, found by its selected first row (the highlight begins at the
    // list's edge, right of the sidebar's selected book, however wide the sidebar stands):
    // a region that takes in the sidebar or the list's frame always shows content.
    int nameX = ContactRowX;
    const int nameWidth = 150;
    ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the list's selected first row", [&] {
        const int from = 240;
        const std::vector<uint32_t> row = S().PixelRow(from, ContactRowY(0) + ContactRowHeight / 2, 700);
        const auto highlight = [](uint32_t AColour) {
            const int r = static_cast<int>(AColour >> 16 & 0xff), g = static_cast<int>(AColour >> 8 & 0xff),
                      b = static_cast<int>(AColour & 0xff);
            return b > 130 && r < 80 && g < b;
        };
        for (size_t x = 1; x < row.size(); ++x)
            if (highlight(row[x]) && !highlight(row[x - 1])) {
                nameX = from + static_cast<int>(x) + 8;
                return true;
            }
        return false;
    }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }));
    // Her card alone, once the list shows the book clicked (it loads away from the window's
    // thread; the list it opened on may stand a moment longer).
    const bool alone = ::Velmora::TestWait::WaitUntil("Petra's card alone in the list",
        [&] { return !S().RegionHasContent(nameX, ContactRowY(1), nameWidth, ContactRowHeight); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    if (!alone)
        std::printf("the list as the wait gave up: %s\n", S().Screenshot("contacts-not-alone").c_str());
    EXPECT_TRUE(alone);
    // Her row as it shows alone: the server's new card (Jonas) sorts in front of her, so the
    // first row shows another card once the change is in.
    const std::string petraRow = S().RegionDigest(nameX, ContactRowY(0), nameWidth, ContactRowHeight);
    // Petra's card with a phone and a note from another device, and a card made there.
    std::string card = petra.second;
    card.replace(card.find("END:VCARD"), 9, "TEL;TYPE=CELL:+49 170 5550188\nNOTE:Vom Telefon geaendert\nEND:VCARD");
    std::string problem;
    ASSERT_TRUE(S().DavPut("contacts/" + petra.first, CrLf(card), "text/vcard", &problem)) << problem;
    ASSERT_TRUE(S().DavPut("contacts/walk-jonas-falk.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:walk-jonas-falk\r\nFN:Jonas Falk\r\nN:Falk;Jonas;;;\r\n"
        "EMAIL;TYPE=INTERNET:jonas@example.test\r\nEND:VCARD\r\n",
        "text/vcard", &problem))
        << problem;
    // The list has the new card in its first row and Petra's in the second once a run after
    // the change has read it (F9 again every five seconds while the earlier run goes, as a
    // user would).
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the server's new card in the open contacts module",
        [&] {
            return S().RegionHasContent(nameX, ContactRowY(1), nameWidth, ContactRowHeight)
                && S().RegionDigest(nameX, ContactRowY(0), nameWidth, ContactRowHeight) != petraRow;
        },
        [&, polls = 0]() mutable {
            if (++polls % 25 == 0)
                SendReceive(main);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }));
    S().Screenshot("contacts-after-server-change");
    CloseAndCheck();
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        bool jonas = false, petraChanged = false;
        for (const auto& each : AContext.FContactRepository->GetContacts("")) {
            jonas = jonas || (each.DisplayName == "Jonas Falk" && each.Email1 == "jonas@example.test");
            if (each.Email1 == "petra@example.test")
                petraChanged = each.PhoneMobile == "+49 170 5550188";
        }
        EXPECT_TRUE(jonas);
        EXPECT_TRUE(petraChanged);
    });
}

// An all-day event and a task due on a date (no time), both made on another device, are
// on their calendar day in the program; a task made in the program goes to the server
// without empty properties.
TEST_F(Walk, Step19d_AnAllDayEventAndADateOnlyTaskOnTheirDay)
{
    ASSERT_TRUE(GAccountReady);
    const std::tm day = LocalDayFromToday(9), next = LocalDayFromToday(10);
    std::string problem;
    ASSERT_TRUE(S().DavPut("calendar/walk-outing.ics",
        CalendarResource("BEGIN:VEVENT\r\nUID:walk-outing\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Betriebsausflug\r\nDTSTART;VALUE=DATE:"
                + ICalDate(day) + "\r\nDTEND;VALUE=DATE:" + ICalDate(next) + "\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT\r\n"),
        "text/calendar", &problem))
        << problem;
    ASSERT_TRUE(S().DavPut("calendar/walk-passport.ics",
        CalendarResource("BEGIN:VTODO\r\nUID:walk-passport\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Reisepass verlaengern\r\nDUE;VALUE=DATE:"
                + ICalDate(day) + "\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"),
        "text/calendar", &problem))
        << problem;
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // A task made now: a run uploads it after it read the collections, so once it is on
    // the server the server's items are in the store.
    S().Activate(main);
    S().Keys("ctrl+4");
    S().Keys("ctrl+n");
    TWindow item = S().WaitWindow(S().Text("Aufgabe", "task"), "the new task's window");
    ASSERT_TRUE(item);
    S().Activate(item);
    S().Type("Fahrkarten kaufen");
    S().Click(item, 48, 106);
    ASSERT_TRUE(S().WaitWindowGone(item, "the task's window to close after saving"));
    SendReceive(main);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the new task on the DAV server",
        [] { return !DavItemWith("calendar", "SUMMARY:Fahrkarten kaufen").first.empty(); },
        [&, polls = 0]() mutable {
            if (++polls % 25 == 0)
                SendReceive(main);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }))
        << S().DavContent();
    S().Activate(main);
    S().Keys("ctrl+4");
    S().Screenshot("tasks-date-only-due");
    CloseAndCheck();
    // The task as the program wrote it: no empty property, no due date it was not given.
    const std::string written = DavItemWith("calendar", "SUMMARY:Fahrkarten kaufen").second;
    for (const char* name : { "CATEGORIES:", "DESCRIPTION:", "LOCATION:" })
        for (const std::string& line : LinesOf(written, name))
            EXPECT_NE(line, name) << written;
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        bool outing = false, passport = false, tickets = false;
        const auto now = Velmora::Core::TDateTime::Now();
        for (const auto& each : AContext.FCalendarRepository->GetAppointments(
                 Velmora::Core::TDateTime::FromUnixMilliseconds(now.UnixMilliseconds() - 2LL * 86400000),
                 Velmora::Core::TDateTime::FromUnixMilliseconds(now.UnixMilliseconds() + 20LL * 86400000)))
            if (each.Subject == "Betriebsausflug") {
                outing = true;
                EXPECT_TRUE(each.IsAllDay);
                // The one calendar day: it begins on that date and ends with it.
                EXPECT_EQ(each.StartUtc, StoreDate(day)) << each.StartUtc.ToIso8601();
                EXPECT_EQ(each.EndUtc, StoreDate(next)) << each.EndUtc.ToIso8601();
                EXPECT_EQ(each.ShowAs, Velmora::Domain::csaFree);
            }
        for (const auto& each : AContext.FTaskRepository->GetTasks(true)) {
            if (each.Subject == "Reisepass verlaengern") {
                passport = true;
                EXPECT_EQ(each.DueUtc, StoreDate(day)) << each.DueUtc.ToIso8601();
            }
            // The new task's window gives a due date without a time (tomorrow): the server
            // holds that date, as a date.
            if (each.Subject == "Fahrkarten kaufen") {
                tickets = true;
                const auto due = LinesOf(written, "DUE");
                ASSERT_EQ(due.size(), 1u) << written;
                const auto parts = each.DueUtc.Decode();
                char date[16];
                std::snprintf(date, sizeof date, "%04d%02d%02d", parts.Year, parts.Month, parts.Day);
                EXPECT_EQ(due[0], std::string("DUE;VALUE=DATE:") + date) << written;
            }
        }
        // Each task once, in the store and on the server: an upload and the reads after it
        // keep one record of one resource.
        for (const char* subject : { "Steuerbescheid", "Fahrkarten kaufen", "Reisepass verlaengern" }) {
            size_t stored = 0, onServer = 0;
            for (const auto& each : AContext.FTaskRepository->GetTasks(true))
                stored += each.Subject == subject;
            for (const auto& [name, text] : S().DavItems("calendar"))
                onServer += Unfolded(text).find(std::string("\nSUMMARY:") + subject + "\n") != std::string::npos;
            EXPECT_EQ(stored, 1u) << subject;
            EXPECT_EQ(onServer, 1u) << subject;
        }
        EXPECT_TRUE(tickets);
        EXPECT_TRUE(outing);
        EXPECT_TRUE(passport);
    });
}

// A UTC date-time of iCalendar for a local time so many days from today.
static std::string ICalUtcAt(int ADays, int AHour, int AMinute)
{
    std::tm local = LocalDayFromToday(ADays);
    local.tm_hour = AHour;
    local.tm_min = AMinute;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    std::tm utc {};
    gmtime_r(&at, &utc);
    char text[20];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}


// One occurrence of a series made on another device, deleted with the Delete key after the
// question: the series stays on the server with that day as an exception.
TEST_F(Walk, Step19e_DeletingOneOccurrenceKeepsTheSeriesOnTheServer)
{
    ASSERT_TRUE(GAccountReady);
    // Every day of this week and the next, nearly all day long: a click into the week's
    // grid meets one of its occurrences whatever the day and the scrolled hour.
    std::string problem;
    ASSERT_TRUE(S().DavPut("calendar/walk-rounds.ics",
        CalendarResource("BEGIN:VEVENT\r\nUID:walk-rounds\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:Rundgang\r\nDTSTART:" + ICalUtcAt(-7, 0, 15)
                + "\r\nDTEND:" + ICalUtcAt(-7, 23, 45) + "\r\nRRULE:FREQ=DAILY;COUNT=21\r\nEND:VEVENT\r\n"),
        "text/calendar", &problem))
        << problem;
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    S().Activate(main);
    S().Keys("ctrl+2");
    ASSERT_TRUE(S().WaitRegionContent(CalendarGridX, CalendarGridY, CalendarGridWidth, CalendarGridHeight, "the calendar's grid"));
    // The series shows once a run read it: its label in that day of today's row.
    const int labelY = MonthLabelY(TodaysMonthRow());
    const int dayX = MonthDayX(TodaysRowDayColumn());
    SendReceive(main);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the series in the calendar's grid", [&] {
        return S().RegionHasContent(dayX - 50, labelY - 5, 100, 10);
    }, [&, polls = 0]() mutable {
        if (++polls % 25 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }));
    // An occurrence in the month view's row of today (every day of the week has one),
    // selected and deleted; the question offers the occurrence first.
    // A run that ends just after the click reloads the calendar and may drop the selection,
    // and Delete then has nothing to ask about: as a user would, the walk clicks the
    // occurrence and presses Delete again every few seconds until the question shows.
    S().Click(main, dayX, labelY);
    S().Keys("Delete");
    TWindow question = S().WaitActiveOther(main, "the question whether the occurrence or the series goes", [&, looks = 0]() mutable {
        if (++looks % 25 == 0) {
            S().Click(main, dayX, labelY);
            S().Keys("Delete");
        }
    });
    ASSERT_TRUE(question);
    S().Screenshot("delete-occurrence-question");
    S().Activate(question);
    S().Keys("Return");
    ASSERT_TRUE(S().WaitWindowGone(question, "the question to close"));
    SendReceive(main);
    std::string rounds;
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the exception of the series on the server", [&] {
        rounds = S().DavItem("calendar/walk-rounds.ics");
        return Unfolded(rounds).find("\nEXDATE") != std::string::npos;
    }, [&, polls = 0]() mutable {
        if (++polls % 25 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    })) << rounds;
    S().Screenshot("occurrence-deleted");
    CloseAndCheck();
    // The series is whole but for one day of this week or the next.
    const std::string text = Unfolded(rounds);
    EXPECT_EQ(LinesOf(text, "RRULE").size(), 1u) << text;
    EXPECT_NE(text.find("SUMMARY:Rundgang"), std::string::npos) << text;
    const auto exceptions = LinesOf(text, "EXDATE");
    ASSERT_EQ(exceptions.size(), 1u) << text;
    const std::string value = exceptions[0].substr(exceptions[0].find(':') + 1);
    EXPECT_EQ(value.find(','), std::string::npos) << text;
    bool inSeries = false;
    for (int d = -7; d < 14; ++d)
        inSeries = inSeries || value.rfind(ICalUtcAt(d, 0, 15).substr(0, 8), 0) == 0 || value.rfind(ICalDate(LocalDayFromToday(d)), 0) == 0;
    EXPECT_TRUE(inSeries) << value;
}

// A meeting made in the program: saving it opens the invitation, which reaches the
// attendee as an invitation of iCalendar (text/calendar, METHOD:REQUEST), not as a file.
TEST_F(Walk, Step19f_AMeetingInvitationReachesTheAttendeeAsAnInvitation)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow item = NewAppointmentWithDay(main, "Bauabnahme");
    ASSERT_TRUE(item);
    S().Click(item, AppointmentInviteX(), AppointmentInviteY);
    S().Screenshot("meeting-attendees");
    S().Type("Ole <ole@example.test>");
    S().Keys("Tab");
    S().Screenshot("meeting-typed");
    S().Click(item, AppointmentSaveX, AppointmentSaveY);
    TWindow compose = Compose("Bauabnahme");
    ASSERT_TRUE(compose);
    S().Screenshot("meeting-invitation");
    Send(compose);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the invitation at the SMTP server", [&] { return Count("Bauabnahme") == 1; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }));
    CloseAndCheck();
    for (const TReceived& mail : S().Received()) {
        if (mail.Header("subject") != "Bauabnahme")
            continue;
        EXPECT_NE(mail.Header("to").find("ole@example.test"), std::string::npos) << mail.Raw;
        const auto parts = Parts(mail, "text/calendar");
        ASSERT_EQ(parts.size(), 1u) << mail.Raw;
        const std::string calendar = Unfolded(parts[0].value("text", std::string()));
        EXPECT_EQ(LinesOf(calendar, "METHOD:REQUEST").size(), 1u) << calendar;
        EXPECT_NE(calendar.find("SUMMARY:Bauabnahme"), std::string::npos) << calendar;
        EXPECT_FALSE(LinesOf(calendar, "ATTENDEE").empty()) << calendar;
        EXPECT_FALSE(LinesOf(calendar, "ORGANIZER").empty()) << calendar;
        EXPECT_TRUE(Parts(mail, "application/octet-stream").empty()) << mail.Raw;
        // The part's type names the method, as the recipients' calendars read it.
        std::string raw = mail.Raw;
        std::transform(raw.begin(), raw.end(), raw.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(raw.find("method=request"), std::string::npos) << mail.Raw;
    }
}

// An appointment saved while the DAV server does not answer stays in the program and
// reaches the server on the first run after it is back.
TEST_F(Walk, Step19g_AnAppointmentSavedWhileTheDavServerIsDownReachesItLater)
{
    ASSERT_TRUE(GAccountReady);
    S().StopDav();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow item = NewAppointmentWithDay(main, "Physiotherapie");
    ASSERT_TRUE(item);
    S().Click(item, 53, 215);
    EXPECT_TRUE(S().WaitWindowGone(item, "the appointment's window to close after saving without the server"));
    S().Screenshot("appointment-saved-offline");
    ASSERT_TRUE(S().StartDav());
    SendReceive(main);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the appointment saved offline on the DAV server",
        [] { return !DavItemWith("calendar", "SUMMARY:Physiotherapie").first.empty(); },
        [&, polls = 0]() mutable {
            if (++polls % 25 == 0)
                SendReceive(main);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }))
        << S().DavContent();
    CloseAndCheck();
    const std::string text = DavItemWith("calendar", "SUMMARY:Physiotherapie").second;
    EXPECT_FALSE(LinesOf(text, "DTSTART").empty()) << text;
    EXPECT_NE(text.find(DayText("%Y%m%d")), std::string::npos) << text;
}

// The appointment window's "Ganztägiges Ereignis" box (its label) and its series choice.
constexpr int AppointmentAllDayX = 830, AppointmentAllDayY = 240;
constexpr int AppointmentSeriesX = 403, AppointmentSeriesY = 364;

// A weekly series made in the appointment window from the calendar module of AMain: its
// subject, its first day typed in the interface language's form (09:00, the window's start
// for a new item), no reminder, the series list's third entry (none, daily, weekly), saved.
static void SaveAWeeklySeries(const TWindow& AMain, const std::string& ASubject, const std::string& AGermanDay,
    const std::string& AEnglishDay, const char* AScreenshot = nullptr)
{
    TWalkSession& walk = TWalkSession::Get();
    walk.Activate(AMain);
    walk.Keys("ctrl+2");
    walk.Keys("ctrl+n");
    TWindow item = walk.WaitWindow(walk.Text("Termin", "appointment"), "the new appointment's window");
    ASSERT_TRUE(item);
    walk.Activate(item);
    walk.Type(ASubject);
    walk.Keys("Tab ctrl+a");
    walk.Type(walk.German() ? AGermanDay : AEnglishDay);
    walk.Keys("Tab");
    ChooseNoReminder(item);
    const size_t windows = walk.MappedWindows();
    walk.Click(item, AppointmentSeriesX, AppointmentSeriesY);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the series list", [&] { return walk.MappedWindows() > windows; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
    walk.Keys("Home Down Down Return");
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the series list to close", [&] { return walk.MappedWindows() <= windows; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
    if (AScreenshot)
        walk.Screenshot(AScreenshot);
    walk.Click(item, 53, 215);
    ASSERT_TRUE(walk.WaitWindowGone(item, "the series' window to close after saving"));
}

// An all-day appointment made in the window for one day goes to the server with the next
// day as its (exclusive) end, RFC 5545 §3.6.1.
TEST_F(Walk, Step19i_AnAllDayAppointmentEndsTheNextDayOnTheServer)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    const std::tm day = LocalDayFromToday(12), next = LocalDayFromToday(13);
    char typed[16];
    std::strftime(typed, sizeof typed, S().German() ? "%d.%m.%Y" : "%m/%d/%Y", &day);
    S().Activate(main);
    S().Keys("ctrl+2");
    S().Keys("ctrl+n");
    TWindow item = S().WaitWindow(S().Text("Termin", "appointment"), "the new appointment's window");
    ASSERT_TRUE(item);
    S().Activate(item);
    S().Type("Klausurtag");
    S().Keys("Tab ctrl+a");
    S().Type(typed);
    S().Keys("Tab");
    ChooseNoReminder(item);
    S().Click(item, AppointmentAllDayX, AppointmentAllDayY);
    S().Screenshot("appointment-all-day");
    S().Click(item, 53, 215);
    ASSERT_TRUE(S().WaitWindowGone(item, "the appointment's window to close after saving"));
    SendReceive(main);
    std::string written;
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the all-day appointment on the DAV server", [&] {
        written = DavItemWith("calendar", "SUMMARY:Klausurtag").second;
        return !written.empty();
    }, [&, polls = 0]() mutable {
        if (++polls % 25 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    })) << S().DavContent();
    CloseAndCheck();
    EXPECT_EQ(LinesOf(written, "DTSTART"), (std::vector<std::string> { "DTSTART;VALUE=DATE:" + ICalDate(day) })) << written;
    EXPECT_EQ(LinesOf(written, "DTEND"), (std::vector<std::string> { "DTEND;VALUE=DATE:" + ICalDate(next) })) << written;
}

// A weekly series made in the program in Berlin before the change to summer time goes to
// the server in its zone (TZID and VTIMEZONE), and its occurrences after the change keep
// their local time: in the store and on the calendar's month view.
TEST_F(Walk, Step19j_AWeeklySeriesKeepsItsTimeAcrossSummerTime)
{
    ASSERT_TRUE(GAccountReady);
    S().SetProgramEnvironment("TZ", "Europe/Berlin");
    struct TZoneBack {
        ~TZoneBack() { TWalkSession::Get().SetProgramEnvironment("TZ", ""); }
    } back;
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // Thursday, 18 March 2027 at 09:00 (the window's start for a new item), weekly.
    ASSERT_NO_FATAL_FAILURE(SaveAWeeklySeries(main, "Wochenrunde", "18.03.2027", "03/18/2027", "appointment-weekly-series"));
    SendReceive(main);
    std::string written;
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the series on the DAV server", [&] {
        written = DavItemWith("calendar", "SUMMARY:Wochenrunde").second;
        return !written.empty();
    }, [&, polls = 0]() mutable {
        if (++polls % 25 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    })) << S().DavContent();
    CloseAndCheck();
    EXPECT_EQ(LinesOf(written, "DTSTART").size(), 3u) << written; // the event's and the zone's two
    EXPECT_NE(written.find("DTSTART;TZID=Europe/Berlin:20270318T090000"), std::string::npos) << written;
    EXPECT_NE(written.find("BEGIN:VTIMEZONE"), std::string::npos) << written;
    EXPECT_NE(written.find("RRULE:FREQ=WEEKLY"), std::string::npos) << written;
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        std::vector<Velmora::Core::TDateTime> starts;
        for (const auto& each : AContext.FCalendarRepository->GetAppointments(
                 Velmora::Core::TDateTime::Encode(2027, 3, 24), Velmora::Core::TDateTime::Encode(2027, 4, 2)))
            if (each.Subject == "Wochenrunde")
                starts.push_back(each.StartUtc);
        // 25 March in winter time (08:00 UTC), 1 April in summer time (07:00 UTC): 09:00 in Berlin.
        EXPECT_EQ(starts, (std::vector<Velmora::Core::TDateTime> { Velmora::Core::TDateTime::Encode(2027, 3, 25, 8, 0),
                              Velmora::Core::TDateTime::Encode(2027, 4, 1, 7, 0) }));
    });
}

// A new account whose server already holds a task in a task list of its own (a collection
// that takes only tasks, listed before the calendar): the account's first run brings that
// task, and the runs after it keep it. The account is set back to one made a moment ago:
// its own calendar without a server, nothing read yet.
TEST_F(Walk, Step19k_ATaskInASeparateTaskListArrivesWithTheFirstRun)
{
    ASSERT_TRUE(GAccountReady);
    std::string answer;
    ASSERT_TRUE(S().DavRequest("MKCALENDAR", "aaa-aufgaben/",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:set><d:prop><d:displayname>Aufgaben</d:displayname><c:supported-calendar-component-set><c:comp name=\"VTODO\"/>"
        "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>",
        "application/xml", &answer))
        << answer;
    ASSERT_TRUE(S().DavPut("aaa-aufgaben/walk-steuer.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//EN\r\nBEGIN:VTODO\r\nUID:walk-steuer\r\n"
        "DTSTAMP:20270101T000000Z\r\nSUMMARY:Steuererklaerung abgeben\r\nPRIORITY:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
        "text/calendar", &answer))
        << answer;
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
            Velmora::Domain::TMailAccountSettings settings;
            if (!AContext.FAccountRepository->TryGetSettings(account.Id, settings) || settings.CalDavUrl.empty())
                continue;
            settings.DavSyncState.clear();
            AContext.FAccountRepository->SaveAccount(account, settings);
            for (auto calendar : AContext.FCalendarRepository->GetCalendars())
                if (calendar.AccountId == account.Id && calendar.IsDefault) {
                    calendar.ServerId.clear();
                    AContext.FCalendarRepository->SaveCalendar(calendar);
                }
        }
    });
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // A task made now: a run uploads it after it read the collections, so once it is on
    // the server the server's tasks are in the store.
    S().Activate(main);
    S().Keys("ctrl+4");
    S().Keys("ctrl+n");
    TWindow item = S().WaitWindow(S().Text("Aufgabe", "task"), "the new task's window");
    ASSERT_TRUE(item);
    S().Activate(item);
    S().Type("Belege sortieren");
    S().Click(item, 48, 106);
    ASSERT_TRUE(S().WaitWindowGone(item, "the task's window to close after saving"));
    SendReceive(main);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the new task on the DAV server",
        [] {
            return !DavItemWith("aaa-aufgaben", "SUMMARY:Belege sortieren").first.empty()
                || !DavItemWith("calendar", "SUMMARY:Belege sortieren").first.empty();
        },
        [&, polls = 0]() mutable {
            if (++polls % 25 == 0)
                SendReceive(main);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }))
        << S().DavContent();
    // A second run (incremental) after the first.
    SendReceive(main);
    S().Activate(main);
    S().Keys("ctrl+4");
    S().Screenshot("tasks-separate-task-list");
    CloseAndCheck();
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        size_t found = 0;
        for (const auto& each : AContext.FTaskRepository->GetTasks(true))
            if (each.Subject == "Steuererklaerung abgeben") {
                ++found;
                EXPECT_NE(each.ServerId.find("/aaa-aufgaben/walk-steuer.ics"), std::string::npos) << each.ServerId;
                EXPECT_EQ(each.Priority, Velmora::Domain::mpHigh);
            }
        EXPECT_EQ(found, 1u);
    });
}

// "Weekly until a Thursday" made in the program in Berlin ends on that Thursday on the
// server: the server's own expansion (a time-range query) finds the series on that day and
// on the one before, not on the Thursday after. The series is made in the window, its end
// given as the series window's end date would give it.
TEST_F(Walk, Step19l_ASeriesEndedOnOneOfItsDaysEndsThereOnTheServer)
{
    ASSERT_TRUE(GAccountReady);
    S().SetProgramEnvironment("TZ", "Europe/Berlin");
    struct TZoneBack {
        ~TZoneBack() { TWalkSession::Get().SetProgramEnvironment("TZ", ""); }
    } back;
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // Thursday, 8 April 2027 at 09:00 (the window's start for a new item), weekly.
    ASSERT_NO_FATAL_FAILURE(SaveAWeeklySeries(main, "Lesekreis", "08.04.2027", "04/08/2027"));
    SendReceive(main);
    std::string resource;
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the series on the DAV server", [&] {
        resource = DavItemWith("calendar", "SUMMARY:Lesekreis").first;
        return !resource.empty();
    }, [&, polls = 0]() mutable {
        if (++polls % 25 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    })) << S().DavContent();
    CloseAndCheck();
    ASSERT_FALSE(resource.empty());
    // Until Thursday, 29 April: what the series window's end date gives the series.
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        bool changed = false;
        for (auto each : AContext.FCalendarRepository->GetAppointments(
                 Velmora::Core::TDateTime::Encode(2027, 4, 7), Velmora::Core::TDateTime::Encode(2027, 4, 10)))
            if (each.Subject == "Lesekreis" && !changed) {
                const Velmora::Core::TEntityId master = each.IsOccurrence ? each.SeriesMasterId : each.Id;
                ASSERT_TRUE(AContext.FCalendarRepository->TryGetAppointment(master, each)) << master;
                each.RecurrenceRange = Velmora::Domain::rrkEndDate;
                each.RecurrenceEndUtc = Velmora::Core::TDateTime::Encode(2027, 4, 29);
                AContext.FCalendarRepository->SaveAppointment(each);
                changed = true;
            }
        EXPECT_TRUE(changed);
    });
    main = StartOnInbox();
    ASSERT_TRUE(main);
    SendReceive(main);
    std::string written;
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the series' end on the DAV server", [&] {
        written = DavItemWith("calendar", "SUMMARY:Lesekreis").second;
        return written.find("UNTIL=") != std::string::npos;
    }, [&, polls = 0]() mutable {
        if (++polls % 25 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    })) << S().DavContent();
    CloseAndCheck();
    // 23:59:59 of 29 April in Berlin (summer time) is 21:59:59 UTC.
    EXPECT_NE(written.find("UNTIL=20270429T215959Z"), std::string::npos) << written;
    const struct {
        const char* Day;
        bool Found;
    } days[] = {
        { "20270422", true },
        { "20270429", true },
        { "20270506", false },
    };
    for (const auto& day : days) {
        std::string answer;
        EXPECT_TRUE(S().DavRequest("REPORT", "calendar/",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:calendar-query xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/></d:prop><c:filter>"
            "<c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"><c:time-range start=\""
                + std::string(day.Day) + "T000000Z\" end=\"" + std::string(day.Day)
                + "T235959Z\"/></c:comp-filter></c:comp-filter></c:filter></c:calendar-query>",
            "application/xml", &answer))
            << answer;
        EXPECT_EQ(answer.find(resource) != std::string::npos, day.Found) << day.Day << "\n" << answer;
    }
}

// Writing: a click far under the first line puts the caret behind it, bold switched on
// and off around spaces holds for what follows, a bulleted list; the received mail has no
// empty Cc header, no editor attribute and no bare span, and its plain text keeps the list.
TEST_F(Walk, Step30_WriteWithAClickBelowTheTextBoldAroundSpacesAndAList)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("eva@example.test");
    S().Keys("Tab Tab");
    S().Type("Schreibprobe");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Schreibprobe"));
    S().Type("Hallo Eva,");
    // Far under the only line: the caret goes behind it.
    S().Click(compose, 640, 760);
    S().Type(" das ist ");
    S().Keys("ctrl+b");
    S().Type("wichtig");
    S().Keys("ctrl+b");
    S().Type(" und normal.");
    S().Keys("Return");
    S().Click(compose, ComposeBulletsX, ComposeBulletsY);
    S().Type("Punkt eins");
    S().Keys("Return");
    S().Type("Punkt zwei");
    S().Screenshot("compose-written");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the mail at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    EXPECT_FALSE(mail.Mime["headers"].contains("cc")) << mail.Raw;
    const std::string plain = Text(mail, "text/plain");
    EXPECT_NE(plain.find("Hallo Eva, das ist wichtig und normal."), std::string::npos) << plain;
    EXPECT_NE(plain.find("- Punkt eins\n- Punkt zwei"), std::string::npos) << plain;
    const std::string html = Text(mail, "text/html");
    EXPECT_NE(html.find("font-weight:bold\">wichtig<"), std::string::npos) << html;
    EXPECT_EQ(html.find("data-vel-"), std::string::npos) << html;
    EXPECT_EQ(html.find("<span>"), std::string::npos) << html;
    CloseAndCheck();
}

// Paste: HTML with bold text and a link from another program stays formatted, a picture
// from the clipboard goes out as an inline part of the mail.
TEST_F(Walk, Step31_PasteHtmlAndAPictureFromTheClipboard)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    const std::string html = S().MakeFile("clip.html", "<html><body><b>fett</b> und <a href=\"https://example.test/\">Link</a></body></html>");
    // A 1 x 1 PNG.
    const std::string png = S().MakeFile("clip.png",
        Velmora::Core::Base64Decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"));
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("eva@example.test");
    S().Keys("Tab Tab");
    S().Type("Eingefuegt");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Eingefuegt"));
    // Another program (xclip) owns the clipboard with the HTML, then with the picture.
    ASSERT_EQ(std::system(("xclip -selection clipboard -t text/html -i " + html).c_str()), 0);
    S().Keys("ctrl+v");
    S().Keys("Return");
    ASSERT_EQ(std::system(("xclip -selection clipboard -t image/png -i " + png).c_str()), 0);
    S().Keys("ctrl+v");
    S().Screenshot("compose-pasted");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the mail at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    const std::string sent = Text(mail, "text/html");
    EXPECT_NE(sent.find("https://example.test/"), std::string::npos) << sent;
    EXPECT_TRUE(sent.find(">fett</") != std::string::npos) << sent;
    EXPECT_NE(sent.find("src=\"cid:"), std::string::npos) << sent;
    EXPECT_EQ(Parts(mail, "image/png").size(), 1u) << mail.Raw;
    CloseAndCheck();
}

// Closing: an untouched new message closes without a question and leaves no draft; a
// changed one asks the same question closed by Escape in the To field and by Alt+F4.
TEST_F(Walk, Step33_CloseEachWay)
{
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // Untouched, closed with Escape and with Alt+F4: gone without a question.
    for (const char* keys : { "Escape", "alt+F4" }) {
        TWindow compose = NewCompose();
        ASSERT_TRUE(compose);
        S().Keys(keys);
        EXPECT_TRUE(S().WaitWindowGone(compose, "the untouched compose window to close")) << keys;
    }
    // Changed (a subject), closed with Escape in the To field and with Alt+F4: the question
    // each time; its Cancel keeps the window, and the last close discards the message.
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Keys("Tab Tab");
    S().Type("Nur ein Betreff");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Nur ein Betreff"));
    S().Click(compose, ComposeToX, ComposeToY);
    for (const char* keys : { "Escape", "alt+F4" }) {
        S().Keys(keys);
        TWindow question = S().WaitActiveOther(compose, "the question whether to keep the message as a draft");
        ASSERT_TRUE(question) << keys;
        S().Activate(question);
        S().Keys("Escape");
        ASSERT_TRUE(S().WaitWindowGone(question, "the question to close")) << keys;
        S().Activate(compose);
    }
    // The last close keeps it as a draft (the question's default answer).
    S().Keys("alt+F4");
    TWindow question = S().WaitActiveOther(compose, "the question whether to keep the message as a draft");
    ASSERT_TRUE(question);
    S().Activate(question);
    S().Keys("Return");
    ASSERT_TRUE(S().WaitWindowGone(compose, "the compose window to close after saving"));
    CloseAndCheck();
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        int kept = 0;
        for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
            Velmora::Domain::TMailFolder folder;
            ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Velmora::Domain::mfkDrafts, folder));
            for (const auto& message : AContext.FMailRepository->GetMessages(folder.Id, "")) {
                EXPECT_NE(message.Subject, "") << "an untouched message left a draft";
                kept += message.Subject == "Nur ein Betreff";
            }
        }
        EXPECT_EQ(kept, 1);
    });
}

// In English the window shows the standard folders by their English names while the store
// keeps the names it gave them, counts in the singular for one, and writes dates the
// English way. The walk reads only window names and pixels, so the step keeps the English
// inbox as a screenshot for a person and asks the program's own naming, over the profile
// the walk has built, for the folder names, the count and the date the window shows.
TEST_F(Walk, Step40_TheEnglishWindowShowsEnglishFoldersCountsAndDates)
{
    if (S().Language() != "en")
        GTEST_SKIP() << "the walk runs in " << S().Language() << "; this step belongs to the English one";
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    std::printf("the English inbox: %s\n", S().Screenshot("english-inbox").c_str());
    // The window names the walk can read are English too.
    for (const std::string& name : S().WindowNames())
        EXPECT_EQ(name.find("Posteingang"), std::string::npos) << name;
    CloseAndCheck();
    namespace UI = Velmora::UI;
    namespace Domain = Velmora::Domain;
    UI::InitializeLocalization(UI::ProgramLanguageFolder(), S().Language());
    S().WithStore([](Velmora::Infrastructure::TVelmoraContext& AContext) {
        const std::pair<Domain::TMailFolderKind, const char*> english[] = { { Domain::mfkInbox, "Inbox" },
            { Domain::mfkDrafts, "Drafts" }, { Domain::mfkSent, "Sent Items" }, { Domain::mfkDeleted, "Deleted Items" },
            { Domain::mfkJunk, "Junk Email" }, { Domain::mfkArchive, "Archive" }, { Domain::mfkOutbox, "Outbox" } };
        int inboxes = 0;
        for (const auto& account : AContext.FAccountRepository->GetAccounts())
            for (const Domain::TMailFolder& folder : AContext.FMailRepository->GetFolders(account.Id)) {
                for (const auto& [kind, name] : english) {
                    if (folder.Kind != kind)
                        continue;
                    // The store's own name (or IMAP's INBOX) is shown by the kind's name; a
                    // name the server or the user gave stays.
                    bool stored = folder.DisplayName == "INBOX";
                    for (const Domain::TStandardFolderName& standard : Domain::StandardFolderNames)
                        stored = stored || (standard.Kind == kind && folder.DisplayName == standard.Name);
                    EXPECT_EQ(UI::ShownFolderName(folder), stored ? std::string(name) : folder.DisplayName) << folder.DisplayName;
                }
                if (folder.Kind != Domain::mfkInbox)
                    continue;
                ++inboxes;
                EXPECT_EQ(UI::ShownFolderName(folder), "Inbox") << folder.DisplayName;
                const auto messages = AContext.FMailRepository->GetMessages(folder.Id, "");
                ASSERT_FALSE(messages.empty());
                const int32_t total = static_cast<int32_t>(messages.size());
                const std::string counts = total == 1
                    ? UI::LocalizedFormat("main.status.mailCountsOne", "1 Element · %d ungelesen", { folder.UnreadCount })
                    : UI::LocalizedFormat("main.status.mailCounts", "%d Elemente · %d ungelesen", { total, folder.UnreadCount });
                EXPECT_TRUE(std::regex_match(counts, std::regex(total == 1 ? "1 item · [0-9]+ unread" : "[0-9]+ items · [0-9]+ unread")))
                    << counts;
                const Velmora::Core::TDateTime received = Domain::UtcToLocalTime(messages.front().ReceivedUtc);
                const std::string date = UI::InterfaceDateText(received, UI::idsNumericDate);
                EXPECT_TRUE(std::regex_match(date, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{4}"))) << date;
                const std::string longDate = UI::InterfaceDateText(received, UI::idsLongDate);
                EXPECT_TRUE(std::regex_search(longDate, std::regex("^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), ")))
                    << longDate;
            }
        EXPECT_GE(inboxes, 1);
    });
    UI::FinalizeLocalization();
}

namespace {

// What the print command hands the report manager, for the English step: the message the
// user selected in the mail module.
class TWalkPrintHost final : public Velmora::UI::IVelPrintCommandHost {
public:
    Velmora::UI::TVelmoraModule ActiveModule() override { return Velmora::UI::vmmMail; }
    bool TryGetSelectedMessage(Velmora::Domain::TMailMessage& AMessage) override
    {
        AMessage = Message;
        return true;
    }
    bool TryGetSelectedAppointment(Velmora::Domain::TAppointment&) override { return false; }
    bool TryGetSelectedContact(Velmora::Domain::TContact&) override { return false; }
    bool TryGetSelectedTask(Velmora::Domain::TMailTask&) override { return false; }
    bool TryGetSelectedNote(Velmora::Domain::TNote&) override { return false; }
    std::string ProfileDatabasePath() override { return Velmora::UI::Walk::TWalkSession::Get().DataRoot() + "/profile.vdb"; }
    void OpenReportManager(const std::string&, Velmora::Application::TBrimvaleReportKind,
        std::shared_ptr<velReport::TvrMemoryDataSource> AData) override
    {
        Data = std::move(AData);
    }
    void Status(const std::string& AText) override { Texts.push_back(AText); }

    Velmora::Domain::TMailMessage Message;
    std::shared_ptr<velReport::TvrMemoryDataSource> Data;
    std::vector<std::string> Texts;
};

}

// In English the program says in English what it does: the account window's status line for
// a new account and for a loaded one, the outbox's possibly sent message (Step17c left one:
// its state in place of the date, the stored reason in the preview line) and a printed
// message's date and page count. The walk reads only window names and pixels, so the step
// keeps the English outbox as a screenshot for a person and asks the account window's
// presenter, the message list's model and the print command, over the profile the walk has
// built, for what the windows show; the printed page is written as PDF and read back by
// pdftotext.
TEST_F(Walk, Step41_TheEnglishProgramTellsTheWizardTheOutboxAndAPrintInEnglish)
{
    if (S().Language() != "en")
        GTEST_SKIP() << "the walk runs in " << S().Language() << "; this step belongs to the English one";
    ASSERT_TRUE(GAccountReady);
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    OpenFolder(main, frOutbox);
    EXPECT_TRUE(S().WaitRegionContent(ListX - 180, RowY(0) - 30, 400, 40, "the possibly sent mail in the English outbox"));
    std::printf("the English outbox: %s\n", S().Screenshot("english-outbox").c_str());
    OpenFolder(main, frInbox);
    CloseAndCheck();
    namespace UI = Velmora::UI;
    namespace Domain = Velmora::Domain;
    // Printing lays out text with Qt's fonts (offscreen, as the walk's own process draws).
    static int argc = 1;
    static char name[] = "UIWalkTests";
    static char* argv[] = { name, nullptr };
    if (QCoreApplication::instance() == nullptr)
        new QGuiApplication(argc, argv);
    UI::InitializeLocalization(UI::ProgramLanguageFolder(), S().Language());
    const std::regex german("Möglicherweise|Konto|gesendet|Seite|Nachricht");
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        const auto accounts = AContext.FAccountRepository->GetAccounts();
        ASSERT_FALSE(accounts.empty());
        // The account window: a new account, then the walk's own one loaded.
        UI::TAccountDialogEnvironment environment;
        environment.Accounts = AContext.FAccountService.get();
        environment.Post = [](std::function<void()>) {};
        UI::TAccountDialogPresenter presenter(std::move(environment));
        presenter.PrepareNewAccount();
        EXPECT_EQ(presenter.Controls().Status, "New account – enter the email address and configure it automatically.");
        presenter.LoadAccounts(accounts.front().Id);
        EXPECT_EQ(presenter.Controls().Status, "Account settings loaded.");

        // The outbox's list: the possibly sent message says so in English.
        int possiblySent = 0;
        for (const auto& account : accounts) {
            Domain::TMailFolder outbox;
            if (!AContext.FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkOutbox, outbox))
                continue;
            const auto messages = AContext.FMailRepository->GetMessages(outbox.Id, "");
            UI::TMessageListModel model;
            model.ApplySnapshot(messages, std::vector<std::string>(7), false, "");
            for (int32_t i = 0; i < static_cast<int32_t>(messages.size()); ++i) {
                if (messages[static_cast<size_t>(i)].SendState != Domain::mssPossiblySent)
                    continue;
                ++possiblySent;
                EXPECT_EQ(model.DisplayDate(i), "Possibly sent");
                const std::string reason = model.CleanPreview(i);
                EXPECT_EQ(reason.rfind("Possibly sent: ", 0), 0u) << reason;
                EXPECT_NE(reason.find("Send the message again or file it as sent."), std::string::npos) << reason;
                EXPECT_FALSE(std::regex_search(reason, german)) << reason;
            }
        }
        EXPECT_GE(possiblySent, 1) << "the outbox keeps the large mail of Step17c";

        // A printed inbox message: its date in the English form, the page counted in English.
        Domain::TMailFolder inbox;
        ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(accounts.front().Id, Domain::mfkInbox, inbox));
        const auto received = AContext.FMailRepository->GetMessages(inbox.Id, "");
        ASSERT_FALSE(received.empty());
        TWalkPrintHost host;
        host.Message = received.front();
        UI::TVelPrintCommand command(host);
        command.BackstagePrintButtonClick();
        ASSERT_NE(host.Data, nullptr) << (host.Texts.empty() ? std::string() : host.Texts.back());
        std::unique_ptr<velReport::TvrReport> report
            = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        report->RegisterDataSource(host.Data);
        auto rendered = velReport::TvrRenderEngine::Render(report.get(), 46374.5, velReport::VrReportTextMeasurer());
        ASSERT_NE(rendered, nullptr);
        std::filesystem::create_directories(S().OutputFolder());
        const std::string pdf = S().OutputFolder() + "/english-print.pdf";
        velReport::VrWritePdfFile(*rendered, pdf);
        std::string text;
        ASSERT_EQ(Velmora::Infrastructure::Testing::RunProgram({ "pdftotext", "-layout", pdf, "-" }, &text), 0);
        std::printf("the English print: %s\n", pdf.c_str());
        EXPECT_TRUE(std::regex_search(text, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{4},? [0-9]{1,2}:[0-9]{2}.(AM|PM)"))) << text;
        EXPECT_FALSE(std::regex_search(text, std::regex("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}"))) << text;
        EXPECT_NE(text.find("Page 1 of " + std::to_string(rendered->Count())), std::string::npos) << text;
        EXPECT_EQ(text.find("Seite"), std::string::npos) << text;
    });
    UI::FinalizeLocalization();
}

// A plain-text mail ("Nur Text") with a table typed as lines of pipes and spaces reaches
// the server as it was typed: the lines with every space and pipe, the empty line, no
// markup from the formatting keys pressed on the way, and no HTML part.
TEST_F(Walk, Step55_APlainTextMailWithATableLineArrivesAsTyped)
{
    ASSERT_TRUE(GAccountReady);
    const size_t before = S().Received().size();
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type(S().Address());
    S().Keys("Tab Tab");
    S().Type("Preisliste");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Preisliste"));
    // "Text formatieren" (its tab is narrower in English), then "Nur Text", which gives
    // the body the keys.
    S().Click(compose, S().German() ? 167 : 145, 46);
    S().Click(compose, 101, 105);
    S().Type("Hallo,");
    S().Keys("Return Return");
    S().Type("Name | Menge | Preis");
    S().Keys("Return");
    S().Type("Kaffee |  2    | 3,50");
    S().Keys("Return");
    S().Type("Tee    | 10    | 1,20");
    S().Keys("Return Return");
    S().Type("Bitte ");
    S().Keys("ctrl+b");
    S().Type("bald");
    S().Keys("ctrl+b ctrl+e");
    S().Type(" antworten.");
    S().Keys("Return");
    S().Screenshot("compose-plain-table");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the plain mail at the SMTP server", before + 1));
    const TReceived mail = S().Received().at(before);
    EXPECT_EQ(mail.Header("subject"), "Preisliste");
    EXPECT_EQ(mail.Envelope["rcpt_tos"], nlohmann::json::array({ S().Address() }));
    EXPECT_TRUE(Parts(mail, "text/html").empty()) << mail.Raw;
    std::string plain = Text(mail, "text/plain");
    while (!plain.empty() && plain.back() == '\n')
        plain.pop_back();
    EXPECT_EQ(plain, "Hallo,\n\nName | Menge | Preis\nKaffee |  2    | 3,50\nTee    | 10    | 1,20\n\nBitte bald antworten.") << mail.Raw;
    CloseAndCheck();
}

// Last: the SMTP peer keeps its own credential, so nothing is sent after the password changed.
// A changed password on the server: the program shows the sign-in failure without the
// error report form, offers the account's password, and after the new one the next run
// is clean.
TEST_F(Walk, Step90_ChangedPasswordIsRecoveredThroughThePrompt)
{
    ASSERT_TRUE(GAccountReady);
    S().Imap().SetPassword("neues-kennwort");
    S().StartProgram();
    TWindow main = S().MainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the failed sign-in at the server",
        [] { return S().Imap().Log().find("auth failed") != std::string::npos
                 || S().Imap().Log().find("Login aborted") != std::string::npos; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }));
    for (const std::string& name : S().WindowNames())
        EXPECT_EQ(name.find(S().Text("Fehler melden", "Report")), std::string::npos) << name;
    // The program asks whether the password changed and offers the account's settings at
    // the password field: yes.
    TWindow question = S().WaitActiveOther(main, "the question after the refused sign-in");
    ASSERT_TRUE(question);
    S().Screenshot("password-prompt");
    S().Activate(question);
    S().Keys("Return");
    TWindow settings = S().WaitWindow(S().Text("Kontoeinstellungen", "Account settings"), "the account settings");
    ASSERT_TRUE(settings);
    S().Activate(settings);
    S().Screenshot("password-field");
    S().Keys("ctrl+a");
    S().Type("neues-kennwort");
    ASSERT_TRUE(SaveAccountSettings(settings, "the account settings to close after Speichern"));
    const size_t logins = Logins();
    SendReceive(main);
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("a sign-in with the new password", [&] { return Logins() > logins; },
        [&, looks = 0]() mutable {
            // Pressed again while another run goes (see WaitServerAfterRun).
            if (++looks % 50 == 0)
                SendReceive(main);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }));
    CloseAndCheck();
}

// A reply to a long mail (about 1 MB of HTML, a quote of many paragraphs): Enter, bold over
// the typed line and a paste of 10 KB in the reply, and the reply that goes out holds all
// of it. The program's longest main-thread turn from the first key until the reply is at
// the server is logged (it notes its long turns in the file VELMORA_TURN_TRACE_FILE names).
TEST_F(Walk, Step50_ReplyToALongMailWithEnterBoldAndPaste)
{
    ASSERT_TRUE(GAccountReady);
    // The account signs in with the password the SMTP server knows, on both sides (a step
    // before may have changed it on the IMAP server and in the program).
    const std::string password = "testpass";
    if (S().Imap().Password() != password) {
        S().Imap().SetPassword(password);
        S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
            for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
                Velmora::Domain::TMailAccountSettings settings;
                if (AContext.FAccountRepository->TryGetSettings(account.Id, settings) && !settings.CredentialKey.empty())
                    AContext.FCredentialVault->StoreSecret(settings.CredentialKey, password);
            }
        });
    }
    const std::string subject = "Langer Bericht";
    std::string html = "<html><head><meta charset=\"utf-8\"></head><body><p>Guten Tag,</p><p>hier der Bericht.</p>"
                       "<blockquote>\r\n";
    int paragraphs = 0;
    for (; html.size() < 1024 * 1024; ++paragraphs) {
        html += "<p>Absatz " + std::to_string(paragraphs) + " des Berichts mit <b>fett</b> und einem <a href=\"https://example.test/"
            + std::to_string(paragraphs) + "\">Verweis</a>,\r\n";
        for (int k = 0; k < 12; ++k)
            html += "dann noch ein wenig mehr Text bis zum Ende des Absatzes, damit die Zeilen umbrechen,\r\n";
        html += "Ende.</p>\r\n";
    }
    html += "</blockquote></body></html>\r\n";
    ASSERT_TRUE(S().Imap().Save("INBOX",
        "From: Archiv <archiv@example.test>\r\nTo: walker@localhost.test\r\nSubject: " + subject
            + "\r\nMessage-ID: <langer-bericht@example.test>\r\nDate: 31 Dec 2026 09:00:00 +0100\r\nMIME-Version: 1.0\r\n"
              "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            + html))
        << S().Imap().Problem;
    std::string pasted;
    for (int i = 0; pasted.size() < 10 * 1024; ++i)
        pasted += "<p>Eingefuegter Absatz " + std::to_string(i) + " mit <i>kursivem</i> Text und mehr Woertern.</p>";
    const std::string clip = S().MakeFile("long-reply-clip.html", "<html><body>" + pasted + "</body></html>");
    const std::string turns = S().MakeFile("long-reply-turns.txt", "");
    const size_t before = S().Received().size();
    S().SetProgramEnvironment("VELMORA_TURN_TRACE_FILE", turns);
    TWindow main = StartOnInbox();
    S().SetProgramEnvironment("VELMORA_TURN_TRACE_FILE", {});
    ASSERT_TRUE(main);
    SendReceive(main);
    // The long mail is the newest: once fetched, the first row answers it.
    TWindow compose;
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the reply to the long mail", [&] {
        SelectRow(main, 0);
        S().Keys("ctrl+r");
        TWindow question = S().WaitActiveOther(main, "the question whether to keep the original");
        if (!question)
            return false;
        S().Activate(question);
        S().Keys("Return");
        S().WaitWindowGone(question, "the question to close");
        const std::string caption = " \xE2\x80\x93 " + S().Text("Nachricht", "message");
        TWindow reply = S().WaitWindow(caption, "a reply's window");
        if (!reply)
            return false;
        // (The caption's word for the window is matched by the window search in any case.)
        for (const std::string& name : S().WindowNames()) {
            if (name.find(ReplyPrefix() + subject) != std::string::npos) {
                compose = Compose(ReplyPrefix() + subject);
                return static_cast<bool>(compose);
            }
        }
        // The reply to another message (the long one is not fetched yet): closed unchanged.
        S().Activate(reply);
        S().Keys("Escape");
        S().WaitWindowGone(reply, "the other reply to close");
        return false;
    }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }));
    ASSERT_TRUE(compose);
    S().Activate(compose);
    // The body's top as the window opens: the loading text while its layout runs.
    const auto body = [] { return S().RegionDigest(ReplyBodyX, ReplyBodyY, 500, 200); };
    const std::string opened = body();
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const long long started = now();
    S().Type("Vielen Dank fuer den Bericht.");
    S().Keys("Return");
    S().Type("Zweite Zeile");
    S().Keys("shift+Home");
    S().Keys("ctrl+b");
    S().Keys("Right");
    S().Keys("Return");
    ASSERT_EQ(std::system(("xclip -selection clipboard -t text/html -i " + clip).c_str()), 0);
    S().Keys("ctrl+v");
    S().Type("Gruss");
    // The keys typed while the body was laid out show in it once it is.
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the long body shown", [&] { return body() != opened; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }));
    // For the picture: the held keys go in one per turn; it is taken once the body's top
    // stays as it is for a second.
    std::string last;
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the typed reply to settle", [&] {
        const std::string now = body();
        return std::exchange(last, now) == now;
    }, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); }));
    S().Screenshot("long-reply-written");
    Send(compose);
    ASSERT_TRUE(S().WaitReceived("the reply to the long mail at the SMTP server", before + 1));
    const long long finished = now();
    // The program's long turns from the first key until the reply was at the server (the
    // keys go in while the program works: its turns cannot be told apart by the key).
    double longest = 0;
    int longTurns = 0;
    {
        std::ifstream in(turns);
        long long end = 0;
        double gap = 0;
        while (in >> end >> gap) {
            if (end - static_cast<long long>(gap) < started || end > finished)
                continue;
            longest = std::max(longest, gap);
            ++longTurns;
        }
    }
    std::printf("longest main-thread turn while typing, Enter, bold and a 10 KB paste in a reply to %zu KB of HTML and"
                " sending it: %.1f ms (%d turns over 20 ms in %lld ms)\n",
        html.size() / 1024, longest, longTurns, finished - started);
    const TReceived mail = S().Received().at(before);
    EXPECT_EQ(mail.Header("subject"), ReplyPrefix() + subject);
    const std::string sent = Text(mail, "text/html");
    EXPECT_NE(sent.find("Vielen Dank fuer den Bericht."), std::string::npos) << sent.substr(0, 2000);
    EXPECT_NE(sent.find("font-weight:bold\">Zweite Zeile<"), std::string::npos) << sent.substr(0, 2000);
    EXPECT_NE(sent.find("Eingefuegter Absatz 80 mit"), std::string::npos) << sent.substr(0, 4000);
    EXPECT_NE(sent.find("Gruss"), std::string::npos) << sent.substr(0, 4000);
    // The quote came along whole.
    EXPECT_NE(sent.find("Absatz " + std::to_string(paragraphs - 1) + " des Berichts"), std::string::npos);
    CloseAndCheck();
}

// A second account joins the profile (Wilma's mailbox on the same server). With a folder of
// that account selected, Ctrl+N writes from it: the draft saved in the compose window is
// the second account's, from its address, in its Drafts; the first account's Drafts gains
// nothing.
TEST_F(Walk, Step96_NewMailFromTheSecondAccountsFolder)
{
    ASSERT_TRUE(GAccountReady);
    // The first account's folders shown at the top of the tree, below its row.
    int firstRows = 0;
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        const auto accounts = AContext.FAccountRepository->GetAccounts();
        ASSERT_FALSE(accounts.empty());
        for (const auto& folder : AContext.FMailRepository->GetNavigationFolders(accounts.front().Id))
            firstRows += folder.ParentId.empty() && Velmora::Domain::IsFolderShownInNavigation(folder);
    });
    const std::string second = S().SeedSecondAccount();
    std::string output;
    ASSERT_EQ(S().Imap().Doveadm({ "save", "-u", "wilma", "-m", "INBOX" }, &output,
                  "From: Paul Planer <paul@localhost.test>\r\nTo: wilma@localhost.test\r\nSubject: Vereinsabend\r\n"
                  "Message-ID: <vereinsabend@localhost.test>\r\n\r\nHallo Wilma\r\n"),
        0)
        << output;
    TWindow main = StartOnInbox();
    ASSERT_TRUE(main);
    // The second account's row follows the first account's folders after a gap; added after
    // the start it shows collapsed: opened, its inbox is its first folder.
    const int secondRowY = FolderY(static_cast<TFolderRow>(firstRows)) + 11;
    S().Screenshot("second-account-collapsed");
    S().Click(main, AccountChevronX, secondRowY);
    const int secondInboxY = secondRowY + (FolderY(frInbox) - AccountRowY);
    EXPECT_TRUE(S().WaitRegionContent(FolderX - 50, secondInboxY - 10, 150, 20, "the second account's folders in the tree"));
    S().Click(main, FolderX, secondInboxY);
    // Its inbox comes with the run that the selection starts.
    EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the second account's inbox in the list", [&] {
        return S().RegionHasContent(ListX - 180, RowY(0) - 30, 400, 40) && !S().RegionHasContent(ListX - 180, RowY(1) - 30, 400, 40);
    }, [&, looks = 0]() mutable {
        if (++looks % 40 == 0)
            SendReceive(main);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }));
    S().Screenshot("second-account-inbox");
    TWindow compose = NewCompose();
    ASSERT_TRUE(compose);
    S().Screenshot("second-account-compose");
    S().Click(compose, ComposeToX, ComposeToY);
    S().Type("paul@localhost.test");
    S().Keys("Tab Tab");
    S().Type("Tagesordnung");
    S().Keys("Tab");
    ASSERT_TRUE(Compose("Tagesordnung"));
    S().Type("Erster Punkt.");
    S().Keys("ctrl+s");
    S().Keys("Escape");
    ASSERT_TRUE(S().WaitWindowGone(compose, "the compose window to close after saving"));
    CloseAndCheck();
    S().WithStore([&](Velmora::Infrastructure::TVelmoraContext& AContext) {
        std::map<std::string, int> drafts;
        for (const auto& account : AContext.FAccountRepository->GetAccounts()) {
            Velmora::Domain::TMailFolder folder;
            ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Velmora::Domain::mfkDrafts, folder));
            for (const auto& message : AContext.FMailRepository->GetMessages(folder.Id, ""))
                if (message.Subject == "Tagesordnung") {
                    ++drafts[account.Id];
                    EXPECT_EQ(message.AccountId, second);
                    EXPECT_EQ(message.FromAddress, S().SecondAddress());
                }
        }
        EXPECT_EQ(drafts, (std::map<std::string, int> { { second, 1 } }));
    });
}
