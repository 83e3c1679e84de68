// The English table: its language record and keys, the rows it gives word for word, no
// row left German but the words English writes the same, the conventions its translated texts keep (placeholders,
// joined pieces, counts, ellipses, ribbon captions, file-dialog filters), a check by
// translate-toolkit's pofilter, and the texts as the program reads them through the
// localisation catalogue.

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

// English and German hold the texts by row key, and Map leads from a form property path such as
// TVelTaskDialog.PercentLabel.Text to a row key. Translated compares whole strings, and its at()
// throws std::out_of_range when either table lacks the key.
class EnglishTableTest : public TTranslatedTableTest<1> {
protected:
    // The rows whose English text is not the German one.
    static bool Translated(const std::string& key) { return English.Texts.at(key) != German.Texts.at(key); }
};

// Checks the table's frame before its content: the language record, the number of rows, and that
// English and German have the same keys in the same order.
TEST_F(EnglishTableTest, RecordAndKeys)
{
    EXPECT_EQ(Utf8(English.Info.Tag), "en");
    EXPECT_EQ(Utf8(English.Info.Name), "English");
    EXPECT_EQ(Utf8(English.Info.NativeName), "English");
    EXPECT_EQ(Utf8(English.Info.FallbackTag), "de");
    EXPECT_EQ(Utf8(English.Info.Direction), "ltr");

    // The count is written by hand here and again for the builder below, so a row added to or
    // taken from the table means changing both numbers.
    ASSERT_EQ(English.Texts.size(), 2550u);
    // Both tables are walked in step, which relies on both iterating in key order. The first
    // missing or extra key shifts the pair, and ASSERT stops there instead of reporting every
    // later row as well.
    auto german = German.Texts.begin();
    for (const auto& [key, text] : English.Texts) {
        ASSERT_EQ(key, german->first);
        ++german;
    }
    // The first and last key pin the ends of the sorted table; a new row that sorts before or
    // after them has to be entered here.
    EXPECT_EQ(English.Texts.begin()->first, "account.exchangeOAuth.enterEwsUrl");
    EXPECT_EQ(English.Texts.begin()->second, "Enter the complete HTTPS EWS URL for Exchange OAuth.");
    EXPECT_EQ(English.Texts.rbegin()->first, "writingTemplates.stationeryHint");

    // The builder on its own gives the whole table: no key is left to another language.
    TStringDictionary own;
    BuildEnglishMessages(own);
    EXPECT_EQ(own.size(), 2550u);
}

