// The user interface's text lookups and the translation of forms in place, over a small
// language library of these tests (German, English, French and a right-to-left language).

#include "UI/Views/UiLocalization.h"

#include "Core/Exceptions.h"
#include "Domain/TimeHelpers.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/MessageList.h"
#include "UI/Mail/AttachmentCommands.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiOwnTexts.h"
#include "UI/Views/UiOwnTranslations.h"
#include "ViewsTestSupport.h"
#include "velToolBar/ControlBar.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <unistd.h>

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
        ViewsTest::LeaveProgramLanguages();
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
    // Not in the English pack: the interface's own English text, not the German fallback.
    EXPECT_EQ(actions[2]->text(), "Default layout");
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
        { "fr", "0 éléments · 0 non lus", "3 éléments · 2 non lu(s)", "De :" },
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
    // The header name "Cc", which English writes as German does.
    const std::set<std::string_view> sameInEnglish = { "compose.quote.cc", "mailFrame.recipientCc" };
    int count = 0;
    const TUiOwnTextRow* rows = UiOwnTextRows(count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].Key);
        if (i > 0) {
            EXPECT_LT(std::string_view(rows[i - 1].Key), std::string_view(rows[i].Key));
        }
        if (sameInEnglish.count(rows[i].Key) != 0)
            EXPECT_EQ(std::string_view(rows[i].German), std::string_view(rows[i].English));
        else
            EXPECT_NE(std::string_view(rows[i].German), std::string_view(rows[i].English));
        EXPECT_EQ(placeholders(rows[i].German), placeholders(rows[i].English));
        EXPECT_EQ(FindUiOwnText(rows[i].Key), &rows[i]);
    }
    EXPECT_EQ(FindUiOwnText("help.chat"), nullptr);
    EXPECT_EQ(FindUiOwnText("zzz"), nullptr);
}

// The four translated tables: keys sorted, unique and known to the own table, a text of
// their own (but for the words the language writes as German does), and the German text's
// placeholders in the same order.
TEST(UiOwnTexts, TranslatedTablesHoldKnownKeysWithTheGermanPlaceholders)
{
    const std::set<std::pair<std::string_view, std::string_view>> sameAsGerman = {
        { "fr", "recurrence.month.5" }, { "fr", "report.label.adresse" }, { "fr", "reportDesigner.category.papier" },
        { "es", "reportDesigner.caption.autor" },
        // The decimal comma.
        { "fr", "richEditor.workspace.decimalMark" }, { "es", "richEditor.workspace.decimalMark" },
        { "it", "richEditor.workspace.decimalMark" }, { "mk", "richEditor.workspace.decimalMark" },
        // The header name "Cc".
        { "it", "compose.quote.cc" }, { "it", "mailFrame.recipientCc" }, { "mk", "compose.quote.cc" },
        { "mk", "mailFrame.recipientCc" },
    };
    const auto placeholders = [](std::string_view AText) {
        std::string found;
        for (size_t i = 0; i + 1 < AText.size(); ++i)
            if (AText[i] == '%') {
                found += AText[i + 1];
                ++i;
            }
        return found;
    };
    for (const char* language : { "fr", "es", "it", "mk" }) {
        SCOPED_TRACE(language);
        int count = 0;
        const TUiOwnTranslationRow* rows = UiOwnTranslationRows(language, count);
        ASSERT_NE(rows, nullptr);
        ASSERT_GT(count, 0);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(rows[i].Key);
            if (i > 0) {
                EXPECT_LT(std::string_view(rows[i - 1].Key), std::string_view(rows[i].Key));
            }
            const TUiOwnTextRow* row = FindUiOwnText(rows[i].Key);
            ASSERT_NE(row, nullptr);
            EXPECT_FALSE(std::string_view(rows[i].Text).empty());
            if (sameAsGerman.count({ language, rows[i].Key }) != 0)
                EXPECT_EQ(std::string_view(rows[i].Text), std::string_view(row->German));
            else
                EXPECT_NE(std::string_view(rows[i].Text), std::string_view(row->German));
            EXPECT_EQ(placeholders(rows[i].Text), placeholders(row->German));
            EXPECT_STREQ(UiOwnTextIn(language, rows[i].Key), rows[i].Text);
        }
        // Every own text has its row: a missing one would read English in this language.
        std::set<std::string_view> keys;
        for (int i = 0; i < count; ++i)
            keys.insert(rows[i].Key);
        int ownCount = 0;
        const TUiOwnTextRow* own = UiOwnTextRows(ownCount);
        for (int i = 0; i < ownCount; ++i)
            EXPECT_EQ(keys.count(own[i].Key), 1u) << "no row for " << own[i].Key;
    }
    int count = 0;
    EXPECT_EQ(UiOwnTranslationRows("de", count), nullptr);
    EXPECT_EQ(count, 0);
    // A region is ignored; a key the language has no row for reads English; German reads German.
    EXPECT_STREQ(UiOwnTextIn("fr-CA", "folder.standard.inbox"), "Boîte de réception");
    EXPECT_STREQ(UiOwnTextIn("de", "folder.standard.inbox"), "Posteingang");
    EXPECT_STREQ(UiOwnTextIn("en", "folder.standard.inbox"), "Inbox");
    EXPECT_EQ(UiOwnTextIn("fr", "no.such.key"), nullptr);
}

