// The HTML scroll self-test: its pass rule and result line as a table, and the real
// program run on a fresh profile under offscreen for the synthetic message (a pass with
// nine screenshots), an unknown id (no folder) and a stored message shorter than the
// window (a failure with every screenshot written).

#include "ProgramRun.h"
#include "../../Infrastructure/Storage/SecretServiceSession.h"

#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Shell/HtmlScrollSmoke.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

// Measures that meet each condition of the pass rule, as the base for the table to spoil one at a
// time. The numbers fit together: 15384 high in a window of 527 leaves 14857 to scroll, and both
// panes stand exactly at their scroll end.
THtmlScrollMeasures PassingHtmlScroll()
{
    THtmlScrollMeasures m;
    m.D = 15384;
    m.Viewport = 527;
    m.M = 14857;
    m.R = 0;
    m.Right = { 24024, 23598, 23598 };
    m.Bottom = { 15384, 15300, 15300 };
    return m;
}

// The nine files a complete run leaves behind. Both program runs that reach the scrolling expect
// the whole set, whether their verdict is a pass or a failure.
const char* const HtmlScrollShots[] = { "html-scroll-blocked.png", "html-scroll-top.png", "html-scroll-middle.png",
    "html-scroll-bottom.png", "html-scroll-reopen.png", "html-scroll-reading-right-top.png",
    "html-scroll-reading-right-bottom.png", "html-scroll-reading-bottom-top.png", "html-scroll-reading-bottom-bottom.png" };

}

TEST(HtmlScrollSmoke, PassRuleAndResultLineAsATable)
{
    struct TCase {
        const char* Name;
        // A plain function pointer is enough because the lambdas in the table capture nothing. A
        // row that needs outside values would need another type here.
        void (*Change)(THtmlScrollMeasures&);
        bool Pass;
    };
    // The rows fence in the tolerances. For a pane end of 23598, position 23596.5 passes and 23596
    // fails, and two pixels beyond the end fail as well, so the distance counts in both
    // directions. The reopened position may be 0.4 but not 0.6 from zero, on either side. Content
    // no higher than the window fails, and so does a pane with nothing to scroll, although its
    // position 0 equals its end 0.
    const TCase cases[] = {
        { "all reached", [](THtmlScrollMeasures&) {}, true },
        { "right pane 1.5 px short", [](THtmlScrollMeasures& m) { m.Right.Y = m.Right.S - 1.5; }, true },
        { "right pane 2 px short", [](THtmlScrollMeasures& m) { m.Right.Y = m.Right.S - 2; }, false },
        { "bottom pane 2 px beyond", [](THtmlScrollMeasures& m) { m.Bottom.Y = m.Bottom.S + 2; }, false },
        { "reopen at 0.4", [](THtmlScrollMeasures& m) { m.R = 0.4; }, true },
        { "reopen at 0.6", [](THtmlScrollMeasures& m) { m.R = 0.6; }, false },
        { "reopen at -0.6", [](THtmlScrollMeasures& m) { m.R = -0.6; }, false },
        { "shorter than the window", [](THtmlScrollMeasures& m) { m.D = 400; m.M = 0; }, false },
        { "as high as the window", [](THtmlScrollMeasures& m) { m.D = m.Viewport; m.M = 0; }, false },
        { "bottom pane never ready", [](THtmlScrollMeasures& m) { m.Bottom = {}; }, false },
        { "right pane with nothing to scroll", [](THtmlScrollMeasures& m) { m.Right = { 300, 0, 0 }; }, false },
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Name);
        // Each row starts from fresh measures, so a change made by one row cannot leak into the
        // next.
        THtmlScrollMeasures m = PassingHtmlScroll();
        entry.Change(m);
        EXPECT_EQ(HtmlScrollPasses(m), entry.Pass);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the verdict must be the first thing in the line.
        EXPECT_EQ(HtmlScrollResultLine(m).rfind(entry.Pass ? "PASS: " : "FAIL: ", 0), 0u) << HtmlScrollResultLine(m);
    }
    // A pass names height and scroll end for each pane. A failure adds the position reached after
    // "@" and, when there are any, the diagnostics, as the next expectation shows.
    EXPECT_EQ(HtmlScrollResultLine(PassingHtmlScroll()), "PASS: standalone=15384/14857 right=24024/23598 bottom=15384/15300 reopen=0");
    THtmlScrollMeasures never = PassingHtmlScroll();
    // A pane that was never measured prints as 0/0@-1: its position starts at -1, which can't be
    // mistaken for having stopped at the top. The reopen value 0.4 set next is printed as 0, so
    // the line shows whole pixels.
    never.Bottom = {};
    never.R = 0.4;
    never.Diagnostics = "bottom: reading pane not ready";
    EXPECT_EQ(HtmlScrollResultLine(never),
        "FAIL: standalone=15384/14857 right=24024/23598@23598 bottom=0/0@-1 reopen=0 diag=bottom: reading pane not ready");
}