// Samples rows whose wording is easy to damage: those with placeholders, typographic quotes, a
// blank before the ellipsis, or very short captions. The comparison is byte for byte, so the kind
// of dash or quote counts too.
TEST_F(EnglishTableTest, TellingRowsAreExact)
{
    const std::vector<std::pair<std::string, std::string>> rows {
        { "addressBook.directory.cacheResult", "%d result(s) from the encrypted offline cache." },
        { "addressBook.directory.onlineResult", "%d online result(s); the encrypted offline cache was updated." },
        { "addressBook.directory.refreshed", "%d account(s) and %d directory entries were updated." },
        { "app.language", "Language" },
        { "app.language.auto", "Automatic (system language)" },
        { "app.language.changed", "The language has been changed to %s." },
        { "app.language.invalid", "The %s language pack is not available." },
        { "app.style.auto", "Automatic (follow system)" },
        { "app.style.changed", "The theme was changed to %s." },
        { "app.style.dark", "Dark" },
        { "app.style.light", "Light" },
        { "appointment.suggestion.item", "%s–%s · %d %% · %d required conflicts" },
        { "calendar.moreAppointments", "+%d more" },
        { "common.apply", "Apply" },
        { "common.cancel", "Cancel" },
        { "common.close", "Close" },
        { "common.copy", "Copy" },
        { "common.create", "Create" },
        { "common.done", "Done" },
        { "common.error", "Error" },
        { "common.no", "No" },
        { "common.ok", "OK" },
        { "common.yes", "Yes" },
        { "compose.mailTips.failed", "MailTips could not be loaded: %s" },
        { "compose.names.unresolved", "%d name(s) could not be resolved." },
        { "compose.spelling.complete", "%d correction(s) applied." },
        { "compose.spelling.prompt", "Replace “%s” (leave empty to skip):" },
        { "contact.certificates.count", "%d certificate(s)" },
        { "contacts.call.number", "Call: %s" },
        { "conversation.cleanup.result", "Conversation cleaned up: %d redundant message(s) removed, %d protected." },
        { "mailDelete.completedMoveToTrash", "%d message(s) were moved to the Trash." },
        { "mailDelete.completedPermanent", "%d message(s) were permanently deleted." },
        { "mailDelete.folderCompleted", "The folder and its %d message(s) were deleted." },
        { "mailDelete.queueFailed", "%d message(s) could not be queued for deletion." },
        { "mailFrame.emptyTrash.completed", "Trash emptied: %d message(s) and %d subfolder(s) permanently deleted; server synchronization is running." },
        { "mailFrame.itemCount", "%d items" },
        { "mailFrame.recipient", "To: %s" },
        { "mailFrame.sort.caption", "By %s" },
        { "mailMove.completedMany", "%d messages were moved." },
        { "mailMove.failed", "Move failed: %s" },
        { "mailMove.queuedMany", "%d messages are being moved to “%s” …" },
        { "mailMove.queuedOne", "The message is being moved to “%s” …" },
        { "mailSubmit.prepareFailed", "Send preparation failed; the message remains in the Outbox: %s" },
        { "mailSubmit.preparing", "The message is in the Outbox; attachments are being prepared: %s" },
        { "messageList.group.other", "Other" },
        { "mobile.attachmentDraftFailed", "The attachment was prepared, but the draft could not be saved: %s" },
        { "mobile.attachmentImportFailed", "The attachment could not be processed: %s" },
        { "mobile.attachmentMissing", "The selected file was not found: %s" },
        { "mobile.itemCountOf", "%d of %d items" },
        { "mobile.syncResult", "%d received, %d sent" },
        { "notes.changedAt", "Changed %s" },
        { "notes.noteCount", "%d notes" },
        { "notification.duration.oneSecond", "%d second" },
        { "notification.duration.seconds", "%d seconds" },
        { "notification.newMail.many", "%d new emails have arrived." },
        { "notification.newMail.one", "One new email has arrived." },
        { "outlook.group.contentSummary", "%d members, %d owners, %d conversations, %d events, %d files in %d folders" },
        { "outlook.group.conversationsLoaded", "%d conversations loaded." },
        { "outlook.group.eventsLoaded", "%d group events loaded." },
        { "outlook.group.fileDeleteConfirm", "Permanently delete “%s”?" },
        { "outlook.group.filesLoaded", "%d files and folders loaded." },
        { "outlook.oneNote.openFailed", "The note page was created but could not be opened: %s" },
        { "outlook.quickStep.completed", "Quick Step “%s” was completed." },
        { "outlook.quickStep.confirm", "Apply Quick Step “%s” to the selected message?" },
        { "outlook.roaming.loaded", "%d Quick Steps, %d search folders, %d ignore settings and %d Quick Parts/stationery items were loaded." },
        { "outlook.roaming.saved", "%d Quick Steps, %d search folders, %d ignore settings and %d Quick Parts/stationery items were stored on the server." },
        { "outlook.snooze.saved", "The message will be shown again on %s." },
        { "outlook.syncIssue.attempts", "%d attempt(s)" },
        { "outlook.voting.response", "Current response: %s" },
        { "remoteImages.menu.trustDomain", "Add the domain @%s to the Safe Senders list" },
        { "remoteImages.settings.trustedSummary", "%d trusted senders, %d trusted domains" },
        { "sync.completed", "%d sent, %d messages and %d additional items synchronized." },
        { "sync.completedWithErrors", "%d sent, %d messages and %d additional items synchronized, %d errors." },
        { "sync.item", "%s is being synchronized …" },
        { "task.assignment.pending", "The task was assigned to %s and is awaiting acceptance." },
        { "tasks.itemCount", "%d items" },
        { "updateDialog.package", "Package: %s · %s/%s" },
        { "updateDialog.progress", "%.1f of %.1f MB – %.0f %%" },
        { "updateDialog.received", "%.1f MB downloaded" },
        { "writingTemplates.stationeryHint", "Stationery replaces the message frame. {{body}} marks the existing content." },
        { "mailFrame.search.prompt", "Search \"%s\"" },
    };
    // Guards the list itself: a row dropped from it by mistake would otherwise pass unnoticed.
    // Change the number together with the list.
    ASSERT_EQ(rows.size(), 81u);
    for (const auto& [key, text] : rows) {
        // Looked up first so that a missing key is reported by name; at() would throw without
        // saying which one.
        ASSERT_TRUE(English.Texts.count(key)) << key;
        EXPECT_EQ(English.Texts.at(key), text) << key;
    }
}

