// The Italian table: its language record and keys, the rows it gives word for word, the
// rows that read as German or English, Italian orthography (grave accents only, one
// apostrophe form per text, quotation marks, ellipses), the form of address, the
// ribbon captions and file-dialog filters, a check by pofilter, and the texts as the
// program reads them through the catalogue.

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

using ItalianTableTest = TTranslatedTableTest<4>;

// Position 4 in the language order is Italian; the tag, the native name and the English fallback
// confirm that the fixture has picked the right table before the tests below rely on it.
TEST_F(ItalianTableTest, RecordKeysAndTellingRows)
{
    EXPECT_EQ(Utf8(Table.Info.Tag), "it");
    EXPECT_EQ(Utf8(Table.Info.NativeName), "Italiano");
    EXPECT_EQ(Utf8(Table.Info.FallbackTag), "en");
    // An assertion, not an expectation, so the row lookups below do not run on a table of the
    // wrong size. The count alone would not notice a misspelt key, which is why the keys are
    // compared as well.
    ASSERT_EQ(Table.Texts.size(), 2550u);
    ExpectGermanKeys();
    // Builds the messages a second time into an empty dictionary, so the count stands for what the
    // Italian builder supplies by itself. A dictionary holds a key once, so two entries under the
    // same key would leave the size below 2550.
    TStringDictionary own;
    BuildItalianMessages(own);
    EXPECT_EQ(own.size(), 2550u);

    // Raw table texts, compared before any argument is filled in: %% stays doubled, as in "%d %%",
    // and {{body}} stays as written. Curly and straight quotation marks are different bytes, so
    // “%s” and \"%s\" are not interchangeable here. A rewording in the table has to be repeated in
    // this list.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "addressBook.directory.cacheResult", "%d risultato/i dalla cache offline crittografata." },
        { "addressBook.directory.onlineResult", "%d risultato/i online; la cache offline crittografata è stata aggiornata." },
        { "addressBook.directory.refreshed", "Sono stati aggiornati %d account e %d elementi della directory." },
        { "app.language", "Lingua" },
        { "app.language.auto", "Automatico (lingua di sistema)" },
        { "app.language.changed", "La lingua è stata cambiata in %s." },
        { "app.language.invalid", "Il pacchetto lingua %s non è disponibile." },
        { "app.style.auto", "Automatico (come il sistema)" },
        { "app.style.changed", "Il tema è stato impostato su %s." },
        { "app.style.dark", "Scuro" },
        { "app.style.light", "Chiaro" },
        { "appointment.suggestion.item", "%s–%s · %d %% · %d conflitti obbligatori" },
        { "calendar.moreAppointments", "+%d altri" },
        { "common.apply", "Applica" },
        { "common.cancel", "Annulla" },
        { "common.close", "Chiudi" },
        { "common.copy", "Copia" },
        { "common.create", "Crea" },
        { "common.done", "Fatto" },
        { "common.error", "Errore" },
        { "common.no", "No" },
        { "common.ok", "OK" },
        { "common.yes", "Sì" },
        { "compose.mailTips.failed", "Impossibile caricare i MailTips: %s" },
        { "compose.names.unresolved", "Impossibile risolvere %d nome/i." },
        { "compose.spelling.complete", "%d correzione/i applicata/e." },
        { "compose.spelling.prompt", "Sostituisci “%s” (lascia vuoto per ignorare):" },
        { "contact.certificates.count", "%d certificato/i" },
        { "contacts.call.number", "Chiama: %s" },
        { "conversation.cleanup.result", "Conversazione ripulita: %d messaggi ridondanti rimossi, %d protetti." },
        { "mailDelete.completedMoveToTrash", "%d messaggi sono stati spostati nel Cestino." },
        { "mailDelete.completedPermanent", "%d messaggi sono stati eliminati definitivamente." },
        { "mailDelete.folderCompleted", "La cartella e i %d messaggi contenuti sono stati eliminati." },
        { "mailDelete.queueFailed", "Non è stato possibile accodare %d messaggi per l’eliminazione." },
        { "mailFrame.emptyTrash.completed", "Cestino svuotato: %d messaggio/i e %d sottocartella/e eliminati definitivamente; la sincronizzazione del server è in corso." },
        { "mailFrame.itemCount", "%d elementi" },
        { "mailFrame.recipient", "A: %s" },
        { "mailFrame.search.prompt", "Cerca in \"%s\"" },
        { "mailFrame.sort.caption", "Per %s" },
        { "mailMove.completedMany", "Sono stati spostati %d messaggi." },
        { "mailMove.failed", "Spostamento non riuscito: %s" },
        { "mailMove.queuedMany", "%d messaggi vengono spostati in \"%s\"…" },
        { "mailMove.queuedOne", "Il messaggio viene spostato in \"%s\"…" },
        { "mailSubmit.prepareFailed", "Preparazione dell’invio non riuscita; il messaggio rimane nella Posta in uscita: %s" },
        { "mailSubmit.preparing", "Il messaggio è nella Posta in uscita; gli allegati vengono preparati: %s" },
        { "messageList.group.other", "Altro" },
        { "mobile.attachmentDraftFailed", "L’allegato è stato preparato, ma non è stato possibile salvare la bozza: %s" },
        { "mobile.attachmentImportFailed", "Non è stato possibile elaborare l’allegato: %s" },
        { "mobile.attachmentMissing", "Il file selezionato non è stato trovato: %s" },
        { "mobile.itemCountOf", "%d di %d elementi" },
        { "mobile.syncResult", "%d ricevuti, %d inviati" },
        { "notes.changedAt", "Modificato %s" },
        { "notes.noteCount", "%d note" },
        { "notification.duration.oneSecond", "%d secondo" },
        { "notification.duration.seconds", "%d secondi" },
        { "notification.newMail.many", "Sono arrivate %d nuove e-mail." },
        { "notification.newMail.one", "È arrivata una nuova e-mail." },
        { "outlook.group.contentSummary", "%d membri, %d proprietari, %d conversazioni, %d eventi, %d file in %d cartelle" },
        { "outlook.group.conversationsLoaded", "%d conversazioni caricate." },
        { "outlook.group.eventsLoaded", "%d eventi del gruppo caricati." },
        { "outlook.group.fileDeleteConfirm", "Eliminare definitivamente “%s”?" },
        { "outlook.group.filesLoaded", "%d file e cartelle caricati." },
        { "outlook.oneNote.openFailed", "La pagina delle note è stata creata ma non è stato possibile aprirla: %s" },
        { "outlook.quickStep.completed", "L'azione rapida “%s” è stata completata." },
        { "outlook.quickStep.confirm", "Applicare l'azione rapida “%s” al messaggio selezionato?" },
        { "outlook.roaming.loaded", "Sono stati caricati %d passaggi rapidi, %d cartelle di ricerca, %d impostazioni Ignora e %d elementi Quick Parts/elementi decorativi." },
        { "outlook.roaming.saved", "Sul server sono stati salvati %d passaggi rapidi, %d cartelle di ricerca, %d impostazioni Ignora e %d elementi Quick Parts/elementi decorativi." },
        { "outlook.snooze.saved", "Il messaggio verrà mostrato di nuovo il %s." },
        { "outlook.syncIssue.attempts", "%d tentativo/i" },
        { "outlook.voting.response", "Risposta attuale: %s" },
        { "remoteImages.menu.trustDomain", "Aggiungi il dominio @%s all'elenco dei mittenti attendibili" },
        { "remoteImages.settings.trustedSummary", "%d mittenti attendibili, %d domini attendibili" },
        { "sync.completed", "%d inviati, %d messaggi e %d elementi aggiuntivi sincronizzati." },
        { "sync.completedWithErrors", "%d inviati, %d messaggi e %d elementi aggiuntivi sincronizzati, %d errori." },
        { "sync.item", "Sincronizzazione di %s…" },
        { "task.assignment.pending", "L'attività è stata assegnata a %s ed è in attesa di accettazione." },
        { "tasks.itemCount", "%d elementi" },
        { "updateDialog.package", "Pacchetto: %s · %s/%s" },
        { "updateDialog.progress", "%.1f di %.1f MB – %.0f %%" },
        { "updateDialog.received", "%.1f MB scaricati" },
        { "writingTemplates.stationeryHint", "La carta da lettere sostituisce la cornice del messaggio. {{body}} indica il contenuto esistente." },
    };
    // Catches a row dropped from the list by accident, which the loop below would otherwise pass
    // over in silence. Adding a row means raising this number.
    ASSERT_EQ(rows.size(), 81u);
    // The lookup with at() throws for a missing key, so an absent row fails the test instead of
    // being compared as an empty text. The key is streamed because two short captions can look
    // alike in a failure.
    for (const auto& [key, text] : rows)
        EXPECT_EQ(Table.Texts.at(key), text) << key;
    EXPECT_EQ(Table.Texts.at("mailFrame.search.prompt"), "Cerca in \"%s\"");
    // A bare "A" here, while the recipient row above carries the colon and placeholder, "A: %s";
    // the two keys must not be merged because the word is the same.
    EXPECT_EQ(Table.Texts.at("mailFrame.sort.to"), "A");
}

