// The main window in each of the six languages: every text the window shows (its
// controls' texts, hints and titles, and every text its painted views draw) that is the
// German text of a table entry must show that entry's text of the current language. The
// window is built in each language, and switched to each language from German; every
// module, the context menus and the registered dialogs are read.

#include "ShellStoreFixture.h"

#include "../../include/TextRecordingDevice.h"
#include "Application/Compose/ComposeService.h"
#include "Core/LanguageLibrary.h"
#include "Domain/TimeHelpers.h"
#include "UI/Help/HelpChatWindow.h"
#include "UI/Help/HelpProvider.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Notes/NoteDialog.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageListModel.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Views/UiOwnTexts.h"
#include "velHelp/Conversation.h"
#include "velRibbon/Backstage/Backstage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLibraryInfo>
#include <QtCore/QMetaProperty>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QTextItem>
#include <QtGui/QAction>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace Velmora::UI::ShellTesting {

namespace {

using Velmora::WindowTexts::TTextRecordingDevice;

QString Clean(QString AText)
{
    AText.remove(QLatin1Char('&'));
    return AText.trimmed();
}

// Where each text was seen, for the failure message.
using TSeenTexts = std::map<QString, std::string>;

void CollectObjectTexts(QObject* AObject, const std::string& AWhere, TSeenTexts& ATexts)
{
    static const char* properties[] = { "text", "windowTitle", "toolTip", "placeholderText", "title", "statusTip" };
    for (const char* name : properties) {
        const QVariant value = AObject->property(name);
        if (value.metaType().id() == QMetaType::QString && !Clean(value.toString()).isEmpty())
            ATexts.emplace(Clean(value.toString()), AWhere + " " + AObject->objectName().toStdString() + "." + name);
    }
    if (auto* combo = qobject_cast<QComboBox*>(AObject))
        for (int i = 0; i < combo->count(); ++i)
            ATexts.emplace(Clean(combo->itemText(i)), AWhere + " " + combo->objectName().toStdString() + " item");
    for (QObject* child : AObject->children())
        CollectObjectTexts(child, AWhere, ATexts);
}

void CollectPaintedTexts(QWidget* AWidget, const std::string& AWhere, TSeenTexts& ATexts)
{
    const QSize size = AWidget->size().isEmpty() ? QSize(1200, 800) : AWidget->size();
    TTextRecordingDevice device(size);
    {
        QPainter painter(&device);
        AWidget->render(&painter);
    }
    for (const QString& text : device.Texts()) {
        const QString line = Clean(text);
        // A line of a longer control text (a caption broken over two lines) is that text's.
        const bool partOfLonger = std::any_of(ATexts.begin(), ATexts.end(),
            [&](const auto& AEntry) { return AEntry.first.size() > line.size() && AEntry.first.contains(line); });
        if (!line.isEmpty() && !partOfLonger)
            ATexts.emplace(line, AWhere + " (painted)");
        // A caption of parts ("Kalender – Velmora …") is read part by part too.
        const QStringList parts = line.split(QStringLiteral(" – "));
        if (parts.size() > 1)
            for (const QString& part : parts)
                ATexts.emplace(part.trimmed(), AWhere + " (painted caption)");
    }
}

// The German text of every table entry, to the keys that have it.
std::multimap<std::string, std::string> GermanTextKeys()
{
    Core::TVelmoraCompiledLanguageLibrary library;
    std::multimap<std::string, std::string> keys;
    for (int i = 0; i < library.LanguageCount(); ++i) {
        Core::TVelmoraTextTable table;
        Core::TVelmoraCompiledLanguageInfo info;
        library.PopulateLanguage(i, table, info);
        if (info.Tag != "de")
            continue;
        for (const auto& [key, text] : table)
            keys.emplace(Core::ApplyProductNameDisplayForm(text), key);
    }
    return keys;
}

class WindowLanguage : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // The shared dialogs exist before the main window, as in the program.
        CreateApplicationDialogs();
        // A message in the inbox, so the list draws its group caption, columns and counts.
        Domain::TMailMessage message = Message(Folder(GAccount, Domain::mfkInbox));
        message.Subject = "Quartalszahlen";
        message.FromName = "Lena Berg";
        message.FromAddress = "lena@example.test";
        message.ReceivedUtc = Core::TDateTime::Now().AddDays(-40);
        FContext->FMailRepository->SaveMessage(message);
        // What the store holds is shown as it is stored, in whatever language it was written.
        for (const Domain::TMailAccount& account : FContext->FAccountRepository->GetAccounts()) {
            FStoredTexts.insert(QString::fromStdString(account.DisplayName));
            for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(account.Id))
                FStoredTexts.insert(QString::fromStdString(folder.DisplayName));
        }
        FContext.reset();
    }
    void TearDown() override
    {
        SetLanguage("de");
        TShellStoreTest::TearDown();
    }
    static void SetLanguage(const std::string& ATag)
    {
        TVelmoraViewPreferences preferences(Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory());
        preferences.Load();
        preferences.FLanguageTag = ATag;
        preferences.Save();
    }

    // Every text of the window and its registered forms, with each module shown once.
    TSeenTexts ReadWindow(TVelmoraMainForm& AForm)
    {
        TSeenTexts texts;
        EXPECT_TRUE(ProcessUntil([&] { return AForm.MailFrame()->InitialLocalViewReady(); }));
        for (TVelmoraModule module : { vmmCalendar, vmmContacts, vmmTasks, vmmNotes, vmmMail }) {
            AForm.ActivateModule(module);
            EXPECT_TRUE(ProcessUntil([&] {
                return AForm.ModuleFrame(module)->isVisible() && !AForm.FModuleSwitcher->ModuleLoadRunning();
            }));
            const std::string where = "module " + std::to_string(module);
            CollectPaintedTexts(&AForm, where, texts);
        }
        CollectObjectTexts(&AForm, "main window", texts);
        for (const TSharedDialogInfo& info : SharedDialogTable())
            if (QDialog* dialog = SharedDialog(info.ClassName)) {
                CollectObjectTexts(dialog, std::string(info.ClassName), texts);
                CollectPaintedTexts(dialog, std::string(info.ClassName), texts);
            }
        for (QWidget* form : RegisteredForms()) {
            if (form == &AForm || form->window() == &AForm)
                continue;
            const std::string where = DesignClassName(form);
            CollectObjectTexts(form, where, texts);
            CollectPaintedTexts(form, where, texts);
        }
        return texts;
    }

    // The texts that stay German although the current language's table has them.
    std::string GermanLeftovers(const TSeenTexts& ATexts)
    {
        std::ostringstream out;
        const Core::TVelmoraLocalizationCatalog& catalog = LocalizationCatalog();
        // A text the table gives for some entry is this language's own, even when German
        // writes another word the same way (Spanish "Firma" for "Signatur", German "Firma").
        std::set<std::string> own;
        for (const auto& [german, key] : FGermanKeys)
            if (const std::string translated = catalog.Translate(key, german); translated != german)
                own.insert(translated);
        for (const auto& [text, where] : ATexts) {
            if (FStoredTexts.count(text) != 0 || own.count(text.toStdString()) != 0)
                continue;
            const std::string german = text.toStdString();
            // Left German when every entry with this German text has another one here; an
            // entry whose text here is the German one (a name the table keeps) clears it.
            const auto [first, last] = FGermanKeys.equal_range(german);
            std::string translation;
            bool kept = first == last;
            for (auto it = first; it != last && !kept; ++it) {
                const std::string translated = catalog.Translate(it->second, german);
                kept = translated == german;
                if (translation.empty())
                    translation = it->second + " = \"" + translated + "\"";
            }
            if (!kept)
                out << "  \"" << german << "\" (" << translation << ") at " << where << "\n";
        }
        return out.str();
    }

    std::multimap<std::string, std::string> FGermanKeys = GermanTextKeys();
    std::set<QString> FStoredTexts;
};

