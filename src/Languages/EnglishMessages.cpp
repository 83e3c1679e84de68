/*
 * Supplies the English user-interface texts of the program. A constant table pairs dotted keys
 * with UTF-16 texts, and a single builder function, the one part of this code that other source
 * files can call, passes them into a dictionary owned by its caller. German material goes in first
 * and the English rows last, so the order of the builder's calls matters wherever they share a
 * key. Texts with percent placeholders are stored here as unformatted templates; whoever uses such
 * a text puts the arguments in later.
 */
#include "Languages/BuiltinLanguages.h"

// English texts. Every text carries exactly the placeholders of the German text of its
// key, in the same order, so that one caller's arguments fit every language.

namespace Velmora::Languages {

namespace {

constexpr TMessageRow EnglishRows[] = {
    { u"addressBook.directory.cacheResult", u"%d result(s) from the encrypted offline cache." },
    { u"addressBook.directory.onlineResult", u"%d online result(s); the encrypted offline cache was updated." },
    { u"addressBook.directory.refreshed", u"%d account(s) and %d directory entries were updated." },
    { u"app.language", u"Language" },
    { u"app.language.auto", u"Automatic (system language)" },
    { u"app.language.changed", u"The language has been changed to %s." },
    { u"app.language.invalid", u"The %s language pack is not available." },
    { u"app.style.auto", u"Automatic (follow system)" },
    { u"app.style.changed", u"The theme was changed to %s." },
    { u"app.style.dark", u"Dark" },
    { u"app.style.light", u"Light" },
    { u"appointment.suggestion.item", u"%s–%s · %d %% · %d required conflicts" },
    { u"calendar.moreAppointments", u"+%d more" },
    { u"common.apply", u"Apply" },
    { u"common.cancel", u"Cancel" },
    { u"common.close", u"Close" },
    { u"common.copy", u"Copy" },
    { u"common.create", u"Create" },
    { u"common.done", u"Done" },
    { u"common.error", u"Error" },
    { u"common.no", u"No" },
    { u"common.ok", u"OK" },
    { u"common.yes", u"Yes" },
    { u"compose.mailTips.failed", u"MailTips could not be loaded: %s" },
    { u"compose.names.unresolved", u"%d name(s) could not be resolved." },
    { u"compose.spelling.complete", u"%d correction(s) applied." },
    { u"compose.spelling.prompt", u"Replace “%s” (leave empty to skip):" },
    { u"contact.certificates.count", u"%d certificate(s)" },
    { u"contacts.call.number", u"Call: %s" },
    { u"conversation.cleanup.result", u"Conversation cleaned up: %d redundant message(s) removed, %d protected." },
    { u"mailDelete.completedMoveToTrash", u"%d message(s) were moved to the Trash." },
    { u"mailDelete.completedPermanent", u"%d message(s) were permanently deleted." },
    { u"mailDelete.folderCompleted", u"The folder and its %d message(s) were deleted." },
    { u"mailDelete.queueFailed", u"%d message(s) could not be queued for deletion." },
    { u"mailFrame.emptyTrash.completed", u"Trash emptied: %d message(s) and %d subfolder(s) permanently deleted; server synchronization is running." },
    { u"mailFrame.itemCount", u"%d items" },
    { u"mailFrame.recipient", u"To: %s" },
    { u"mailFrame.search.prompt", u"Search \"%s\"" },
    { u"mailFrame.sort.caption", u"By %s" },
    { u"mailMove.completedMany", u"%d message(s) were moved." },
    { u"mailMove.failed", u"Move failed: %s" },
    { u"mailMove.queuedMany", u"%d messages are being moved to “%s” …" },
    { u"mailMove.queuedOne", u"The message is being moved to “%s” …" },
    { u"mailSubmit.prepareFailed", u"Send preparation failed; the message remains in the Outbox: %s" },
    { u"mailSubmit.preparing", u"The message is in the Outbox; attachments are being prepared: %s" },
    { u"messageList.group.other", u"Other" },
    { u"mobile.attachmentDraftFailed", u"The attachment was prepared, but the draft could not be saved: %s" },
    { u"mobile.attachmentImportFailed", u"The attachment could not be processed: %s" },
    { u"mobile.attachmentMissing", u"The selected file was not found: %s" },
    { u"mobile.itemCountOf", u"%d of %d items" },
    { u"mobile.syncResult", u"%d received, %d sent" },
    { u"notes.changedAt", u"Changed %s" },
    { u"notes.noteCount", u"%d notes" },
    { u"notification.duration.oneSecond", u"%d second" },
    { u"notification.duration.seconds", u"%d seconds" },
    { u"notification.newMail.many", u"%d new emails have arrived." },
    { u"notification.newMail.one", u"One new email has arrived." },
    { u"outlook.group.contentSummary", u"%d members, %d owners, %d conversations, %d events, %d files in %d folders" },
    { u"outlook.group.conversationsLoaded", u"%d conversations loaded." },
    { u"outlook.group.eventsLoaded", u"%d group events loaded." },
    { u"outlook.group.fileDeleteConfirm", u"Permanently delete “%s”?" },
    { u"outlook.group.filesLoaded", u"%d files and folders loaded." },
    { u"outlook.oneNote.openFailed", u"The note page was created but could not be opened: %s" },
    { u"outlook.quickStep.completed", u"Quick Step “%s” was completed." },
    { u"outlook.quickStep.confirm", u"Apply Quick Step “%s” to the selected message?" },
    { u"outlook.roaming.loaded", u"%d Quick Steps, %d search folders, %d ignore settings and %d Quick Parts/stationery items were loaded." },
    { u"outlook.roaming.saved", u"%d Quick Steps, %d search folders, %d ignore settings and %d Quick Parts/stationery items were stored on the server." },
    { u"outlook.snooze.saved", u"The message will be shown again on %s." },
    { u"outlook.syncIssue.attempts", u"%d attempt(s)" },
    { u"outlook.voting.response", u"Current response: %s" },
    { u"remoteImages.menu.trustDomain", u"Add the domain @%s to the Safe Senders list" },
    { u"remoteImages.settings.trustedSummary", u"%d trusted senders, %d trusted domains" },
    { u"sync.completed", u"%d sent, %d messages and %d additional items synchronized." },
    { u"sync.completedWithErrors", u"%d sent, %d messages and %d additional items synchronized, %d errors." },
    { u"sync.item", u"%s is being synchronized …" },
    { u"task.assignment.pending", u"The task was assigned to %s and is awaiting acceptance." },
    { u"tasks.itemCount", u"%d items" },
    { u"updateDialog.package", u"Package: %s · %s/%s" },
    { u"updateDialog.progress", u"%.1f of %.1f MB – %.0f %%" },
    { u"updateDialog.received", u"%.1f MB downloaded" },
    { u"writingTemplates.stationeryHint", u"Stationery replaces the message frame. {{body}} marks the existing content." },
};

}

// Works on the caller's dictionary by reference and returns nothing. It does not empty the
// dictionary first, so entries already in it are still present when the first call runs. The calls
// go from fallback to specific: German named texts, form design texts, English rows. If one of
// them throws, there is no rollback here, and the additions of the earlier calls stay.
void BuildEnglishMessages(TStringDictionary& dictionary)
{
    // Not yet translated: the keys this table does not translate yet hold the German
    // texts, which is what a language shows for a key it leaves untranslated.
    AddGermanNamedTexts(dictionary);
    // The design texts of the forms are German as well, as the German builder notes, so this step
    // is part of the fallback and belongs before the English rows. Placed after them, it would
    // make the German text the last one supplied for a key found in both.
    AddUiDesignTexts(dictionary);
    // Comes last so that English is the final text supplied for a key that an earlier call also
    // covers. The array is passed whole, with no row count, and it has no end marker, so a new row
    // in the table needs no change at this call.
    AddMessages(dictionary, EnglishRows);
}

}