// Finds untranslated rows by comparing the whole table with German. A row may equal the German
// text only if it is expected to, and an expected row must really be equal, so both a forgotten
// translation and an outdated exception fail.
TEST_F(ItalianTableTest, RowsThatShowGermanOrEnglish)
{
    // Words, names, numbers and signs that read the same in Italian and German.
    const std::set<std::string> sameWords {
        "OK", "MailTips", "HTML", "Design", "Fax", "Pager", "Link", "Tenant", "Authority", "SSL/TLS", "STARTTLS",
        "Microsoft 365", "Google / Gmail", "Exchange 2019 CU13+ (AD FS)", "Velmora", "Velmora Mobile",
        "Velmora 0.0.0.0", "0.0.0.0", "1", "10", "250", "587", "993", "100 %", "A, B, C", "a, b, c", "1, 2, 3",
        "01, 02, 03", "I, II, III", "X", "Y", "i", "+", "-", "−", "×", "‹", "›", "↑", "↓", "Rosa", "Serie", "Server", "Sa",
        "name@example.com", "Velmora · Tervane Software GmbH", "Velmora · © 2026 Tervane Software GmbH"
    };
    // No other row shows the German text.
    std::set<std::string> expected;
    // The only key outside the ui. group that may match German. It is added by hand because the
    // loop over sameWords below takes in ui. keys only.
    expected.insert("common.ok");
    // These three are allowed by form path, not by text, so the same text under another key gets
    // no exemption. The map turns each path into its ui. key, and at() throws if the path no
    // longer exists.
    for (const std::string path : { "TVelmoraMainForm.VelmoraMainForm.Caption", "TVelAccountDialog.OAuthAuthorityEdit.TextPrompt",
             "TVelAccountDialog.OAuthResourceEdit.TextPrompt" })
        expected.insert(Map.at(path));
    // Allowance by German text: if German has "Fax" under some ui. key, that key joins the
    // expected set, and Italian must then read "Fax" there too. The prefix test is rfind with
    // position 0, which looks at the start of the key only.
    for (const auto& [key, text] : German.Texts)
        if (key.rfind("ui.", 0) == 0 && sameWords.count(text))
            expected.insert(key);
    // Collects the keys whose Italian and German texts are identical byte for byte. A difference
    // in case or in a single blank is enough to keep a row out.
    std::set<std::string> equalGerman;
    for (const auto& [key, text] : Table.Texts)
        if (text == German.Texts.at(key))
            equalGerman.insert(key);
    // Compares whole sets, so a failure prints both and shows which side has the extra key. A new
    // Italian row that rightly reads like German needs its word in sameWords, or its path in the
    // short list above.
    EXPECT_EQ(equalGerman, expected);
    // Ten properties show the English text.
    for (const std::string path : { "TVelAccountDialog.OAuthProviderLabel.Text", "TVelmoraMobileForm.AccountOAuthProviderLabel.Text",
             "TVelAppointmentDialog.LocationLabel.Text", "TVelAutomationDialog.QuickForwardEdit.TextPrompt",
             "TVelComposeForm.QuoteButton.Caption", "TVelLinkPropertiesDialog.TitleLabel.Text",
             "TVelTasksFrame.OwnerColumn.Header", "TVelViewSettingsDialog.ResetButton.Text", "TVelmoraMainForm.FlagButton.Caption",
             "TVelmoraMainForm.WindowGroup.Caption" }) {
        // Both comparisons are needed: equality with English shows where the text comes from, and
        // the difference from German keeps the row out of the set checked above. A word shared by
        // all three languages would fail the second one.
        EXPECT_EQ(TableAt(path), EnglishAt(path)) << path;
        EXPECT_NE(TableAt(path), GermanAt(path)) << path;
    }
    // Every named key has an Italian text, or one that reads the same.
    for (const auto& [key, text] : Table.Texts)
        if (key.rfind("ui.", 0) != 0 && text == German.Texts.at(key)) {
            // Already implied by the set comparison, since the other expected keys are ui. keys,
            // but here each offending key gets a failure line of its own.
            EXPECT_EQ(key, "common.ok");
        }
}

