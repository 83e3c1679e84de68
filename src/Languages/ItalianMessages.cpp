/*
 * Supplies the Italian texts for the program's messages, labels and prompts. They sit in a
 * compile-time table that is visible in this source file alone, and one builder function copies no
 * logic from elsewhere: it simply runs three steps against a dictionary passed in by the caller.
 * The first two steps bring in German texts and the third brings in the Italian rows. Since a key
 * without an Italian row shows German, a gap in the table appears as a German phrase in an
 * otherwise Italian interface.
 */
#include "Languages/BuiltinLanguages.h"

// Italian texts. Every text carries exactly the placeholders of the German text of its
// key, in the same order, so that one caller's arguments fit every language.

namespace Velmora::Languages {

namespace {

constexpr TMessageRow ItalianRows[] = {
    { u"addressBook.directory.cacheResult", u"%d risultato/i dalla cache offline crittografata." },
    { u"addressBook.directory.onlineResult", u"%d risultato/i online; la cache offline crittografata è stata aggiornata." },
    { u"addressBook.directory.refreshed", u"Sono stati aggiornati %d account e %d elementi della directory." },
    { u"app.language", u"Lingua" },
    { u"app.language.auto", u"Automatico (lingua di sistema)" },
    { u"app.language.changed", u"La lingua è stata cambiata in %s." },
    { u"app.language.invalid", u"Il pacchetto lingua %s non è disponibile." },
    { u"app.style.auto", u"Automatico (come il sistema)" },
    { u"app.style.changed", u"Il tema è stato impostato su %s." },
    { u"app.style.dark", u"Scuro" },
    { u"app.style.light", u"Chiaro" },
    { u"appointment.suggestion.item", u"%s–%s · %d %% · %d conflitti obbligatori" },
    { u"calendar.moreAppointments", u"+%d altri" },
    { u"common.apply", u"Applica" },
    { u"common.cancel", u"Annulla" },
    { u"common.close", u"Chiudi" },
    { u"common.copy", u"Copia" },
    { u"common.create", u"Crea" },
    { u"common.done", u"Fatto" },
    { u"common.error", u"Errore" },
    { u"common.no", u"No" },
    { u"common.ok", u"OK" },
    { u"common.yes", u"Sì" },
    { u"compose.mailTips.failed", u"Impossibile caricare i MailTips: %s" },
    { u"compose.names.unresolved", u"Impossibile risolvere %d nome/i." },
    { u"compose.spelling.complete", u"%d correzione/i applicata/e." },
    { u"compose.spelling.prompt", u"Sostituisci “%s” (lascia vuoto per ignorare):" },
    { u"contact.certificates.count", u"%d certificato/i" },
    { u"contacts.call.number", u"Chiama: %s" },
    { u"conversation.cleanup.result", u"Conversazione ripulita: %d messaggi ridondanti rimossi, %d protetti." },
    { u"mailDelete.completedMoveToTrash", u"%d messaggi sono stati spostati nel Cestino." },
    { u"mailDelete.completedPermanent", u"%d messaggi sono stati eliminati definitivamente." },
    { u"mailDelete.folderCompleted", u"La cartella e i %d messaggi contenuti sono stati eliminati." },
    { u"mailDelete.queueFailed", u"Non è stato possibile accodare %d messaggi per l’eliminazione." },
    { u"mailFrame.emptyTrash.completed", u"Cestino svuotato: %d messaggio/i e %d sottocartella/e eliminati definitivamente; la sincronizzazione del server è in corso." },
    { u"mailFrame.itemCount", u"%d elementi" },
    { u"mailFrame.recipient", u"A: %s" },
    { u"mailFrame.search.prompt", u"Cerca in \"%s\"" },
    { u"mailFrame.sort.caption", u"Per %s" },
    { u"mailMove.completedMany", u"Sono stati spostati %d messaggi." },
    { u"mailMove.failed", u"Spostamento non riuscito: %s" },
    { u"mailMove.queuedMany", u"%d messaggi vengono spostati in \"%s\"…" },
    { u"mailMove.queuedOne", u"Il messaggio viene spostato in \"%s\"…" },
    { u"mailSubmit.prepareFailed", u"Preparazione dell’invio non riuscita; il messaggio rimane nella Posta in uscita: %s" },
    { u"mailSubmit.preparing", u"Il messaggio è nella Posta in uscita; gli allegati vengono preparati: %s" },
    { u"messageList.group.other", u"Altro" },
    { u"mobile.attachmentDraftFailed", u"L’allegato è stato preparato, ma non è stato possibile salvare la bozza: %s" },
    { u"mobile.attachmentImportFailed", u"Non è stato possibile elaborare l’allegato: %s" },
    { u"mobile.attachmentMissing", u"Il file selezionato non è stato trovato: %s" },
    { u"mobile.itemCountOf", u"%d di %d elementi" },
    { u"mobile.syncResult", u"%d ricevuti, %d inviati" },
    { u"notes.changedAt", u"Modificato %s" },
    { u"notes.noteCount", u"%d note" },
    { u"notification.duration.oneSecond", u"%d secondo" },
    { u"notification.duration.seconds", u"%d secondi" },
    { u"notification.newMail.many", u"Sono arrivate %d nuove e-mail." },
    { u"notification.newMail.one", u"È arrivata una nuova e-mail." },
    { u"outlook.group.contentSummary", u"%d membri, %d proprietari, %d conversazioni, %d eventi, %d file in %d cartelle" },
    { u"outlook.group.conversationsLoaded", u"%d conversazioni caricate." },
    { u"outlook.group.eventsLoaded", u"%d eventi del gruppo caricati." },
    { u"outlook.group.fileDeleteConfirm", u"Eliminare definitivamente “%s”?" },
    { u"outlook.group.filesLoaded", u"%d file e cartelle caricati." },
    { u"outlook.oneNote.openFailed", u"La pagina delle note è stata creata ma non è stato possibile aprirla: %s" },
    { u"outlook.quickStep.completed", u"L'azione rapida “%s” è stata completata." },
    { u"outlook.quickStep.confirm", u"Applicare l'azione rapida “%s” al messaggio selezionato?" },
    { u"outlook.roaming.loaded", u"Sono stati caricati %d passaggi rapidi, %d cartelle di ricerca, %d impostazioni Ignora e %d elementi Quick Parts/elementi decorativi." },
    { u"outlook.roaming.saved", u"Sul server sono stati salvati %d passaggi rapidi, %d cartelle di ricerca, %d impostazioni Ignora e %d elementi Quick Parts/elementi decorativi." },
    { u"outlook.snooze.saved", u"Il messaggio verrà mostrato di nuovo il %s." },
    { u"outlook.syncIssue.attempts", u"%d tentativo/i" },
    { u"outlook.voting.response", u"Risposta attuale: %s" },
    { u"remoteImages.menu.trustDomain", u"Aggiungi il dominio @%s all'elenco dei mittenti attendibili" },
    { u"remoteImages.settings.trustedSummary", u"%d mittenti attendibili, %d domini attendibili" },
    { u"sync.completed", u"%d inviati, %d messaggi e %d elementi aggiuntivi sincronizzati." },
    { u"sync.completedWithErrors", u"%d inviati, %d messaggi e %d elementi aggiuntivi sincronizzati, %d errori." },
    { u"sync.item", u"Sincronizzazione di %s…" },
    { u"task.assignment.pending", u"L'attività è stata assegnata a %s ed è in attesa di accettazione." },
    { u"tasks.itemCount", u"%d elementi" },
    { u"updateDialog.package", u"Pacchetto: %s · %s/%s" },
    { u"updateDialog.progress", u"%.1f di %.1f MB – %.0f %%" },
    { u"updateDialog.received", u"%.1f MB scaricati" },
    { u"writingTemplates.stationeryHint", u"La carta da lettere sostituisce la cornice del messaggio. {{body}} indica il contenuto esistente." },
};

}

// The caller keeps ownership of the dictionary; this function just adds to it and leaves no state
// of its own behind. The steps must stay in this sequence, with the German sources ahead of the
// Italian rows. An Italian row whose key is misspelled does not replace anything: the intended key
// keeps its German text, and the misspelled one is a separate key that callers do not ask for.
void BuildItalianMessages(TStringDictionary& dictionary)
{
    // Not yet translated: the keys this table does not translate yet hold the German
    // texts, which is what a language shows for a key it leaves untranslated.
    AddGermanNamedTexts(dictionary);
    // Second half of the German fallback: the texts of the forms as they were designed. Keep it
    // ahead of the Italian rows, because for a form text that also has an Italian row the
    // translation has to be supplied after the German one.
    AddUiDesignTexts(dictionary);
    // With this call the Italian rows follow both German sources. A key found in an earlier source
    // and in the table is thus supplied twice, German first and Italian second. Removing the
    // German calls would leave keys without an Italian row with no text from this function.
    AddMessages(dictionary, ItalianRows);
}

}