const char* const Languages[] = { "en", "fr", "es", "it", "mk" };

}

TEST_F(WindowLanguage, AWindowBuiltInALanguageShowsNoGermanTextTheTableTranslates)
{
    for (const char* tag : Languages) {
        SCOPED_TRACE(tag);
        SetLanguage(tag);
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        form.show();
        ASSERT_EQ(LocalizationCatalog().CurrentTag(), tag);
        const TSeenTexts texts = ReadWindow(form);
        EXPECT_EQ(GermanLeftovers(texts), "") << tag;
        form.FShutdownReadyToClose = true;
    }
}

TEST_F(WindowLanguage, ALanguageChangeReachesEveryText)
{
    SetLanguage("de");
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.SyncTimer->stop();
    form.show();
    const TSeenTexts german = ReadWindow(form);
    // German stays German: the check finds nothing by itself.
    EXPECT_EQ(GermanLeftovers(german), "");
    // The list's weekday dates ("Mi. 09:30") come in the window's language, as its group
    // captions do ("Mittwoch"), whatever the process's locale: never "Wed" beside "Montag".
    const auto weekdayDate = [] {
        const Core::TDateTime today = Domain::UtcToLocalTime(Core::TDateTime::Now()).DateOnly();
        const Core::TDateTime noonTwoDaysAgo = Domain::LocalTimeToUtc(today.AddDays(-2).AddHours(12));
        return QString::fromStdString(FormatListDate(noonTwoDaysAgo, today)).section(QLatin1Char(' '), 0, 0);
    };
    const auto weekdayNames = [](const char* ATag) {
        QStringList names;
        for (int day = 1; day <= 7; ++day)
            names << QLocale(QString::fromLatin1(ATag)).dayName(day, QLocale::ShortFormat);
        return names;
    };
    EXPECT_TRUE(weekdayNames("de").contains(weekdayDate())) << weekdayDate().toStdString();
    for (const char* tag : Languages) {
        SCOPED_TRACE(tag);
        form.ChangeLanguage(tag);
        EXPECT_EQ(LocalizationCatalog().CurrentTag(), tag);
        EXPECT_EQ(GermanLeftovers(ReadWindow(form)), "") << tag;
        EXPECT_TRUE(weekdayNames(tag).contains(weekdayDate())) << weekdayDate().toStdString();
    }
    // Back in German, the designed German texts return.
    form.ChangeLanguage("de");
    const TSeenTexts again = ReadWindow(form);
    for (const QString& text : { QStringLiteral("Alle"), QStringLiteral("Ungelesen") })
        EXPECT_EQ(again.count(text), 1u) << text.toStdString();
    form.FShutdownReadyToClose = true;
}