// One pass over the table applies the spelling rules. The key sets below are exact exception
// lists: a listed key must show the feature and an unlisted one must not, so changing the
// punctuation of a text may mean moving its key in or out of a set.
TEST_F(ItalianTableTest, OrthographyAndAddress)
{
    const std::set<std::string> typographicQuotes { "compose.attachments.mayRunCode", "reportDesigner.scriptHelp.countInFooterWhere", "reportDesigner.scriptHelp.onBeforePrint", "compose.spelling.prompt", "outlook.group.fileDeleteConfirm",
        "outlook.quickStep.completed", "outlook.quickStep.confirm", "searchFolder.saved" };
    // Rows that put a name between plain double quotes, such as "Cerca in \"%s\"". A key belongs
    // here or in the set above according to the mark its text holds.
    const std::set<std::string> straightQuotes { "mailFrame.search.prompt", "mailMove.queuedMany", "mailMove.queuedOne" };
    // Keys whose text ends in a blank and the one-character ellipsis. Other named rows set it
    // directly after the word, as "Adattamento di Velmora alle tue preferenze…" does.
    const std::set<std::string> spaceBeforeEllipsis { "reportDesigner.frame.editTextDialog", "reportDesigner.frame.insertImage", "reportDesigner.frame.labels", "reportDesigner.frame.parameters", "reportDesigner.frame.sql", "reportDesigner.frame.sqlHint", "reportDesigner.frame.embedFont", "reportDesigner.frame.exportPdf", "reportDesigner.frame.exportPdfA", "reportDesigner.frame.newFromBase", "reportDesigner.frame.open", "reportDesigner.frame.print", "reportDesigner.frame.saveAs", "outlook.oneNote.exporting", "outlook.voting.loading", "reportDesigner.data.addCsv", "reportDesigner.inspector.dialogHint", "reportDesigner.inspector.expressionHint", "reportDesigner.inspector.imageHint", "reportDesigner.textWindow.insert",
        "updateDialog.cancelling", "updateDialog.checking", "updateDialog.closing", "updateDialog.downloading",
        "updateDialog.linuxStarting" };
    // Named rows that end in three separate full stops. These are three ASCII characters, not the
    // single character U+2026, so the two endings are tested apart.
    const std::set<std::string> namedFullStops { "addressBook.directory.refreshing", "compose.signature.preparing", "contactDialog.email3", "mailFrame.loadingMessage",
        "mailFrame.loadingMessages", "mailFrame.updatingSearch", "remoteImages.menu.settings" };
    // In UTF-8 é is C3 A9 and the correct è is C3 A8. A bracket class would match the single byte
    // C3, which both share, and so reject every è; written as alternatives, the full two-byte
    // sequence has to match.
    const std::regex acute("é|á|í|ó|ú|É|Á|Í|Ó|Ú"); // alternatives, as std::regex matches bytes
    // Matches the capitalised polite pronouns as whole words: start of text, blank or opening
    // bracket before, and blank, punctuation or end of text after. " Suo " is found, while "Suono"
    // is not, because an n follows "Suo". Lower-case "suo" passes, since the match is
    // case-sensitive.
    const std::regex formal(R"((^|[ (])(Lei|Suo|Sua|Suoi|Sue)([ ,.;:?)]|$))");
    for (const auto& [key, text] : Table.Texts) {
        // Holds for each row, including those that leave the loop at OwnText below. The no-break
        // space (U+00A0), the narrow one (U+202F) and the em dash are spelt as bytes because they
        // are hard to tell apart in an editor. "E'" is the typewriter substitute for È. The en
        // dash is not banned, and captions use it.
        for (const std::string banned : { "\t", "\n", "\xC2\xA0", "\xE2\x80\xAF", "  ", "«", "»", "„", "!", "E'", "\xE2\x80\x94" })
            EXPECT_EQ(text.find(banned), std::string::npos) << key << ": " << text;
        // The calling code passes the same arguments whatever the language, so a translation that
        // loses a %d or turns it into %s would no longer fit them. German is the reference for
        // every language.
        EXPECT_EQ(PlaceholdersOf(text), PlaceholdersOf(German.Texts.at(key))) << key << ": " << text;
        // Rows for which this is false skip the rules from here on, but they have already passed
        // the banned characters and the placeholder comparison.
        if (!OwnText(key))
            continue;
        EXPECT_FALSE(std::regex_search(text, acute)) << key << ": " << text;
        EXPECT_FALSE(std::regex_search(text, formal)) << key << ": " << text;
        // Either form is accepted, the mixture is not: "L'azione rapida" and "L’allegato" may
        // stand in different rows, but not in the same one. A straight single quote around a word
        // counts as the straight form too.
        EXPECT_FALSE(text.find('\'') != std::string::npos && text.find("’") != std::string::npos) << key << ": " << text;
        // Presence is compared with membership, so the check works in both directions. Looking for
        // the opening mark is enough to tell whether a text uses this style.
        EXPECT_EQ(text.find("“") != std::string::npos, typographicQuotes.count(key) > 0) << key;
        EXPECT_EQ(text.find('"') != std::string::npos, straightQuotes.count(key) > 0) << key;
        // A hyphen right after the name is the German way of forming compounds; in an Italian row
        // it points to a word order carried over from German.
        EXPECT_EQ(text.find("Velmora-"), std::string::npos) << key;
        // The ending rules apply to named keys only. Form texts follow their own pattern, as in
        // "Sala o risorsa; ...", and would need long exception lists.
        if (key.rfind("ui.", 0) != 0) {
            EXPECT_EQ(EndsWith(text, " …"), spaceBeforeEllipsis.count(key) > 0) << key << ": " << text;
            EXPECT_EQ(EndsWith(text, "..."), namedFullStops.count(key) > 0) << key << ": " << text;
        }
        // Neither the ellipsis nor three full stops stand anywhere but at the end.
        const std::string body = text.substr(0, text.size() >= 3 ? text.size() - 3 : 0);
        // The body is the text without its last three bytes, so a closing "..." is cut off before
        // the search: "Sala o risorsa; ..." leaves "Sala o risorsa; ". A text under three bytes
        // gives an empty body. The cut may split a multi-byte letter, which does no harm when
        // searching for ASCII dots.
        EXPECT_EQ(body.find("..."), std::string::npos) << key;
    }
    // A mixed list: entries that begin with a form class are paths and go through the map, the
    // others are message keys. Blanks at the edges belong to the text, as in " - Copia" or
    // "l’accesso: ", and an editor that trims them would break the comparison.
    const std::vector<std::pair<std::string, std::string>> quoted {
        { "account.wizard.askManual", "Vuoi configurare l’account manualmente?" },
        { "mobile.deleteConfirm", "Eliminare questo messaggio?" },
        { "remoteImages.settings.clearQuestion", "Rimuovere tutti i mittenti e domini attendibili?" },
        { "updateDialog.current", "Stai già usando la versione corrente di Velmora." },
        { "startup.appearance.detail", "Adattamento di Velmora alle tue preferenze…" },
        { "updateDialog.linuxManual", "Comando manuale: sudo apt update e sudo apt install velmora" },
        { "account.wizard.connectionFailed", "Non è stato possibile verificare l’accesso: " },
        { "folder.copy.suffix", " - Copia" },
        { "updateDialog.currentSuffix", " è aggiornato." },
        { "calendar.day.0", "Lunedì" },
        { "calendar.day.6", "Domenica" },
        { "calendar.local", "locale" },
        { "outlook.availability.unavailable", "non supportato" },
        { "TVelLinkSafetyDialog.QuestionLabel.Text", "Vuoi davvero aprire questo collegamento?" },
        { "TVelMessageForm.RemoteImagesLabel.Text", "Le immagini esterne sono state bloccate per proteggere la vostra privacy." },
        { "TVelComposeForm.Ribbon.Caption", "Senza nome – messaggio" },
        { "TVelComposeForm.ReviewPage.Caption", "Revisione" },
        { "TVelComposeForm.WideTableColumnButton.Caption", "Larghezza della colonna: Broad" },
        { "TVelComposeForm.ToggleCaseButton.Caption", "Inversione di LIMITS" },
        { "TVelComposeForm.AlignJustifyButton.Caption", "Set blocco" },
        { "TVelContactDialog.Ribbon.Caption", "Senza nome – contatto" },
        { "TVelTaskDialog.Ribbon.Caption", "Senza nome – attività" },
        { "TVelmoraMainForm.BackstageOptionsMessagePreviewFontLabel.Text", "Maillist – Anteprima" },
        { "TVelmoraMainForm.BackstageOptionsMessageListFontLabel.Text", "Maillist – Oggetto" },
        { "TVelmoraMainForm.MessagePreviewButton.Caption", "News Anteprima" },
        { "TVelmoraFrame.SearchEdit.TextPrompt", "Cerca 'Current mailbox'" },
        { "TVelTasksFrame.DueColumn.Header", "Due" },
        { "TVelViewSettingsDialog.SortDescendingCheck.Text", "Descending (ultimo / più grande primo)" },
        { "TVelAutomationDialog.RuleFlagItem.Text", "Mark per tracciamento" },
        { "TVelLinkPropertiesDialog.UseTitleCheckBox.Text", "Utilizzare QuickInfo/Title" },
        { "TVelmoraFrame.AccountSelectorButton.Text", "▾ Account" },
        { "TVelTaskDialog.PercentLabel.Text", "% completato" },
        { "TVelAppointmentDialog.ResourceAttendeesEdit.TextPrompt", "Sala o risorsa; ..." },
    };
    ExpectTextsByKeyOrPath(Table.Texts, Map, quoted);
}