// Builds the set of rows that may equal their German text and demands that the rows which really
// do are exactly that set. It then counts the same thing for single forms and pins some of their
// texts.
TEST_F(EnglishTableTest, NoRowIsGermanButTheWordsEnglishWritesTheSame)
{
    // Words, names, numbers and signs that read the same in English.
    const std::set<std::string> sameWords {
        "Design", "Fax", "QuickSteps", "‹", "›", "↑", "↓", "×", "+", "−", "-", "HTML", "Pager", "Name", "Name ...",
        "SSL/TLS", "STARTTLS", "Bcc", "Bcc ->", "Cc ->", "Exchange 2019", "Exchange 2019 CU13+ (AD FS)",
        "Exchange Hybrid (Microsoft Entra)", "Microsoft 365", "Google / Gmail", "OAuth Client-ID", "Authority",
        "Tenant", "X", "Y", "i", "0.0.0.0", "1", "10", "250", "587", "993", "100 %", "i, ii, iii", "I, II, III",
        "a, b, c", "A, B, C", "1, 2, 3", "01, 02, 03", "Format", "Code", "Link", "Text", "Layout", "Position",
        "Port", "Status", "Start", "Tools", "Download", "Optional", "Element", "Normal", "MailTips", "AutoText",
        "OK", "Orange", "Pink", "April", "August", "September", "November", "Mo", "Fr", "Sa", "Velmora",
        "Velmora Mobile", "Velmora 0.0.0.0", "Velmora-Update", "Details",
        "name@example.com", "Velmora · Tervane Software GmbH"
    };
    // A std::set drops duplicates silently, so a word entered twice leaves the size short and is
    // noticed here.
    EXPECT_EQ(sameWords.size(), 77u);
    // Rows outside the "ui." keys are named one by one, because the word list below is applied to
    // "ui." rows alone. A new row such as a dialog message that reads the same in both languages
    // belongs here.
    std::set<std::string> sameKeys { "common.ok", "reportDesigner.frame.bandItem", "reportDesigner.frame.bandStandard", "reportDesigner.frame.bandText", "reportDesigner.frame.bandZoom", "reportDesigner.frame.shapeEllipse", "reportDesigner.textWindow.variable", "reportDialog.parameters.typeText", "reportDialog.sql.name",
        "tasks.priority.normal", "whatsNew.version" };
    // These three are given by form property and resolved through Map, so the test does not depend
    // on their key names. Their texts are not in the word list, or need not be.
    for (const std::string path : { "TVelmoraMainForm.VelmoraMainForm.Caption", "TVelAccountDialog.OAuthAuthorityEdit.TextPrompt",
             "TVelAccountDialog.OAuthResourceEdit.TextPrompt" })
        sameKeys.insert(Map.at(path));
    // Only the German text decides whether a key is added. If a listed word is later translated
    // differently in English, its key is still expected to be equal and the comparison below fails
    // until the word leaves the list.
    for (const auto& [key, text] : German.Texts)
        if (key.rfind("ui.", 0) == 0 && sameWords.count(text))
            sameKeys.insert(key);
    // Pins the size of the finished allowance, which also catches a change of the German table
    // that brings in another row with a listed word.
    EXPECT_EQ(sameKeys.size(), 91u);

    // Exactly these rows hold the German text: every other row of the table is English.
    std::set<std::string> equal;
    for (const auto& [key, text] : English.Texts)
        if (!Translated(key))
            equal.insert(key);
    // Set equality works both ways: a row left German by mistake shows up as extra, and an allowed
    // row that has since been translated shows up as missing.
    EXPECT_EQ(equal, sameKeys);

    // The forms whose texts were German before are English on every property but the
    // words English writes the same.
    struct TFormShare {
        std::string Form;
        // The number of Map entries below the form, translated or not. For TVelRecurrenceDialog 59
        // properties with 10 equal texts leave 49 that must differ from German.
        size_t Properties;
        // A multiset, because two properties of one form may show the same text and each of them
        // has to be counted.
        std::multiset<std::string> SameTexts;
    };
    const std::vector<TFormShare> forms {
        { "TVelRecurrenceDialog", 59, { "1", "10", "April", "August", "Fr", "Mo", "November", "OK", "Sa", "September" } },
        { "TVelUpdateDialog", 7, { "0.0.0.0", "Velmora-Update" } },
        { "TVelRemoteImageSettingsDialog", 13, { "OK" } },
        { "TVelmoraFeedbackDialog", 7, {} },
        { "TVelReportManagerDialog", 28, {} },
        { "TVelNoteDialog", 22, {} },
        { "TVelMeetingProposalDialog", 8, {} },
    };
    for (const TFormShare& form : forms) {
        size_t properties = 0;
        std::multiset<std::string> same;
        for (const auto& [path, key] : Map) {
            // The dot closes the form name, so a form whose name merely begins with this one is
            // not counted with it.
            if (path.rfind(form.Form + ".", 0) != 0)
                continue;
            ++properties;
            // The test is on the row behind the property, so several properties sharing one key
            // are each counted here, unlike in the set of keys above.
            if (!Translated(key))
                same.insert(English.Texts.at(key));
        }
        EXPECT_EQ(properties, form.Properties) << form.Form;
        EXPECT_EQ(same, form.SameTexts) << form.Form;
    }

    // Texts a user meets in the windows named above, word for word.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "TVelRecurrenceDialog.CancelButton.Text", "Cancel" },
        { "TVelRecurrenceDialog.JanuaryItem.Text", "January" },
        { "TVelRecurrenceDialog.TuesdayCheck.Text", "Tu" },
        { "TVelRecurrenceDialog.CountLabel.Text", "times" },
        { "TVelNoteDialog.SaveButton.Caption", "Save & close" },
        { "TVelNoteDialog.CancelButton.Caption", "Close" },
        { "TVelNoteDialog.DeleteButton.Caption", "Delete" },
        { "TVelNoteDialog.InsertGroup.Caption", "Insert" },
        { "TVelNoteDialog.SaveStateLabel.Text", "All changes saved" },
        { "TVelRemoteImageSettingsDialog.HeaderTitle.Text", "Automatic download settings" },
        { "TVelRemoteImageSettingsDialog.TrustedHintLabel.Text",
            "New entries are added through the images menu of an open message." },
        { "TVelReportManagerDialog.HeaderTitle.Text", "Reports and printing" },
        { "TVelReportManagerDialog.PdfSaveDialog.Filter", "PDF files (*.pdf)|*.pdf|All files (*.*)|*.*" },
        { "TVelmoraMainForm.CategoryMenuButton1.Caption", "Category 1" },
        { "TVelmoraMainForm.BugFeedbackButton.Caption", "Report a bug" },
        { "TVelmoraMainForm.FeedbackButton.Caption", "Send an idea" },
        { "TVelmoraMainForm.WishFeedbackButton.Caption", "Send a wish" },
        { "TVelContactDialog.AnniversaryEdit.TextPrompt", "MM/DD/YYYY" },
        { "TVelMeetingProposalDialog.VelMeetingProposalDialog.Caption", "Propose new time" },
    };
    // EnglishAt takes the property path, so these lines check the link from path to key as well as
    // the text: a path tied to the wrong row fails even if the table is right.
    for (const auto& [path, text] : rows)
        EXPECT_EQ(EnglishAt(path), text) << path;
}

