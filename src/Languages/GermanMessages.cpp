/*
 * Holds the German texts, which are the reference for the other languages, and loads them into a
 * string dictionary. The placeholders of a row here fix which arguments a caller passes for that
 * key, so the English, French, Italian and Macedonian tables have to follow this one. The builder
 * combines the table with the design texts of the forms, which are German already. It therefore
 * makes two calls where the builders of the other languages make three, and it makes them in a
 * different order.
 */
#include "Languages/BuiltinLanguages.h"

// German texts. Every text carries exactly the placeholders of the German text of its
// key, in the same order, so that one caller's arguments fit every language.

namespace Velmora::Languages {

namespace {

// Changing the number, type or order of placeholders in a row means changing the same key in the
// other four tables and at its callers. With printf-style formatting, a %s that meets an integer
// argument is undefined behaviour, not just a wrong text. Similar keys can differ in order:
// mobile.syncResult takes received before sent, while sync.completed starts with sent.
// sync.completedWithErrors takes the three numbers of sync.completed plus an error count, so 2,
// 15, 4 and 1 give "2 gesendet, 15 Nachrichten und 4 weitere Elemente synchronisiert, 1 Fehler."
constexpr TMessageRow GermanRows[] = {
    { u"addressBook.directory.cacheResult", u"%d Treffer aus dem verschlüsselten Offlinecache." },
    { u"addressBook.directory.onlineResult", u"%d Online-Treffer; der verschlüsselte Offlinecache wurde aktualisiert." },
    { u"addressBook.directory.refreshed", u"%d Konten und %d Verzeichniseinträge wurden aktualisiert." },
    { u"app.language", u"Sprache" },
    { u"app.language.auto", u"Automatisch (Systemsprache)" },
    { u"app.language.changed", u"Die Sprache wurde auf %s umgestellt." },
    { u"app.language.invalid", u"Das Sprachpaket %s ist nicht verfügbar." },
    { u"app.style.auto", u"Automatisch (wie das System)" },
    { u"app.style.changed", u"Das Design wurde auf %s umgestellt." },
    { u"app.style.dark", u"Dunkel" },
    { u"app.style.light", u"Hell" },
    { u"appointment.suggestion.item", u"%s–%s · %d %% · %d erforderliche Konflikte" },
    { u"calendar.moreAppointments", u"+%d weitere" },
    { u"common.apply", u"Übernehmen" },
    { u"common.cancel", u"Abbrechen" },
    { u"common.close", u"Schließen" },
    { u"common.copy", u"Kopieren" },
    { u"common.create", u"Erstellen" },
    { u"common.done", u"Fertig" },
    { u"common.error", u"Fehler" },
    { u"common.no", u"Nein" },
    { u"common.ok", u"OK" },
    { u"common.yes", u"Ja" },
    { u"compose.mailTips.failed", u"MailTips konnten nicht geladen werden: %s" },
    { u"compose.names.unresolved", u"%d Name(n) konnten nicht aufgelöst werden." },
    { u"compose.spelling.complete", u"%d Korrektur(en) übernommen." },
    { u"compose.spelling.prompt", u"„%s“ ersetzen (leer lassen zum Überspringen):" },
    { u"contact.certificates.count", u"%d Zertifikat(e)" },
    { u"contacts.call.number", u"Anrufen: %s" },
    { u"conversation.cleanup.result", u"Unterhaltung bereinigt: %d redundante Nachricht(en) entfernt, %d geschützt." },
    { u"mailDelete.completedMoveToTrash", u"%d Nachricht(en) wurden in den Papierkorb verschoben." },
    { u"mailDelete.completedPermanent", u"%d Nachricht(en) wurden endgültig gelöscht." },
    { u"mailDelete.folderCompleted", u"Ordner und %d enthaltene Nachricht(en) wurden gelöscht." },
    { u"mailDelete.queueFailed", u"%d Nachricht(en) konnten nicht zum Löschen vorgemerkt werden." },
    { u"mailFrame.emptyTrash.completed", u"Papierkorb geleert: %d Nachricht(en) und %d Unterordner endgültig gelöscht; der Serverabgleich läuft." },
    { u"mailFrame.itemCount", u"%d Elemente" },
    { u"mailFrame.recipient", u"An: %s" },
    { u"mailFrame.search.prompt", u"\"%s\" durchsuchen" },
    { u"mailFrame.sort.caption", u"Nach %s" },
    { u"mailMove.completedMany", u"%d Nachricht(en) wurden verschoben." },
    { u"mailMove.failed", u"Verschieben fehlgeschlagen: %s" },
    { u"mailMove.queuedMany", u"%d Nachrichten werden nach „%s“ verschoben …" },
    { u"mailMove.queuedOne", u"Nachricht wird nach „%s“ verschoben …" },
    { u"mailSubmit.prepareFailed", u"Versandvorbereitung fehlgeschlagen; die Nachricht bleibt im Postausgang: %s" },
    { u"mailSubmit.preparing", u"Nachricht liegt im Postausgang; Anhänge werden vorbereitet: %s" },
    { u"messageList.group.other", u"Sonstige" },
    { u"mobile.attachmentDraftFailed", u"Die Anlage wurde vorbereitet, der Entwurf konnte aber nicht gespeichert werden: %s" },
    { u"mobile.attachmentImportFailed", u"Die Anlage konnte nicht verarbeitet werden: %s" },
    { u"mobile.attachmentMissing", u"Die ausgewählte Datei wurde nicht gefunden: %s" },
    { u"mobile.itemCountOf", u"%d von %d Elementen" },
    { u"mobile.syncResult", u"%d empfangen, %d gesendet" },
    { u"notes.changedAt", u"Geändert %s" },
    { u"notes.noteCount", u"%d Notizen" },
    { u"notification.duration.oneSecond", u"%d Sekunde" },
    { u"notification.duration.seconds", u"%d Sekunden" },
    { u"notification.newMail.many", u"%d neue E-Mails sind eingegangen." },
    { u"notification.newMail.one", u"Eine neue E-Mail ist eingegangen." },
    { u"outlook.group.contentSummary", u"%d Mitglieder, %d Besitzer, %d Unterhaltungen, %d Termine, %d Dateien in %d Ordnern" },
    { u"outlook.group.conversationsLoaded", u"%d Unterhaltungen geladen." },
    { u"outlook.group.eventsLoaded", u"%d Gruppentermine geladen." },
    { u"outlook.group.fileDeleteConfirm", u"„%s“ endgültig löschen?" },
    { u"outlook.group.filesLoaded", u"%d Dateien und Ordner geladen." },
    { u"outlook.oneNote.openFailed", u"Die Notizseite wurde erstellt, konnte aber nicht geöffnet werden: %s" },
    { u"outlook.quickStep.completed", u"QuickStep „%s“ wurde vollständig ausgeführt." },
    { u"outlook.quickStep.confirm", u"QuickStep „%s“ auf die ausgewählte Nachricht anwenden?" },
    { u"outlook.roaming.loaded", u"%d QuickSteps, %d Suchordner, %d Ignorieren-Einstellungen und %d Textbausteine/Briefpapiere wurden geladen." },
    { u"outlook.roaming.saved", u"%d QuickSteps, %d Suchordner, %d Ignorieren-Einstellungen und %d Textbausteine/Briefpapiere wurden serverseitig gespeichert." },
    { u"outlook.snooze.saved", u"Die Nachricht wird am %s wieder angezeigt." },
    { u"outlook.syncIssue.attempts", u"%d Versuche" },
    { u"outlook.voting.response", u"Aktuelle Antwort: %s" },
    { u"remoteImages.menu.trustDomain", u"Die Domäne @%s zur Liste sicherer Absender hinzufügen" },
    { u"remoteImages.settings.trustedSummary", u"%d sichere Absender, %d sichere Domänen" },
    { u"sync.completed", u"%d gesendet, %d Nachrichten und %d weitere Elemente synchronisiert." },
    { u"sync.completedWithErrors", u"%d gesendet, %d Nachrichten und %d weitere Elemente synchronisiert, %d Fehler." },
    { u"sync.item", u"%s wird synchronisiert …" },
    { u"task.assignment.pending", u"Aufgabe wurde %s zugewiesen und wartet auf Annahme." },
    { u"tasks.itemCount", u"%d Elemente" },
    { u"updateDialog.package", u"Paket: %s · %s/%s" },
    { u"updateDialog.progress", u"%.1f von %.1f MB – %.0f %%" },
    { u"updateDialog.received", u"%.1f MB geladen" },
    { u"writingTemplates.stationeryHint", u"Briefpapier ersetzt den Nachrichtenrahmen. {{body}} markiert den bisherigen Inhalt." },
};

}

// Fills the caller's dictionary in place from two German sources and returns nothing. No call to
// AddGermanNamedTexts appears here, unlike in the other builders, which use it to cover keys they
// have not translated. A key missing from the table above has the design texts as its one other
// source within this function, so a new message needs its row here first and its translations
// afterwards. The dictionary is not cleared at the start, so what the caller has already stored is
// still there when the rows are added.
void BuildGermanMessages(TStringDictionary& dictionary)
{
    // The table goes in before the design texts, the reverse of the other builders, where the
    // language's own rows come last. Both sources are German, so a key present in both gets a
    // German text in either order, but the wording may differ between them. Swapping the two calls
    // can therefore change what is displayed, even though the language stays the same. The array
    // is given without a count and has no closing marker row, so rows can be added to the table
    // without touching this call.
    AddMessages(dictionary, GermanRows);
    // The German texts of the user-interface map are the design texts of the forms.
    AddUiDesignTexts(dictionary);
}

}
