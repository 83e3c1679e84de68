// The compose window's editor and reply self-tests on a real window and profile, each
// failure code provoked through the window's test seams: what the result detail says,
// where the stage file stops, and what the editor command run restores.

#include "../Shell/ShellStoreFixture.h"

#include "Application/Compose/ComposeContent.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/UiLocalization.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <filesystem>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

constexpr const char* SelfTestFormToken = "VelmoraEditorInput4827";

class ComposeSelfTest : public TShellStoreTest {
public:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // The expected texts are the German design texts, whatever language an earlier
        // case of the process left behind.
        FinalizeLocalization();
        // The suggestions start from an empty history: a recipient an earlier case
        // remembered would be a second match for the run's autocomplete.
        FContext->FDatabase->Connection().Execute("DELETE FROM recipient_history");
        FStageFile = GFolder + "/editor-result.txt.stage";
        std::filesystem::remove(FStageFile);
        FForm = std::make_unique<TVelComposeForm>();
        FForm->FRestorePlacementOnShow = false;
        FForm->Bind(FContext.get());
        FForm->FSelfTestStageFile = FStageFile;
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FForm.get()));
        FForm->ToEdit()->Editor()->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        FForm->Session().MarkSubmitted();
        FForm.reset();
        TShellStoreTest::TearDown();
    }
    std::string Stage() const
    {
        const std::string text = ReadFile(FStageFile);
        return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    }
    bool Run(std::string& ADetails) { return FForm->RunEditorInputSmoke(SelfTestFormToken, ADetails); }
    // The real text input of the body, used by the seams for what they leave alone.
    bool RealBodyInput(uint16_t& AKey, char16_t& AChar)
    {
        return HtmlViewer::DispatchTextInput(*FForm->BodyHtmlEditor()->Viewport(), AKey, AChar, 0);
    }

    std::unique_ptr<TVelComposeForm> FForm;
    std::string FStageFile;
};

}

TEST_F(ComposeSelfTest, EditorRunPassesOnTheRealWindow)
{
    std::string details;
    EXPECT_TRUE(Run(details)) << details;
    EXPECT_EQ(details, "");
    EXPECT_EQ(Stage(), "DONE");
    // The run leaves the focus in Cc with the suggestion accepted into To.
    EXPECT_EQ(FForm->ToEdit()->Text(), "Compose Autocomplete <compose.autocomplete@smoke.example.test>");
}

// The program runs the self-test in the user's profile: its made-up recipient is
// suggested and accepted, and the profile's recipient history knows nothing of it after.
TEST_F(ComposeSelfTest, EditorRunLeavesTheRecipientHistoryAsItWas)
{
    FContext->FRecipientHistoryRepository->Remember("Ines <ines@example.test>", "", "");
    std::string details;
    ASSERT_TRUE(Run(details)) << details;
    EXPECT_EQ(FForm->ToEdit()->Text(), "Compose Autocomplete <compose.autocomplete@smoke.example.test>");
    EXPECT_TRUE(FContext->FRecipientHistoryRepository->Search("compose", 5).empty());
    auto rows = FContext->FDatabase->Connection().Prepare("SELECT COUNT(*) FROM recipient_history");
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.ColumnInteger(0), 1);
    // The window's own suggestions come from the history again.
    FForm->ToEdit()->Editor()->setFocus();
    FForm->ToEdit()->SetPendingText("ines");
    FForm->UpdateRecipientSuggestions(FForm->ToEdit());
    EXPECT_EQ(FForm->RecipientSuggestionList()->count(), 1);
}

TEST_F(ComposeSelfTest, EditorRunWritesEveryStageInOrder)
{
    std::vector<std::string> stages;
    FForm->FOnSelfTestStage = [&stages](const std::string& AStage) { stages.push_back(AStage); };
    std::string details;
    ASSERT_TRUE(Run(details)) << details;
    const std::vector<std::string> expected = { "INITIAL_FOCUS", "RESET_EDITOR", "RESET_EDITOR_LOADED", "RESET_EDITOR_VISIBLE",
        "TYPE_TOKEN", "TYPE_PARAGRAPH", "FORMAT_SELECTION", "FORMAT_REFRESH", "AUTHORITATIVE_ROUNDTRIP", "DOM_SMOKE",
        "DOM_VERIFY_DESIGNER", "DOM_LOAD_TEXT", "DOM_CONTEXT_MENU", "DOM_IME_COMPOSITION", "DOM_INLINE_IMAGE_COMMAND",
        "DOM_IMAGE_PROPERTIES_COMMAND", "DOM_LINK_COMMAND", "DOM_PARAGRAPH_STYLE_COMMAND", "DOM_LIST_COMMAND",
        "DOM_INITIAL_TABLE", "DOM_TABLE_COMMAND", "DOM_TABLE_WIDTH", "DOM_SEARCH_REPLACE", "DOM_PLAIN_CONTEXT_MENU", "DOM_DONE",
        "TAB_NAVIGATION", "RECIPIENT_AUTOCOMPLETE", "DONE" };
    EXPECT_EQ(stages, expected);
}