// Some texts are glued to another string by the caller and need a blank at one end. Anywhere else
// a blank at an end is an error, so the list of pieces is checked in both directions.
TEST_F(EnglishTableTest, JoinedPiecesKeepTheirBlanksAndNoTextIsDirty)
{
    const std::map<std::string, std::string> pieces {
        { "account.wizard.connectionFailed", "Sign-in could not be verified: " },
        { "folder.permissions.loadFailed", "Permissions could not be loaded: " },
        { "folder.permissions.saveFailed", "Permissions could not be saved: " },
        { "outlook.delegate.refreshFailed", "Delegates could not be loaded: " },
        { "outlook.delegate.saveFailed", "Delegates could not be saved: " },
        { "folder.copy.suffix", " - Copy" },
        { "updateDialog.currentSuffix", " is up to date." },
    };
    for (const auto& [key, text] : English.Texts) {
        // Has to come before front() and back(), which are undefined on an empty string; ASSERT
        // ends the test there.
        ASSERT_FALSE(text.empty()) << key;
        // One blank at either end is enough: "Permissions could not be loaded: " has it behind, "
        // - Copy" in front.
        const bool blankAtAnEnd = text.front() == ' ' || text.back() == ' ';
        // A listed piece that lost its blank fails just as an unlisted text that gained one. The
        // quotes in the message make the blank visible.
        EXPECT_EQ(blankAtAnEnd, pieces.count(key) > 0) << key << ": '" << text << "'";
        // The last two are the UTF-8 bytes of the no-break space U+00A0 and the zero-width space
        // U+200B, which look like a plain blank or like nothing in an editor.
        for (const std::string dirty : { "\t", "\n", "\r", "\xC2\xA0", "\xE2\x80\x8B" })
            EXPECT_EQ(text.find(dirty), std::string::npos) << key;
    }
    // The loop above accepts a blank at the wrong end; the exact texts settle which end it is.
    for (const auto& [key, text] : pieces)
        EXPECT_EQ(English.Texts.at(key), text) << key;
    // Traces one join: "Inbox" and " - Copy" meet without any blank added by the caller.
    EXPECT_EQ("Inbox" + English.Texts.at("folder.copy.suffix"), "Inbox - Copy");
}

// Arguments are filled in by position, so a translation must keep the kind, number and order of
// the German placeholders. Totals over the whole table then catch a change made to both languages
// at once.
TEST_F(EnglishTableTest, PlaceholdersFollowTheGermanTexts)
{
    std::map<std::string, int> totals;
    size_t withPlaceholders = 0;
    for (const auto& [key, text] : English.Texts) {
        const std::vector<std::string> found = PlaceholdersOf(text);
        // Vectors are compared, so order matters: "%s … %d" against "%d … %s" fails although both
        // hold the same two placeholders.
        EXPECT_EQ(found, PlaceholdersOf(German.Texts.at(key))) << key << ": " << text;
        // Texts of form properties carry no placeholders at all, in English here and, through the
        // comparison above, in German too.
        if (key.rfind("ui.", 0) == 0) {
            EXPECT_TRUE(found.empty()) << key << ": " << text;
        }
        // Counts rows, while totals counts occurrences: "%.1f of %.1f MB – %.0f %%" adds 1 here
        // but 2, 1 and 1 to three entries there.
        withPlaceholders += found.empty() ? 0 : 1;
        for (const std::string& placeholder : found)
            totals[placeholder]++;
    }
    EXPECT_EQ(withPlaceholders, 171u);
    // Together 239 occurrences in 171 rows. Adding or removing a row with placeholders changes
    // both figures, and "%%" is counted like the others although it takes no argument.
    const std::map<std::string, int> expected { { "%d", 93 }, { "%s", 138 }, { "%.1f", 3 }, { "%%", 3 }, { "%.0f", 1 },
        { "{{body}}", 1 } };
    EXPECT_EQ(totals, expected);
    // A per cent sign followed by a blank is a literal.
    EXPECT_EQ(EnglishAt("TVelTaskDialog.PercentLabel.Text"), "% completed");
}