// A standard folder under the name the store gives it is shown by its kind's name in the
// interface language; a renamed standard folder and a user's folder keep their names.
TEST_F(UiLocalization, StandardFoldersShowTheirKindsNameAndRenamedOnesTheirOwn)
{
    struct TCase {
        Domain::TMailFolderKind Kind;
        const char* Stored;
        const char* English;
        const char* French;
        const char* Macedonian;
    };
    const TCase cases[] = {
        { Domain::mfkInbox, "Posteingang", "Inbox", "Boîte de réception", "Пристигнати" },
        { Domain::mfkInbox, "INBOX", "Inbox", "Boîte de réception", "Пристигнати" },
        { Domain::mfkDrafts, "Entwürfe", "Drafts", "Brouillons", "Нацрти" },
        { Domain::mfkSent, "Gesendete Elemente", "Sent Items", "Éléments envoyés", "Испратени ставки" },
        { Domain::mfkDeleted, "Gelöschte Elemente", "Deleted Items", "Éléments supprimés", "Избришани ставки" },
        { Domain::mfkJunk, "Junk-E-Mail", "Junk Email", "Courrier indésirable", "Непосакувана пошта" },
        { Domain::mfkArchive, "Archiv", "Archive", "Archives", "Архива" },
        { Domain::mfkOutbox, "Postausgang", "Outbox", "Boîte d'envoi", "Излезни" },
        // Renamed by the user, or another kind's name: kept as it is.
        { Domain::mfkInbox, "Eingang Lena", "Eingang Lena", "Eingang Lena", "Eingang Lena" },
        { Domain::mfkSent, "Posteingang", "Posteingang", "Posteingang", "Posteingang" },
        { Domain::mfkCustom, "Archiv", "Archiv", "Archiv", "Archiv" },
        { Domain::mfkCustom, "Projekte", "Projekte", "Projekte", "Projekte" },
    };
    // Without a catalogue the store's German names stand (IMAP's inbox gets its German one).
    for (const TCase& row : cases)
        EXPECT_EQ(ShownFolderName(row.Kind, row.Stored), row.Stored == std::string("INBOX") ? "Posteingang" : row.Stored);
    InitializeLocalization("Languages", "de");
    // The test library has no Macedonian: its names are read from its table below.
    for (const char* tag : { "de", "en", "fr" }) {
        SCOPED_TRACE(tag);
        LocalizationCatalog().SetCurrentTag(tag);
        for (const TCase& row : cases) {
            SCOPED_TRACE(row.Stored);
            const std::string wanted = tag == std::string("de") ? (row.Stored == std::string("INBOX") ? "Posteingang" : row.Stored)
                : tag == std::string("en")                      ? row.English
                : tag == std::string("fr")                      ? row.French
                                                                : row.Macedonian;
            Domain::TMailFolder folder;
            folder.Kind = row.Kind;
            folder.DisplayName = row.Stored;
            EXPECT_EQ(ShownFolderName(folder), wanted);
        }
    }
    for (const TCase& row : cases)
        if (row.Stored != std::string(row.English)) {
            const char* key = nullptr;
            for (const auto& [kind, name] : { std::pair { Domain::mfkInbox, "folder.standard.inbox" },
                     std::pair { Domain::mfkDrafts, "folder.standard.drafts" }, std::pair { Domain::mfkSent, "folder.standard.sent" },
                     std::pair { Domain::mfkDeleted, "folder.standard.deleted" }, std::pair { Domain::mfkJunk, "folder.standard.junk" },
                     std::pair { Domain::mfkArchive, "folder.standard.archive" },
                     std::pair { Domain::mfkOutbox, "folder.standard.outbox" } })
                if (kind == row.Kind)
                    key = name;
            ASSERT_NE(key, nullptr);
            EXPECT_STREQ(UiOwnTextIn("mk", key), row.Macedonian);
        }
}

