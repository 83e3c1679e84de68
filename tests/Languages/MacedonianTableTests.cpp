// The Macedonian table: its language record and keys, the rows it gives word for word,
// the rows that read as German, the script rule (Cyrillic, Latin only in names, terms,
// keywords, examples and the package command), quotation marks, blanks and joined
// pieces, a check by pofilter, and the texts as the program reads them through the
// catalogue. With this table every language of the library is complete.

#include "Core/Localization.h"
#include "TranslatedTableSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Velmora::Languages;
using namespace Velmora::Languages::Testing;

namespace {

using MacedonianTableTest = TTranslatedTableTest<5>;

// Takes the table from the outside in: the language record, the number of rows, the keys, the
// builder on its own, then the rows fixed word for word. A reworded row in this list has to be
// changed here together with the table.
TEST_F(MacedonianTableTest, RecordKeysAndTellingRows)
{
    // The record holds UTF-16, so its fields go through Utf8() before they meet a literal. The
    // rows in Table.Texts compare with std::string directly and need no conversion.
    EXPECT_EQ(Utf8(Table.Info.Tag), "mk");
    EXPECT_EQ(Utf8(Table.Info.NativeName), "Македонски");
    EXPECT_EQ(Utf8(Table.Info.FallbackTag), "en");
    // A wrong count ends the test here, since the lookups by key further down would add little to
    // a table with missing rows. Whoever adds or removes a message changes this number and the one
    // for the builder below.
    ASSERT_EQ(Table.Texts.size(), 2550u);
    ExpectGermanKeys();
    TStringDictionary own;
    // Starts empty and is filled by the builder alone, so its count comes from the builder and not
    // from the table the fixture holds.
    BuildMacedonianMessages(own);
    EXPECT_EQ(own.size(), 2550u);

    // The comparison is byte for byte: capitals after a placeholder, three dots, the marks „ and “
    // and the doubled %% all count. In a format string %% prints one percent sign, so "%.0f %%"
    // gives "50 %" for 50.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "addressBook.directory.cacheResult", "%d Погоди од шифрирана офлајн кеш." },
        { "addressBook.directory.onlineResult", "%d онлајн хитови; шифрираната офлајн кеш е ажурирана." },
        { "addressBook.directory.refreshed", "%d сметки и %d записи во директориумот се ажурирани." },
        { "app.language", "Јазик" },
        { "app.language.auto", "Автоматски (јазик на системот)" },
        { "app.language.changed", "Јазикот е променет во %s." },
        { "app.language.invalid", "Јазичниот пакет %s не е достапен." },
        { "app.style.auto", "Автоматски (според системот)" },
        { "app.style.changed", "Темата е променета во %s." },
        { "app.style.dark", "Темно" },
        { "app.style.light", "Светло" },
        { "appointment.suggestion.item", "%s–%s · %d %% · %d потребни конфликти" },
        { "calendar.moreAppointments", "+%d повеќе" },
        { "common.apply", "Аплицирај" },
        { "common.cancel", "Откажи" },
        { "common.close", "Затвори" },
        { "common.copy", "Копирај" },
        { "common.create", "Креирај" },
        { "common.done", "Готово" },
        { "common.error", "Грешка" },
        { "common.no", "Не" },
        { "common.ok", "Во ред" },
        { "common.yes", "Да" },
        { "compose.mailTips.failed", "Советите за пошта не може да се вчитаат: %s" },
        { "compose.names.unresolved", "%d Имињата не може да се решат." },
        { "compose.spelling.complete", "%d Усвоена е исправка(и)." },
        { "compose.spelling.prompt", "Заменете го „%s“ (оставете празно за да прескокнете):" },
        { "contact.certificates.count", "%d сертификат(и)" },
        { "contacts.call.number", "Повик: %s" },
        { "conversation.cleanup.result", "Разговорот е исчистен: %d излишни пораки отстранети, %d заштитени." },
        { "mailDelete.completedMoveToTrash", "%d Пораките се преместени во корпа." },
        { "mailDelete.completedPermanent", "%d Пораките се трајно избришани." },
        { "mailDelete.folderCompleted", "Папката и пораките содржани во %d се избришани." },
        { "mailDelete.queueFailed", "%d Пораката(ите) не може да се означат за бришење." },
        { "mailFrame.emptyTrash.completed", "Корпата е испразнета: %d порака(и) и %d потпапки трајно избришани; Синхронизацијата на серверот работи." },
        { "mailFrame.itemCount", "%d елементи" },
        { "mailFrame.recipient", "До: %s" },
        { "mailFrame.search.prompt", "Пребарајте „%s“." },
        { "mailFrame.sort.caption", "По %s" },
        { "mailMove.completedMany", "%d пораки се преместени." },
        { "mailMove.failed", "Преместувањето не успеа: %s" },
        { "mailMove.queuedMany", "%d Пораките се преместени во „%s“..." },
        { "mailMove.queuedOne", "Пораката е преместена во „%s“..." },
        { "mailSubmit.prepareFailed", "Подготовката за испорака не успеа; пораката останува во излезното сандаче: %s" },
        { "mailSubmit.preparing", "Пораката е во појдовно сандаче; Се подготвуваат прилози: %s" },
        { "messageList.group.other", "Друго" },
        { "mobile.attachmentDraftFailed", "Прилогот е подготвен, но нацртот не може да се зачува: %s" },
        { "mobile.attachmentImportFailed", "Прилогот не може да се обработи: %s" },
        { "mobile.attachmentMissing", "Избраната датотека не е пронајдена: %s" },
        { "mobile.itemCountOf", "%d од %d елементи" },
        { "mobile.syncResult", "%d примен, %d испратен" },
        { "notes.changedAt", "Променет %s" },
        { "notes.noteCount", "%d Белешки" },
        { "notification.duration.oneSecond", "%d секунда" },
        { "notification.duration.seconds", "%d секунди" },
        { "notification.newMail.many", "Пристигнаа %d нови е-пораки." },
        { "notification.newMail.one", "Пристигна една нова е-пошта." },
        { "outlook.group.contentSummary", "%d членови, %d сопственици, %d разговори, %d состаноци, %d датотеки во %d папки" },
        { "outlook.group.conversationsLoaded", "%d разговори се вчитани." },
        { "outlook.group.eventsLoaded", "%d Групните состаноци се вчитани." },
        { "outlook.group.fileDeleteConfirm", "Трајно да се избрише „%s“?" },
        { "outlook.group.filesLoaded", "%d Вчитани се датотеки и папки." },
        { "outlook.oneNote.openFailed", "Страницата за белешка е создадена, но не може да се отвори: %s" },
        { "outlook.quickStep.completed", "QuickStep „%s“ е завршен." },
        { "outlook.quickStep.confirm", "Да се \u200B\u200Bпримени QuickStep „%s“ на избраната порака?" },
        { "outlook.roaming.loaded", "%d QuickSteps, %d Пребарување папка, %d Игнорирај поставки и %d Текст модули/канцелариски материјал се вчитани." },
        { "outlook.roaming.saved", "%d QuickSteps, %d папки за пребарување, %d поставки за игнорирање и %d текстуални модули/канцелариски материјал беа зачувани на страната на серверот." },
        { "outlook.snooze.saved", "Пораката ќе се прикаже повторно на %s." },
        { "outlook.syncIssue.attempts", "%d обиди" },
        { "outlook.voting.response", "Тековен одговор: %s" },
        { "remoteImages.menu.trustDomain", "Додај го доменот @%s во списокот безбедни испраќачи" },
        { "remoteImages.settings.trustedSummary", "%d безбедни испраќачи, %d безбедни домени" },
        { "sync.completed", "%d испратени, %d пораки и %d други ставки синхронизирани." },
        { "sync.completedWithErrors", "%d испратени, %d пораки и %d други ставки синхронизирани, %d грешки." },
        { "sync.item", "%s се синхронизира..." },
        { "task.assignment.pending", "Задачата е доделена на %s и чека прифаќање." },
        { "tasks.itemCount", "%d елементи" },
        { "updateDialog.package", "Пакет: %s · %s/%s" },
        { "updateDialog.progress", "%.1f од %.1f MB - %.0f %%" },
        { "updateDialog.received", "%.1f MB е вчитан" },
        { "writingTemplates.stationeryHint", "Меморандумот ја заменува рамката на пораката. {{body}} ја означува претходната содржина." },
    };
    // Guards the list itself: a pair lost while editing fails here instead of quietly narrowing
    // the test.
    ASSERT_EQ(rows.size(), 81u);
    for (const auto& [key, text] : rows)
        EXPECT_EQ(Table.Texts.at(key), text) << key;
    // The confirmation of a Quick Step holds two zero-width spaces after "Да се ".
    EXPECT_NE(Table.Texts.at("outlook.quickStep.confirm").find("Да се \xE2\x80\x8B\xE2\x80\x8B" "примени"), std::string::npos);
}

