// The user-interface map and the German design texts it is made from: the rows, the
// classes, components and properties they cover, the keys they share, and the rule that
// makes each key from its German text.

#include "Languages/BuiltinLanguages.h"
#include "LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace Velmora::Languages;
using namespace Velmora::Languages::Testing;

namespace {

// Reads the built-in user-interface map and the German messages, then checks them against fixed
// numbers, quoted samples and a hash computed outside the program. The fixture turns both
// dictionaries into UTF-8, cuts each path into class, component and property, and sorts the rows
// by path before a test body runs. The tests then walk the sorted rows or look up single paths,
// and go from a row to its text through the row's key. GoogleTest builds a new fixture for each
// test, so no test sees changes made by another. The totals are exact, so a row added to or taken
// from the map makes several tests fail together.
struct TMapRow {
    // Path is the full map path; Class, Component and Property are its three parts between the
    // dots, and Key leads to the text in the German table.
    std::string Path, Class, Component, Property, Key;
};

// Holds the map and the German table in a form the tests can search. Everything derives from the
// two Build calls in SetUp, and the lookups below only read it.
class UserInterfaceMapTest : public ::testing::Test {
protected:
    // Fills Rows and German anew for each test. Both sides pass through Utf8, so paths, keys and
    // texts can be compared byte by byte with the string literals in the tests.
    void SetUp() override
    {
        TStringDictionary map, german;
        BuildBuiltinUiMap(map);
        BuildGermanMessages(german);
        for (const auto& [path, key] : map) {
            TMapRow row;
            row.Path = Utf8(path);
            row.Key = Utf8(key);
            // For "TVelmoraFrame.SortButton.Hint" the dots are at 13 and 24, so Component is the
            // 24 - 13 - 1 = 10 characters from 14, "SortButton", and Property starts at 25. A path
            // with fewer dots would not throw here, because npos + 1 wraps to 0 and Property
            // becomes the whole path; the first test catches that by counting the dots.
            const size_t first = row.Path.find('.');
            const size_t second = row.Path.find('.', first + 1);
            row.Class = row.Path.substr(0, first);
            row.Component = row.Path.substr(first + 1, second - first - 1);
            row.Property = row.Path.substr(second + 1);
            Rows.push_back(row);
        }
        // std::string compares by byte value, which gives the ordinal order that
        // OrdinalOrderOfThePaths relies on, whatever order the dictionary iterates in.
        std::sort(Rows.begin(), Rows.end(), [](const TMapRow& a, const TMapRow& b) { return a.Path < b.Path; });
        for (const auto& [key, text] : german)
            German[Utf8(key)] = Utf8(text);
    }

    // Exact, case-sensitive search from the front. The pointer leads into Rows, so it holds only
    // as long as Rows is neither resized nor sorted again; nullptr means that the map has no such
    // path.
    const TMapRow* Find(const std::string& path) const
    {
        for (const TMapRow& row : Rows)
            if (row.Path == path)
                return &row;
        return nullptr;
    }
    // Goes from path to row to key to German text. An unknown path and a key without a German text
    // both give "<no row>", so a failed comparison shows a readable value instead of an exception
    // from at().
    std::string TextOf(const std::string& path) const
    {
        const TMapRow* row = Find(path);
        if (row == nullptr || !German.count(row->Key))
            return "<no row>";
        return German.at(row->Key);
    }

