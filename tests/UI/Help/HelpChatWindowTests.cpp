/*
 * Drives the help chat window with key presses and button clicks, then checks the product's chat
 * texts directly. The window and its conversation are shared objects: a test opens them with
 * ShowHelpChat, reaches the window through HelpChatDialog and counts the turns in
 * VelmoraHelpConversation. The fixture starts each test in German and releases the chat
 * afterwards, so turn counts begin from nothing and a test may leave the catalogue on English.
 */
#include "UI/Help/HelpChatWindow.h"
#include "UI/Help/HelpProvider.h"
#include "UI/Views/UiLocalization.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include "../ViewsTestSupport.h"

#include <QtTest/QTest>
#include <QtCore/QTimer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;

namespace {

class HelpChatWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(ViewsTest::UseProgramLanguages("de"));
    }
    void TearDown() override
    {
        // Releasing the chat frees the conversation as well as the window, so no turn of this test
        // is counted in the next one. It happens while the program languages are still in use.
        ReleaseHelpChat();
        ViewsTest::LeaveProgramLanguages();
    }
};

// Keeps a picture of the window when VELMORA_KEEP_SCREENSHOTS is set.
void KeepHelpChatPicture(QWidget* AWindow, const char* AName)
{
    // Without the variable the function returns before either wait, so an ordinary run does not
    // depend on the page being drawn.
    if (!std::getenv("VELMORA_KEEP_SCREENSHOTS"))
        return;
    // The page is drawn on a later turn of the event loop, and the view follows it to the end.
    auto* chat = static_cast<TVelmoraHelpChatDialog*>(AWindow);
    // Both waits are EXPECTs, so after a timeout the test is marked as failed but the picture is
    // still saved and can show what went wrong.
    EXPECT_TRUE(Velmora::TestWait::QtWaitFor("chat->Viewer()->Viewport()->FLoadingText.empty()", [&] { return chat->Viewer()->Viewport()->FLoadingText.empty(); }));
    EXPECT_TRUE(Velmora::TestWait::QtWaitFor("!chat->ScrollTimer()->isActive()", [&] { return !chat->ScrollTimer()->isActive(); }));
    std::filesystem::create_directories("screenshots");
    AWindow->grab().save(QString::fromLatin1("screenshots/%1.png").arg(QLatin1String(AName)));
}