TEST(HtmlScrollSmoke, SyntheticMailHoldsTheCardsInOrder)
{
    const std::string html = HtmlScrollSyntheticHtml();
    EXPECT_EQ(html.rfind("<html><head><style>body{margin:0;padding:12px;font-family:Arial}", 0), 0u);
    EXPECT_NE(html.find("<b>Section 1</b>"), std::string::npos);
    // The last card must carry number 240 and be followed directly by the closing tags, so text
    // added behind the cards breaks this test.
    EXPECT_NE(html.find("Desktop detail 240</span></td></tr></table></body></html>"), std::string::npos);
    size_t count = 0;
    // The marker includes the end of the attribute and the row tag, so a mention of the class in
    // the style block is not counted as a card.
    for (size_t at = html.find("class=\"mail-card\"><tr>"); at != std::string::npos; at = html.find("class=\"mail-card\"><tr>", at + 1))
        ++count;
    EXPECT_EQ(count, 240u);
}

namespace {

// Runs the real program in a folder per test, with one secret service session with an unlocked
// keyring shared by the whole suite.
class HtmlScrollRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GBusFolder = MakeTempFolder("scrollbus");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GBusFolder);
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        // The session works out of the bus folder, so it is ended before the folder is removed.
        GSession.reset();
        fs::remove_all(GBusFolder);
    }
    void SetUp() override { FFolder = MakeTempFolder("scroll"); }
    void TearDown() override
    {
        // After a failure the folder stays, with the result line, the trace and the screenshots
        // needed to find the cause.
        if (!HasFailure())
            fs::remove_all(FFolder);
    }
    // The run with the message id, its screenshots in "shots" and its line in "result.txt".
    int RunScroll(TProgramRun& ARun, const std::string& AMessageId)
    {
        // The three variables are the whole interface to the self-test and must be set before Run.
        // The value returned is the program's own, which the tests expect to be 0 even for a
        // failed verdict; the verdict is in the result file.
        ARun.Environment["VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID"] = AMessageId;
        ARun.Environment["VELMORA_HTML_SCROLL_SMOKE_DIR"] = ARun.Folder() + "/shots";
        ARun.Environment["VELMORA_HTML_SCROLL_SMOKE_RESULT"] = ARun.Folder() + "/result.txt";
        return ARun.Run();
    }
    static inline std::string GBusFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    std::string FFolder;
};

}

TEST_F(HtmlScrollRun, TheSyntheticMessageScrollsToItsEndEverywhere)
{
    TProgramRun run(FFolder);
    run.TimeoutSeconds = 180;
    // The id is given with blanks around it and in mixed case, and must still select the synthetic
    // message.
    ASSERT_EQ(RunScroll(run, " Synthetic-HTML-Scroll "), 0) << run.Output();
    const std::string result = ReadFile(run.Folder() + "/result.txt");
    // The result file starts with the three bytes of the UTF-8 byte order mark, then the verdict.
    // It is one line without a line end, as the next check demands.
    EXPECT_EQ(result.rfind("\xEF\xBB\xBFPASS: standalone=", 0), 0u) << result;
    EXPECT_EQ(result.find('\n'), std::string::npos);
    for (const char* shot : HtmlScrollShots)
        EXPECT_TRUE(FileExists(run.Folder() + "/shots/" + shot)) << shot;
    const std::vector<std::string> steps = TraceSteps(run.TraceFile());
    // The steps are looked up one by one, so their presence is checked but not their order.
    for (const char* step : { "HTML_SCROLL_SMOKE_BEGIN", "HTML_SCROLL_SMOKE_COMPLETE", "FORM_SHOW_COMPLETE", "FORM_DESTROY_COMPLETE" })
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
    for (const std::string& step : steps)
        EXPECT_EQ(step.find("UNHANDLED_EXCEPTION="), std::string::npos) << step;
}

