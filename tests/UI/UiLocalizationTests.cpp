// The user interface's text lookups and the translation of forms in place, over a small
// language library of these tests (German, English, French and a right-to-left language).

#include "UI/Views/UiLocalization.h"

#include "Core/Exceptions.h"
#include "Domain/TimeHelpers.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiOwnTexts.h"
#include "ViewsTestSupport.h"
#include "velToolBar/ControlBar.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// A frame that shows a month caption it sets in code, as a calendar frame does.
class TTestFrame final : public QWidget, public IVelLocalizationRefresh {
public:
    explicit TTestFrame(QWidget* AParent)
        : QWidget(AParent)
    {
        SetDesignClassName(this, "TVelTestFrame");
        MarkAsFrame(this);
        setObjectName("TestFrame");
        setToolTip("Hinweis");
        Label = new QLabel("Designed", this);
        Label->setObjectName("FrameLabel");
        Month = new QLabel("Kalender", this);
        Month->setObjectName("MonthLabel");
    }
    void ShowMonth(const QString& AText) { Month->setText(AText); }
    void RefreshLocalization() override { Month->setText(MonthText); }

    QLabel* Label;
    QLabel* Month;
    QString MonthText = QString::fromUtf8("März 2024");
};

// The prompt dialog as designed: German texts, one frame, one label without a name.
struct TDialog {
    TDialog()
    {
        Form = std::make_unique<QDialog>();
        SetDesignClassName(Form.get(), "TVelPromptDialog");
        Form->setObjectName("VelPromptDialog");
        Form->setWindowTitle("Hinweis");
        Ok = new QPushButton("OK", Form.get());
        Ok->setObjectName("OkButton");
        French = new QLabel(QString::fromUtf8("Nur französisch übersetzt"), Form.get());
        French->setObjectName("FrenchLabel");
        Unnamed = new QLabel("OK", Form.get());
        Frame = new TTestFrame(Form.get());
        Field = new QLineEdit(Form.get());
        Field->setObjectName("Field");
        Field->setText("velmora");
        RegisterForm(Form.get());
    }
    std::unique_ptr<QDialog> Form;
    QPushButton* Ok;
    QLabel* French;
    QLabel* Unnamed;
    TTestFrame* Frame;
    QLineEdit* Field;
};

class UiLocalization : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        // The shell's window tests in this program start the real catalogue.
        FinalizeLocalization();
        setenv("VELMORA_LANGUAGE_LIBRARY", ViewsTest::FakeLanguageLibrary().c_str(), 1);
    }
    void TearDown() override
    {
        FinalizeLocalization();
        unsetenv("VELMORA_LANGUAGE_LIBRARY");
    }
};

}

TEST_F(UiLocalization, LookupsBeforeInitializationGiveTheGermanFallbacks)
{
    ASSERT_FALSE(LocalizationInitialized());
    EXPECT_EQ(LocalizedText("startup.ui.status", "Oberfläche wird vorbereitet"), "Oberfläche wird vorbereitet");
    EXPECT_EQ(LocalizedFormat("app.language.changed", "Die Sprache wurde auf %s umgestellt.", { "Deutsch" }),
        "Die Sprache wurde auf Deutsch umgestellt.");
    try {
        LocalizationCatalog();
        FAIL() << "no exception";
    } catch (const Core::EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Velmora localization is not initialized.");
    }
    // Nothing to translate with: a form stays as designed.
    TDialog dialog;
    LocalizeForm(dialog.Form.get());
    EXPECT_EQ(dialog.Ok->text(), "OK");
}

TEST_F(UiLocalization, KeysJoinOwnerClassComponentNameAndProperty)
{
    TDialog dialog;
    EXPECT_EQ(BuildUiPropertyKey(dialog.Form.get(), dialog.Ok, "Text"), "TVelPromptDialog.OkButton.Text");
    EXPECT_EQ(BuildUiPropertyKey(dialog.Form.get(), dialog.Form.get(), "Caption"),
        "TVelPromptDialog.VelPromptDialog.Caption");
    EXPECT_EQ(BuildUiPropertyKey(dialog.Form.get(), dialog.Unnamed, "Text"), "TVelPromptDialog..Text");
    EXPECT_EQ(BuildUiPropertyKey(dialog.Frame, dialog.Frame->Label, "Text"), "TVelTestFrame.FrameLabel.Text");
}