// Scans each translated row for spelling, quotes, dashes and ellipses. Most rules pair a search
// with a list of keys, and the two must agree: a new text that uses the form has to be listed, and
// a listed text that drops it has to be removed.
TEST_F(EnglishTableTest, ConventionsOfTheTranslatedTexts)
{
    // The rows that write a counted noun as "message(s)". A text such as "%d items" uses a plain
    // plural and is not listed.
    const std::set<std::string> countedNouns { "addressBook.directory.cacheResult", "reportDesigner.frame.msgCopied", "reportDesigner.frame.msgPasted", "addressBook.directory.onlineResult",
        "addressBook.directory.refreshed", "compose.names.unresolved", "compose.spelling.complete",
        "contact.certificates.count", "conversation.cleanup.result", "mailDelete.completedMoveToTrash",
        "mailDelete.completedPermanent", "mailDelete.folderCompleted", "mailDelete.queueFailed",
        "mailFrame.emptyTrash.completed", "outlook.syncIssue.attempts" };
    // Straight quotes do not count: "Search \"%s\"" under mailFrame.search.prompt is therefore
    // absent.
    const std::set<std::string> curlyQuotes { "compose.attachments.mayRunCode", "compose.spelling.prompt", "mailMove.queuedMany", "mailMove.queuedOne",
        "outlook.group.fileDeleteConfirm", "outlook.quickStep.completed", "outlook.quickStep.confirm",
        "searchFolder.saved" };
    // British spelling stands only here; everything else is American.
    const std::map<std::string, std::string> british {
        { "updateDialog.cancelling", "Cancelling download …" },
        { Map.at("TVelmoraFrame.CategorizeContextItem.Text"), "Categorisation" },
        { Map.at("TVelmoraMainForm.ColumnFlagButton.Caption"), "Labelling" },
        { Map.at("TVelAutomationDialog.CategoriesTab.Text"), "Colour categories" },
        { Map.at("TVelComposeForm.AlignCenterButton.Caption"), "Centred" },
        { Map.at("TVelComposeForm.ChangeCaseButton.Caption"), "Capitalisation" },
        { "whatsNew.draftPrompt.description", "" },
        { "whatsNew.fastSyncShutdown.description", "" },
        { "whatsNew.previewSwitch.description", "" },
        { "whatsNew.shutdown.description", "" },
    };
    // The first group looks at word endings, not at a dictionary, so "Otherwise" would match as
    // "Categorisation" does. Keep that in mind when a harmless new text fails here.
    const std::regex britishForms(R"((is(e|ed|es|ing|ation)\b)|[Cc]olour|[Cc]entre|[Cc]entred|[Ll]abell|[Cc]ancell)");
    const std::regex emailWithHyphen("[Ee]-[Mm]ail");
    // Whole texts, not fragments: "New e-mail" may stand as it is, but a longer sentence
    // containing it fails and has to write "email".
    const std::set<std::string> hyphenatedEmail { "E-mail", "Search for e-mail", "New e-mail", "Internet e-mail" };
    // This row is exempt from the ellipsis comparison below, because English has "New ..." where
    // German has "Neu…".
    const std::string newAccountKey = Map.at("TVelAccountDialog.NewAccountButton.Text");
    size_t dotsAfterWord = 0, dotsAfterBlank = 0, lowerCaseProduct = 0;
    for (const auto& [key, text] : English.Texts) {
        // Rows equal to German follow no English convention. Without the skip "Velmora-Update"
        // would break the rule against "Velmora-" below, and "Name ..." would be added to the
        // count of full stops.
        if (!Translated(key))
            continue;
        const std::string& german = German.Texts.at(key);
        // Both sides are booleans, so this fails when the text has "(s)" without being listed and
        // also when it is listed without having it.
        EXPECT_EQ(text.find("(s)") != std::string::npos, countedNouns.count(key) > 0) << key << ": " << text;
        EXPECT_EQ(text.find("“") != std::string::npos, curlyQuotes.count(key) > 0) << key << ": " << text;
        EXPECT_EQ(text.find("\xE2\x80\x94"), std::string::npos) << key; // no em dash
        EXPECT_EQ(text.find("’"), std::string::npos) << key;            // the apostrophe is the straight one
        // German closes a quotation with the same “ that opens one in English. A quotation left in
        // the German style would satisfy the search for “ in a listed row, and the low opening
        // quote is what gives it away.
        EXPECT_EQ(text.find("„"), std::string::npos) << key;
        // "Turquoise" ends in -ise in either spelling.
        const std::string spelled = std::regex_replace(text, std::regex("Turquoise"), "");
        // The search runs on the copy without "Turquoise", so that word neither trips the rule nor
        // hides another British form in the same text.
        EXPECT_EQ(std::regex_search(spelled, britishForms), british.count(key) > 0) << key << ": " << text;
        if (std::regex_search(text, emailWithHyphen)) {
            EXPECT_TRUE(hyphenatedEmail.count(text)) << key << ": " << text;
        }
        // German joins the product name to a noun with a hyphen; English writes "Velmora version"
        // with a blank.
        EXPECT_EQ(text.find("Velmora-"), std::string::npos) << key;
        // "Please" only asks for missing input.
        if (text.find("Please") != std::string::npos) {
            // Tied to the end of the key: folder.nameRequired may say "Please enter a folder
            // name.", a confirmation or an error text may not.
            EXPECT_TRUE(EndsWith(key, "Required")) << key << ": " << text;
        }
        // A text ends in the ellipsis character or in three full stops as its German text does.
        if (key != newAccountKey) {
            EXPECT_EQ(EndsWith(text, "…"), EndsWith(german, "…")) << key << ": " << text;
            // The blank before the ellipsis character is compared as well, so "… wird geladen …"
            // must not become "loading…".
            EXPECT_EQ(EndsWith(text, " …"), EndsWith(german, " …")) << key << ": " << text;
            // Looks at the three stops alone, not at a blank before them. "Date and time ..."
            // passes here although its German text has no blank, and is met again in the pofilter
            // test.
            EXPECT_EQ(EndsWith(text, "..."), EndsWith(german, "...")) << key << ": " << text;
        }
        // The longer ending has to be tried first: a text ending in " ..." also ends in "...", so
        // the other order would never reach dotsAfterBlank.
        if (EndsWith(text, " ..."))
            ++dotsAfterBlank;
        else if (EndsWith(text, "..."))
            ++dotsAfterWord;
        if (std::regex_search(text, std::regex(R"(\bvelmora\b)")))
            ++lowerCaseProduct;
    }
    // An empty value stands for a row that may use British spelling but whose long text is not
    // pinned; only the others are compared.
    for (const auto& [key, text] : british)
        if (!text.empty()) {
            EXPECT_EQ(English.Texts.at(key), text) << key;
        }
    size_t categorisation = 0;
    // Map leads many properties to one row. The 11 captions counted here share the single key
    // listed above, so changing that row changes all of them.
    for (const auto& [path, key] : Map)
        categorisation += English.Texts.at(key) == "Categorisation" ? 1 : 0;
    EXPECT_EQ(categorisation, 11u);
    EXPECT_EQ(EnglishAt("TVelAccountDialog.NewAccountButton.Text"), "New ...");
    EXPECT_EQ(GermanAt("TVelAccountDialog.NewAccountButton.Text"), "Neu…");
    // Only the sum is pinned; moving a text from one style to the other leaves it unchanged. The
    // two counters merely keep the cases apart.
    EXPECT_EQ(dotsAfterWord + dotsAfterBlank, 43u);
    // The one hit is the package name in the shell command checked on the next line, where a
    // capital letter would make the command wrong.
    EXPECT_EQ(lowerCaseProduct, 1u);
    EXPECT_EQ(English.Texts.at("updateDialog.linuxManual"), "Manual command: sudo apt update and sudo apt install velmora");
    EXPECT_EQ(English.Texts.at("ui.2fae6fb30b0d0077"), "E-mail");

    // The texts the conventions quote, by key or by form property.
    const std::vector<std::pair<std::string, std::string>> quoted {
        { "account.wizard.askManual", "Would you like to set up the account manually?" },
        { "mailFrame.emptyTrash.confirm", "Do you really want to empty the Trash permanently?" },
        { "TVelLinkSafetyDialog.QuestionLabel.Text", "Do you really want to open this link?" },
        { "account.wizard.title", "Add email account" },
        { "calendar.rename.prompt", "New calendar name:" },
        { "calendar.rename.title", "Rename calendar" },
        { "calendar.close", "Close calendar" },
        { "folder.nameRequired", "Please enter a folder name." },
        { "writingTemplates.accountRequired", "Please select an email account first." },
        { "outlook.quickStep.namePrompt", "Select a Quick Step:" },
        { "outlook.delegate.discardConfirm", "Discard unsaved changes and reload from the server?" },
        { "mobile.deleteConfirm", "Delete this message?" },
        { "updateDialog.current", "You are already using the current Velmora version." },
        { "updateDialog.checking", "Checking for a new Velmora version …" },
        { "account.wizard.emailHint", "Enter your email address first. Velmora detects the provider and shows the servers "
                                      "it found before you sign in." },
        { "startup.ready.status", "Velmora is ready" },
        { "startup.tools.detail", "Initializing editors and dialogs …" },
        { "whatsNew.title", "What's new in Velmora" },
        { "whatsNew.caption", "What's new in Velmora" },
        { "whatsNew.tagline", "Mail · Calendar · Contacts" },
        { "oauth.dialog.waiting", "Browser opened – waiting for provider confirmation …" },
        { "mailFrame.unifiedInboxTitle", "Inbox – All mailboxes" },
        { "outlook.feature.schedulingAssistant", "Scheduling Assistant" },
        { "outlook.feature.roomFinder", "Room Finder" },
        { "outlook.feature.publicFolders", "Public Folders" },
        { "outlook.feature.onlineArchive", "Online Archive" },
        { "outlook.feature.irm", "Information Rights Management" },
        { "outlook.permission.publishingEditor", "Publishing Editor" },
        { "outlook.permission.publishingAuthor", "Publishing Author" },
        { "outlook.permission.nonEditingAuthor", "Non-editing Author" },
        { "TVelmoraFrame.SearchEdit.TextPrompt", "Search 'Current mailbox'" },
        { "TVelAccountDialog.SyncDaysLabel.Text", "Synchronize email" },
        { "TVelmoraMainForm.BackstageSaveEmlButton.Caption", "Email message" },
        { "TVelAppointmentDialog.Ribbon.Caption", "Unnamed – appointment" },
        { "TVelTaskDialog.Ribbon.Caption", "Unnamed – task" },
        { "TVelCalendarFrame.CalendarNewAppointmentItem.Text", "New Appointment" },
        { "TVelCalendarFrame.CalendarNewMeetingItem.Text", "New Meeting Request" },
        { "TVelCalendarFrame.CalendarNewAllDayItem.Text", "New All Day Event" },
        { "TVelNotesFrame.NoteFolderCopyItem.Text", "Copy Folder" },
        { "TVelNotesFrame.NoteFolderMoveItem.Text", "Move Folder" },
        { "TVelNotesFrame.NoteFolderRenameItem.Text", "Rename Folder" },
        { "TVelNotesFrame.NoteFolderDeleteItem.Text", "Delete Folder" },
        { "TVelCalendarFrame.CalendarFolderOpenItem.Text", "Open in New Window" },
        { "TVelTasksFrame.TaskCompleteItem.Text", "Mark Complete" },
        { "TVelTasksFrame.TaskAssignItem.Text", "Assign Task" },
        { "TVelCalendarFrame.CalendarInviteItem.Text", "Invite Attendees" },
        { "TVelCalendarFrame.CalendarQuickPrintItem.Text", "Quick Print" },
        { "folder.create.title", "Create New Folder" },
        { "folder.properties.title", "Folder Properties" },
        { "signature.link.title", "Insert Link" },
        { "signature.rename.title", "Rename Signature" },
        { "TVelSearchFolderDialog.VelSearchFolderDialog.Caption", "New Search Folder" },
        { "TVelAddressBookDialog.VelAddressBookDialog.Caption", "Address Book" },
        { "TVelWritingTemplateDialog.VelWritingTemplateDialog.Caption", "Quick Parts and Stationery" },
        { "TVelAutomationDialog.VelAutomationDialog.Caption", "Manage Rules and QuickSteps" },
        { "TVelMeetingProposalDialog.VelMeetingProposalDialog.Caption", "Propose new time" },
        { "meeting.proposal.title", "Propose new time" },
        { "TVelViewSettingsDialog.ResetButton.Text", "Reset view" },
        { "TVelContactsFrame.ContactFolderNewItem.Text", "New Folder..." },
        { "TVelCalendarFrame.CalendarFolderPropertiesItem.Text", "Properties..." },
        { "TVelDelegateDialog.AddButton.Text", "Add..." },
        { "TVelComposeForm.InsertDateTimeButton.Caption", "Date and time ..." },
        { "TVelContactDialog.Email2Label.Text", "Email 2 ..." },
    };
    // The list mixes row keys such as "folder.nameRequired" with form paths such as
    // "TVelDelegateDialog.AddButton.Text", which need Map to reach their row; hence both are
    // passed.
    ExpectTextsByKeyOrPath(English.Texts, Map, quoted);
}