TEST_F(HelpChatWindowTest, EnterAsksEscapeClosesAndTheNextOpeningGreetsAnew)
{
    ShowHelpChat(nullptr, "mail");
    TVelmoraHelpChatDialog* window = HelpChatDialog();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora fragen"));
    EXPECT_EQ(window->AskButton()->text(), QStringLiteral("Fragen"));
    auto& conversation = VelmoraHelpConversation();
    ASSERT_EQ(conversation.Turns().size(), 1u);
    ShowHelpChat(nullptr, "mail");
    EXPECT_EQ(conversation.Turns().size(), 1u) << "a second F1 greets once";
    EXPECT_EQ(HelpChatDialog(), window);

    // Enter on an empty box submits nothing: the count stays at the one greeting turn.
    QTest::keyClick(window->InputEdit(), Qt::Key_Return);
    EXPECT_EQ(conversation.Turns().size(), 1u);
    // A question and its answer make one turn together. The greeting is turn 1, this question
    // brings the count to 2 and the button click below to 3.
    window->InputEdit()->setText(QStringLiteral("Erzähl einen Witz"));
    QTest::keyClick(window->InputEdit(), Qt::Key_Return);
    EXPECT_TRUE(window->InputEdit()->text().isEmpty());
    ASSERT_EQ(conversation.Turns().size(), 2u);
    window->InputEdit()->setText(QStringLiteral("Wie heißt du?"));
    window->AskButton()->click();
    ASSERT_EQ(conversation.Turns().size(), 3u);
    EXPECT_TRUE(window->ScrollTimer()->isActive());
    KeepHelpChatPicture(window, "helpchat.answer.de");

    // Closing only hides the window object, which is why the same pointer is used again below. The
    // turns are dropped and the scroll timer is stopped, so nothing scrolls a hidden view.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(conversation.Turns().empty());
    EXPECT_FALSE(window->ScrollTimer()->isActive());
    // A topic of blanks only falls back to "start". The single turn is a new greeting, since
    // closing had emptied the conversation.
    ShowHelpChat(nullptr, "   ");
    EXPECT_EQ(window->Presenter().ContextTopic(), "start");
    EXPECT_EQ(conversation.Turns().size(), 1u);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(HelpChatWindowTest, TheEnglishInterfaceTalksFromTheEnglishPack)
{
    LocalizationCatalog().SetCurrentTag("en");
    ShowHelpChat(nullptr, "start");
    TVelmoraHelpChatDialog* window = HelpChatDialog();
    ASSERT_NE(window, nullptr);
    window->InputEdit()->setText(QStringLiteral("Tell me a joke"));
    QTest::keyClick(window->InputEdit(), Qt::Key_Return);
    const auto& turns = VelmoraHelpConversation().Turns();
    // Two turns are the greeting and the joke. The check looks for the link with the follow-up
    // question, because the joke itself may differ from run to run.
    ASSERT_EQ(turns.size(), 2u);
    // Either joke; the offer of another is fixed.
    EXPECT_NE(turns.back().find("href=\"frage:Another one\""), std::string::npos) << turns.back();
    KeepHelpChatPicture(window, "helpchat.answer.en");
    // TearDown releases the chat once more after this, so ReleaseHelpChat has to accept that there
    // is nothing left to release.
    ReleaseHelpChat();
    EXPECT_EQ(HelpChatDialog(), nullptr);
    EXPECT_FALSE(HelpConversationExists());
}

}

namespace {

// The chat's texts follow the catalogue's current language: the interface's own table holds
// an English text beside each German default, and the product follows the language too.
TEST_F(HelpChatWindowTest, AnEnglishInterfaceShowsTheEnglishChatTexts)
{
    // One product object is kept across the switch. That its answers change shows that it reads
    // the catalogue's language at each call and not once at construction.
    TVelmoraHelpProduct product;
    EXPECT_EQ(product.LanguageTag(), "de");
    EXPECT_EQ(product.Texts(velHelp::vtThanks), (std::vector<std::string>{"Gern geschehen!", "Immer wieder gern."}));
    LocalizationCatalog().SetCurrentTag("en");
    EXPECT_EQ(product.LanguageTag(), "en");
    EXPECT_EQ(product.Texts(velHelp::vtThanks), (std::vector<std::string>{"You're welcome!", "Any time."}));
    EXPECT_EQ(product.ChatPackBytes(product.LanguageTag()), EnglishChatPackText());
}

// Every chat text the product has comes in English too: none of its variants is the German one.
TEST_F(HelpChatWindowTest, EveryChatTextHasItsEnglishVariants)
{
    TVelmoraHelpProduct product;
    // The loop walks the enum by number, so it relies on the texts lying without gaps between
    // these two names. A text added outside them is not checked here.
    for (int32_t id = velHelp::vtGreetNight; id <= velHelp::vtDocWarnings; ++id) {
        const auto text = static_cast<velHelp::TVelHelpText>(id);
        SCOPED_TRACE(id);
        LocalizationCatalog().SetCurrentTag("de");
        const std::vector<std::string> german = product.Texts(text);
        LocalizationCatalog().SetCurrentTag("en");
        const std::vector<std::string> english = product.Texts(text);
        // Equal sizes are required before indexing both lists with i. A text without variants
        // passes with 0 on both sides and no comparison.
        ASSERT_EQ(english.size(), german.size());
        for (size_t i = 0; i < german.size(); ++i)
            EXPECT_NE(english[i], german[i]);
    }
    LocalizationCatalog().SetCurrentTag("de");
}

}