TEST_F(UiLocalization, FormsFollowTheLanguageAndNeverKeepAnEarlierTranslation)
{
    InitializeLocalization("Languages", "fr");
    TDialog dialog;
    LocalizeForm(dialog.Form.get());
    EXPECT_EQ(dialog.Form->windowTitle(), "Avis");
    EXPECT_EQ(dialog.Ok->text(), "D'accord");
    EXPECT_EQ(dialog.French->text(), "Seulement en francais");
    // The unnamed label is keyed with two dots; the frame keys its own components.
    EXPECT_EQ(dialog.Unnamed->text(), "D'accord");
    EXPECT_EQ(dialog.Frame->Label->text(), "D'accord");
    EXPECT_EQ(dialog.Frame->toolTip(), "Avis");
    // Unmapped texts only get the product name's display form.
    EXPECT_EQ(dialog.Field->text().toStdString(), Core::ApplyProductNameDisplayForm("velmora"));

    LocalizationCatalog().SetCurrentTag("en");
    LocalizeAllForms();
    EXPECT_EQ(dialog.Form->windowTitle(), "Notice");
    EXPECT_EQ(dialog.Ok->text(), "Okay");
    // English has no text for it: the designed German text, not the French one.
    EXPECT_EQ(dialog.French->text(), QString::fromUtf8("Nur französisch übersetzt"));

    LocalizationCatalog().SetCurrentTag("de");
    LocalizeAllForms();
    EXPECT_EQ(dialog.Ok->text(), "OK");
    EXPECT_EQ(dialog.Frame->Label->text(), "OK");

    // A second instance of the form, opened later, starts from the recorded designed texts.
    TDialog second;
    second.Ok->setText("OK");
    LocalizationCatalog().SetCurrentTag("fr");
    LocalizeForm(second.Form.get());
    EXPECT_EQ(second.Ok->text(), "D'accord");
}

// The walk that may run events between forms: a form destroyed meanwhile is skipped, one
// made meanwhile is localised as well, and every other form once.
TEST_F(UiLocalization, TheWalkWithEventsBetweenFormsSkipsTheGoneAndTakesTheNew)
{
    InitializeLocalization("Languages", "fr");
    TDialog first;
    auto doomed = std::make_unique<TDialog>();
    std::unique_ptr<TDialog> later;
    int calls = 0;
    LocalizeAllForms([&] {
        ++calls;
        if (calls == 1) {
            doomed.reset();
            later = std::make_unique<TDialog>();
        }
    });
    EXPECT_EQ(first.Ok->text(), "D'accord");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->Ok->text(), "D'accord");
    EXPECT_EQ(later->Form->windowTitle(), "Avis");
    // Called between forms, not after the last: the forms of this process other than the
    // destroyed one, minus one.
    EXPECT_EQ(calls, static_cast<int>(RegisteredForms().size()) - 1);
}

// A language switch must not put the designed "Kalender" where the frame shows a month it
// set in code: frames re-apply their run-time texts after the walk.
TEST_F(UiLocalization, ALanguageSwitchKeepsTextsSetInCode)
{
    InitializeLocalization("Languages", "de");
    TDialog dialog;
    LocalizeForm(dialog.Form.get());
    dialog.Frame->ShowMonth(QString::fromUtf8("März 2024"));
    LocalizationCatalog().SetCurrentTag("en");
    LocalizeAllForms();
    EXPECT_EQ(dialog.Frame->Month->text(), QString::fromUtf8("März 2024"));
    EXPECT_EQ(dialog.Frame->Label->text(), "Okay");
}

TEST_F(UiLocalization, RightToLeftLanguagesTurnTheApplicationAndEveryFormAround)
{
    InitializeLocalization("Languages", "he");
    TDialog dialog;
    LocalizeAllForms();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(dialog.Form->layoutDirection(), Qt::RightToLeft);
    LocalizationCatalog().SetCurrentTag("en");
    LocalizeAllForms();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(dialog.Form->layoutDirection(), Qt::LeftToRight);
}

TEST_F(UiLocalization, AFailedInitializationLeavesNoCatalogue)
{
    setenv("VELMORA_LANGUAGE_LIBRARY", "/nonexistent/libNothing.so", 1);
    EXPECT_ANY_THROW(InitializeLocalization("Languages", "de"));
    EXPECT_FALSE(LocalizationInitialized());
    EXPECT_EQ(LocalizedText("startup.ui.status", "Oberfläche wird vorbereitet"), "Oberfläche wird vorbereitet");
}

// The form walk hands the catalogue to the message list, whose painted group captions
// then follow the language.
TEST_F(UiLocalization, TheMessageListTakesTheCatalogueFromTheFormWalk)
{
    InitializeLocalization("Languages", "fr");
    TDialog dialog;
    auto* list = new TVelmoraMessageList(dialog.Form.get());
    Domain::TMailMessage message;
    message.Id = "00000000-0000-0000-0000-000000000001";
    message.ReceivedUtc = Core::TDateTime::Now();
    list->Model().SetMessages({ message }, {});
    LocalizeForm(dialog.Form.get());
    ASSERT_FALSE(list->Model().Rows().empty());
    EXPECT_EQ(list->Model().Rows().front().Caption, "Aujourd'hui");
    LocalizationCatalog().SetCurrentTag("en");
    LocalizeAllForms();
    EXPECT_EQ(list->Model().Rows().front().Caption, "Today");
}