TEST_F(HtmlScrollRun, AnUnknownStoredIdFailsWithoutAFolder)
{
    TProgramRun run(FFolder);
    run.TimeoutSeconds = 180;
    ASSERT_EQ(RunScroll(run, "0f0e0d0c-0b0a-4909-8807-060504030201"), 0) << run.Output();
    // The literal is split after the byte order mark because a hex escape takes in as many hex
    // digits as follow: the F and A of "FAIL" would become part of the last byte. The P of "PASS"
    // is no hex digit, so that text needs no split.
    EXPECT_EQ(ReadFile(run.Folder() + "/result.txt"), "\xEF\xBB\xBF" "FAIL: MESSAGE_NOT_FOUND");
    // The message is looked up before the screenshot folder is made, so an unknown id must leave
    // no folder behind.
    EXPECT_FALSE(fs::exists(run.Folder() + "/shots"));
}

TEST_F(HtmlScrollRun, AMessageShorterThanTheWindowFailsWithEveryScreenshotWritten)
{
    TProgramRun run(FFolder);
    run.TimeoutSeconds = 180;
    Core::TEntityId messageId;
    {
        // The profile of the run, opened here first with a short message in its inbox.
        const char* old = std::getenv("VELMORA_DATA_DIR");
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        const std::string saved = old ? old : "";
        ::setenv("VELMORA_DATA_DIR", run.DataRoot().c_str(), 1);
        {
            // The context lives in a block of its own, so the store is closed again before the
            // program opens the same profile.
            Infrastructure::TVelmoraContext context(
                Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpAutomatic, nullptr);
            const std::string account = SeedLocalAccount(context);
            Domain::TMailFolder inbox;
            ASSERT_TRUE(context.FMailRepository->TryGetFolderByKind(account, Domain::mfkInbox, inbox));
            Domain::TMailMessage message;
            message.Id = Core::NewEntityId();
            message.AccountId = account;
            message.FolderId = inbox.Id;
            message.ConversationId = Core::NewEntityId();
            message.Subject = "Kurz";
            message.BodyKind = Domain::mbkHtml;
            message.BodyHtml = "<html><body><p>Nur eine Zeile.</p></body></html>";
            message.BodyText = "Nur eine Zeile.";
            message.ReceivedUtc = Core::TDateTime::Now();
            context.FMailRepository->SaveMessage(message);
            messageId = message.Id;
        }
        // A variable that was not set before is removed again and not left empty, since the two
        // are different states for whoever reads it next.
        if (old)
            ::setenv("VELMORA_DATA_DIR", saved.c_str(), 1);
        else
            ::unsetenv("VELMORA_DATA_DIR");
    }
    ASSERT_EQ(RunScroll(run, messageId), 0) << run.Output();
    const std::string result = ReadFile(run.Folder() + "/result.txt");
    EXPECT_EQ(result.rfind("\xEF\xBB\xBF" "FAIL: standalone=", 0), 0u) << result;
    // M is 0: nothing to scroll in the message window.
    const size_t slash = result.find('/');
    ASSERT_NE(slash, std::string::npos);
    // The first slash belongs to the standalone part, between height and scroll range. Taking the
    // blank along makes sure the range is exactly 0 and not a longer number that starts with 0.
    EXPECT_EQ(result.substr(slash, 3), "/0 ") << result;
    for (const char* shot : HtmlScrollShots)
        EXPECT_TRUE(FileExists(run.Folder() + "/shots/" + shot)) << shot;
}

}