TEST_F(ComposeSelfTest, FocusOutsideToStopsAtTheFirstStage)
{
    FForm->SubjectEdit()->setFocus();
    std::string details;
    EXPECT_FALSE(Run(details));
    EXPECT_EQ(details, "INITIAL_TO_FOCUS");
    EXPECT_EQ(Stage(), "INITIAL_FOCUS");
}

TEST_F(ComposeSelfTest, EditorInputFailuresNameTheirStep)
{
    struct TCase {
        const char* Name;
        std::function<void(ComposeSelfTest&)> Seam;
        const char* Detail;
        const char* Stage;
    };
    const TCase cases[] = {
        { "S dropped after the space",
            [](ComposeSelfTest& ATest) {
                ATest.FForm->FSelfTestBodyInput = [&ATest](uint16_t& AKey, char16_t& AChar) {
                    if (AChar == u'S') {
                        AChar = 0;
                        return true;
                    }
                    return ATest.RealBodyInput(AKey, AChar);
                };
            },
            "PHYSICAL_SPACE_POSITION=VelmoraEditorInput4827", "TYPE_TOKEN" },
        { "Enter left unconsumed",
            [](ComposeSelfTest& ATest) {
                ATest.FForm->FSelfTestWindowKey = [](uint16_t& AKey, char16_t&) { return AKey != 13; };
            },
            "ENTER", "TYPE_PARAGRAPH" },
        { "a refused character",
            [](ComposeSelfTest& ATest) {
                ATest.FForm->FSelfTestBodyInput = [&ATest](uint16_t& AKey, char16_t& AChar) {
                    return AChar == u'4' ? false : ATest.RealBodyInput(AKey, AChar);
                };
            },
            "INPUT_19", "TYPE_TOKEN" },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        FForm->FSelfTestBodyInput = nullptr;
        FForm->FSelfTestWindowKey = nullptr;
        FForm->ToEdit()->Editor()->setFocus();
        item.Seam(*this);
        std::string details;
        EXPECT_FALSE(Run(details));
        // A detail ending in "=" is followed by the document text, here without the "S".
        EXPECT_EQ(details.rfind(item.Detail, 0), 0u) << details;
        EXPECT_EQ(details.find(" S"), std::string::npos) << details;
        if (std::string(item.Detail).back() != '=') {
            EXPECT_EQ(details, item.Detail);
        }
        EXPECT_EQ(Stage(), item.Stage);
    }
}

TEST_F(ComposeSelfTest, BoldWithoutBoldHtmlReportsFormatAndStillEndsAtDone)
{
    FForm->FSelfTestToggleBold = [] { return true; };
    std::string details;
    EXPECT_FALSE(Run(details));
    EXPECT_EQ(details.rfind("FORMAT=VelmoraEditorInput4827 S\r\nX|", 0), 0u) << details;
    // The document text, "|" and the edited HTML in lower case, without any bold.
    const std::string html = details.substr(details.find('|') + 1);
    EXPECT_NE(html.find("velmoraeditorinput4827 s</span></p>"), std::string::npos) << details;
    EXPECT_EQ(html.find("<strong>"), std::string::npos) << details;
    EXPECT_EQ(html.find("font-weight"), std::string::npos) << details;
    EXPECT_EQ(Stage(), "DONE");
}

TEST_F(ComposeSelfTest, ASecondMatchingRecipientKeepsThePopupFromTabbing)
{
    FContext->FRecipientHistoryRepository->Remember("Compose Autoplay <compose.autoplay@smoke.example.test>", "", "");
    std::string details;
    EXPECT_FALSE(Run(details));
    EXPECT_EQ(details, "RECIPIENT_POPUP");
    EXPECT_EQ(Stage(), "RECIPIENT_AUTOCOMPLETE");
}

TEST_F(ComposeSelfTest, PickerOfTwelveColumnsFailsBeforeTheViewIsTouched)
{
    FForm->TableSizePicker()->SetMaxColumns(12);
    FForm->ShowFindBar(true);
    FForm->ToEdit()->Editor()->setFocus();
    std::string details;
    EXPECT_FALSE(Run(details));
    EXPECT_EQ(details, "DOM_TABLE_SIZE_PICKER_NOT_BOUND");
    EXPECT_EQ(Stage(), "DONE");
    EXPECT_FALSE(FForm->TableSizeMenu()->isVisible());
    // A failure before the view state is saved leaves the window as it was.
    EXPECT_TRUE(FForm->SearchPanel()->isVisible());
    EXPECT_NE(FForm->BodyHtmlEditor()->EditedHtml(), QString());
}