// The folder tree takes the catalogue from the same walk; a key the language lacks comes
// from the default language, and one no language has keeps its German text.
TEST_F(UiLocalization, TheFolderTreeTakesTheCatalogueFromTheFormWalk)
{
    InitializeLocalization("Languages", "fr");
    TDialog dialog;
    auto* tree = new TVelmoraFolderTree(dialog.Form.get());
    Domain::TMailAccount account;
    account.Id = "00000000-0000-0000-0000-000000000001";
    Domain::TMailFolder inbox;
    inbox.Id = "00000000-0000-0000-0000-000000000002";
    inbox.AccountId = account.Id;
    inbox.Kind = Domain::mfkInbox;
    tree->SetMailboxData({ account }, { { inbox } }, {});
    EXPECT_EQ(tree->RowText(1), "Posteingang");
    LocalizeForm(dialog.Form.get());
    EXPECT_EQ(tree->RowText(0), "Favourites");
    EXPECT_EQ(tree->RowText(1), "Reception");
    LocalizationCatalog().SetCurrentTag("en");
    LocalizeAllForms();
    EXPECT_EQ(tree->RowText(0), "Favourites");
    EXPECT_EQ(tree->RowText(1), "Posteingang");
}

TEST_F(UiLocalization, ToolbarBandMenuTextsComeFromTheCatalogue)
{
    InitializeLocalization("Languages", "en");
    velToolBar::TvelControlBar bar;
    const QList<QAction*> actions = bar.BuildBandMenu()->actions();
    ASSERT_EQ(actions.size(), 3); // no bands: separator, lock, default arrangement
    EXPECT_EQ(actions[1]->text(), "Lock toolbars");
    EXPECT_EQ(actions[2]->text(), "Standardanordnung"); // not in the English pack: the German fallback
}

// Keys no table of the language library carries come from the interface's own table: German
// where the current language reaches German first, English where it reaches English (French
// and Hebrew fall back to English here); a key the library carries keeps the library's text.
TEST_F(UiLocalization, KeysNoLibraryTableCarriesComeFromTheOwnTableInTheLanguage)
{
    struct TCase {
        const char* Tag;
        const char* Empty;
        const char* Counts;
        const char* QuoteFrom;
    };
    const TCase cases[] = {
        { "de", "0 Elemente · 0 ungelesen", "3 Elemente · 2 ungelesen", "Von:" },
        { "en", "0 items · 0 unread", "3 items · 2 unread", "From:" },
        { "fr", "0 items · 0 unread", "3 items · 2 unread", "From:" },
        { "he", "0 items · 0 unread", "3 items · 2 unread", "From:" },
    };
    InitializeLocalization("Languages", "de");
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Tag);
        LocalizationCatalog().SetCurrentTag(row.Tag);
        EXPECT_EQ(LocalizedText("status.counts.empty", "0 Elemente · 0 ungelesen"), row.Empty);
        EXPECT_EQ(LocalizedFormat("main.status.mailCounts", "%d Elemente · %d ungelesen", { 3, 2 }), row.Counts);
        EXPECT_EQ(LocalizedText("compose.quote.from", "Von:"), row.QuoteFrom);
        // The library's own key is never shadowed; an unknown key keeps its fallback.
        EXPECT_EQ(LocalizedText("ui.ok", "OK"), row.Tag == std::string("de") ? "OK" : row.Tag == std::string("en") ? "Okay"
                  : row.Tag == std::string("fr") ? "D'accord" : "ok-he");
        EXPECT_EQ(LocalizedText("no.such.key", "Nirgends"), "Nirgends");
    }
}

// Every row of the own table: keys sorted and unique (the lookup is a binary search), an
// English text that differs from the German one, and the same placeholders in the same order.
TEST(UiOwnTexts, RowsAreSortedAndTheirEnglishTextsCarryTheGermanPlaceholders)
{
    const auto placeholders = [](std::string_view AText) {
        std::string found;
        for (size_t i = 0; i + 1 < AText.size(); ++i)
            if (AText[i] == '%') {
                found += AText[i + 1];
                ++i;
            }
        return found;
    };
    int count = 0;
    const TUiOwnTextRow* rows = UiOwnTextRows(count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].Key);
        if (i > 0) {
            EXPECT_LT(std::string_view(rows[i - 1].Key), std::string_view(rows[i].Key));
        }
        EXPECT_NE(std::string_view(rows[i].German), std::string_view(rows[i].English));
        EXPECT_EQ(placeholders(rows[i].German), placeholders(rows[i].English));
        EXPECT_EQ(FindUiOwnText(rows[i].Key), &rows[i]);
    }
    EXPECT_EQ(FindUiOwnText("help.chat"), nullptr);
    EXPECT_EQ(FindUiOwnText("zzz"), nullptr);
}