// The bar has two meanings here. In a ribbon caption it marks the line break; in a file-dialog
// filter it separates a label from its patterns. Translators may move or drop the first, but must
// keep the second in place.
TEST_F(ItalianTableTest, RibbonCaptionsAndFileDialogFilters)
{
    // The position of the bar is part of the expected text. "Nuova |e-mail" also keeps the blank
    // before it, so removing that blank counts as a change.
    const std::map<std::string, std::string> withBreak {
        { "TVelmoraMainForm.SendReceiveAllButton.Caption", "Tutte le cartelle|Invia/Ricevi" },
        { "TVelmoraMainForm.ViewSettingsButton.Caption", "Impostazioni|visualizzazione" },
        { "TVelmoraMainForm.AdvancedQuickStepButton.Caption", "Azione rapida|in più passaggi" },
        { "TVelmoraMainForm.MarkReadButton.Caption", "Non letto/|Letto" },
        { "TVelmoraMainForm.NewMailButton.Caption", "Nuova |e-mail" },
        { "TVelComposeForm.ReplyToButton.Caption", "Risposte|inviate a" },
    };
    for (const auto& [path, text] : withBreak)
        EXPECT_EQ(TableAt(path), text) << path;
    // The flag button keeps the English caption, line break included.
    EXPECT_EQ(TableAt("TVelmoraMainForm.FlagButton.Caption"), EnglishAt("TVelmoraMainForm.FlagButton.Caption"));
    EXPECT_NE(TableAt("TVelmoraMainForm.FlagButton.Caption").find('|'), std::string::npos);
    for (const std::string path : { "TVelComposeForm.DelayDeliveryButton.Caption", "TVelmoraMainForm.ChangeViewButton.Caption",
             "TVelmoraMainForm.TightSpacingButton.Caption", "TVelmoraMainForm.ResetViewButton.Caption",
             "TVelmoraMainForm.MessagePreviewButton.Caption" }) {
        // The German side is checked as well, because a missing bar in Italian only tells
        // something while the German caption has one. If German loses its break, the path should
        // leave this list.
        EXPECT_NE(GermanAt(path).find('|'), std::string::npos) << path;
        EXPECT_EQ(TableAt(path).find('|'), std::string::npos) << path;
    }
    // Labels and patterns alternate: "Immagini" goes with the image patterns, "Tutti i file" with
    // *.*. Only the labels are translated; the semicolons inside a pattern list separate file
    // types and are not punctuation.
    EXPECT_EQ(TableAt("TVelContactDialog.PhotoOpenDialog.Filter"), "Immagini|*.png;*.jpg;*.jpeg;*.bmp;*.gif|Tutti i file|*.*");
    EXPECT_EQ(TableAt("TVelNoteDialog.AttachmentOpenDialog.Filter"),
        "Immagini (*.png;*.jpg;*.jpeg;*.gif;*.bmp)|*.png;*.jpg;*.jpeg;*.gif;*.bmp");
    EXPECT_EQ(TableAt("TVelSignatureDialog.SignatureImageDialog.Filter"),
        "Immagini (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif");
    // Here the label repeats its pattern in brackets, "File PDF (*.pdf)", and that copy is plain
    // text for the user. The part after the bar is the one that selects files.
    EXPECT_EQ(TableAt("TVelReportManagerDialog.PdfSaveDialog.Filter"), "File PDF (*.pdf)|*.pdf|Tutti i file (*.*)|*.*");
    ExpectGermanFilterPatterns(Table.Texts, German.Texts, Map);
}