    // Sorted by Path once SetUp is done. Tests keep pointers and indexes into it, so it must stay
    // unchanged afterwards.
    std::vector<TMapRow> Rows;
    // Key to German text for the whole German table, which also has keys that do not begin with
    // "ui.".
    std::map<std::string, std::string> German;
};

// Two paths that differ only in letter case would be ambiguous to a reader that ignores case, so
// the paths are compared in folded form as well.
TEST_F(UserInterfaceMapTest, PathsAreUniqueAlsoWithoutLetterCase)
{
    // Fixes the size first, so that an empty or shortened map cannot pass the loop below by giving
    // it nothing to check.
    ASSERT_EQ(Rows.size(), 1738u);
    std::set<std::string> folded;
    for (const TMapRow& row : Rows) {
        std::string lower = row.Path;
        // The lambda takes unsigned char because tolower is undefined for negative char values,
        // which bytes outside ASCII can have.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // insert reports false in second when the folded path is already in the set, so the
        // message names the later of the two clashing rows.
        EXPECT_TRUE(folded.insert(lower).second) << row.Path;
        EXPECT_TRUE(std::all_of(row.Path.begin(), row.Path.end(), [](unsigned char c) { return std::isalnum(c) || c == '.'; })) << row.Path;
        EXPECT_EQ(std::count(row.Path.begin(), row.Path.end(), '.'), 2) << row.Path;
    }
}

// Counts the rows by class, by component and by property, so that a lost or misnamed row shows up
// in at least one of the totals.
TEST_F(UserInterfaceMapTest, ClassesComponentsAndProperties)
{
    std::set<std::string> classes, forms;
    std::map<std::pair<std::string, std::string>, int> rowsOfComponent;
    std::map<std::string, int> rowsOfProperty;
    for (const TMapRow& row : Rows) {
        classes.insert(row.Class);
        ++rowsOfComponent[{ row.Class, row.Component }];
        ++rowsOfProperty[row.Property];
        // A class counts as a form when it has a caption row for a component named like the class
        // without its leading "T": TVelAccountDialog has "VelAccountDialog.Caption". Classes
        // without such a row are left over as frames.
        if (row.Component == row.Class.substr(1) && row.Property == "Caption")
            forms.insert(row.Class);
    }
    EXPECT_EQ(classes.size(), 44u);
    EXPECT_EQ(forms.size(), 38u);
    std::set<std::string> frames;
    // set_difference needs both ranges sorted, which std::set ensures. 44 classes less 38 forms
    // leave the six frames listed next.
    std::set_difference(classes.begin(), classes.end(), forms.begin(), forms.end(), std::inserter(frames, frames.end()));
    EXPECT_EQ(frames, (std::set<std::string> { "TVelCalendarFrame", "TVelContactsFrame", "TVelmoraFrame", "TVelModuleNavigationFrame", "TVelNotesFrame", "TVelTasksFrame" }));
    for (const std::string& frame : frames)
        EXPECT_EQ(Find(frame + "." + frame.substr(1) + ".Caption"), nullptr) << frame;
    EXPECT_EQ(rowsOfComponent.size(), 1663u);
    // Components with more than one property row. The 1738 rows over 1663 components leave 75
    // additional rows, and these fall on 53 components.
    EXPECT_EQ(std::count_if(rowsOfComponent.begin(), rowsOfComponent.end(), [](const auto& entry) { return entry.second > 1; }), 53);
    const std::map<std::string, int> expected { { "Text", 972 }, { "Caption", 567 }, { "Hint", 67 }, { "TextPrompt", 40 },
        { "Heading", 23 }, { "Header", 22 }, { "Description", 21 }, { "AppButtonCaption", 7 }, { "LeftText", 7 }, { "Title", 6 },
        { "Filter", 5 }, { "EmptyDocumentPrompt", 1 } };
    // Comparing whole maps also rejects a property that is not listed. The twelve counts add up to
    // the 1738 rows.
    EXPECT_EQ(rowsOfProperty, expected);

    int mobile = 0;
    for (const TMapRow& row : Rows)
        mobile += row.Class == "TVelmoraMobileForm";
    EXPECT_EQ(mobile, 68);
}

// Pins the byte order of the paths at places where a natural or case-blind order would differ,
// such as "TVelW" before "TVelm".
TEST_F(UserInterfaceMapTest, OrdinalOrderOfThePaths)
{
    // "." sorts before digits, digits before capitals, capitals before small letters.
    const auto position = [&](const std::string& path) {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Path == path)
                return static_cast<long>(i);
        return -1L;
    };
    const long lastVel = position("TVelWritingTemplateDialog.VelWritingTemplateDialog.Caption");
    // Has to stop the test for a missing path: -1 cast to size_t and increased by one wraps to 0,
    // and the next line would then look at the first row.
    ASSERT_GE(lastVel, 0);
    EXPECT_EQ(Rows[static_cast<size_t>(lastVel) + 1].Path, "TVelmoraFeedbackDialog.CancelButton.Text");
    // After the common "CategoryMenuButton1" the bytes "." and "0" decide, and "." is smaller. In
    // the next line "1" against "2" decides, so button 12 precedes button 2.
    EXPECT_LT(position("TVelmoraMainForm.CategoryMenuButton1.Caption"), position("TVelmoraMainForm.CategoryMenuButton10.Caption"));
    EXPECT_LT(position("TVelmoraMainForm.CategoryMenuButton12.Caption"), position("TVelmoraMainForm.CategoryMenuButton2.Caption"));
    EXPECT_EQ(Rows.front().Path, "TVelAccountDialog.AccessInfoLabel.Text");
    EXPECT_EQ(Rows.back().Path, "TVelmoraStartupForm.WelcomeLabel.Text");
}