// The bar character has two uses: a line break in ribbon captions and the separator in file-dialog
// filters. The test treats them apart, telling them by the ending ".Filter" of the property path.
TEST_F(EnglishTableTest, RibbonCaptionsAndFileDialogFilters)
{
    // Ten translated captions keep the line-break bar of their German caption.
    const std::map<std::string, std::string> barCaptions {
        { "TVelComposeForm.DelayDeliveryButton.Caption", "Delay|delivery" },
        { "TVelComposeForm.ReplyToButton.Caption", "Direct|replies to" },
        { "TVelmoraMainForm.AdvancedQuickStepButton.Caption", "Multi-step|Quick Step" },
        { "TVelmoraMainForm.FlagButton.Caption", "Follow|up" },
        { "TVelmoraMainForm.MarkReadButton.Caption", "Unread/|Read" },
        { "TVelmoraMainForm.MessagePreviewButton.Caption", "Message|preview" },
        { "TVelmoraMainForm.NewMailButton.Caption", "New |email" },
        { "TVelmoraMainForm.ResetViewButton.Caption", "Reset|view" },
        { "TVelmoraMainForm.SendReceiveAllButton.Caption", "Send/receive|all folders" },
        { "TVelmoraMainForm.ViewSettingsButton.Caption", "View|settings" },
    };
    std::map<std::string, std::string> found;
    for (const auto& [path, key] : Map) {
        // Filters would all count as captions with a bar, and untranslated rows have nothing to
        // compare, so both are left out.
        if (EndsWith(path, ".Filter") || !Translated(key))
            continue;
        const std::string& text = English.Texts.at(key);
        if (text.find('|') != std::string::npos) {
            found[path] = text;
            // English may drop a bar but not add one: a bar is accepted only where the German
            // caption has one too.
            EXPECT_NE(German.Texts.at(key).find('|'), std::string::npos) << path;
        }
    }
    // Comparing the whole map reports a caption that lost its bar as well as one that gained it,
    // with the exact place of the break: "Unread/|Read" differs from "Unread|/Read".
    EXPECT_EQ(found, barCaptions);
    // The opposite case: here the German caption is broken in two and the English one stays on a
    // single line on purpose.
    for (const std::string path : { "TVelmoraMainForm.ChangeViewButton.Caption", "TVelmoraMainForm.TightSpacingButton.Caption" }) {
        EXPECT_NE(GermanAt(path).find('|'), std::string::npos) << path;
        EXPECT_EQ(EnglishAt(path).find('|'), std::string::npos) << path;
    }

    // Every filter keeps the German entries and patterns in order, with English
    // descriptions.
    size_t filters = 0;
    for (const auto& [path, key] : Map) {
        if (!EndsWith(path, ".Filter"))
            continue;
        ++filters;
        // An entry is a pair of description and pattern, so "Images|*.png|All files|*.*" gives two
        // entries, with the patterns in second.
        const auto english = FilterEntries(English.Texts.at(key));
        const auto german = FilterEntries(German.Texts.at(key));
        // ASSERT, because the loop below uses the index of the English list for the German one as
        // well.
        ASSERT_EQ(english.size(), german.size()) << path;
        for (size_t i = 0; i < english.size(); ++i) {
            // The patterns decide which files the dialog shows and must not be translated or
            // reordered.
            EXPECT_EQ(english[i].second, german[i].second) << path;
            // Each description has to differ from German, so one that reads the same in both
            // languages would need an exception here.
            EXPECT_NE(english[i].first, german[i].first) << path;
        }
    }
    // Without the count a renamed ending would let the loop check nothing and still pass.
    EXPECT_EQ(filters, 5u);
    const auto compose = FilterEntries(EnglishAt("TVelComposeForm.AttachmentOpenDialog.Filter"));
    ASSERT_EQ(compose.size(), 3u);
    EXPECT_EQ(compose[0].second, "*.*");
    EXPECT_EQ(compose[1].second, "*.png;*.jpg;*.jpeg;*.gif");
    EXPECT_EQ(compose[2].second, "*.pdf;*.docx;*.xlsx");
    // The pattern list stands twice, once inside the description for the user and once behind the
    // bar for the dialog. A new image type has to be entered in both.
    EXPECT_EQ(EnglishAt("TVelSignatureDialog.SignatureImageDialog.Filter"),
        "Images (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif");
    EXPECT_EQ(EnglishAt("TVelNoteDialog.AttachmentOpenDialog.Filter"),
        "Images (*.png;*.jpg;*.jpeg;*.gif;*.bmp)|*.png;*.jpg;*.jpeg;*.gif;*.bmp");
    EXPECT_EQ(EnglishAt("TVelContactDialog.PhotoOpenDialog.Filter"), "Images|*.png;*.jpg;*.jpeg;*.bmp;*.gif|All files|*.*");
}

