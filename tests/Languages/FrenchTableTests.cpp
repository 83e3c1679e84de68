// The French table: its language record and keys, the rows it gives word for word, the
// rows that read as German or English, French typography (a space before ":", ";" and "?",
// guillemets, apostrophes, ellipses), the ribbon captions and file-dialog filters, a
// check by pofilter, and the texts as the program reads them through the catalogue.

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

using FrenchTableTest = TTranslatedTableTest<2>;

// Pins the size and wording of the table. Table holds the rows under test, Map leads from a
// property path to a message key, and German and English hold the texts to compare with; the later
// tests use the same members.
TEST_F(FrenchTableTest, RecordKeysAndTellingRows)
{
    EXPECT_EQ(Utf8(Table.Info.Tag), "fr");
    EXPECT_EQ(Utf8(Table.Info.Name), "French");
    // The literal is split because a hex escape takes as many hex digits as follow: without the
    // break, the "a" of "ais" would be read as part of the escape.
    EXPECT_EQ(Utf8(Table.Info.NativeName), "Fran\xC3\xA7" "ais");
    EXPECT_EQ(Utf8(Table.Info.FallbackTag), "en");
    EXPECT_EQ(Utf8(Table.Info.Direction), "ltr");
    // Stops the test on a wrong count, so the first row is not read from an empty table further
    // down.
    ASSERT_EQ(Table.Texts.size(), 2550u);
    ExpectGermanKeys();
    EXPECT_EQ(Table.Texts.begin()->second, "Saisissez l'URL EWS HTTPS complète pour OAuth Exchange.");
    // Fills a fresh dictionary straight from the French builder, so the count is also proved for
    // the builder's own rows and not just for the table the fixture holds.
    TStringDictionary own;
    BuildFrenchMessages(own);
    EXPECT_EQ(own.size(), 2550u);

    // Rows are compared as raw patterns, before any formatting: "%%" stands for one percent sign
    // in the finished text, and each %d, %s or %.1f must still be there.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "addressBook.directory.cacheResult", "%d résultat(s) du cache hors connexion chiffré." },
        { "addressBook.directory.onlineResult", "%d résultat(s) en ligne ; le cache hors connexion chiffré a été mis à jour." },
        { "addressBook.directory.refreshed", "%d compte(s) et %d entrées d'annuaire ont été mis à jour." },
        { "app.language", "Langue" },
        { "app.language.auto", "Automatique (langue du système)" },
        { "app.language.changed", "La langue a été changée en %s." },
        { "app.language.invalid", "Le pack linguistique %s n’est pas disponible." },
        { "app.style.auto", "Automatique (selon le système)" },
        { "app.style.changed", "Le thème a été défini sur %s." },
        { "app.style.dark", "Sombre" },
        { "app.style.light", "Clair" },
        { "appointment.suggestion.item", "%s–%s · %d %% · %d conflits obligatoires" },
        { "calendar.moreAppointments", "+%d de plus" },
        { "common.apply", "Appliquer" },
        { "common.cancel", "Annuler" },
        { "common.close", "Fermer" },
        { "common.copy", "Copier" },
        { "common.create", "Créer" },
        { "common.done", "Terminé" },
        { "common.error", "Erreur" },
        { "common.no", "Non" },
        { "common.ok", "OK" },
        { "common.yes", "Oui" },
        { "compose.mailTips.failed", "Impossible de charger les MailTips : %s" },
        { "compose.names.unresolved", "%d nom(s) n'ont pas pu être résolus." },
        { "compose.spelling.complete", "%d correction(s) appliquée(s)." },
        { "compose.spelling.prompt", "Remplacer « %s » (laisser vide pour ignorer) :" },
        { "contact.certificates.count", "%d certificat(s)" },
        { "contacts.call.number", "Appeler : %s" },
        { "conversation.cleanup.result", "Conversation nettoyée : %d message(s) redondant(s) supprimé(s), %d protégé(s)." },
        { "mailDelete.completedMoveToTrash", "%d message(s) ont été déplacés vers la corbeille." },
        { "mailDelete.completedPermanent", "%d message(s) ont été supprimés définitivement." },
        { "mailDelete.folderCompleted", "Le dossier et les %d message(s) qu’il contenait ont été supprimés." },
        { "mailDelete.queueFailed", "%d message(s) n’ont pas pu être mis en attente pour suppression." },
        { "mailFrame.emptyTrash.completed", "Corbeille vidée : %d message(s) et %d sous-dossier(s) supprimés définitivement ; la synchronisation du serveur est en cours." },
        { "mailFrame.itemCount", "%d éléments" },
        { "mailFrame.recipient", "À : %s" },
        { "mailFrame.search.prompt", "Rechercher dans « %s »" },
        { "mailFrame.sort.caption", "Par %s" },
        { "mailMove.completedMany", "%d messages ont été déplacés." },
        { "mailMove.failed", "Échec du déplacement : %s" },
        { "mailMove.queuedMany", "%d messages sont déplacés vers « %s »…" },
        { "mailMove.queuedOne", "Le message est déplacé vers « %s »…" },
        { "mailSubmit.prepareFailed", "La préparation de l’envoi a échoué ; le message reste dans la boîte d’envoi : %s" },
        { "mailSubmit.preparing", "Le message se trouve dans la boîte d’envoi ; les pièces jointes sont préparées : %s" },
        { "messageList.group.other", "Autres" },
        { "mobile.attachmentDraftFailed", "La pièce jointe a été préparée, mais le brouillon n’a pas pu être enregistré : %s" },
        { "mobile.attachmentImportFailed", "La pièce jointe n’a pas pu être traitée : %s" },
        { "mobile.attachmentMissing", "Le fichier sélectionné est introuvable : %s" },
        { "mobile.itemCountOf", "%d éléments sur %d" },
        { "mobile.syncResult", "%d reçus, %d envoyés" },
        { "notes.changedAt", "Modifié %s" },
        { "notes.noteCount", "%d notes" },
        { "notification.duration.oneSecond", "%d seconde" },
        { "notification.duration.seconds", "%d secondes" },
        { "notification.newMail.many", "%d nouveaux e-mails sont arrivés." },
        { "notification.newMail.one", "Un nouvel e-mail est arrivé." },
        { "outlook.group.contentSummary", "%d membres, %d propriétaires, %d conversations, %d rendez-vous, %d fichiers dans %d dossiers" },
        { "outlook.group.conversationsLoaded", "%d conversations chargées." },
        { "outlook.group.eventsLoaded", "%d événements du groupe chargés." },
        { "outlook.group.fileDeleteConfirm", "Supprimer définitivement « %s » ?" },
        { "outlook.group.filesLoaded", "%d fichiers et dossiers chargés." },
        { "outlook.oneNote.openFailed", "La page de notes a été créée mais n'a pas pu être ouverte : %s" },
        { "outlook.quickStep.completed", "L'action rapide « %s » a été exécutée." },
        { "outlook.quickStep.confirm", "Appliquer l'action rapide « %s » au message sélectionné ?" },
        { "outlook.roaming.loaded", "%d actions rapides, %d dossiers de recherche, %d paramètres d’ignorance et %d composants Quick Parts/papiers à lettres ont été chargés." },
        { "outlook.roaming.saved", "%d actions rapides, %d dossiers de recherche, %d paramètres d’ignorance et %d composants Quick Parts/papiers à lettres ont été enregistrés sur le serveur." },
        { "outlook.snooze.saved", "Le message sera de nouveau affiché le %s." },
        { "outlook.syncIssue.attempts", "%d tentative(s)" },
        { "outlook.voting.response", "Réponse actuelle : %s" },
        { "remoteImages.menu.trustDomain", "Ajouter le domaine @%s à la liste des expéditeurs approuvés" },
        { "remoteImages.settings.trustedSummary", "%d expéditeurs approuvés, %d domaines approuvés" },
        { "sync.completed", "%d envoyés, %d messages et %d éléments supplémentaires synchronisés." },
        { "sync.completedWithErrors", "%d envoyés, %d messages et %d éléments supplémentaires synchronisés, %d erreurs." },
        { "sync.item", "Synchronisation de %s…" },
        { "task.assignment.pending", "La tâche a été attribuée à %s et attend son acceptation." },
        { "tasks.itemCount", "%d éléments" },
        { "updateDialog.package", "Paquet : %s · %s/%s" },
        { "updateDialog.progress", "%.1f sur %.1f Mo – %.0f %%" },
        { "updateDialog.received", "%.1f Mo téléchargés" },
        { "writingTemplates.stationeryHint", "Le papier à lettres remplace le cadre du message. {{body}} marque le contenu existant." },
    };
    // Guards the list itself: a row added or dropped by mistake is noticed here, and the number
    // has to change together with the list.
    ASSERT_EQ(rows.size(), 81u);
    // A key that is absent makes at() throw, which fails the test; a wrong text only fails its own
    // row and the loop goes on.
    for (const auto& [key, text] : rows)
        EXPECT_EQ(Table.Texts.at(key), text) << key;
}