// Groups the rows by key, because one translated text serves every row with the same German text.
TEST_F(UserInterfaceMapTest, KeysAndHowManyRowsShareThem)
{
    // Holds pointers instead of copies; they stay valid because Rows does not change during the
    // test.
    std::map<std::string, std::vector<const TMapRow*>> rowsOfKey;
    for (const TMapRow& row : Rows)
        rowsOfKey[row.Key].push_back(&row);
    EXPECT_EQ(rowsOfKey.size(), 1075u);
    size_t single = 0, shared = 0, sharedRows = 0;
    for (const auto& [key, rows] : rowsOfKey) {
        if (rows.size() == 1) {
            ++single;
        } else {
            ++shared;
            sharedRows += rows.size();
        }
    }
    // The totals fit together: 801 + 274 give the 1075 keys, and 801 + 937 give the 1738 rows.
    EXPECT_EQ(single, 801u);
    EXPECT_EQ(shared, 274u);
    EXPECT_EQ(sharedRows, 937u);

    // The twelve keys that the most rows share, with their rows and classes; every other
    // key serves fewer rows than the last of them.
    const std::vector<std::tuple<std::string, std::string, size_t, size_t>> mostShared {
        { "ui.f7ff1178af202f6f", "Abbrechen", 23, 20 }, { "ui.6c2d352161df5809", "Löschen", 22, 10 },
        { "ui.3973e022e93220f9", "-", 19, 5 }, { "ui.d9b1e13f3b97c8b0", "Neu", 13, 6 },
        { "ui.055b8f9b9e5064b3", "Kategorien", 11, 8 }, { "ui.114e48861aa3d765", "Kategorisieren", 11, 10 },
        { "ui.96a07506f7d18f05", "Einfügen", 11, 5 }, { "ui.3828375a2d45384b", "Entfernen", 10, 9 },
        { "ui.36f1504f51182fee", "Kalender", 9, 6 }, { "ui.472050b730a60f23", "Kopieren", 9, 7 },
        { "ui.ec93bf68500700ac", "Betreff", 9, 8 }, { "ui.7800bd538c3766af", "Notizen", 9, 7 },
    };
    std::set<std::string> top;
    for (const auto& [key, text, rows, classes] : mostShared) {
        top.insert(key);
        // Stops before the at() calls below, which would throw for an unknown key.
        ASSERT_TRUE(rowsOfKey.count(key)) << text;
        EXPECT_EQ(German.at(key), text);
        EXPECT_EQ(rowsOfKey.at(key).size(), rows) << text;
        std::set<std::string> classNames;
        for (const TMapRow* row : rowsOfKey.at(key))
            classNames.insert(row->Class);
        EXPECT_EQ(classNames.size(), classes) << text;
    }
    for (const auto& [key, rows] : rowsOfKey) {
        if (!top.count(key)) {
            // The smallest entry of the list has 9 rows, so another key that reaches 9 fails here
            // and belongs in the list.
            EXPECT_LT(rows.size(), 9u) << German.at(key);
        }
    }

    // "-": the seventeen menu separators and the two sender labels of the link check.
    size_t separators = 0;
    // The comparison yields 0 or 1, so the sum counts the matching rows. Together with the two
    // sender labels the 17 separators make up the 19 rows listed for "-".
    for (const TMapRow* row : rowsOfKey.at("ui.3973e022e93220f9"))
        separators += row->Component.find("Separator") != std::string::npos;
    EXPECT_EQ(separators, 17u);
    EXPECT_EQ(TextOf("TVelLinkSafetyDialog.SenderNameLabel.Text"), "-");
    EXPECT_EQ(TextOf("TVelLinkSafetyDialog.SenderAddressLabel.Text"), "-");
}