// The interface's own table holds only keys that no language table of the library has: a
// key both had would leave one of the two texts unused.
TEST_F(WindowLanguage, TheOwnTextTableHoldsNoKeyOfTheLanguageLibrary)
{
    Core::TVelmoraCompiledLanguageLibrary library;
    int count = 0;
    const TUiOwnTextRow* rows = UiOwnTextRows(count);
    for (int i = 0; i < library.LanguageCount(); ++i) {
        Core::TVelmoraTextTable table;
        Core::TVelmoraCompiledLanguageInfo info;
        library.PopulateLanguage(i, table, info);
        for (int row = 0; row < count; ++row)
            EXPECT_EQ(table.count(rows[row].Key), 0u) << info.Tag << " " << rows[row].Key;
    }
}

// Texts the window sets in code from keys no library table carries, in the English program
// and after a switch back to German: the status bar's counts, the help chat window's own
// texts and the labels of a reply's quote block.
TEST_F(WindowLanguage, CountsHelpChatAndQuoteLabelsFollowTheLanguage)
{
    struct TCase {
        const char* Tag;
        const char* Counts;
        const char* ChatCaption;
        const char* AskButton;
        const char* HowCanIHelp;
        const char* QuoteFrom;
        const char* QuoteSubject;
        const char* ExitCaption;
    };
    const TCase cases[] = {
        { "en", "^(1 item|([2-9]|[1-9][0-9]+) items) · [0-9]+ unread$", "Ask Velmora", "Ask", "How can I help you?", "\r\nFrom: Lena", "\r\nSubject: Quartalszahlen",
          "Exit" },
        { "de", "^(1 Element|([2-9]|[1-9][0-9]+) Elemente) · [0-9]+ ungelesen$", "Velmora fragen", "Fragen", "Wie kann ich dir helfen?", "\r\nVon: Lena",
          "\r\nBetreff: Quartalszahlen", "Beenden" },
    };
    SetLanguage("en");
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.SyncTimer->stop();
    form.show();
    ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->InitialLocalViewReady(); }));
    Domain::TMailMessage original;
    original.AccountId = form.FContext->FAccountRepository->GetAccounts().at(0).Id;
    original.FromName = "Lena Berg";
    original.FromAddress = "lena@example.test";
    original.ToAddresses = "me@example.test";
    original.Subject = "Quartalszahlen";
    original.BodyText = "Hallo";
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Tag);
        if (LocalizationCatalog().CurrentTag() != row.Tag)
            form.ChangeLanguage(row.Tag);
        // Counts come once the inbox's list is loaded; a module switch asks for them again.
        form.ActivateModule(vmmContacts);
        form.ActivateModule(vmmMail);
        const QRegularExpression counts(QString::fromUtf8(row.Counts));
        EXPECT_TRUE(ProcessUntil([&] { return counts.match(form.StatusCountsText()).hasMatch(); }))
            << form.StatusCountsText().toStdString();

        TVelmoraHelpChatDialog chat;
        EXPECT_EQ(chat.windowTitle().toStdString(), row.ChatCaption);
        EXPECT_EQ(chat.AskButton()->text().toStdString(), row.AskButton);
        EXPECT_EQ(VelmoraHelpConversation().Text(velHelp::vtHowCanIHelp), row.HowCanIHelp);

        const Domain::TMailMessage reply = form.FContext->FComposeService->CreateFrom(original, Application::cmReply, true);
        EXPECT_NE(reply.BodyText.find(row.QuoteFrom), std::string::npos) << reply.BodyText;
        EXPECT_NE(reply.BodyText.find(row.QuoteSubject), std::string::npos) << reply.BodyText;
        EXPECT_NE(reply.BodyHtml.find(std::string("<strong>") + (row.Tag == std::string("en") ? "From:" : "Von:") + "</strong>"),
                  std::string::npos);

        // The File view's exit button (the ribbon classes have no meta-object: found by type).
        const velRibbon::TVelRibbonBackstage* backstage = nullptr;
        for (QWidget* child : form.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<velRibbon::TVelRibbonBackstage*>(child))
                backstage = found;
        ASSERT_NE(backstage, nullptr);
        EXPECT_EQ(backstage->BottomButtonCaption().toStdString(), row.ExitCaption);
    }
    form.FShutdownReadyToClose = true;
}