// Finds untranslated rows by comparing whole sets. A row that equals the German text without being
// expected fails, and so does an expected row that no longer equals it, so the lists here must
// follow each change of the table.
TEST_F(FrenchTableTest, RowsThatShowGermanOrEnglish)
{
    // Words, names, numbers and signs that are the same in French.
    const std::set<std::string> sameWords {
        "OK", "Velmora", "Velmora 0.0.0.0", "Velmora Mobile", "Microsoft 365", "Google / Gmail",
        "Exchange 2019 CU13+ (AD FS)", "HTML", "SSL/TLS", "STARTTLS", "MailTips", "Bcc", "Cc ->", "Bcc ->",
        "Authority", "Tenant", "‹", "›", "↑", "↓", "×", "+", "−", "-", "i", "X", "Y", "1", "10", "250", "587", "993",
        "0.0.0.0", "100 %", "A, B, C", "a, b, c", "1, 2, 3", "01, 02, 03", "I, II, III", "Design", "Fax", "Format",
        "Code", "Port", "Normal", "Orange", "Liste", "Adresse", "Mai", "Sa", "Ressource", "name@example.com",
        "Velmora · Tervane Software GmbH", "Velmora · © 2026 Tervane Software GmbH"
    };
    // No other row shows the German text.
    std::set<std::string> expected;
    // Named keys have to be listed one by one, since the loop over the German texts admits only
    // keys that start with "ui.".
    for (const std::string key : { "common.ok", "whatsNew.version", "reportDesigner.frame.shapeEllipse" })
        expected.insert(key);
    // These two are given by property path and turned into keys through Map, because a "ui." key
    // does not tell where its text is used.
    for (const std::string path : { "TVelAccountDialog.OAuthAuthorityEdit.TextPrompt", "TVelAccountDialog.OAuthResourceEdit.TextPrompt" })
        expected.insert(Map.at(path));
    // The expectation comes from the German text, not the French one. Each "ui." row whose German
    // text is "Design", for example, must read "Design" in French too; translating one of them
    // leaves its key in expected but not in equalGerman. Calling rfind with position 0 tests for a
    // prefix.
    for (const auto& [key, text] : German.Texts)
        if (key.rfind("ui.", 0) == 0 && sameWords.count(text))
            expected.insert(key);
    // Collects what the table really does, over named and "ui." keys alike, for the comparison
    // with the expected set.
    std::set<std::string> equalGerman;
    for (const auto& [key, text] : Table.Texts)
        if (text == German.Texts.at(key))
            equalGerman.insert(key);
    EXPECT_EQ(equalGerman, expected);
    // "Mai" is in the list of shared words, so it is right although it equals the German text;
    // January shows that the neighbouring month rows are translated.
    EXPECT_EQ(TableAt("TVelRecurrenceDialog.MayItem.Text"), "Mai");
    EXPECT_EQ(TableAt("TVelRecurrenceDialog.JanuaryItem.Text"), "Janvier");
    // Short for "dimanche". German uses the same two letters for Tuesday, so this is not a row
    // that slipped by some days.
    EXPECT_EQ(TableAt("TVelRecurrenceDialog.SundayCheck.Text"), "Di");
    EXPECT_EQ(TableAt("TVelNoteDialog.SaveButton.Caption"), "Enregistrer et fermer");
    EXPECT_EQ(TableAt("TVelReportManagerDialog.HeaderTitle.Text"), "Rapports et impression");
    EXPECT_EQ(TableAt("TVelmoraMainForm.BugFeedbackButton.Caption"), "Signaler un bogue");
    EXPECT_EQ(Table.Texts.at("ui.3973e022e93220f9"), "-");

    // Three form texts keep the English text, at five properties.
    for (const std::string path : { "TVelComposeForm.AlignCenterButton.Caption", "TVelComposeForm.MessageAlignCenterButton.Caption",
             "TVelComposeForm.CcLabel.Text", "TVelmoraMobileForm.ComposeCcLabel.Text", "TVelLinkPropertiesDialog.AddressEdit.TextPrompt" }) {
        // Compares through the message key, so the expected text follows the English table and is
        // not repeated here.
        EXPECT_EQ(TableAt(path), English.Texts.at(Map.at(path))) << path;
        // Being different from German keeps these rows out of the equalGerman set checked above.
        EXPECT_NE(TableAt(path), GermanAt(path)) << path;
    }
    // Named keys that read the same in French and English, and no other.
    const std::set<std::string> namedAsEnglish { "calendar.local", "pim.local", "reportDesigner.frame.imageFilter", "reportDesigner.frame.shapeTriangle", "mailFrame.sort.date", "mailFrame.sort.type",
        "mobile.messageBody", "mobile.notes", "noteBoard.note", "notes.note", "notes.noteCount", "notes.oneNote",
        "outlook.feature.mailTips", "outlook.feature.mentions", "reportDesigner.data.date", "reportDesigner.data.variables", "reportDesigner.frame.panelMessages", "reportDesigner.frame.panelScript", "reportDesigner.inspector.imageFilter",
        "reportDesigner.tree.image", "reportDesigner.tree.rect", "reportDialog.formula.variables", "reportDialog.highlights.conditionTitle", "reportDialog.parameters.typeDate" };
    // Words that are the same in all three languages are left out by the last condition, because
    // the comparison with German has dealt with them. "common.ok" is such a key and must not
    // appear in namedAsEnglish.
    std::set<std::string> named;
    for (const auto& [key, text] : Table.Texts)
        if (key.rfind("ui.", 0) != 0 && text == English.Texts.at(key) && text != German.Texts.at(key))
            named.insert(key);
    EXPECT_EQ(named, namedAsEnglish);
}