TEST_F(ComposeSelfTest, CompositionStepCountsAreChecked)
{
    struct TCase {
        const char* Name;
        bool AfterComposition;
        const char* Detail;
    };
    // Each unit of the composition text inserted as an edit of its own: one undo step per
    // unit instead of one for the whole.
    for (const TCase& item : { TCase { "composition", false, "DOM_COMPOSITION_TRANSACTION_COUNT" },
             TCase { "after composition", true, "DOM_POST_END_COMPOSITION_TRANSACTION_COUNT_" } }) {
        SCOPED_TRACE(item.Name);
        int units = 0;
        const bool after = item.AfterComposition;
        FForm->FSelfTestBodyInput = [this, &units, after](uint16_t& AKey, char16_t& AChar) {
            const bool composing = AChar >= 0x3000;
            if (composing)
                ++units;
            // The first four units are the composition, the next four the typing after it.
            const bool split = composing && (after ? units > 4 : units <= 4);
            if (!split)
                return RealBodyInput(AKey, AChar);
            const bool high = QChar::isHighSurrogate(AChar);
            static char16_t pendingHigh = 0;
            if (high) {
                pendingHigh = AChar;
                AKey = 0;
                AChar = 0;
                return true;
            }
            QString text = pendingHigh != 0 ? QString(QChar(pendingHigh)) + QChar(AChar) : QString(QChar(AChar));
            pendingHigh = 0;
            const bool replaced = FForm->BodyHtmlEditor()->ReplaceSelectionText(text);
            AKey = 0;
            AChar = 0;
            return replaced;
        };
        FForm->ToEdit()->Editor()->setFocus();
        std::string details;
        EXPECT_FALSE(Run(details));
        EXPECT_EQ(details.rfind(item.Detail, 0), 0u) << details;
        if (after) {
            // "_<revision>_EXPECTED_<revision>" with two different numbers.
            const std::string numbers = details.substr(std::string(item.Detail).size());
            const size_t middle = numbers.find("_EXPECTED_");
            ASSERT_NE(middle, std::string::npos) << details;
            EXPECT_NE(numbers.substr(0, middle), numbers.substr(middle + 10)) << details;
            EXPECT_GT(std::stoull(numbers.substr(0, middle)), std::stoull(numbers.substr(middle + 10))) << details;
        }
        EXPECT_EQ(Stage(), "DONE");
        // A failure after the view state was saved: an empty document, the view as it was.
        EXPECT_FALSE(FForm->BodyHtmlEditor()->DocumentModel().HasDocument()
            && !FForm->BodyHtmlEditor()->DocumentModel().Document()->EditableTextNodes().empty()
            && !FForm->BodyHtmlEditor()->GetDocumentText().empty());
        EXPECT_TRUE(FForm->BodyHtmlEditor()->isVisible());
        EXPECT_FALSE(FForm->SearchPanel()->isVisible());
        FForm->FSelfTestBodyInput = nullptr;
    }
}

namespace {

// A reply original of the synthetic kind, shorter: the run's checks, not its timing.
Domain::TMailMessage SelfTestReplyOriginal(const Core::TEntityId& AAccount)
{
    Domain::TMailMessage original;
    original.AccountId = AAccount;
    original.ConversationId = Core::NewEntityId();
    original.FromName = "Reply Performance Smoke";
    original.FromAddress = "reply.performance@smoke.example.test";
    original.ToAddresses = "kim@example.test";
    original.Subject = "Large native editor reply";
    original.BodyKind = Domain::mbkHtml;
    original.SentUtc = Core::TDateTime::Now();
    for (int i = 0; i < 40; ++i)
        original.BodyHtml += "<p><span>Quoted message content for performance regression testing and normal wrapping.</span></p>";
    original.BodyText = std::string(original.BodyHtml.size(), 'x');
    return original;
}

}