// One convention per language: the same moment written in each style by ICU's patterns of
// the language, and by the catalogue's language when none is named.
TEST_F(UiLocalization, DatesAndTimesFollowTheInterfaceLanguage)
{
    const Core::TDateTime moment = Core::TDateTime::Encode(2026, 12, 29, 13, 5);
    const Core::TDateTime early = Core::TDateTime::Encode(2027, 1, 5, 9, 30);
    struct TCase {
        const char* Tag;
        const char* Numeric;
        const char* EarlyNumeric;
        const char* Long;
        const char* Time;
        const char* QtFormat;
    };
    const TCase cases[] = {
        { "de", "29.12.2026", "05.01.2027", "Dienstag, 29. Dezember 2026", "13:05", "dd.MM.yyyy" },
        { "en", "12/29/2026", "01/05/2027", "Tuesday, December 29, 2026", "1:05 PM", "MM/dd/yyyy" },
        { "fr", "29/12/2026", "05/01/2027", "mardi 29 décembre 2026", "13:05", "dd/MM/yyyy" },
        { "es", "29/12/2026", "05/01/2027", "martes, 29 de diciembre de 2026", "13:05", "dd/MM/yyyy" },
        { "it", "29/12/2026", "05/01/2027", "martedì 29 dicembre 2026", "13:05", "dd/MM/yyyy" },
        { "mk", "29.12.2026", "05.01.2027", "вторник, 29 декември 2026", "13:05", "dd.MM.yyyy" },
    };
    // ICU's data may space a time from its day period with a narrow no-break space.
    const auto spaced = [](std::string AText) {
        for (size_t at = AText.find("\u202f"); at != std::string::npos; at = AText.find("\u202f"))
            AText.replace(at, 3, " ");
        return AText;
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Tag);
        EXPECT_EQ(InterfaceDateText(row.Tag, moment, idsNumericDate), row.Numeric);
        EXPECT_EQ(InterfaceDateText(row.Tag, early, idsNumericDate), row.EarlyNumeric);
        EXPECT_EQ(InterfaceDateText(row.Tag, moment, idsLongDate), row.Long);
        EXPECT_EQ(spaced(InterfaceDateText(row.Tag, moment, idsTime)), row.Time);
        EXPECT_EQ(InterfaceQtDateFormat(row.Tag).toStdString(), row.QtFormat);
        // A long date with its time starts with the long date; a numeric one with the numeric.
        EXPECT_EQ(InterfaceDateText(row.Tag, moment, idsLongDateTime).rfind(row.Long, 0), 0u);
        EXPECT_EQ(InterfaceDateText(row.Tag, moment, idsNumericDateTime).rfind(row.Numeric, 0), 0u);
    }
    // Without a catalogue German conventions apply; with one, its language's.
    EXPECT_EQ(InterfaceDateText(moment, idsNumericDate), "29.12.2026");
    InitializeLocalization("Languages", "en");
    EXPECT_EQ(InterfaceDateText(moment, idsNumericDate), "12/29/2026");
    LocalizationCatalog().SetCurrentTag("fr");
    EXPECT_EQ(InterfaceDateText(moment, idsLongDate), "mardi 29 décembre 2026");
}

