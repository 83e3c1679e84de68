/*
 * Provides the French wording of the program's messages and loads it into a string dictionary. The
 * table at the top is pure constant data, private to this source file; the builder below it is the
 * way in from outside. Control passes once through the builder, which first adds the German
 * fallback texts and then the French rows. Nothing is formatted or looked up here, so a mistake in
 * a template shows only when some caller later fills it with its arguments.
 */
#include "Languages/BuiltinLanguages.h"

// French texts. Every text carries exactly the placeholders of the German text of its
// key, in the same order, so that one caller's arguments fit every language.

namespace Velmora::Languages {

namespace {

// Placeholders are matched by position, so a translation may move words around them but not swap
// them. With 20 and 57, mobile.itemCountOf reads "20 éléments sur 57" here and "20 von 57
// Elementen" in German: the noun moves, the numbers do not. Accented letters, guillemets and
// ellipses are typed directly into the literals, so the compiler must read the file in the
// encoding it is saved in, or the texts come out garbled. Straight and curved apostrophes both
// occur, so a search for a French phrase may have to try each.
constexpr TMessageRow FrenchRows[] = {
    { u"addressBook.directory.cacheResult", u"%d résultat(s) du cache hors connexion chiffré." },
    { u"addressBook.directory.onlineResult", u"%d résultat(s) en ligne ; le cache hors connexion chiffré a été mis à jour." },
    { u"addressBook.directory.refreshed", u"%d compte(s) et %d entrées d'annuaire ont été mis à jour." },
    { u"app.language", u"Langue" },
    { u"app.language.auto", u"Automatique (langue du système)" },
    { u"app.language.changed", u"La langue a été changée en %s." },
    { u"app.language.invalid", u"Le pack linguistique %s n’est pas disponible." },
    { u"app.style.auto", u"Automatique (selon le système)" },
    { u"app.style.changed", u"Le thème a été défini sur %s." },
    { u"app.style.dark", u"Sombre" },
    { u"app.style.light", u"Clair" },
    { u"appointment.suggestion.item", u"%s–%s · %d %% · %d conflits obligatoires" },
    { u"calendar.moreAppointments", u"+%d de plus" },
    { u"common.apply", u"Appliquer" },
    { u"common.cancel", u"Annuler" },
    { u"common.close", u"Fermer" },
    { u"common.copy", u"Copier" },
    { u"common.create", u"Créer" },
    { u"common.done", u"Terminé" },
    { u"common.error", u"Erreur" },
    { u"common.no", u"Non" },
    { u"common.ok", u"OK" },
    { u"common.yes", u"Oui" },
    { u"compose.mailTips.failed", u"Impossible de charger les MailTips : %s" },
    { u"compose.names.unresolved", u"%d nom(s) n'ont pas pu être résolus." },
    { u"compose.spelling.complete", u"%d correction(s) appliquée(s)." },
    { u"compose.spelling.prompt", u"Remplacer « %s » (laisser vide pour ignorer) :" },
    { u"contact.certificates.count", u"%d certificat(s)" },
    { u"contacts.call.number", u"Appeler : %s" },
    { u"conversation.cleanup.result", u"Conversation nettoyée : %d message(s) redondant(s) supprimé(s), %d protégé(s)." },
    { u"mailDelete.completedMoveToTrash", u"%d message(s) ont été déplacés vers la corbeille." },
    { u"mailDelete.completedPermanent", u"%d message(s) ont été supprimés définitivement." },
    { u"mailDelete.folderCompleted", u"Le dossier et les %d message(s) qu’il contenait ont été supprimés." },
    { u"mailDelete.queueFailed", u"%d message(s) n’ont pas pu être mis en attente pour suppression." },
    { u"mailFrame.emptyTrash.completed", u"Corbeille vidée : %d message(s) et %d sous-dossier(s) supprimés définitivement ; la synchronisation du serveur est en cours." },
    { u"mailFrame.itemCount", u"%d éléments" },
    { u"mailFrame.recipient", u"À : %s" },
    { u"mailFrame.search.prompt", u"Rechercher dans « %s »" },
    { u"mailFrame.sort.caption", u"Par %s" },
    { u"mailMove.completedMany", u"%d message(s) ont été déplacés." },
    { u"mailMove.failed", u"Échec du déplacement : %s" },
    { u"mailMove.queuedMany", u"%d messages sont déplacés vers « %s »…" },
    { u"mailMove.queuedOne", u"Le message est déplacé vers « %s »…" },
    { u"mailSubmit.prepareFailed", u"La préparation de l’envoi a échoué ; le message reste dans la boîte d’envoi : %s" },
    { u"mailSubmit.preparing", u"Le message se trouve dans la boîte d’envoi ; les pièces jointes sont préparées : %s" },
    { u"messageList.group.other", u"Autres" },
    { u"mobile.attachmentDraftFailed", u"La pièce jointe a été préparée, mais le brouillon n’a pas pu être enregistré : %s" },
    { u"mobile.attachmentImportFailed", u"La pièce jointe n’a pas pu être traitée : %s" },
    { u"mobile.attachmentMissing", u"Le fichier sélectionné est introuvable : %s" },
    { u"mobile.itemCountOf", u"%d éléments sur %d" },
    { u"mobile.syncResult", u"%d reçus, %d envoyés" },
    { u"notes.changedAt", u"Modifié %s" },
    { u"notes.noteCount", u"%d notes" },
    { u"notification.duration.oneSecond", u"%d seconde" },
    { u"notification.duration.seconds", u"%d secondes" },
    { u"notification.newMail.many", u"%d nouveaux e-mails sont arrivés." },
    { u"notification.newMail.one", u"Un nouvel e-mail est arrivé." },
    { u"outlook.group.contentSummary", u"%d membres, %d propriétaires, %d conversations, %d rendez-vous, %d fichiers dans %d dossiers" },
    { u"outlook.group.conversationsLoaded", u"%d conversations chargées." },
    { u"outlook.group.eventsLoaded", u"%d événements du groupe chargés." },
    { u"outlook.group.fileDeleteConfirm", u"Supprimer définitivement « %s » ?" },
    { u"outlook.group.filesLoaded", u"%d fichiers et dossiers chargés." },
    { u"outlook.oneNote.openFailed", u"La page de notes a été créée mais n'a pas pu être ouverte : %s" },
    { u"outlook.quickStep.completed", u"L'action rapide « %s » a été exécutée." },
    { u"outlook.quickStep.confirm", u"Appliquer l'action rapide « %s » au message sélectionné ?" },
    { u"outlook.roaming.loaded", u"%d actions rapides, %d dossiers de recherche, %d paramètres d’ignorance et %d composants Quick Parts/papiers à lettres ont été chargés." },
    { u"outlook.roaming.saved", u"%d actions rapides, %d dossiers de recherche, %d paramètres d’ignorance et %d composants Quick Parts/papiers à lettres ont été enregistrés sur le serveur." },
    { u"outlook.snooze.saved", u"Le message sera de nouveau affiché le %s." },
    { u"outlook.syncIssue.attempts", u"%d tentative(s)" },
    { u"outlook.voting.response", u"Réponse actuelle : %s" },
    { u"remoteImages.menu.trustDomain", u"Ajouter le domaine @%s à la liste des expéditeurs approuvés" },
    { u"remoteImages.settings.trustedSummary", u"%d expéditeurs approuvés, %d domaines approuvés" },
    { u"sync.completed", u"%d envoyés, %d messages et %d éléments supplémentaires synchronisés." },
    { u"sync.completedWithErrors", u"%d envoyés, %d messages et %d éléments supplémentaires synchronisés, %d erreurs." },
    { u"sync.item", u"Synchronisation de %s…" },
    { u"task.assignment.pending", u"La tâche a été attribuée à %s et attend son acceptation." },
    { u"tasks.itemCount", u"%d éléments" },
    { u"updateDialog.package", u"Paquet : %s · %s/%s" },
    { u"updateDialog.progress", u"%.1f sur %.1f Mo – %.0f %%" },
    { u"updateDialog.received", u"%.1f Mo téléchargés" },
    { u"writingTemplates.stationeryHint", u"Le papier à lettres remplace le cadre du message. {{body}} marque le contenu existant." },
};

}

// Each call receives the same dictionary and builds on what the one before left in it, so the
// function is a fixed sequence with no branches and no result to check. A key that has no French
// row depends entirely on the first two calls for its text. When a row is added to the table, that
// key moves from the fallback to French without an edit in this function.
void BuildFrenchMessages(TStringDictionary& dictionary)
{
    // Not yet translated: the keys this table does not translate yet hold the German
    // texts, which is what a language shows for a key it leaves untranslated.
    AddGermanNamedTexts(dictionary);
    // Adds the texts the forms were designed with, which are German. They have to be in place
    // before the French rows are handed over, since the French text should be the later of the two
    // for a shared key; moving this line to the end would turn that around.
    AddUiDesignTexts(dictionary);
    // The French rows close the sequence, after both German sources. Calling this earlier would
    // change which text is supplied last for a shared key. The table has static storage, so its
    // strings exist for the whole run of the program, also after this function has returned.
    AddMessages(dictionary, FrenchRows);
}

}