// Runs an outside tool over German as the source and English as the translation, as a second
// opinion on rules the tests above check by their own means.
TEST_F(EnglishTableTest, PofilterFindsNoWhitespacePlaceholderOrPunctuationSlip)
{
    int status = 0;
    std::string log;
    // The names are pofilter's own tests; only these five are asked for. The result holds the keys
    // of the rows they flagged.
    const std::set<std::string> flagged = PofilterFindings(German.Texts, English.Texts, "en",
        { "startwhitespace", "endwhitespace", "printf", "doublespacing", "endpunc" }, status, log);
    // Comes first because a run that failed says nothing about the texts; its log explains the
    // failure. The test fails in that case and is not skipped.
    ASSERT_EQ(status, 0) << log;
    // Only the two captions whose three full stops follow a blank where the German text
    // has none (or has the ellipsis character).
    const std::set<std::string> expected { Map.at("TVelAccountDialog.NewAccountButton.Text"),
        Map.at("TVelComposeForm.InsertDateTimeButton.Caption") };
    // Again an exact set: once one of the two captions is brought in line with German, its entry
    // has to go from the expected set.
    EXPECT_EQ(flagged, expected) << log;
}

// Reads the texts through the catalogue and the built language library instead of the table, which
// covers loading, the choice of language, the fallbacks and the filling of placeholders.
TEST(EnglishThroughTheCatalogue, TheProgramReadsTheEnglishTexts)
{
    using namespace Velmora::Core;
    // VELMORA_LIB_DIR has to be defined by the build as the folder that holds the language
    // library, so the library must be built before this test runs.
    TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    // Set explicitly and then asserted, since with another current language every text below would
    // fail for the wrong reason.
    catalog.SetCurrentTag("en");
    ASSERT_EQ(catalog.CurrentTag(), "en");

    // The five translations fall back to English, English to German.
    for (const TVelmoraLanguageInfo& language : catalog.AvailableLanguages())
        EXPECT_EQ(language.FallbackTag, language.Tag == "de" ? "" : language.Tag == "en" ? "de" : "en") << language.Tag;

    // The numbers show the rounding: 10.26 with %.1f gives 10.3, 15.4 with %.0f gives 15, and "%%"
    // shrinks to one sign. The German text passed in must not appear in the result.
    EXPECT_EQ(catalog.TranslateFormat("updateDialog.progress", "%.1f von %.1f MB \xE2\x80\x93 %.0f %%", { 1.5, 10.26, 15.4 }),
        "1.5 of 10.3 MB \xE2\x80\x93 15 %");
    EXPECT_EQ(catalog.TranslateFormat("mailDelete.completedMoveToTrash", "%d Nachricht(en)", { 3 }),
        "3 message(s) were moved to the Trash.");
    // The default is a bare "x", so the expected sentence can only come from the row and not from
    // the text passed in.
    EXPECT_EQ(catalog.TranslateFormat("mailMove.queuedOne", "x", { "Archive" }), "The message is being moved to “Archive” …");
    // Shows why the row begins with a blank: the version number and the translated end are simply
    // joined.
    EXPECT_EQ("Velmora 1.4.2" + catalog.Translate("updateDialog.currentSuffix", " ist aktuell."), "Velmora 1.4.2 is up to date.");
    EXPECT_EQ("Inbox" + catalog.Translate("folder.copy.suffix", " - Kopie"), "Inbox - Copy");

    // Form properties: the label's per cent sign is no conversion, even when formatted.
    EXPECT_EQ(catalog.TranslateUiProperty("TVelTaskDialog.PercentLabel.Text", "% erledigt"), "% completed");
    // To printf "% c" is a blank flag with the conversion c, so "% completed" would take an
    // argument. The formatter has to see a literal sign here.
    EXPECT_EQ(FormatPlaceholders("% completed"), "");
    // Formats the same label with an empty argument list and the German default "% erledigt"; the
    // text must come out whole, with nothing consumed after the sign.
    EXPECT_EQ(catalog.TranslateFormat("ui.586880ed271a1857", "% erledigt", {}), "% completed");
    // Form properties are looked up by path, not by row key, together with the German text the
    // form was designed with.
    EXPECT_EQ(catalog.TranslateUiProperty("TVelRecurrenceDialog.CancelButton.Text", "Abbrechen"), "Cancel");
    EXPECT_EQ(catalog.TranslateUiProperty("TVelRecurrenceDialog.JanuaryItem.Text", "Januar"), "January");
    // The bar and the blank before it pass through the catalogue unchanged; breaking the line is
    // left to whoever shows the caption.
    EXPECT_EQ(catalog.TranslateUiProperty("TVelmoraMainForm.NewMailButton.Caption", "Neue |E-Mail"), "New |email");
    EXPECT_EQ(catalog.Translate("common.ok", "OK"), "OK");
    EXPECT_EQ(catalog.Translate("whatsNew.version", "Version"), "Version");
}

}