// Writes each distinct text to a file of its own, has them all hashed in one run and compares the
// digests with the keys. The key is "ui." and the first 16 hex digits of the digest, so
// "Abbrechen" needs a digest beginning with f7ff1178af202f6f.
TEST_F(UserInterfaceMapTest, EveryKeyFollowsFromItsGermanTextBySha256)
{
    // The key rule, checked by an independent program: sha256sum over each distinct text
    // as UTF-8 without terminator.
    std::map<std::string, std::string> textOfKey;
    for (const TMapRow& row : Rows) {
        ASSERT_TRUE(German.count(row.Key)) << row.Path;
        // Rows with the same key write the same entry again, so 1738 rows shrink to 1075 files.
        textOfKey[row.Key] = German.at(row.Key);
    }
    const TTemporaryFolder folder;
    std::map<std::string, std::string> keyOfFile;
    int index = 0;
    for (const auto& [key, text] : textOfKey) {
        // Plain numbers serve as file names. The shell expands "*" in text order, with 10 before
        // 2, so results are matched by name through keyOfFile and not by position.
        const std::string name = std::to_string(index++);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the command reads it. Binary mode and the absence of a newline keep the file to exactly
        // the bytes that the key is made from.
        std::ofstream(folder.Path() / name, std::ios::binary) << text;
        keyOfFile[name] = key;
    }
    int status = 0;
    // Changing into the folder first makes sha256sum print bare file names, which are the keys of
    // keyOfFile.
    const std::string output = CommandOutput("cd '" + folder.Path().string() + "' && sha256sum -- *", status);
    EXPECT_EQ(status, 0);
    size_t checked = 0;
    size_t start = 0, end;
    // Takes only lines that end in a newline; the loop ends when no further one is found.
    while ((end = output.find('\n', start)) != std::string::npos) {
        const std::string entry = output.substr(start, end - start);
        start = end + 1;
        // A SHA-256 digest is 64 hex digits, and two separator characters follow it, so the file
        // name begins at 66.
        const std::string digest = entry.substr(0, 64);
        const std::string name = entry.substr(66);
        ASSERT_TRUE(keyOfFile.count(name)) << entry;
        EXPECT_EQ("ui." + digest.substr(0, 16), keyOfFile.at(name)) << textOfKey.at(keyOfFile.at(name));
        ++checked;
    }
    // Needed because the loop checks nothing when there is no output, and a skipped file would
    // otherwise go unnoticed.
    EXPECT_EQ(checked, 1075u);
}

TEST_F(UserInterfaceMapTest, DesignTextsAreClean)
{
    // No design text is empty, holds a line break or tab, or begins or ends with a blank;
    // and the German table carries no "ui." key that no row uses.
    std::set<std::string> used;
    for (const TMapRow& row : Rows)
        used.insert(row.Key);
    size_t uiKeys = 0;
    for (const auto& [key, text] : German) {
        // rfind with position 0 can match only at the start, so this skips keys without the "ui."
        // prefix.
        if (key.rfind("ui.", 0) != 0)
            continue;
        ++uiKeys;
        // Looks from the table to the map. The hash test covers the other direction, that each
        // row's key has a German text.
        EXPECT_TRUE(used.count(key)) << key;
        // Must stop the test, because front() and back() below are undefined on an empty string.
        ASSERT_FALSE(text.empty()) << key;
        EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos) << text;
        EXPECT_NE(text.front(), ' ') << text;
        EXPECT_NE(text.back(), ' ') << text;
        // Three characters for "ui." and 16 for the digits make 19. The next line starts its
        // search at 3 to pass over the prefix, and it also rejects capital hex digits.
        EXPECT_EQ(key.size(), 19u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 3), std::string::npos) << key;
    }
    EXPECT_EQ(uiKeys, 1075u);
}

