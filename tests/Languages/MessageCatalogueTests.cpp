// The message catalogue that every language table carries and the German table: the
// keys and their families, the placeholders, the joined pieces, the keys the program asks
// for that no table has, the German texts and their conventions, and the placeholder
// parity of every language with German as checked by gettext's msgfmt.

#include "Languages/BuiltinLanguages.h"
#include "LanguageTestSupport.h"
#include "TranslatedTableSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace Velmora::Languages;
using namespace Velmora::Languages::Testing;

namespace {

using TTable = std::map<std::string, std::string>; // ordinal order, as the library hands them out

// Copies one built-in table into an ordered map with UTF-8 keys and texts, so the tests compare
// plain byte strings whatever order the dictionary iterates in. The language record is filled
// because the call needs it, and is then dropped.
TTable Table(int language)
{
    TStringDictionary dictionary;
    TVelmoraBuiltinLanguageInfo info;
    GetBuiltinLanguage(language, dictionary, info);
    TTable table;
    for (const auto& [key, text] : dictionary)
        table[Utf8(key)] = Utf8(text);
    return table;
}

// Tells the generated "ui." keys from the named ones. Searching backwards from position 0 can
// match at the very start alone, so "startup.ui.status" counts as a named key although it contains
// "ui.".
bool IsUiKey(const std::string& key)
{
    return key.rfind("ui.", 0) == 0;
}

// The placeholders of a text in order; "%%" counts as one of them.
std::vector<std::string> Placeholders(const std::string& text)
{
    // "%%" is matched as a pair, so "%%d" yields "%%" and no "%d". A single percent sign followed
    // by anything else, as in "100 %" or "% erledigt", is no match. The expression is static, so
    // it is compiled once and not for each of the thousands of texts.
    static const std::regex placeholder(R"(%(\.1f|\.0f|[sd%]))");
    std::vector<std::string> found;
    // The iterator reads from the text itself and does not copy it, so the text must outlive the
    // loop. str() makes the copies that are returned. "%.1f von %.1f MB – %.0f %%" gives "%.1f",
    // "%.1f", "%.0f", "%%".
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

// Shares the six loaded tables among the tests of this suite. The tests read them and leave them
// unchanged, so they can run in any order. The position in Tables is the language number, with
// German at 0 and French at 2.
class MessageCatalogueTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tables are appended in ascending order,
    // and that is what makes the index in Tables equal to the language number.
    static void SetUpTestSuite()
    {
        for (int language = 0; language < 6; ++language)
            Tables.push_back(Table(language));
    }
    // Emptying the vector matters when the suite is run repeatedly in one process: the set-up
    // appends, so without this a second round would hold twelve tables, and loops over Tables
    // would run past the six languages.
    static void TearDownTestSuite() { Tables.clear(); }
    // Hands out a reference into Tables, valid between set-up and tear-down of the suite.
    static const TTable& German() { return Tables[0]; }
    static inline std::vector<TTable> Tables;
};

// Pins the sorted key list of the German table and demands the identical list from the other five
// languages. A new key shifts the positions after it, so the numbers here have to move along with
// it.
TEST_F(MessageCatalogueTest, KeysAndTheirPositions)
{
    // An assertion that ends the test, because the code below reads fixed positions up to 2549 and
    // a shorter table would be read past its end.
    ASSERT_EQ(German().size(), 2550u);
    std::vector<std::string> keys;
    for (const auto& [key, text] : German())
        keys.push_back(key);
    // In byte order the keys with one prefix lie side by side, and "tasks" < "ui." <
    // "updateDialog" since "i" sorts before "p". The "ui." block fills positions 1320 to 2394,
    // which is 1075 keys, with 1320 named keys before it and 155 after it.
    EXPECT_EQ(keys[0], "account.exchangeOAuth.enterEwsUrl");
    EXPECT_EQ(keys[1319], "tasks.view.today");
    EXPECT_EQ(keys[1320].substr(0, 3), "ui.");
    EXPECT_EQ(keys[2394].substr(0, 3), "ui.");
    EXPECT_EQ(keys[2395], "updateDialog.available");
    EXPECT_EQ(keys[2549], "writingTemplates.stationeryHint");
    // Works in both directions: a named key inside the block fails just as a "ui." key outside it
    // does.
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(IsUiKey(keys[i]), i >= 1320 && i <= 2394) << keys[i];
    // Both lists are sorted, so comparing them whole finds a missing, an added and a renamed key
    // alike, without regard to the order in which a language defines its rows.
    for (int language = 1; language < 6; ++language) {
        std::vector<std::string> other;
        for (const auto& [key, text] : Tables[static_cast<size_t>(language)])
            other.push_back(key);
        EXPECT_EQ(other, keys) << "language " << language;
    }
}

// Checks how the named keys are built: the first segment is the family, a key has two or three
// segments, and the segments follow a fixed spelling.
TEST_F(MessageCatalogueTest, NamedKeysAndFamilies)
{
    // The counts add up to 1475, the 2550 keys less the 1075 "ui." ones, and so do the two segment
    // totals checked below (291 + 1184). A key added to a family therefore changes its number
    // here, one segment total and the table size.
    const std::map<std::string, int> expected { { "account", 24 }, { "addressBook", 8 }, { "app", 9 }, { "appointment", 13 }, { "automaticReplies", 9 }, { "calendar", 18 }, { "codeEditor", 1 }, { "common", 10 }, { "compose", 80 }, { "contact", 5 }, { "contactDialog", 16 }, { "contacts", 2 }, { "conversation", 2 }, { "folder", 18 }, { "folderTree", 2 }, { "groupDialog", 1 }, { "imageProperties", 21 }, { "linkProperties", 1 }, { "mail", 16 }, { "mailDelete", 11 }, { "mailFrame", 48 }, { "mailMove", 7 }, { "mailSubmit", 2 }, { "main", 1 }, { "meeting", 8 }, { "messageList", 38 }, { "mobile", 74 }, { "noteBoard", 6 }, { "notes", 11 }, { "notification", 6 }, { "oauth", 9 }, { "outlook", 181 }, { "permissions", 3 }, { "pim", 4 }, { "reminder", 2 }, { "remoteImages", 22 }, { "report", 65 }, { "reportDesigner", 332 }, { "reportDialog", 122 }, { "searchFolder", 10 }, { "shutdown", 2 }, { "signature", 17 }, { "startup", 19 }, { "sync", 9 }, { "task", 1 }, { "taskDialog", 21 }, { "taskMail", 9 }, { "tasks", 24 }, { "updateDialog", 26 }, { "whatsNew", 123 }, { "writingTemplates", 6 } };
    std::map<std::string, int> families;
    int twoSegments = 0, threeSegments = 0;
    size_t longest = 0;
    std::string longestKey;
    // A segment is a lower camel case word of letters and digits or one digit; four keys
    // of the link notices join lower-case words with "_".
    const std::regex segment("[a-z][A-Za-z0-9]*|[0-9]");
    // At least one "_" with lower-case letters on both sides is required, so "a_b" fits while "ab"
    // and "a_" do not.
    const std::regex underscored("[a-z]+(_[a-z]+)+");
    for (const auto& [key, text] : German()) {
        if (IsUiKey(key))
            continue;
        std::vector<std::string> parts;
        size_t start = 0, dot;
        // Cuts the key at its dots; the rest after the last dot is added behind the loop.
        // "app.language.auto" has dots at 3 and 12 and gives "app", "language" and "auto". Two
        // dots in a row would give an empty part, which neither expression accepts.
        while ((dot = key.find('.', start)) != std::string::npos) {
            parts.push_back(key.substr(start, dot - start));
            start = dot + 1;
        }
        parts.push_back(key.substr(start));
        // Ends the test at the first odd key, since the tally that follows knows two cases and
        // would count anything else as three segments.
        ASSERT_TRUE(parts.size() == 2 || parts.size() == 3) << key;
        (parts.size() == 2 ? twoSegments : threeSegments)++;
        ++families[parts[0]];
        for (const std::string& part : parts) {
            // The exception is tied to the "mail.link." prefix, so a "_" in any other key still
            // fails the spelling check.
            const bool linkNotice = key.rfind("mail.link.", 0) == 0 && std::regex_match(part, underscored);
            EXPECT_TRUE(std::regex_match(part, segment) || linkNotice) << key;
        }
        // Strictly greater keeps the first of several equally long keys in sorted order, which
        // makes the reported key definite.
        if (key.size() > longest) {
            longest = key.size();
            longestKey = key;
        }
    }
    // Whole maps are compared, so a family missing from either side fails as well as a wrong
    // count.
    EXPECT_EQ(families, expected);
    EXPECT_EQ(twoSegments, 291);
    EXPECT_EQ(threeSegments, 1184);
    EXPECT_EQ(longestKey, "outlook.capability.exchangeContactCertificates");
    EXPECT_EQ(longest, 46u);
    // Keys that are also the stem of longer keys carry texts of their own.
    for (const char* key : { "app.language", "app.language.auto", "mailFrame.emptyTrash", "mailFrame.emptyTrash.title" })
        EXPECT_FALSE(German().at(key).empty()) << key;
    // Keys are case-sensitive: the spelling with a small "f" must not exist beside the real one.
    // count() is used because at() would throw for the absent key.
    EXPECT_EQ(German().count("mailframe.retry"), 0u);
    EXPECT_EQ(German().count("mailFrame.retry"), 1u);
    // The weekday keys end at 6, since the days are numbered from 0.
    EXPECT_EQ(German().count("calendar.day.7"), 0u);
}

// Counts the placeholders of the German texts and then looks at three particular rows in all six
// languages. The "ui." texts must be free of placeholders.
TEST_F(MessageCatalogueTest, PlaceholdersOfTheGermanTable)
{
    std::map<std::string, int> totals;
    int keysWithPlaceholders = 0;
    for (const auto& [key, text] : German()) {
        const auto found = Placeholders(text);
        if (IsUiKey(key)) {
            EXPECT_TRUE(found.empty()) << text;
            continue;
        }
        // The stationery hint counts among them with its "{{body}}" marker.
        keysWithPlaceholders += !found.empty() || key == "writingTemplates.stationeryHint";
        // Counts occurrences, not texts: "updateDialog.progress" alone adds two to "%.1f", one to
        // "%.0f" and one to "%%".
        for (const std::string& p : found)
            ++totals[p];
    }
    EXPECT_EQ(keysWithPlaceholders, 171);
    EXPECT_EQ(totals, (std::map<std::string, int> { { "%s", 138 }, { "%d", 93 }, { "%.1f", 3 }, { "%.0f", 1 }, { "%%", 3 } }));
    // The order is part of the comparison, because arguments are matched to placeholders by
    // position: a "%.0f" moved to the front would print the first size without its decimal.
    for (const TTable& table : Tables) {
        EXPECT_EQ(Placeholders(table.at("updateDialog.progress")), (std::vector<std::string> { "%.1f", "%.1f", "%.0f", "%%" }));
        EXPECT_EQ(Placeholders(table.at("outlook.group.contentSummary")), std::vector<std::string>(6, "%d"));
        EXPECT_NE(table.at("writingTemplates.stationeryHint").find("{{body}}"), std::string::npos);
    }
}

// Some texts are fragments that are put together with other text, so their outer blanks belong to
// the content. The rows fall into four groups: those ending in ": ", those beginning with a blank,
// the properties suffix, and the rest, which must have no outer blanks.
TEST_F(MessageCatalogueTest, JoinedPiecesKeepTheirBlanks)
{
    const std::set<std::string> endInColonAndBlank { "account.wizard.connectionFailed", "folder.permissions.loadFailed",
        "folder.permissions.saveFailed", "outlook.delegate.refreshFailed", "outlook.delegate.saveFailed" };
    const std::set<std::string> beginWithBlank { "folder.copy.suffix", "updateDialog.currentSuffix" };
    // Goes by index and not by table because the language number decides the French case below.
    for (size_t language = 0; language < Tables.size(); ++language) {
        const TTable& table = Tables[language];
        for (const auto& [key, text] : table) {
            if (endInColonAndBlank.count(key)) {
                // The third character from the end is read below. With a shorter text the unsigned
                // subtraction would wrap round to a huge index, so the test stops here first.
                ASSERT_GE(text.size(), 3u);
                EXPECT_EQ(text.substr(text.size() - 2), ": ") << key << " in " << language;
                // French (language 2) sets a space before the colon; the others do not.
                EXPECT_EQ(text[text.size() - 3] == ' ', language == 2) << key << " in " << language;
                EXPECT_NE(text.front(), ' ') << key;
            } else if (beginWithBlank.count(key)) {
                EXPECT_EQ(text[0], ' ') << key << " in " << language;
                // Exactly one leading blank is wanted. For a text that is a single blank, text[1]
                // is the terminating null and passes, and the check of the last character then
                // catches it.
                EXPECT_NE(text[1], ' ') << key << " in " << language;
                EXPECT_NE(text.back(), ' ') << key;
            } else if (key == "folder.properties.suffix") {
                // Starts with the colon or with one blank and the colon, which leaves room for
                // languages that set a space before it.
                EXPECT_TRUE(text.rfind(":", 0) == 0 || text.rfind(" :", 0) == 0) << text;
            } else {
                // front() and back() need at least one character, so these two checks rest on the
                // tables having no empty text.
                EXPECT_NE(text.front(), ' ') << key << " in " << language;
                EXPECT_NE(text.back(), ' ') << key << " in " << language;
            }
        }
    }
    // The German fragments in full, so that a changed dash or colon shows up as well as a lost
    // blank.
    EXPECT_EQ(German().at("folder.copy.suffix"), " - Kopie");
    EXPECT_EQ(German().at("updateDialog.currentSuffix"), " ist aktuell.");
    EXPECT_EQ(German().at("folder.permissions.loadFailed"), "Berechtigungen konnten nicht geladen werden: ");
    EXPECT_EQ(German().at("folder.properties.suffix"), ": Eigenschaften");
}

TEST_F(MessageCatalogueTest, KeysTheProgramAsksForThatNoTableCarries)
{
    // The program shows its own German fallback for these in every language.
    const std::vector<std::string> missing { "appointment.room.accessible", "appointment.room.capacity", "mail.compose.discard",
        "mail.compose.saveDraft", "mailFrame.dock.folders", "mailFrame.dock.messages", "mailFrame.dock.preview",
        "main.status.itemCount", "main.status.mailCounts", "oauth.connected", "signature.image.insertFailed",
        "signature.image.inserted", "signature.image.resizeFailed", "signature.image.resized", "signature.image.select",
        "signature.selectionRequired", "signature.spacing.normal", "signature.spacing.selectionRequired",
        "signature.spacing.valuesApplied", "sync.error.description", "sync.error.noDetails", "sync.error.reportTitle",
        "sync.error.scopeMail", "sync.error.scopePim" };
    // Guards the list itself, so that an entry dropped by accident does not quietly shrink the
    // check.
    EXPECT_EQ(missing.size(), 24u);
    // If one of these keys is given a text in a table, this fails. The key then has to leave the
    // list, and the key totals of the other tests go up with it.
    for (const TTable& table : Tables)
        for (const std::string& key : missing)
            EXPECT_EQ(table.count(key), 0u) << key;
}

// Compares chosen texts byte for byte. The 81 rows use the same keys in the same order as the
// Spanish test, so the two lists can be read side by side.
TEST_F(MessageCatalogueTest, GermanTellingRows)
{
    const std::vector<std::pair<std::string, std::string>> rows {
        { "addressBook.directory.cacheResult", "%d Treffer aus dem verschlüsselten Offlinecache." },
        { "addressBook.directory.onlineResult", "%d Online-Treffer; der verschlüsselte Offlinecache wurde aktualisiert." },
        { "addressBook.directory.refreshed", "%d Konten und %d Verzeichniseinträge wurden aktualisiert." },
        { "app.language", "Sprache" },
        { "app.language.auto", "Automatisch (Systemsprache)" },
        { "app.language.changed", "Die Sprache wurde auf %s umgestellt." },
        { "app.language.invalid", "Das Sprachpaket %s ist nicht verfügbar." },
        { "app.style.auto", "Automatisch (wie das System)" },
        { "app.style.changed", "Das Design wurde auf %s umgestellt." },
        { "app.style.dark", "Dunkel" },
        { "app.style.light", "Hell" },
        { "appointment.suggestion.item", "%s–%s · %d %% · %d erforderliche Konflikte" },
        { "calendar.moreAppointments", "+%d weitere" },
        { "common.apply", "Übernehmen" },
        { "common.cancel", "Abbrechen" },
        { "common.close", "Schließen" },
        { "common.copy", "Kopieren" },
        { "common.create", "Erstellen" },
        { "common.done", "Fertig" },
        { "common.error", "Fehler" },
        { "common.no", "Nein" },
        { "common.ok", "OK" },
        { "common.yes", "Ja" },
        { "compose.mailTips.failed", "MailTips konnten nicht geladen werden: %s" },
        { "compose.names.unresolved", "%d Name(n) konnten nicht aufgelöst werden." },
        { "compose.spelling.complete", "%d Korrektur(en) übernommen." },
        { "compose.spelling.prompt", "„%s“ ersetzen (leer lassen zum Überspringen):" },
        { "contact.certificates.count", "%d Zertifikat(e)" },
        { "contacts.call.number", "Anrufen: %s" },
        { "conversation.cleanup.result", "Unterhaltung bereinigt: %d redundante Nachricht(en) entfernt, %d geschützt." },
        { "mailDelete.completedMoveToTrash", "%d Nachricht(en) wurden in den Papierkorb verschoben." },
        { "mailDelete.completedPermanent", "%d Nachricht(en) wurden endgültig gelöscht." },
        { "mailDelete.folderCompleted", "Ordner und %d enthaltene Nachricht(en) wurden gelöscht." },
        { "mailDelete.queueFailed", "%d Nachricht(en) konnten nicht zum Löschen vorgemerkt werden." },
        { "mailFrame.emptyTrash.completed", "Papierkorb geleert: %d Nachricht(en) und %d Unterordner endgültig gelöscht; der Serverabgleich läuft." },
        { "mailFrame.itemCount", "%d Elemente" },
        { "mailFrame.recipient", "An: %s" },
        { "mailFrame.sort.caption", "Nach %s" },
        { "mailMove.completedMany", "%d Nachrichten wurden verschoben." },
        { "mailMove.failed", "Verschieben fehlgeschlagen: %s" },
        { "mailMove.queuedMany", "%d Nachrichten werden nach „%s“ verschoben …" },
        { "mailMove.queuedOne", "Nachricht wird nach „%s“ verschoben …" },
        { "mailSubmit.prepareFailed", "Versandvorbereitung fehlgeschlagen; die Nachricht bleibt im Postausgang: %s" },
        { "mailSubmit.preparing", "Nachricht liegt im Postausgang; Anhänge werden vorbereitet: %s" },
        { "messageList.group.other", "Sonstige" },
        { "mobile.attachmentDraftFailed", "Die Anlage wurde vorbereitet, der Entwurf konnte aber nicht gespeichert werden: %s" },
        { "mobile.attachmentImportFailed", "Die Anlage konnte nicht verarbeitet werden: %s" },
        { "mobile.attachmentMissing", "Die ausgewählte Datei wurde nicht gefunden: %s" },
        { "mobile.itemCountOf", "%d von %d Elementen" },
        { "mobile.syncResult", "%d empfangen, %d gesendet" },
        { "notes.changedAt", "Geändert %s" },
        { "notes.noteCount", "%d Notizen" },
        { "notification.duration.oneSecond", "%d Sekunde" },
        { "notification.duration.seconds", "%d Sekunden" },
        { "notification.newMail.many", "%d neue E-Mails sind eingegangen." },
        { "notification.newMail.one", "Eine neue E-Mail ist eingegangen." },
        { "outlook.group.contentSummary", "%d Mitglieder, %d Besitzer, %d Unterhaltungen, %d Termine, %d Dateien in %d Ordnern" },
        { "outlook.group.conversationsLoaded", "%d Unterhaltungen geladen." },
        { "outlook.group.eventsLoaded", "%d Gruppentermine geladen." },
        { "outlook.group.fileDeleteConfirm", "„%s“ endgültig löschen?" },
        { "outlook.group.filesLoaded", "%d Dateien und Ordner geladen." },
        { "outlook.oneNote.openFailed", "Die Notizseite wurde erstellt, konnte aber nicht geöffnet werden: %s" },
        { "outlook.quickStep.completed", "QuickStep „%s“ wurde vollständig ausgeführt." },
        { "outlook.quickStep.confirm", "QuickStep „%s“ auf die ausgewählte Nachricht anwenden?" },
        { "outlook.roaming.loaded", "%d QuickSteps, %d Suchordner, %d Ignorieren-Einstellungen und %d Textbausteine/Briefpapiere wurden geladen." },
        { "outlook.roaming.saved", "%d QuickSteps, %d Suchordner, %d Ignorieren-Einstellungen und %d Textbausteine/Briefpapiere wurden serverseitig gespeichert." },
        { "outlook.snooze.saved", "Die Nachricht wird am %s wieder angezeigt." },
        { "outlook.syncIssue.attempts", "%d Versuche" },
        { "outlook.voting.response", "Aktuelle Antwort: %s" },
        { "remoteImages.menu.trustDomain", "Die Domäne @%s zur Liste sicherer Absender hinzufügen" },
        { "remoteImages.settings.trustedSummary", "%d sichere Absender, %d sichere Domänen" },
        { "sync.completed", "%d gesendet, %d Nachrichten und %d weitere Elemente synchronisiert." },
        { "sync.completedWithErrors", "%d gesendet, %d Nachrichten und %d weitere Elemente synchronisiert, %d Fehler." },
        { "sync.item", "%s wird synchronisiert …" },
        { "task.assignment.pending", "Aufgabe wurde %s zugewiesen und wartet auf Annahme." },
        { "tasks.itemCount", "%d Elemente" },
        { "updateDialog.package", "Paket: %s · %s/%s" },
        { "updateDialog.progress", "%.1f von %.1f MB – %.0f %%" },
        { "updateDialog.received", "%.1f MB geladen" },
        { "writingTemplates.stationeryHint", "Briefpapier ersetzt den Nachrichtenrahmen. {{body}} markiert den bisherigen Inhalt." },
        { "mailFrame.search.prompt", "\"%s\" durchsuchen" },
    };
    ASSERT_EQ(rows.size(), 81u);
    // at() throws for a missing key, which the test framework reports as a failure of this test,
    // so a lost row cannot slip through as an empty text.
    for (const auto& [key, text] : rows)
        EXPECT_EQ(German().at(key), text) << key;
    EXPECT_EQ(German().at("account.exchangeOAuth.enterEwsUrl"), "Bitte für Exchange OAuth die vollständige HTTPS-EWS-URL eingeben.");
    // The position in the array is the number in the key, so "calendar.day.0" is Monday and
    // "calendar.day.6" is Sunday.
    const char* weekdays[] = { "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag" };
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(German().at("calendar.day." + std::to_string(day)), weekdays[day]);
    // Where a call site's fallback differs, the table holds its own text.
    const std::vector<std::pair<std::string, std::string>> differing {
        { "calendar.close", "Kalender schließen" }, { "remoteImages.settings.title", "Einstellungen für automatischen Download" },
        { "app.language.auto", "Automatisch (Systemsprache)" }, { "startup.ui.status", "Oberfläche wird vorbereitet" },
        { "calendar.rename.prompt", "Neuer Kalendername:" }, { "outlook.permission.reviewer", "Leser" },
        { "tasks.rename.prompt", "Neuer Aufgabenname:" }, { "mailFrame.search.currentFolder", "Aktueller Ordner" },
    };
    for (const auto& [key, text] : differing)
        EXPECT_EQ(German().at(key), text) << key;
    // The six "ui." keys that the module navigation names literally.
    const std::vector<std::pair<std::string, std::string>> navigation { { "ui.2fae6fb30b0d0077", "E-Mail" },
        { "ui.36f1504f51182fee", "Kalender" }, { "ui.cf996a8dbe3635ce", "Personen" }, { "ui.1351ad2fb58aee4b", "Aufgaben" },
        { "ui.7800bd538c3766af", "Notizen" }, { "ui.aa61ce5c8994faa1", "Weitere" } };
    for (const auto& [key, text] : navigation) {
        // Tested before at() so that a lost key is reported with its caption; the key's own digits
        // would tell the reader little.
        ASSERT_TRUE(German().count(key)) << text;
        EXPECT_EQ(German().at(key), text);
    }
}

// Counts how many texts follow each writing convention, apart for named and "ui." keys. A reworded
// text that gains or loses one of these marks changes a number in the table of expected counts.
TEST_F(MessageCatalogueTest, ConventionsOfTheGermanTexts)
{
    // Both members start at zero, which matters because the map creates an entry the first time a
    // convention is looked up.
    struct TCount {
        int Named = 0, Ui = 0;
    };
    std::map<std::string, TCount> counts;
    // Case-sensitive whole words: "Ihre" counts, while "sie" and "Ihrerseits" do not. The match
    // goes by spelling and not by meaning, and a text with several hits counts once.
    const std::regex formal(R"(\b(Sie|Ihr|Ihre|Ihren|Ihrem|Ihrer|Ihres)\b)");
    // Needs a word character right before the bracket, as in "Nachricht(en)", "Name(n)" or
    // "Zertifikat(e)".
    const std::regex pluralEnding(R"(\w\((en|n|e)\))");
    const std::set<std::string> inCode { "reportDesigner.scriptHelp.if", "reportDesigner.scriptHelp.onBeforePrint",
        "reportDesigner.scriptHelp.procedure" };
    // The length is compared first because the sizes are unsigned and the subtraction would wrap
    // for a text shorter than its tail. The comparison is by bytes, so "…" is a tail of three
    // bytes.
    const auto ends = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (const auto& [key, text] : German()) {
        // Created anew for each row so that it picks the counter by the current key. A convention
        // that does not hold adds nothing.
        auto count = [&](const std::string& what, bool holds) {
            if (holds)
                (IsUiKey(key) ? counts[what].Ui : counts[what].Named)++;
        };
        count("formal", std::regex_search(text, formal));
        count("plural ending", std::regex_search(text, pluralEnding));
        count("quotes", text.find("„") != std::string::npos);
        // The blank variants are subsets of the plain ones: a text ending in " …" is counted under
        // both names. So the expected 59 and 59 say that all named texts with an ellipsis have the
        // blank, while of the five "ui." texts three do.
        count("ellipsis", ends(text, "…"));
        count("blank ellipsis", ends(text, " …"));
        count("full stops", ends(text, "..."));
        count("blank full stops", ends(text, " ..."));
        count("en dash", text.find("–") != std::string::npos);
        count("middle dot", text.find(" · ") != std::string::npos);
        // An ellipsis only ever ends a text, but for the script help's texts that stand for
        // code left out ("begin … end", "Name(…)").
        if (!inCode.count(key)) {
            // Drops the last three bytes, the length of one "…" in UTF-8, and searches the rest:
            // "Name…" has seven bytes and leaves "Name". A text under three bytes leaves an empty
            // string, since the subtraction would wrap.
            EXPECT_EQ(text.substr(0, text.size() >= 3 ? text.size() - 3 : 0).find("…"), std::string::npos) << text;
        }
        // The two bytes are the no-break space in UTF-8. Keeping it out means that the searches
        // above for an ordinary blank miss no look-alike.
        EXPECT_EQ(text.find("\xC2\xA0"), std::string::npos) << text;
    }
    // The first number of each pair is for named keys, the second for "ui." keys.
    const std::map<std::string, std::pair<int, int>> expected {
        { "formal", { 18, 13 } }, { "plural ending", { 11, 0 } }, { "quotes", { 14, 1 } }, { "ellipsis", { 59, 5 } },
        { "blank ellipsis", { 59, 3 } }, { "full stops", { 9, 34 } }, { "blank full stops", { 8, 8 } }, { "en dash", { 21, 10 } },
        { "middle dot", { 4, 5 } },
    };
    for (const auto& [what, numbers] : expected) {
        EXPECT_EQ(counts[what].Named, numbers.first) << what;
        EXPECT_EQ(counts[what].Ui, numbers.second) << what;
    }
    // This row uses straight quotes and therefore adds nothing to the "quotes" count, which looks
    // for "„".
    EXPECT_EQ(German().at("mailFrame.search.prompt"), "\"%s\" durchsuchen");
    EXPECT_EQ(German().at("updateDialog.linuxManual"), "Manuell: sudo apt update und sudo apt install velmora");
}

TEST_F(MessageCatalogueTest, EveryLanguageKeepsTheGermanPlaceholdersByMsgfmt)
{
    // One gettext catalogue per language with the German text as msgid: msgfmt
    // --check-format compares the placeholders of every c-format pair.
    const TTemporaryFolder folder;
    // Starts at 1 because German is the reference and would merely be compared with itself.
    for (size_t language = 1; language < Tables.size(); ++language) {
        const std::filesystem::path file = folder.Path() / ("language" + std::to_string(language) + ".po");
        // Binary mode writes the line ends and UTF-8 bytes exactly as given.
        std::ofstream po(file, std::ios::binary);
        // The entry with the empty msgid is the catalogue header; its charset tells msgfmt to read
        // the texts as UTF-8.
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (const auto& [key, text] : Tables[language]) {
            const std::string& german = German().at(key);
            // The flag applies to the entry that follows it. Texts without placeholders go
            // unflagged, because msgfmt would take a plain percent sign for a directive: in "%
            // erledigt" it would read "% e".
            if (!Placeholders(german).empty())
                po << "#, c-format\n";
            // The key goes in as context because several keys share a German text:
            // "mailFrame.itemCount" and "tasks.itemCount" are both "%d Elemente". Without the
            // context msgfmt would reject the second as a duplicate definition.
            po << "msgctxt " << PoQuote(key) << "\nmsgid " << PoQuote(german) << "\nmsgstr " << PoQuote(text) << "\n\n";
        }
        // Closing writes out what is still buffered; msgfmt opens the file by name next and would
        // otherwise see a cut-off catalogue.
        po.close();
        int status = 0;
        // The compiled catalogue is thrown away, as the messages alone matter. They come on the
        // error stream, hence the redirection into the captured output.
        const std::string output = CommandOutput("msgfmt --check-format -o /dev/null '" + file.string() + "' 2>&1", status);
        EXPECT_EQ(status, 0) << output;
        // Stricter than the exit status: a warning that leaves the status at 0 still fails here.
        EXPECT_EQ(output, "") << "language " << language;
    }
}

}