// The own table's German texts that the window shows by themselves (hints, pane captions,
// the File view's option tiles): none stays German in the English program, built in English
// or switched to it, and back in German they are German again.
TEST_F(WindowLanguage, NoOwnTableTextStaysGermanInTheEnglishWindow)
{
    int count = 0;
    const TUiOwnTextRow* rows = UiOwnTextRows(count);
    // A German own text that the language table writes the same way in English for one of its
    // entries (the contact window's "Position") is that table's English word where it shows.
    const auto tableKeeps = [&](const std::string& AGerman) {
        const auto [first, last] = FGermanKeys.equal_range(AGerman);
        for (auto it = first; it != last; ++it)
            if (LocalizationCatalog().Translate(it->second, AGerman) == AGerman)
                return true;
        return false;
    };
    const auto leftovers = [&](const TSeenTexts& ATexts) {
        std::ostringstream out;
        for (int i = 0; i < count; ++i) {
            const QString german = QString::fromUtf8(rows[i].German);
            if (german == QString::fromUtf8(rows[i].English) || FStoredTexts.count(german) != 0 || tableKeeps(rows[i].German))
                continue;
            const auto seen = ATexts.find(german);
            if (seen != ATexts.end())
                out << "  \"" << rows[i].German << "\" (" << rows[i].Key << ") at " << seen->second << "\n";
        }
        return out.str();
    };
    // Texts each language must show: a name rule's hint, a class rule's hint, a pane
    // caption, an option tile's hint (its heading and description) and the display scale's
    // button hint.
    const std::pair<const char*, std::vector<const char*>> expected[] = {
        { "en", { "Search the items", "Choose an entry", "Contact list",
                    "Reset the settings to their defaults – Resets the mail view and the layout of folders, message list and preview.",
                    "Zoom in" } },
        { "de", { "Einträge durchsuchen", "Eintrag auswählen", "Kontaktliste",
                    "Einstellungen auf Standard zurücksetzen – Setzt die Mailansicht und die Anordnung von Ordnern, Mailliste und "
                    "Vorschau zurück.",
                    "Anzeige vergrößern" } },
    };
    const auto check = [&](const TSeenTexts& ATexts, const char* ATag) {
        for (const auto& [tag, texts] : expected) {
            if (std::string(tag) != ATag)
                continue;
            for (const char* text : texts)
                EXPECT_EQ(ATexts.count(QString::fromUtf8(text)), 1u) << ATag << ": " << text;
        }
    };
    {
        SetLanguage("en");
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        form.show();
        const TSeenTexts texts = ReadWindow(form);
        EXPECT_EQ(leftovers(texts), "");
        check(texts, "en");
        form.ChangeLanguage("de");
        check(ReadWindow(form), "de");
        form.FShutdownReadyToClose = true;
    }
    SetLanguage("de");
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.SyncTimer->stop();
    form.show();
    check(ReadWindow(form), "de");
    form.ChangeLanguage("en");
    const TSeenTexts switched = ReadWindow(form);
    EXPECT_EQ(leftovers(switched), "");
    check(switched, "en");
    form.FShutdownReadyToClose = true;
}
}