// Design texts spelled with "ae", "oe", "ue" and "ss" reach the user with their letters,
// through the lookups and the form walk alike; other texts stay as they are.
TEST_F(UiLocalization, GermanSpelledWithoutItsLettersIsShownWithThem)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Loeschen", "Löschen" },
        { "Speichern & schliessen", "Speichern & schließen" },
        { "Einstellungen fuer automatischen Download", "Einstellungen für automatischen Download" },
        { "Neue Eintraege werden ueber das Bilder-Menue einer geoeffneten Nachricht hinzugefuegt.",
            "Neue Einträge werden über das Bilder-Menü einer geöffneten Nachricht hinzugefügt." },
        // Words whose "ss" or "ue" is right stay.
        { "GROSSBUCHSTABEN", "GROSSBUCHSTABEN" },
        { "Neue Elemente", "Neue Elemente" },
    };
    for (const auto& [spelled, shown] : cases) {
        SCOPED_TRACE(spelled);
        EXPECT_EQ(WithGermanLetters(spelled), shown);
        EXPECT_EQ(LocalizedDesignText(spelled), shown);
    }
    InitializeLocalization("Languages", "de");
    QDialog form;
    SetDesignClassName(&form, "TVelSpellingDialog");
    auto* label = new QLabel(QStringLiteral("Alle Aenderungen gespeichert"), &form);
    label->setObjectName("StateLabel");
    LocalizeForm(&form);
    EXPECT_EQ(label->text().toStdString(), "Alle Änderungen gespeichert");
    EXPECT_EQ(LocalizedText("no.such.key", "Schliessen"), "Schließen");
}

namespace {

class RaisedTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ViewsTest::UseProgramLanguages("de"));
    }
    void TearDown() override
    {
        ViewsTest::LeaveProgramLanguages();
    }
};

}