// Walks once over the whole table. The checks before the OwnText test hold for each row, those
// after it only for rows OwnText accepts. The key sets list where a sign is expected and are
// mostly compared both ways, so a listed row that loses its sign fails just like an unlisted row
// that gains it.
TEST_F(FrenchTableTest, Typography)
{
    // A colon, semicolon or question mark that closes a clause has a space before it;
    // these five texts do without.
    const std::set<std::string> noSpaceBeforeColon { "Largeur de la colonne: Standard", "Largeur de la colonne: étroite",
        "Largeur de la colonne: Large", "Importance: élevée", "Importance: faible" };
    // Rows that quote a name or title. The loop looks for the opening sign only; a second loop
    // further down demands the complete "« %s »" with its inner spaces.
    const std::set<std::string> guillemets { "compose.attachments.mayRunCode", "compose.spelling.prompt", "mailFrame.search.prompt", "mailMove.queuedMany",
        "mailMove.queuedOne", "outlook.group.fileDeleteConfirm", "outlook.quickStep.completed", "outlook.quickStep.confirm", "reportDesigner.frame.msgFontEmbedded", "searchFolder.saved" };
    // Rows that write a counted noun as "message(s)". Others use a plain plural, such as "%d
    // messages ont été déplacés.", and must stay out of this set.
    const std::set<std::string> countedNouns { "addressBook.directory.cacheResult", "reportDesigner.frame.msgCopied", "reportDesigner.frame.msgPasted", "addressBook.directory.onlineResult",
        "addressBook.directory.refreshed", "compose.names.unresolved", "compose.spelling.complete",
        "contact.certificates.count", "conversation.cleanup.result", "mailDelete.completedMoveToTrash",
        "mailDelete.completedPermanent", "mailDelete.folderCompleted", "mailDelete.queueFailed",
        "mailFrame.emptyTrash.completed", "outlook.syncIssue.attempts" };
    // Rows ending in a space and the ellipsis character. Named rows that put the ellipsis right
    // after the word, such as "sync.item", do not belong here.
    const std::set<std::string> spaceBeforeEllipsis { "reportDesigner.frame.editTextDialog", "reportDesigner.frame.insertImage", "reportDesigner.frame.labels", "reportDesigner.frame.parameters", "reportDesigner.frame.sql", "reportDesigner.frame.sqlHint", "reportDesigner.frame.embedFont", "reportDesigner.frame.exportPdf", "reportDesigner.frame.exportPdfA", "reportDesigner.frame.newFromBase", "reportDesigner.frame.open", "reportDesigner.frame.print", "reportDesigner.frame.saveAs", "outlook.oneNote.exporting", "outlook.voting.loading", "reportDesigner.data.addCsv", "reportDesigner.inspector.dialogHint", "reportDesigner.inspector.expressionHint", "reportDesigner.inspector.imageHint", "reportDesigner.textWindow.insert", "reportDialog.tableCells.formula",
        "updateDialog.cancelling", "updateDialog.checking", "updateDialog.closing", "updateDialog.downloading",
        "updateDialog.linuxStarting" };
    // Rows ending in three separate full stops instead of the single ellipsis character; the two
    // endings are checked apart.
    const std::set<std::string> namedFullStops { "addressBook.directory.refreshing", "compose.signature.preparing", "contactDialog.email3", "mailFrame.loadingMessage",
        "mailFrame.loadingMessages", "mailFrame.updatingSearch", "remoteImages.menu.settings" };
    // Pieces that are put before or after another text, so the outer space belongs to them. In any
    // other row a space at either end is an error.
    const std::map<std::string, std::string> joined {
        { "folder.copy.suffix", " - Copie" },
        { "folder.properties.suffix", " : Propriétés" },
        { "updateDialog.currentSuffix", " est à jour." },
        { "account.wizard.connectionFailed", "La connexion n’a pas pu être vérifiée : " },
        { "folder.permissions.loadFailed", "Les autorisations n’ont pas pu être chargées : " },
        { "folder.permissions.saveFailed", "Les autorisations n’ont pas pu être enregistrées : " },
        { "outlook.delegate.refreshFailed", "Les délégués n’ont pas pu être chargés : " },
        { "outlook.delegate.saveFailed", "Les délégués n’ont pas pu être enregistrés : " },
    };
    // Matches a sign only before a space or at the end of the text. The semicolons in
    // "*.png;*.jpg" or a colon inside an address therefore do not count as punctuation.
    const std::regex closingSign(R"(([:;?])( |$))");
    // Word boundaries by hand: std::regex takes accented letters for non-word characters.
    const std::regex informal(R"((^|[ '(])(tu|ton|ta|tes|toi)([ ,.;:?)]|$))");
    for (const auto& [key, text] : Table.Texts) {
        // Has to stop the test, because front() and back() below are undefined for an empty
        // string.
        ASSERT_FALSE(text.empty()) << key;
        // The byte escapes are the no-break space, the narrow no-break space and the em dash,
        // which are hard to see or tell apart in source. With both special spaces banned, the
        // space before a colon can only be the plain one, and the check below relies on that.
        for (const std::string banned : { "\t", "\n", "\xC2\xA0", "\xE2\x80\xAF", "  ", "!", "\"", "“", "”", "„", "\xE2\x80\x94" })
            EXPECT_EQ(text.find(banned), std::string::npos) << key << ": " << text;
        // Compares two truth values: a space at an end without an entry in joined fails, and so
        // does an entry whose spaces were trimmed.
        EXPECT_EQ(text.front() == ' ' || text.back() == ' ', joined.count(key) > 0) << key;
        // The placeholders are measured against the German row of the same key, so a translation
        // cannot gain or lose an argument that the caller passes.
        EXPECT_EQ(PlaceholdersOf(text), PlaceholdersOf(German.Texts.at(key))) << key << ": " << text;
        // Rows that OwnText turns down skip the style rules below, but have already passed the
        // checks on spaces, banned signs and placeholders.
        if (!OwnText(key))
            continue;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), closingSign); it != std::sregex_iterator(); ++it) {
            // A byte offset, which is enough here because a space is a single byte in UTF-8 and
            // never part of a longer character. In "Appeler : %s" the colon is at 8 and text[7] is
            // the space.
            const size_t at = static_cast<size_t>(it->position());
            // The test for at > 0 comes first so that a sign at the very start does not read
            // before the string.
            EXPECT_TRUE((at > 0 && text[at - 1] == ' ') || noSpaceBeforeColon.count(text)) << key << ": " << text;
        }
        EXPECT_EQ(text.find("«") != std::string::npos, guillemets.count(key) > 0) << key;
        // Either apostrophe may be used, but not both in one text: "compose.names.unresolved" has
        // the straight one, "app.language.invalid" the curved one.
        EXPECT_FALSE(text.find("'") != std::string::npos && text.find("’") != std::string::npos) << key << ": " << text;
        EXPECT_EQ(text.find("(s)") != std::string::npos, countedNouns.count(key) > 0) << key << ": " << text;
        // The program addresses its user with "vous"; this finds the familiar forms as whole
        // words, so "ta" inside a longer word does not count.
        EXPECT_FALSE(std::regex_search(text, informal)) << key << ": " << text;
        // Form texts under "ui." keys are free in these three points; only named keys are held to
        // "e-mail" and to the listed endings.
        if (key.rfind("ui.", 0) != 0) {
            EXPECT_EQ(text.find("courriel"), std::string::npos) << key;
            EXPECT_EQ(EndsWith(text, " …"), spaceBeforeEllipsis.count(key) > 0) << key << ": " << text;
            EXPECT_EQ(EndsWith(text, "..."), namedFullStops.count(key) > 0) << key << ": " << text;
        }
        // German joins a product name to the next word with a hyphen, French does not, so such a
        // compound would be a leftover.
        EXPECT_EQ(text.find("Velmora-"), std::string::npos) << key;
    }
    // Runs over the set and not the table, so each listed key must exist as well as carry the full
    // form.
    for (const std::string& key : guillemets)
        EXPECT_NE(Table.Texts.at(key).find("« %s »"), std::string::npos) << key;
    for (const auto& [key, text] : joined)
        EXPECT_EQ(Table.Texts.at(key), text) << key;
    // Counts UTF-16 units, as the program's wide strings do. " : Propriétés" has 13 units but 15
    // bytes in UTF-8; an accent stored as a separate combining mark would raise the unit count and
    // fail here.
    EXPECT_EQ(Velmora::Core::Utf8ToUtf16(Table.Texts.at("folder.copy.suffix")).size(), 8u);
    EXPECT_EQ(Velmora::Core::Utf8ToUtf16(Table.Texts.at("folder.properties.suffix")).size(), 13u);
    EXPECT_EQ(Velmora::Core::Utf8ToUtf16(Table.Texts.at("account.wizard.connectionFailed")).size(), 40u);
    // Shows the suffix in use: it brings its own leading space, so the folder name is joined
    // without one.
    EXPECT_EQ("Inbox" + Table.Texts.at("folder.properties.suffix"), "Inbox : Propriétés");
    EXPECT_EQ(Table.Texts.at("updateDialog.linuxManual"), "Commande manuelle : sudo apt update puis sudo apt install velmora");
    EXPECT_EQ(Table.Texts.at("mailFrame.sort.to"), "À");
    // The percent sign here is plain text, not the start of a placeholder; the catalogue test at
    // the end reads the same row through the formatter.
    EXPECT_EQ(TableAt("TVelTaskDialog.PercentLabel.Text"), "% terminé");
    EXPECT_EQ(TableAt("TVelComposeForm.ToggleCaseButton.Caption"), "Révision des LIMITS");
    // Whole texts for rows where the general rules would accept many wordings: capital letters,
    // the en dash, the middle dot and the units "Ko" and "Mo" are fixed only by this comparison.
    const std::vector<std::pair<std::string, std::string>> quoted {
        { "account.wizard.askManual", "Voulez-vous configurer le compte manuellement ?" },
        { "contacts.call.number", "Appeler : %s" },
        { "account.wizard.emailRequired", "Saisissez une adresse e-mail." },
        { "folder.permissions.cached", "Autorisations enregistrées. Sélectionnez Actualiser pour les recharger depuis le serveur." },
        { "outlook.focused.set", "Le message a été classé comme Prioritaire." },
        { "mailFrame.unifiedInboxTitle", "Boîte de réception – Toutes les boîtes aux lettres" },
        { "whatsNew.tagline", "Courrier · Calendrier · Contacts" },
        { "whatsNew.title", "Nouveautés de Velmora" },
        { "startup.ready.status", "Velmora est prêt" },
        { "messageList.group.medium", "Moyen (100 Ko à 1 Mo)" },
        { "compose.mailTips.external", "destinataire externe" },
        { "calendar.readOnly", "lecture seule" },
    };
    for (const auto& [key, text] : quoted)
        EXPECT_EQ(Table.Texts.at(key), text) << key;
}