namespace Velmora::UI::ShellTesting {

// The English window names the standard folders in English (the store keeps its German
// names), counts in the singular for exactly one item, and writes the list's dates the
// English way; French names and counts them in French.
TEST_F(WindowLanguage, StandardFoldersCountsAndDatesFollowTheLanguage)
{
    struct TCase {
        const char* Tag;
        std::vector<const char*> Folders;
        const char* Counts;    // the count, then its noun
        const char* CountLabel;
        const char* Singular;
        const char* DatePattern;
    };
    const TCase cases[] = {
        { "en", { "Inbox", "Drafts", "Sent Items", "Deleted Items", "Junk Email", "Archive", "Outbox" },
            "^([0-9]+) (items?) · [0-9]+ unread$", "^([0-9]+) (items?)$", "item", "^[0-9]{2}/[0-9]{2}/[0-9]{4}$" },
        { "fr", { "Boîte de réception", "Brouillons", "Éléments envoyés", "Éléments supprimés", "Courrier indésirable", "Archives",
                    "Boîte d'envoi" },
            "^([0-9]+) (éléments?) · [0-9]+ non lu(\\(s\\)|s)$", "^([0-9]+) (éléments?)$", "élément", "^[0-9]{2}/[0-9]{2}/[0-9]{4}$" },
        { "de", { "Posteingang", "Entwürfe", "Gesendete Elemente", "Gelöschte Elemente", "Junk-E-Mail", "Archiv", "Postausgang" },
            "^([0-9]+) (Elemente?) · [0-9]+ ungelesen$", "^([0-9]+) (Elemente?)$", "Element", "^[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$" },
    };
    // A count's noun is singular for one and plural for any other number.
    const auto counted = [](const QString& AText, const char* APattern, const char* ASingular) {
        const QRegularExpressionMatch match = QRegularExpression(QString::fromUtf8(APattern)).match(AText);
        return match.hasMatch() && (match.captured(1) == QStringLiteral("1")) == (match.captured(2) == QString::fromUtf8(ASingular));
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Tag);
        SetLanguage(row.Tag);
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->InitialLocalViewReady(); }));
        form.ActivateModule(vmmContacts);
        form.ActivateModule(vmmMail);
        TVelmoraFolderTree* tree = form.MailFrame()->FolderTree();
        std::set<std::string> shown;
        for (int32_t r = 0; r < static_cast<int32_t>(tree->Model().Rows().size()); ++r)
            shown.insert(tree->RowText(r));
        for (const char* folder : row.Folders)
            EXPECT_EQ(shown.count(folder), 1u) << folder;
        EXPECT_TRUE(ProcessUntil([&] { return counted(form.StatusCountsText(), row.Counts, row.Singular); }))
            << form.StatusCountsText().toStdString();
        EXPECT_TRUE(ProcessUntil([&] { return counted(form.MailFrame()->MessageCountLabel()->text(), row.CountLabel, row.Singular); }))
            << form.MailFrame()->MessageCountLabel()->text().toStdString();
        TMessageListModel& list = form.MailFrame()->MessageList()->Model();
        ASSERT_TRUE(ProcessUntil([&] { return !list.Messages().empty(); }));
        const QRegularExpression date(QString::fromUtf8(row.DatePattern));
        EXPECT_TRUE(date.match(QString::fromStdString(list.DisplayDate(0))).hasMatch()) << list.DisplayDate(0);
        form.FShutdownReadyToClose = true;
    }
}