// A text raised in German is shown in the interface language: as it stands, with its
// arguments read out of it (a text argument translated in turn, a number kept), or unchanged
// when it is no text of the tables or its arguments do not fit.
TEST_F(RaisedTexts, RaisedTextsFollowTheInterfaceLanguage)
{
    const struct {
        const char* Tag;
        const char* Raised;
        const char* Shown;
    } cases[] = {
        { "en", "Die IMAP-Anmeldung ist fehlgeschlagen: [AUTHENTICATIONFAILED] Authentication failed.",
            "The IMAP sign-in failed: [AUTHENTICATIONFAILED] Authentication failed." },
        { "en", "Die TLS-Verbindung zu imap.example.test ist fehlgeschlagen: Handshake abgebrochen",
            "The TLS connection to imap.example.test failed: Handshake aborted" },
        { "en", "Die Verbindung zu mail.example.test:993 ist fehlgeschlagen: Connection refused",
            "The connection to mail.example.test:993 failed: Connection refused" },
        { "en", "Die Verbindung zu mail.example.test ist fehlgeschlagen: Connection refused",
            "The connection to mail.example.test failed: Connection refused" },
        { "en", "Exchange verbunden: Posteingang 12, Kalender 3, Kontakte 0, Aufgaben 7 Elemente.",
            "Exchange connected: inbox 12, calendar 3, contacts 0, tasks 7 items." },
        { "en", "Kontakte konnten nicht vollständig synchronisiert werden: Die HTTP-Anfrage wurde abgebrochen.",
            "Contacts could not be synchronised completely: The HTTP request was cancelled." },
        { "en", "Bitte eine gueltige E-Mail-Adresse eingeben.", "Please enter a valid email address." },
        // What a DAV run tells, by the item's name.
        { "en", "Konflikt: „Zoe Berg“ wurde auf dem Server geändert und nicht überschrieben.",
            "Conflict: “Zoe Berg” was changed on the server and not overwritten." },
        { "en", "„Zoe Berg“ konnte nicht hochgeladen werden: DAV-Anfrage PUT fehlgeschlagen (403 Forbidden).",
            "“Zoe Berg” could not be uploaded: DAV request PUT failed (403 Forbidden)." },
        { "en", "„Arbeit“: Die Antwort des Servers war kein lesbares XML.", "“Arbeit”: The server’s answer was no readable XML." },
        { "en", "„Zoe Berg“ wurde auf dem Server gelöscht, während Sie es geändert haben; Ihre Fassung wurde als neues Element gespeichert.",
            "“Zoe Berg” was deleted on the server while you changed it; your version was kept as a new item." },
        // A collection's own name is never taken for a text of the program.
        { "en", "„Privat“: DAV-Anfrage REPORT fehlgeschlagen (403 Forbidden).", "“Privat”: DAV request REPORT failed (403 Forbidden)." },
        { "en", "„Privat“ wird über CalDAV synchronisiert …", "Synchronizing “Privat” over CalDAV …" },
        { "fr", "„Kontakte“ wird über CardDAV synchronisiert …", "Synchronisation de « Kontakte » via CardDAV …" },
        { "en", "DAV-Anfrage GET fehlgeschlagen (404 Not Found).", "DAV request GET failed (404 Not Found)." },
        { "en", "XML-Fehler: Start-end tags mismatch (Position 143)", "XML error: Start-end tags mismatch (position 143)" },
        { "en", "Der Server nennt unter dieser Adresse kein Adressbuch.", "The server lists no address book at this address." },
        { "en", "Der Server nennt unter dieser Adresse keinen Kalender.", "The server lists no calendar at this address." },
        // The values a conflict did not take, each under its field's name in the interface's
        // language, the values as they are.
        { "en", "Konflikt: „Angebot“ wurde auf dem Server geändert und nicht überschrieben. Nicht übernommen: "
                "Betreff „Angebot; final“; Fällig „2027-01-15“; Status „Erledigt“.",
            "Conflict: “Angebot” was changed on the server and not overwritten. Not taken: Subject “Angebot; final”; "
            "Due “2027-01-15”; Status “Completed”." },
        { "es", "Konflikt: „Zoe Berg“ wurde auf dem Server geändert und nicht überschrieben. Nicht übernommen: "
                "Firma „Berg AG“; Telefon geschäftlich „+49 30 2“.",
            "Conflicto: «Zoe Berg» se modificó en el servidor y no se sobrescribió. No se aplicó: Empresa «Berg AG»; "
            "Teléfono del trabajo «+49 30 2»." },
        { "en", "Der DAV-Server hat die Anmeldung abgelehnt. Bitte prüfen Sie Benutzername und Kennwort.",
            "The DAV server refused the sign-in. Please check the user name and password." },
        { "fr", "Die Nachricht hat keinen Empfänger.", "Le message n'a aucun destinataire." },
        // A folder's visit, or the run, that a server's answers beyond their bounds ended.
        { "en", "Der Abgleich des Ordners Projekte wurde beendet: Die IMAP-Verbindung wurde abgebrochen.",
            "The synchronisation of the folder Projekte was ended: The IMAP connection was interrupted." },
        { "fr", "Der Abgleich wurde beendet: Der IMAP-Server hat in 3 Ordnern mehr gesendet, als eine Antwort halten "
                "darf, zuletzt im Ordner Archiv: Die IMAP-Verbindung wurde abgebrochen.",
            "La synchronisation a été arrêtée : le serveur IMAP a envoyé plus qu’une réponse ne peut contenir dans 3 "
            "dossiers, en dernier dans le dossier Archives : La connexion IMAP a été interrompue." },
        { "fr", "SMTP-Fehler bei smtp.example.test: 550 mailbox unavailable",
            "Erreur SMTP sur smtp.example.test : 550 mailbox unavailable" },
        // Not a text of the tables, a number where a word stands, a German interface.
        { "en", "550 5.1.1 mailbox unavailable", "550 5.1.1 mailbox unavailable" },
        { "en", "Exchange verbunden: Posteingang viele, Kalender 3, Kontakte 0, Aufgaben 7 Elemente.",
            "Exchange verbunden: Posteingang viele, Kalender 3, Kontakte 0, Aufgaben 7 Elemente." },
        { "en", "", "" },
        { "de", "Die IMAP-Anmeldung ist fehlgeschlagen: NO", "Die IMAP-Anmeldung ist fehlgeschlagen: NO" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Raised);
        LocalizationCatalog().SetCurrentTag(row.Tag);
        EXPECT_EQ(LocalizedRaisedText(row.Raised), row.Shown) << row.Tag;
    }
}