// Treats the vertical bar in its two roles: inside a caption it is part of the label, while in a
// dialog filter it separates names from patterns. Filters are therefore left out of the caption
// loop and checked on their own.
TEST_F(FrenchTableTest, RibbonCaptionsAndFileDialogFilters)
{
    // Lists the properties whose German caption has a bar. French keeps one in seven of the twelve
    // and drops it in five, such as "Transmission"; a bar in any other caption is refused.
    const std::map<std::string, std::string> captions {
        { "TVelmoraMainForm.SendReceiveAllButton.Caption", "Tous les dossiers|Envoyer/Recevoir" },
        { "TVelmoraMainForm.ViewSettingsButton.Caption", "Paramètres|d'affichage" },
        { "TVelmoraMainForm.AdvancedQuickStepButton.Caption", "Action rapide|à plusieurs étapes" },
        { "TVelmoraMainForm.MarkReadButton.Caption", "Non lu/|Lu" },
        { "TVelmoraMainForm.NewMailButton.Caption", "Nouvel |e-mail" },
        { "TVelComposeForm.ReplyToButton.Caption", "Réponses|envoyées à" },
        { "TVelmoraMainForm.ResetViewButton.Caption", "Affichage|Réinitialisation" },
        { "TVelComposeForm.DelayDeliveryButton.Caption", "Transmission" },
        { "TVelmoraMainForm.FlagButton.Caption", "Pour le traçage" },
        { "TVelmoraMainForm.ChangeViewButton.Caption", "Changement de vue" },
        { "TVelmoraMainForm.TightSpacingButton.Caption", "Utiliser des distances plus étroites" },
        { "TVelmoraMainForm.MessagePreviewButton.Caption", "Nouvelles Aperçu" },
    };
    // Counts properties, not texts: two paths that share one message key count twice.
    size_t germanBars = 0;
    for (const auto& [path, key] : Map) {
        if (EndsWith(path, ".Filter") || !OwnText(key))
            continue;
        if (German.Texts.at(key).find('|') != std::string::npos) {
            ++germanBars;
            EXPECT_TRUE(captions.count(path)) << path;
        }
        // Checked apart from the German side, so that a bar found only in the French text is
        // noticed too.
        if (Table.Texts.at(key).find('|') != std::string::npos) {
            EXPECT_TRUE(captions.count(path)) << path;
        }
    }
    // Together with the lookup in captions this proves the list complete: twelve properties with a
    // German bar were met, and each must be one of the twelve listed.
    EXPECT_EQ(germanBars, 12u);
    for (const auto& [path, text] : captions)
        EXPECT_EQ(TableAt(path), text) << path;

    // Names and patterns alternate, so this filter has two entries: "Images" with its five
    // patterns and "Tous les fichiers" with "*.*".
    EXPECT_EQ(TableAt("TVelContactDialog.PhotoOpenDialog.Filter"), "Images|*.png;*.jpg;*.jpeg;*.bmp;*.gif|Tous les fichiers|*.*");
    EXPECT_EQ(TableAt("TVelNoteDialog.AttachmentOpenDialog.Filter"),
        "Images (*.png;*.jpg;*.jpeg;*.gif;*.bmp)|*.png;*.jpg;*.jpeg;*.gif;*.bmp");
    EXPECT_EQ(TableAt("TVelSignatureDialog.SignatureImageDialog.Filter"),
        "Images (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif");
    EXPECT_EQ(TableAt("TVelReportManagerDialog.PdfSaveDialog.Filter"), "Fichiers PDF (*.pdf)|*.pdf|Tous les fichiers (*.*)|*.*");
    // Each entry is a pair of name and pattern, taken from the same property in both languages so
    // that they can be compared by position.
    const auto compose = FilterEntries(TableAt("TVelComposeForm.AttachmentOpenDialog.Filter"));
    const auto german = FilterEntries(GermanAt("TVelComposeForm.AttachmentOpenDialog.Filter"));
    // Both sizes must hold before the entries are read by index, up to [2], in either list.
    ASSERT_EQ(compose.size(), 3u);
    ASSERT_EQ(german.size(), 3u);
    EXPECT_EQ(compose[0].first, "Tous les fichiers (*.*)");
    EXPECT_EQ(compose[1].first, "Images (*.png;*.jpg;*.jpeg;*.gif)");
    // Only asks that the name is translated and leaves its wording open.
    EXPECT_NE(compose[2].first, german[2].first);
    // The patterns select the files, so they must stay the same as in German; only the names may
    // change.
    for (size_t i = 0; i < compose.size(); ++i)
        EXPECT_EQ(compose[i].second, german[i].second);
}