// Compares sample rows literally, which also catches a text and its key changing together,
// something the hash rule alone would accept.
TEST_F(UserInterfaceMapTest, QuotedRows)
{
    struct TCase {
        std::string Path, Key, Text;
    };
    // The samples cover all twelve property names. Since the key depends on the exact bytes,
    // "Speichern & schließen" and "Speichern & schliessen" have different keys, while an equal
    // Heading and Caption share one.
    const std::vector<TCase> cases {
        { "TVelWritingTemplateDialog.DefaultCheck.Text", "ui.ac84b7808a1c4fa2", "Als Standard markieren" },
        { "TVelAppointmentDialog.SaveButton.Caption", "ui.9f09ecd998fc6556", "Speichern & schließen" },
        { "TVelmoraFrame.SortButton.Hint", "ui.356a2f0778ad46a5", "Sortierung ändern" },
        { "TVelAddressBookDialog.SearchEdit.TextPrompt", "ui.5642a2cd25e11bb5", "Kontakte durchsuchen" },
        { "TVelmoraMainForm.BackstageSyncButton.Heading", "ui.bb75e9366dfad242", "Senden und Empfangen" },
        { "TVelmoraMainForm.BackstageSyncButton.Caption", "ui.bb75e9366dfad242", "Senden und Empfangen" },
        { "TVelmoraMainForm.BackstageSyncButton.Description", "ui.03c5122a97ec24fa", "Ruft neue Nachrichten für alle Konten ab und sendet wartende Nachrichten sofort." },
        { "TVelTasksFrame.SubjectColumn.Header", "ui.ec93bf68500700ac", "Betreff" },
        { "TVelComposeForm.Ribbon.AppButtonCaption", "ui.e9028a569297f9f3", "Datei" },
        { "TVelComposeForm.StatusBar.LeftText", "ui.8d4d4830b4da5aa0", "Bereit" },
        { "TVelReportManagerDialog.PdfSaveDialog.Title", "ui.7324923477c6f6a7", "Bericht als PDF speichern" },
        { "TVelComposeForm.BodyPreview.EmptyDocumentPrompt", "ui.1cf17922636c3ec7", "Schreiben Sie hier Ihre Nachricht." },
        { "TVelReportManagerDialog.PdfSaveDialog.Filter", "ui.086fc37a4e53a627", "PDF-Dateien (*.pdf)|*.pdf|Alle Dateien (*.*)|*.*" },
        { "TVelmoraMainForm.ChangeViewButton.Caption", "ui.50c2cd81d9434283", "Ansicht|ändern" },
        { "TVelmoraMainForm.NewMailButton.Caption", "ui.ce1fa0222e298551", "Neue |E-Mail" },
        { "TVelNoteDialog.SaveButton.Caption", "ui.ef4ba5b46a0ecd1a", "Speichern & schliessen" },
        { "TVelAddressBookDialog.OfficeColumn.Header", "ui.15e339b495eb57f1", "Buero" },
        // The class in full.
        { "TVelWritingTemplateDialog.AccountLabel.Text", "ui.8c2c0f7ded8f033c", "E-Mail-Konto" },
        { "TVelWritingTemplateDialog.CloseButton.Text", "ui.f7ff1178af202f6f", "Abbrechen" },
        { "TVelWritingTemplateDialog.DeleteButton.Text", "ui.6c2d352161df5809", "Löschen" },
        { "TVelWritingTemplateDialog.EditorHintLabel.Text", "ui.ce3d34e93ec75b48", "Der Textbaustein wird an der Cursorposition eingefügt." },
        { "TVelWritingTemplateDialog.HeaderSubtitle.Text", "ui.0083be4a0f8f7710", "Wiederverwendbare Inhalte dauerhaft pro E-Mail-Konto speichern" },
        { "TVelWritingTemplateDialog.HeaderTitle.Text", "ui.b6840a412f43a228", "Textbausteine und Briefpapier" },
        { "TVelWritingTemplateDialog.KindLabel.Text", "ui.caab439625d7fe0b", "Vorlagenart" },
        { "TVelWritingTemplateDialog.NameLabel.Text", "ui.dcd1d5223f73b3a9", "Name" },
        { "TVelWritingTemplateDialog.NewButton.Text", "ui.d9b1e13f3b97c8b0", "Neu" },
        { "TVelWritingTemplateDialog.QuickPartItem.Text", "ui.288cdbe70c6d6c03", "Textbaustein" },
        { "TVelWritingTemplateDialog.SaveButton.Text", "ui.f6b2ff39f540eb81", "Speichern" },
        { "TVelWritingTemplateDialog.StationeryItem.Text", "ui.52ec55befa2908a7", "Briefpapier" },
        { "TVelWritingTemplateDialog.StatusLabel.Text", "ui.8d4d4830b4da5aa0", "Bereit" },
        { "TVelWritingTemplateDialog.UseButton.Text", "ui.ab3d50feebbc3799", "Verwenden" },
        { "TVelWritingTemplateDialog.VelWritingTemplateDialog.Caption", "ui.b6840a412f43a228", "Textbausteine und Briefpapier" },
    };
    for (const TCase& c : cases) {
        const TMapRow* row = Find(c.Path);
        // Stops before row is dereferenced when the map has no such path.
        ASSERT_NE(row, nullptr) << c.Path;
        EXPECT_EQ(row->Key, c.Key) << c.Path;
        EXPECT_EQ(TextOf(c.Path), c.Text) << c.Path;
    }
    int writingTemplateRows = 0;
    for (const TMapRow& row : Rows)
        writingTemplateRows += row.Class == "TVelWritingTemplateDialog";
    // The 15 rows of the block above and the DefaultCheck row at the head of the list make 16, so
    // the class really is quoted in full.
    EXPECT_EQ(writingTemplateRows, 16);

    // Texts that are no format patterns, and the preset contents of six edit boxes.
    const std::vector<std::pair<std::string, std::string>> plain {
        { "TVelmoraMainForm.DisplayScaleLabel.Text", "100 %" }, { "TVelTaskDialog.PercentLabel.Text", "% erledigt" },
        { "TVelAccountDialog.IncomingPortEdit.Text", "993" }, { "TVelAccountDialog.OutgoingPortEdit.Text", "587" },
        { "TVelAccountDialog.SyncLimitEdit.Text", "250" }, { "TVelAccountDialog.OAuthTenantEdit.Text", "common" },
        { "TVelRecurrenceDialog.CountEdit.Text", "10" }, { "TVelRecurrenceDialog.IntervalEdit.Text", "1" },
        { "TVelRemoteImageSettingsDialog.VelRemoteImageSettingsDialog.Caption", "Einstellungen fuer automatischen Download" },
    };
    for (const auto& [path, text] : plain)
        EXPECT_EQ(TextOf(path), text) << path;
    // Three dialogs share one key for this button; TVelNoteDialog is not among them because its
    // text is spelled with "ss".
    for (const char* dialog : { "TVelAppointmentDialog", "TVelContactDialog", "TVelTaskDialog" })
        EXPECT_EQ(Find(std::string(dialog) + ".SaveButton.Caption")->Key, "ui.9f09ecd998fc6556") << dialog;
}