// Several collections that failed in one DAV run are told and counted one by one, each in
// the interface language; the run's joined text is no text of the tables.
TEST_F(RaisedTexts, EachCollectionAFailedDavRunNamesIsCountedAndTranslated)
{
    const std::vector<std::string> collections = { "„Aufgaben“: Die Antwort des Servers war kein lesbares XML.",
        "„Privat“: DAV-Anfrage REPORT fehlgeschlagen (403 Forbidden)." };
    const std::string joined = collections[0] + " " + collections[1];
    const std::vector<std::string> conflicts = { "Konflikt: „Zoe Berg“ wurde auf dem Server geändert und nicht überschrieben." };
    LocalizationCatalog().SetCurrentTag("en");
    const std::vector<std::string> told = DavRunFailures(joined, collections, conflicts);
    std::vector<std::string> shown;
    for (const std::string& each : told)
        shown.push_back(LocalizedRaisedText(each));
    EXPECT_EQ(shown, (std::vector<std::string> { "“Aufgaben”: The server’s answer was no readable XML.",
                         "“Privat”: DAV request REPORT failed (403 Forbidden).",
                         "Conflict: “Zoe Berg” was changed on the server and not overwritten." }));
    // A run that failed as a whole (no collection of its own) tells that failure once.
    EXPECT_EQ(DavRunFailures("Der DAV-Server hat die Anmeldung abgelehnt. Bitte prüfen Sie Benutzername und Kennwort.", {}, {}).size(), 1u);
    EXPECT_TRUE(DavRunFailures("", {}, {}).empty());
}

// What the mail sync reports while it runs and what the outbox stores for a message that may
// have gone out are raised in German; the status line, the list and the reading pane show
// them in the interface language, the folder's and the host's names as they are.
TEST_F(RaisedTexts, SyncNoticesAndTheOutboxStateFollowTheInterfaceLanguage)
{
    const std::string possiblySent = "Möglicherweise gesendet: Die Nachricht wurde dem Server übergeben, der Empfang ist "
                                     "nicht bestätigt. Senden Sie die Nachricht erneut oder legen Sie sie als gesendet ab.";
    const std::string uncertain = "Möglicherweise gesendet: Die Verbindung zu localhost ist nach der Übergabe der Nachricht "
                                  "abgebrochen, bevor der Server den Empfang bestätigt hat. Die Nachricht wurde möglicherweise "
                                  "gesendet. Senden Sie die Nachricht erneut oder legen Sie sie als gesendet ab.";
    const struct {
        const char* Tag;
        std::string Raised;
        const char* Shown;
    } cases[] = {
        { "en", "Verbinde mit localhost", "Connecting to localhost" },
        { "mk", "Verbinde mit localhost", "Поврзување со localhost" },
        { "en", "Projekte: Nachricht 3 von 12", "Projekte: message 3 of 12" },
        { "fr", "Projekte ist aktuell", "Projekte est à jour" },
        { "en", "Die Nachricht mit der UID 17 im Ordner Projekte konnte nicht gelesen werden.",
            "The message with the UID 17 in the folder Projekte could not be read." },
        { "en", possiblySent, "Possibly sent: The message was handed to the server; its receipt is not confirmed. Send the "
                              "message again or file it as sent." },
        { "es", uncertain, "Posiblemente enviado: La conexión con localhost se interrumpió tras entregar el mensaje, antes de "
                           "que el servidor confirmara su recepción. Es posible que el mensaje se haya enviado. Envíe el mensaje "
                           "de nuevo o archívelo como enviado." },
        { "it", "Der Anhang „Plan.pdf“ wurde nachträglich verändert.", "L'allegato «Plan.pdf» è stato modificato in seguito." },
        { "en", "Posteingang wird auf neue Nachrichten geprüft ...", "Checking Inbox for new messages ..." },
        { "es", "Nachrichten sind aktuell.", "Los mensajes están al día." },
        { "en", "Onlinebetrieb aktiviert.", "Online mode enabled." },
        { "de", "Verbinde mit localhost", "Verbinde mit localhost" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Raised);
        LocalizationCatalog().SetCurrentTag(row.Tag);
        EXPECT_EQ(LocalizedRaisedText(row.Raised), row.Shown) << row.Tag;
    }
}