// Builds two sets of keys, those allowed to read as German and those that do, and compares them
// whole. An untranslated row shows up as a surplus key, and a listed name that no longer matches
// the German shows up as a missing one.
TEST_F(MacedonianTableTest, NoRowShowsGermanButNamesAndSigns)
{
    // No row shows the German text but signs, numbers, samples and names that read the
    // same.
    std::set<std::string> expected;
    // Whole German texts, not parts of them: "Cc" admits a row that reads exactly "Cc", but not a
    // longer text that contains it. They apply only to keys that begin with "ui.".
    const std::set<std::string> sameWords {
        "‹", "›", "↑", "↓", "×", "+", "−", "-", "X", "Y", "i", "1", "10", "250", "993", "587", "0.0.0.0", "100 %",
        "A, B, C", "a, b, c", "I, II, III", "i, ii, iii", "1, 2, 3", "01, 02, 03", "HTML", "SSL/TLS", "STARTTLS",
        "Microsoft 365", "Exchange 2019", "Exchange 2019 CU13+ (AD FS)", "Google / Gmail", "Bcc", "Cc", "Bcc ->",
        "Cc ->", "QuickSteps", "Velmora", "Velmora Mobile", "Velmora 0.0.0.0", "https://…",
        "Velmora · Tervane Software GmbH", "Velmora · © 2026 Tervane Software GmbH"
    };
    // These two keys lack the "ui." prefix, so the loop over the German table cannot pick them up
    // and they are entered by hand.
    for (const std::string key : { "outlook.feature.quickSteps", "mobile.title" })
        expected.insert(key);
    // The expected set holds keys, so paths of form properties are turned into keys through Map
    // first. A key that the loop below finds again does no harm, because a set keeps it once.
    for (const std::string path : { "TVelmoraMainForm.VelmoraMainForm.Caption", "TVelAccountDialog.OAuthAuthorityEdit.TextPrompt",
             "TVelAccountDialog.OAuthResourceEdit.TextPrompt" })
        expected.insert(Map.at(path));
    // rfind with position 0 can match only at the start, which makes it a prefix test. The
    // candidates come from the German table, not the Macedonian one; otherwise a listed word that
    // had been given a different Macedonian text would drop out of the expected set unnoticed.
    for (const auto& [key, text] : German.Texts)
        if (key.rfind("ui.", 0) == 0 && sameWords.count(text))
            expected.insert(key);
    std::set<std::string> equalGerman;
    // Each row is looked up in the German table by its own key, so this relies on both tables
    // sharing their keys.
    for (const auto& [key, text] : Table.Texts)
        if (text == German.Texts.at(key))
            equalGerman.insert(key);
    EXPECT_EQ(equalGerman, expected);
    EXPECT_EQ(Table.Texts.at("remoteImages.settings.title"), "Поставки за автоматско преземање");
    EXPECT_EQ(Table.Texts.at("whatsNew.title"), "Ново во Velmora");
    EXPECT_EQ(TableAt("TVelNoteDialog.SaveButton.Caption"), "Зачувај и затвори");
    // This row is tied to the English table instead of a literal, so a change to the English text
    // must be made in the Macedonian row too.
    EXPECT_EQ(TableAt("TVelAutomationDialog.QuickForwardEdit.TextPrompt"), EnglishAt("TVelAutomationDialog.QuickForwardEdit.TextPrompt"));
}