// The list's dates and Qt's own texts (the file dialog's labels and buttons) follow a
// language switch at once, and the Spanish backstage names its "Open and export" page in
// Spanish.
TEST_F(WindowLanguage, TheListsDatesQtsOwnTextsAndTheBackstageFollowTheLanguageAtOnce)
{
    const QString qtTranslations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* tag : { "de", "fr", "es", "it" })
        if (!QFile::exists(qtTranslations + QStringLiteral("/qtbase_") + QLatin1String(tag) + QStringLiteral(".qm")))
            GTEST_SKIP() << "Qt's translations are not installed (package qt6-translations-l10n)";
    const auto fileName = [] { return QCoreApplication::translate("QFileDialog", "File &name:").toStdString(); };
    SetLanguage("es");
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.SyncTimer->stop();
    form.show();
    ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->InitialLocalViewReady(); }));
    auto* title = form.findChild<QWidget*>(QStringLiteral("BackstageOpenExportTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString().toStdString(), "Abrir y exportar");
    std::string before = fileName();
    EXPECT_NE(before, "File &name:");
    TMessageListModel& list = form.MailFrame()->MessageList()->Model();
    ASSERT_TRUE(ProcessUntil([&] { return !list.Messages().empty(); }));
    const struct {
        const char* Tag;
        const char* DatePattern;
    } switches[] = { { "en", "^[0-9]{2}/[0-9]{2}/[0-9]{4}$" }, { "de", "^[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$" }, { "fr", "^[0-9]{2}/[0-9]{2}/[0-9]{4}$" } };
    for (const auto& change : switches) {
        SCOPED_TRACE(change.Tag);
        form.ChangeLanguage(change.Tag);
        const std::string now = fileName();
        EXPECT_EQ(now == "File &name:", std::string(change.Tag) == "en") << now;
        EXPECT_NE(now, before);
        before = now;
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(change.DatePattern)).match(QString::fromStdString(list.DisplayDate(0))).hasMatch())
            << list.DisplayDate(0);
    }
    form.FShutdownReadyToClose = true;
}

}