// The 36 captions listed here and the two checked in parts below cover the 38 forms counted in
// ClassesComponentsAndProperties. A new form needs an entry here and a higher count there.
TEST_F(UserInterfaceMapTest, FormCaptions)
{
    const std::vector<std::pair<std::string, std::string>> captions {
        { "TVelAccountDialog.VelAccountDialog.Caption", "Kontoeinstellungen" },
        { "TVelAddressBookDialog.VelAddressBookDialog.Caption", "Adressbuch" },
        { "TVelAppointmentDialog.VelAppointmentDialog.Caption", "Termin" },
        { "TVelAutomaticReplyDialog.VelAutomaticReplyDialog.Caption", "Automatische Antworten" },
        { "TVelAutomationDialog.VelAutomationDialog.Caption", "Regeln und QuickSteps verwalten" },
        { "TVelCalendarWindow.VelCalendarWindow.Caption", "Kalender" },
        { "TVelComposeForm.VelComposeForm.Caption", "Nachricht" },
        { "TVelContactDialog.VelContactDialog.Caption", "Kontakt" },
        { "TVelDelegateDialog.VelDelegateDialog.Caption", "Stellvertretungen" },
        { "TVelDistributionListDialog.VelDistributionListDialog.Caption", "Kontaktgruppe" },
        { "TVelFolderDialog.VelFolderDialog.Caption", "Ordnereigenschaften" },
        { "TVelImagePropertiesDialog.VelImagePropertiesDialog.Caption", "Bildeigenschaften" },
        { "TVelLinkPropertiesDialog.VelLinkPropertiesDialog.Caption", "Linkeigenschaften" },
        { "TVelLinkSafetyDialog.VelLinkSafetyDialog.Caption", "Link sicher öffnen" },
        { "TVelMeetingProposalDialog.VelMeetingProposalDialog.Caption", "Neue Zeit vorschlagen" },
        { "TVelMessageForm.VelMessageForm.Caption", "Nachricht lesen" },
        { "TVelNoteDialog.VelNoteDialog.Caption", "Notiz – Velmora" },
        { "TVelOAuthDialog.VelOAuthDialog.Caption", "Sicher anmelden" },
        { "TVelPromptDialog.VelPromptDialog.Caption", "Eingabe" },
        { "TVelRecurrenceDialog.VelRecurrenceDialog.Caption", "Terminserie" },
        { "TVelReminderDialog.VelReminderDialog.Caption", "Erinnerungen" },
        { "TVelRemoteImageSettingsDialog.VelRemoteImageSettingsDialog.Caption", "Einstellungen fuer automatischen Download" },
        { "TVelReportManagerDialog.VelReportManagerDialog.Caption", "Berichte und Drucken" },
        { "TVelSearchFolderDialog.VelSearchFolderDialog.Caption", "Neuer Suchordner" },
        { "TVelShutdownDialog.VelShutdownDialog.Caption", "Velmora wird beendet" },
        { "TVelSignatureDialog.VelSignatureDialog.Caption", "Signaturen und Briefpapier" },
        { "TVelTaskDialog.VelTaskDialog.Caption", "Aufgabe" },
        { "TVelUpdateDialog.VelUpdateDialog.Caption", "Velmora-Update" },
        { "TVelViewSettingsDialog.VelViewSettingsDialog.Caption", "Erweiterte Ansichtseinstellungen" },
        { "TVelWhatsNewDialog.VelWhatsNewDialog.Caption", "Neu in Velmora" },
        { "TVelWritingTemplateDialog.VelWritingTemplateDialog.Caption", "Textbausteine und Briefpapier" },
        { "TVelmoraHelpChatDialog.VelmoraHelpChatDialog.Caption", "Velmora fragen" },
        { "TVelmoraHelpDialog.VelmoraHelpDialog.Caption", "Velmora-Hilfe" },
        { "TVelmoraLegalDialog.VelmoraLegalDialog.Caption", "Velmora: Lizenzbedingungen" },
        { "TVelmoraMobileForm.VelmoraMobileForm.Caption", "Velmora Mobile" },
        { "TVelmoraStartupForm.VelmoraStartupForm.Caption", "Velmora" },
    };
    for (const auto& [path, text] : captions)
        EXPECT_EQ(TextOf(path), text) << path;
    // The two captions that name the maker.
    const std::string feedback = TextOf("TVelmoraFeedbackDialog.VelmoraFeedbackDialog.Caption");
    EXPECT_NE(feedback.find("Tervane"), std::string::npos) << feedback;
    const std::string main = TextOf("TVelmoraMainForm.VelmoraMainForm.Caption");
    // Only the beginning and two fragments are compared, so the rest of this caption may change
    // without failing the test.
    EXPECT_EQ(main.rfind("Velmora · ", 0), 0u) << main;
    EXPECT_NE(main.find("©"), std::string::npos) << main;
    EXPECT_NE(main.find("20"), std::string::npos) << main;
}