// A run's notice counts its errors in the language's own number: one error, two errors.
TEST_F(RaisedTexts, ARunsNoticeCountsItsErrors)
{
    const struct {
        const char* Tag;
        int32_t Errors;
        const char* Shown;
    } cases[] = {
        { "en", 1, "Synchronization found 1 error: x" },
        { "en", 2, "Synchronization found 2 errors: x" },
        { "fr", 1, "La synchronisation a détecté 1 erreur : x" },
        { "de", 1, "Bei der Synchronisierung wurde 1 Fehler festgestellt: x" },
        { "de", 3, "Bei der Synchronisierung wurden 3 Fehler festgestellt: x" },
    };
    for (const auto& row : cases) {
        LocalizationCatalog().SetCurrentTag(row.Tag);
        EXPECT_EQ(SyncErrorNoticeText(row.Errors, "x"), row.Shown) << row.Tag << " " << row.Errors;
    }
}

// What the attachment commands answer reaches the status line in the interface language.
TEST_F(RaisedTexts, TheAttachmentCommandsAnswerInTheInterfaceLanguage)
{
    LocalizationCatalog().SetCurrentTag("en");
    EXPECT_EQ(OpenAttachmentFile(nullptr, {}), "The attachment is not available locally yet.");
    const std::string file = (std::filesystem::temp_directory_path() / ("anlage-" + std::to_string(::getpid()) + ".txt")).string();
    std::ofstream(file) << "Inhalt";
    Domain::TMailAttachment attachment;
    attachment.FileName = "anlage.txt";
    attachment.LocalPath = file;
    const std::string opened = OpenAttachmentFile(&attachment, [](const std::string&, Infrastructure::TFileExecutionPolicy) {
        throw std::runtime_error("kein Programm");
    });
    EXPECT_EQ(opened, "The attachment could not be opened: kein Programm");
    std::filesystem::remove(file);
}

TEST(RaisedTextsWithoutCatalogue, StayAsRaised)
{
    FinalizeLocalization();
    EXPECT_EQ(LocalizedRaisedText("Die Nachricht hat keinen Empfänger."), "Die Nachricht hat keinen Empfänger.");
}

// The six colour categories of a new profile are shown by their names in the interface
// language; a renamed one or the user's own keeps its name.
TEST_F(RaisedTexts, StandardCategoriesShowTheirNamesInTheInterfaceLanguage)
{
    const struct {
        const char* Stored;
        const char* German;
        const char* English;
        const char* French;
    } cases[] = {
        { "Blaue Kategorie", "Blaue Kategorie", "Blue category", "Catégorie bleue" },
        { "Grüne Kategorie", "Grüne Kategorie", "Green category", "Catégorie verte" },
        { "Violette Kategorie", "Violette Kategorie", "Purple category", "Catégorie violette" },
        { "Blau", "Blau", "Blau", "Blau" },
        { "Blaue Kategorie (alt)", "Blaue Kategorie (alt)", "Blaue Kategorie (alt)", "Blaue Kategorie (alt)" },
        { "Privat", "Privat", "Privat", "Privat" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Stored);
        LocalizationCatalog().SetCurrentTag("de");
        EXPECT_EQ(ShownCategoryName(row.Stored), row.German);
        LocalizationCatalog().SetCurrentTag("en");
        EXPECT_EQ(ShownCategoryName(row.Stored), row.English);
        LocalizationCatalog().SetCurrentTag("fr");
        EXPECT_EQ(ShownCategoryName(row.Stored), row.French);
    }
}