// Runs pofilter with German as the source and French as the translation, as a second opinion
// beside the hand-written checks in Typography.
TEST_F(FrenchTableTest, PofilterFindsNoWhitespaceOrPlaceholderSlip)
{
    // The punctuation check is left out: French puts the ellipsis right after the word and
    // a space before ":" and "?", where German does the opposite.
    int status = 0;
    std::string log;
    // The result holds the keys of the rows the tool objects to; status and log are filled by the
    // call and tell whether it ran at all.
    const std::set<std::string> flagged = PofilterFindings(German.Texts, Table.Texts, "fr",
        { "startwhitespace", "endwhitespace", "printf", "doublespacing" }, status, log);
    // After a failed run the set of findings says nothing, so the test ends here and shows the
    // log.
    ASSERT_EQ(status, 0) << log;
    // The properties suffix starts with a space before its colon, and the account selector
    // keeps one space after its triangle where German has two.
    const std::set<std::string> expected { "folder.properties.suffix", Map.at("TVelmoraFrame.AccountSelectorButton.Text") };
    // An expected finding that disappears fails as well, so the two exceptions cannot outlive
    // their reason.
    EXPECT_EQ(flagged, expected) << log;
}

// Needs no table fixture: it reads the texts from the built library through the catalogue, so
// loading, choice of language, lookup and formatting are tested together.
TEST(FrenchThroughTheCatalogue, TheProgramReadsTheFrenchTexts)
{
    using namespace Velmora::Core;
    TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    catalog.SetCurrentTag("fr");
    // If the tag were not accepted, each text below would come from another language, so the test
    // stops at once.
    ASSERT_EQ(catalog.CurrentTag(), "fr");
    // The pattern comes from the French row and not from the German text passed along. 10.26 is
    // rounded to "10,3" with a decimal comma, 15.4 becomes "15" and "%%" a single percent sign.
    EXPECT_EQ(catalog.TranslateFormat("updateDialog.progress", "%.1f von %.1f MB \xE2\x80\x93 %.0f %%", { 1.5, 10.26, 15.4 }),
        "1,5 sur 10,3 Mo \xE2\x80\x93 15 %");
    // The "x" passed as the fallback text would show up in the result if the row were not found.
    EXPECT_EQ(catalog.TranslateFormat("mailMove.queuedOne", "x", { "Archives" }), "Le message est déplacé vers « Archives »…");
    EXPECT_EQ("Inbox" + catalog.Translate("folder.properties.suffix", ": Eigenschaften"), "Inbox : Propriétés");
    EXPECT_EQ(catalog.TranslateUiProperty("TVelTaskDialog.PercentLabel.Text", "% erledigt"), "% terminé");
    // Reads the text by its key and formats it with no arguments: the percent sign before a space
    // and a "t" must come out unchanged.
    EXPECT_EQ(catalog.TranslateFormat("ui.586880ed271a1857", "% erledigt", {}), "% terminé");
    EXPECT_EQ(catalog.TranslateUiProperty("TVelComposeForm.CcLabel.Text", "Cc"), "CC"); // the English text
    EXPECT_EQ(catalog.TranslateUiProperty("TVelRecurrenceDialog.JanuaryItem.Text", "x"), "Janvier");
}

}