TEST_F(UserInterfaceMapTest, BackstageEntriesWhoseCaptionIsTheirHeading)
{
    // Component to property to key, so that the properties of one component can be compared side
    // by side.
    std::map<std::string, std::map<std::string, std::string>> keysOfComponent;
    for (const TMapRow& row : Rows)
        keysOfComponent[row.Class + "." + row.Component][row.Property] = row.Key;
    int same = 0;
    // Both properties must be present before at() is called. Equal keys stand for equal German
    // texts, as with BackstageSyncButton, whose Heading and Caption share a key while its
    // Description has another.
    for (const auto& [component, keys] : keysOfComponent)
        if (keys.count("Heading") && keys.count("Caption") && keys.at("Heading") == keys.at("Caption"))
            ++same;
    EXPECT_EQ(same, 5);
}

// Three near misses: an existing path in small letters, the caption of a frame, and a property
// that an existing component does not have in the map.
TEST_F(UserInterfaceMapTest, PathsOutsideTheMap)
{
    EXPECT_EQ(Find("tvelaccountdialog.velaccountdialog.caption"), nullptr);
    EXPECT_EQ(Find("TVelmoraFrame.VelmoraFrame.Caption"), nullptr);
    EXPECT_EQ(Find("TVelAccountDialog.VelAccountDialog.Hint"), nullptr);
}

}