// One pass over all rows does the work. The checks on blanks, banned signs and placeholders cover
// each row; those on straight quotes, Latin words and quotation marks come after the OwnText
// filter and cover only the rows it accepts. Selected rows are then compared in full.
TEST_F(MacedonianTableTest, ScriptQuotesAndBlanks)
{
    // Latin words stand only for names, protocols, services, file types, keys, units,
    // the QuickStep feature, the search keywords and the package-manager command.
    const std::set<std::string> latinWords { "microsoft", "Velmora", "velmora", "Tervane", "Software", "GmbH", "IMAP", "SMTP", "OAuth", "QR",
        "PKCE", "EWS", "Exchange", "Microsoft", "Graph", "Outlook", "OneNote", "Gmail", "Windows", "Linux", "macOS", "HTTPS", "UPN", "iCalendar",
        "HTML", "S", "MIME", "EML", "MSG", "ICS", "PNG", "JPEG", "PDF", "A", "CSV", "Fonts", "GIF", "Enter", "Ctrl", "Shift", "F1", "F2", "F9", "Pascal", "MB", "KB", "QuickStep", "QuickSteps",
        "from", "to", "subject", "body", "category", "has", "attachment", "is", "unread", "sudo", "apt", "update", "install",
        "mm", "SUM", "Param", "SQL", "TvelReportDesigner", "RegisterConnection",
        // Script names and code in the script help.
        "AARRGGBB", "Anzahl", "Color", "D", "DayOfWeek", "EndOfTheMonth", "EndsText", "FFFF0000", "FillColor", "FormatFloat",
        "Kunden", "OnAfterPrint", "OnBeforePrint", "RGB", "ReplaceStr", "ReplaceText", "Result", "RoundTo", "Sender", "SetProp",
        "StartOfTheMonth", "StartsText", "StrToDate", "StrToFloat", "StrToFloatDef", "StrToInt", "StrToIntDef", "TrimLeft",
        "TrimRight", "Umsatz", "Value", "X", "b", "band", "begin", "dd", "downto", "end", "f", "function", "g", "m", "r", "text",
        "velReport", "vrp", "yyyy" };
    // A word starts with a letter and runs on through letters and digits: "F1" is one word,
    // "S/MIME" gives "S" and "MIME", which is why both are listed. Cyrillic letters are bytes
    // above 0x7F in UTF-8 and never match, so a Latin "o" typed inside a Cyrillic word is found as
    // a word of its own and fails.
    const std::regex latinWord("[A-Za-z][A-Za-z0-9]*");
    // Web addresses, mail addresses, file patterns such as *.eml and placeholders are taken out
    // before the search for words. Without the last group "%d" would leave the word "d", which is
    // not listed. In "доменот @%s" the blank before @ rules out the mail pattern, so only %s goes
    // and the @ stays.
    const std::regex exempt(R"(https?://\S+|\S+@\S+|\*\.\w+|%(\.1f|\.0f|[sd%]))");
    // Keys whose text has to end in a blank; for the remaining rows a blank at the end is an
    // error.
    const std::set<std::string> joinedAtEnd { "account.wizard.connectionFailed", "folder.permissions.loadFailed",
        "folder.permissions.saveFailed", "outlook.delegate.refreshFailed", "outlook.delegate.saveFailed" };
    // The same for a blank at the start, as in " - копија" and " е актуелен.", which are spelled
    // out further down.
    const std::set<std::string> joinedAtStart { "folder.copy.suffix", "updateDialog.currentSuffix" };
    size_t withSe = 0;
    for (const auto& [key, text] : Table.Texts) {
        // In order: tab, line feed, no-break space, two blanks in a row, angle quotes and the em
        // dash. The shorter en dash is not banned; "%s–%s" in the suggestion row uses it.
        for (const std::string banned : { "\t", "\n", "\xC2\xA0", "  ", "«", "»", "\xE2\x80\x94" })
            EXPECT_EQ(text.find(banned), std::string::npos) << key << ": " << text;
        // A translation is filled with the same arguments as the German text, so its placeholders
        // have to agree with the German ones.
        EXPECT_EQ(PlaceholdersOf(text), PlaceholdersOf(German.Texts.at(key))) << key << ": " << text;
        // Comparing two truth values checks both directions: a listed key without its blank fails,
        // and so does an unlisted key with one. The test for empty comes first because back() and
        // front() are undefined on an empty string.
        EXPECT_EQ(!text.empty() && text.back() == ' ', joinedAtEnd.count(key) > 0) << key;
        EXPECT_EQ(!text.empty() && text.front() == ' ', joinedAtStart.count(key) > 0) << key;
        // Counts rows, not occurrences, and stands before the filter so that skipped rows count as
        // well. The match is by bytes, so the word typed with a different accented letter would
        // not be counted.
        withSe += text.find("сè") != std::string::npos ? 1 : 0;
        if (!OwnText(key))
            continue;
        EXPECT_EQ(text.find('"'), std::string::npos) << key << ": " << text;
        // Each match becomes a blank rather than nothing, so the text on its two sides cannot run
        // together into one word. "%.1f MB е вчитан" leaves "MB" as its only Latin word.
        const std::string words = std::regex_replace(text, exempt, " ");
        // The iterator refers into the string it searches, so the cleaned text must be a named
        // variable that outlives the loop. A default-constructed iterator marks the end.
        for (auto it = std::sregex_iterator(words.begin(), words.end(), latinWord); it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(latinWords.count(it->str())) << key << ": " << it->str() << " in " << text;
        if (text.find("„") != std::string::npos) {
            EXPECT_NE(text.find("“"), std::string::npos) << key;
        }
    }
    // An exact number: a new or reworded row that contains the word changes it.
    EXPECT_EQ(withSe, 8u);
    // The first column mixes message keys with paths of form properties, which is why Map is
    // passed along with the rows. Capitals are part of the expected text: "понеделник" is small
    // while "Среда" is not.
    const std::vector<std::pair<std::string, std::string>> quoted {
        { "calendar.day.0", "понеделник" },
        { "calendar.day.2", "Среда" },
        { "calendar.day.5", "Сабота" },
        { "calendar.day.6", "недела" },
        { "messageList.weekday.wednesday", "Среда" },
        { "folder.copy.suffix", " - копија" },
        { "updateDialog.currentSuffix", " е актуелен." },
        { "TVelComposeForm.Ribbon.Caption", "Неименувано - Порака" },
        { "TVelContactDialog.Email2Label.Text", "Е-пошта 2 ..." },
        { "TVelAppointmentDialog.RequiredAttendeesEdit.TextPrompt", "Име или адреса на е-пошта; ..." },
        { "TVelAppointmentDialog.ResourceAttendeesEdit.TextPrompt", "Простор или ресурс; ..." },
        { "TVelSearchFolderDialog.QueryHintLabel.Text", "Полиња: from:, to:, subject:, body:, category:, has:attachment, is:unread" },
        { "TVelmoraFrame.SortSubfoldersContextItem.Text", "Подреди подпапки од А до Ш" },
        { "TVelTaskDialog.PercentLabel.Text", "% завршено" },
        { "messageList.group.other", "Друго" },
    };
    ExpectTextsByKeyOrPath(Table.Texts, Map, quoted);
    ExpectGermanFilterPatterns(Table.Texts, German.Texts, Map);
}

// pofilter compares each translation with its German source, here only for blanks at the start and
// end and for printf placeholders. A blank that the German text has too is therefore no finding.
TEST_F(MacedonianTableTest, PofilterFindsNoWhitespaceOrPlaceholderSlip)
{
    int status = 0;
    std::string log;
    const std::set<std::string> flagged = PofilterFindings(German.Texts, Table.Texts, "mk",
        { "startwhitespace", "endwhitespace", "printf" }, status, log);
    // Checked before the findings, because a run that failed could leave the set empty as well and
    // look like a clean result.
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(flagged, std::set<std::string> {}) << log;
}

// Uses no table fixture: the texts come from the built shared library, by way of the catalogue.
// The library therefore has to exist in VELMORA_LIB_DIR before the test runs.
TEST(MacedonianThroughTheCatalogue, EveryLanguageShowsItsOwnTexts)
{
    using namespace Velmora::Core;
    TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    // Goes with the six pairs below; a further language needs both the number and a pair.
    EXPECT_EQ(catalog.AvailableLanguages().size(), 6u);
    const std::vector<std::pair<std::string, std::string>> cancel { { "de", "Abbrechen" }, { "en", "Cancel" }, { "fr", "Annuler" },
        { "es", "Cancelar" }, { "it", "Annulla" }, { "mk", "Откажи" } };
    // The current language is state of the catalogue, so it is set and confirmed before each
    // lookup; a refused tag would otherwise be judged by another language's text. Five of the
    // expected texts differ from the "Abbrechen" passed in, so handing the argument back would not
    // satisfy them.
    for (const auto& [tag, text] : cancel) {
        catalog.SetCurrentTag(tag);
        ASSERT_EQ(catalog.CurrentTag(), tag);
        EXPECT_EQ(catalog.TranslateUiProperty("TVelAccountDialog.CloseButton.Text", "Abbrechen"), text) << tag;
    }
    // The loop already ends on this tag, but setting it again keeps the checks below independent
    // of the order of the pairs.
    catalog.SetCurrentTag("mk");
    // 21 new messages take the text for many, as in every language.
    EXPECT_EQ(catalog.TranslateFormat("notification.newMail.many", "%d neue", { 21 }), "Пристигнаа 21 нови е-пораки.");
    // The text starts with a single percent sign that is no placeholder. It is fetched as a plain
    // property, without arguments, and must come back with the sign as it stands.
    EXPECT_EQ(catalog.TranslateUiProperty("TVelTaskDialog.PercentLabel.Text", "% erledigt"), "% завршено");
}

}