TEST_F(ComposeSelfTest, ReplyRunChecksTheQuoteTheCaretAndThePaint)
{
    struct TCase {
        const char* Name;
        std::function<void(ComposeSelfTest&)> Seam;
        const char* Prefix;
    };
    const TCase cases[] = {
        { "quote re-serialised",
            [](ComposeSelfTest& ATest) {
                ATest.FForm->FSelfTestEditedHtml = [](const std::string& AHtml) {
                    std::string html = AHtml;
                    const size_t at = html.find("<p><span>Quoted");
                    if (at != std::string::npos)
                        html.replace(at, 3, "<p >");
                    return html;
                };
            },
            "ORIGINAL_HTML_NOT_BYTE_EXACT " },
        { "blank swallowed",
            [](ComposeSelfTest& ATest) {
                ATest.FForm->FSelfTestBodyInput = [&ATest](uint16_t& AKey, char16_t& AChar) {
                    if (AKey == 32) {
                        AKey = 0;
                        return true;
                    }
                    return ATest.RealBodyInput(AKey, AChar);
                };
            },
            "SURFACE_SPACE_CARET_STALLED_6=" },
        { "keystroke without an edit",
            [](ComposeSelfTest& ATest) {
                int count = 0;
                ATest.FForm->FSelfTestBodyInput = [&ATest, count](uint16_t& AKey, char16_t& AChar) mutable {
                    // "P" and "Q" of the checks before and inside the quote pass; the
                    // third character typed, the reply's "p" at position 3, is lost.
                    if (AChar == u'p' && ++count == 1) {
                        AChar = 0;
                        return true;
                    }
                    return ATest.RealBodyInput(AKey, AChar);
                };
            },
            "SURFACE_INPUT_NOT_PAINTED_3" },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        FForm->FSelfTestEditedHtml = nullptr;
        FForm->FSelfTestBodyInput = nullptr;
        item.Seam(*this);
        std::string details;
        EXPECT_FALSE(FForm->RunReplyPerformanceSmoke(SelfTestReplyOriginal(GAccount), 2750, details));
        EXPECT_EQ(details.rfind(item.Prefix, 0), 0u) << details;
        EXPECT_TRUE(FForm->Session().Submitted());
        EXPECT_FALSE(FForm->DraftAutoSaveTimer()->isActive());
        if (std::string(item.Prefix).rfind("ORIGINAL_HTML_NOT_BYTE_EXACT", 0) == 0) {
            // The first difference lies where the quote's first paragraph was rewritten.
            const size_t first = details.find(" FIRST_DIFF=");
            ASSERT_NE(first, std::string::npos);
            EXPECT_GT(std::stoi(details.substr(first + 12)), 100) << details;
            EXPECT_NE(details.find(" DIFF_COUNT="), std::string::npos);
        }
        if (std::string(item.Prefix).rfind("SURFACE_SPACE_CARET_STALLED_", 0) == 0) {
            // "..._6=<x>_TO_<x>": the caret's centre did not move.
            const std::string coordinates = details.substr(std::string(item.Prefix).size());
            const size_t to = coordinates.find("_TO_");
            ASSERT_NE(to, std::string::npos) << details;
            EXPECT_EQ(coordinates.substr(0, to), coordinates.substr(to + 4)) << details;
        }
        if (std::string(item.Prefix) == "SURFACE_INPUT_NOT_PAINTED_3") {
            EXPECT_EQ(details, item.Prefix);
        }
    }
}

TEST_F(ComposeSelfTest, ReplyLoadLimitHoldsAtTheMaximumAndFailsOneMillisecondAbove)
{
    // The stopwatch's readings in milliseconds: the warm-up start, BEGIN, SHOW, LOAD; then
    // one millisecond per further reading. The typing that follows the load is painted and
    // timed by the viewport on its own clock, which a busy machine slows: this case is about
    // the load limit alone.
    FForm->FSelfTestTypingLimits = [](const TReplyTypingFigures&, std::string&) { return true; };
    for (const int64_t load : { int64_t(2750), int64_t(2751) }) {
        SCOPED_TRACE(load);
        std::vector<int64_t> readings = { 0, 1000, 2000, load };
        size_t next = 0;
        int64_t after = load;
        FForm->FSelfTestClockUs = [&] { return 1000 * (next < readings.size() ? readings[next++] : ++after); };
        std::string details;
        std::vector<std::string> stages;
        FForm->FOnSelfTestStage = [&stages](const std::string& AStage) { stages.push_back(AStage); };
        const bool passed = FForm->RunReplyPerformanceSmoke(SelfTestReplyOriginal(GAccount), 2750, details);
        if (load == 2750) {
            EXPECT_TRUE(passed) << details;
            EXPECT_EQ(details.rfind("LOAD=2750ms BEGIN=1000ms SHOW=1000ms EVENTS=750ms ", 0), 0u) << details;
            EXPECT_EQ(stages.back(), "PASS");
        } else {
            EXPECT_FALSE(passed);
            EXPECT_EQ(details.rfind("LOAD=2751ms>2750ms BEGIN=1000ms SHOW=1000ms EVENTS=751ms ", 0), 0u) << details;
            EXPECT_EQ(stages.back(), "SLOW_2751MS");
        }
    }
}