TEST_F(ItalianTableTest, PofilterFindsNoWhitespaceOrPlaceholderSlip)
{
    // The punctuation check is left out: Italian sets the ellipsis right after the word.
    int status = 0;
    // Receives the tool's output and is attached to both checks below, since a failure of an
    // external program is hard to understand without it.
    std::string log;
    // German goes in as the source and Italian as the translation, and the result is the set of
    // keys that at least one of the named checks objects to. Adding a check name here can bring
    // further keys into the result.
    const std::set<std::string> flagged = PofilterFindings(German.Texts, Table.Texts, "it",
        { "startwhitespace", "endwhitespace", "printf", "doublespacing" }, status, log);
    // Must hold before the findings are looked at: if the tool did not run properly, the set says
    // nothing about the texts.
    ASSERT_EQ(status, 0) << log;
    // The account selector keeps one space after its triangle where German has two.
    EXPECT_EQ(flagged, std::set<std::string> { Map.at("TVelmoraFrame.AccountSelectorButton.Text") }) << log;
}

// Goes through the catalogue and the shared library instead of the table the fixture holds, so it
// also covers the way from the built library to the calling program.
TEST(ItalianThroughTheCatalogue, TheProgramReadsTheItalianTexts)
{
    using namespace Velmora::Core;
    // Uses the library file from the build directory by its full path, so a copy installed on the
    // machine is not picked up.
    TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    catalog.SetCurrentTag("it");
    // Stops here if the switch did not take effect; otherwise the comparisons below would report
    // wrong texts when the real cause is the language.
    ASSERT_EQ(catalog.CurrentTag(), "it");
    // The second argument of each call differs from the expected Italian, so handing that argument
    // back cannot pass for a successful lookup. Here %s is replaced by "Archivio" and the plain
    // quotes of the row stay around it.
    EXPECT_EQ(catalog.TranslateFormat("mailMove.queuedOne", "x", { "Archivio" }), "Il messaggio viene spostato in \"Archivio\"…");
    EXPECT_EQ(catalog.Translate("common.yes", "Ja"), "Sì");
    EXPECT_EQ(catalog.TranslateUiProperty("TVelmoraMobileForm.PromptPrimaryButton.Text", "x"), "Conferma");
    // The text starts with a bare percent sign that is no placeholder, and it has to come back
    // unchanged.
    EXPECT_EQ(catalog.TranslateUiProperty("TVelTaskDialog.PercentLabel.Text", "% erledigt"), "% completato");
}

}
