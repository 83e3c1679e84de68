// The Spanish table: its language record and keys, the rows it gives word for word, the
// rows that read as German or English, Spanish punctuation (inverted question marks,
// guillemets without inner spaces, ellipses), the form of address, the ribbon captions
// and file-dialog filters, a check by pofilter, and the texts as the program reads them
// through the catalogue.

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

using SpanishTableTest = TTranslatedTableTest<3>;


// Checks the language record, the size of the table and a set of rows word for word. The literals
// are UTF-8, so accents, guillemets and ellipses are compared by their bytes.
TEST_F(SpanishTableTest, RecordKeysAndTellingRows)
{
    EXPECT_EQ(Utf8(Table.Info.Tag), "es");
    EXPECT_EQ(Utf8(Table.Info.Name), "Spanish");
    // "ñ" is written as its two UTF-8 bytes. The escape ends before the "o", which is no
    // hexadecimal digit.
    EXPECT_EQ(Utf8(Table.Info.NativeName), "Espa\xC3\xB1ol");
    // The record names English as the language to fall back on, not German, although German is the
    // table the others are compared with.
    EXPECT_EQ(Utf8(Table.Info.FallbackTag), "en");
    EXPECT_EQ(Utf8(Table.Info.Direction), "ltr");
    ASSERT_EQ(Table.Texts.size(), 2550u);
    ExpectGermanKeys();
    TStringDictionary own;
    // Fills an empty dictionary straight from the Spanish builder, which shows that the builder
    // supplies all 2550 rows without help from another language.
    BuildSpanishMessages(own);
    EXPECT_EQ(own.size(), 2550u);

    const std::vector<std::pair<std::string, std::string>> rows {
        { "addressBook.directory.cacheResult", "%d resultado(s) de la caché sin conexión cifrada." },
        { "addressBook.directory.onlineResult", "%d resultado(s) en línea; se actualizó la caché sin conexión cifrada." },
        { "addressBook.directory.refreshed", "Se actualizaron %d cuenta(s) y %d entrada(s) de directorio." },
        { "app.language", "Idioma" },
        { "app.language.auto", "Automático (idioma del sistema)" },
        { "app.language.changed", "El idioma se ha cambiado a %s." },
        { "app.language.invalid", "El paquete de idioma %s no está disponible." },
        { "app.style.auto", "Automático (según el sistema)" },
        { "app.style.changed", "El tema se cambió a %s." },
        { "app.style.dark", "Oscuro" },
        { "app.style.light", "Claro" },
        { "appointment.suggestion.item", "%s–%s · %d %% · %d conflictos obligatorios" },
        { "calendar.moreAppointments", "+%d más" },
        { "common.apply", "Aplicar" },
        { "common.cancel", "Cancelar" },
        { "common.close", "Cerrar" },
        { "common.copy", "Copiar" },
        { "common.create", "Crear" },
        { "common.done", "Listo" },
        { "common.error", "Error" },
        { "common.no", "No" },
        { "common.ok", "Aceptar" },
        { "common.yes", "Sí" },
        { "compose.mailTips.failed", "No se pudieron cargar las sugerencias de correo: %s" },
        { "compose.names.unresolved", "No se pudieron resolver %d nombre(s)." },
        { "compose.spelling.complete", "%d corrección(es) aplicada(s)." },
        { "compose.spelling.prompt", "Reemplazar «%s» (dejar vacío para omitir):" },
        { "contact.certificates.count", "%d certificado(s)" },
        { "contacts.call.number", "Llamar: %s" },
        { "conversation.cleanup.result", "Conversación limpiada: %d mensaje(s) redundante(s) eliminado(s), %d protegido(s)." },
        { "mailDelete.completedMoveToTrash", "Se movieron %d mensaje(s) a la papelera." },
        { "mailDelete.completedPermanent", "Se eliminaron permanentemente %d mensaje(s)." },
        { "mailDelete.folderCompleted", "Se eliminaron la carpeta y los %d mensaje(s) que contenía." },
        { "mailDelete.queueFailed", "No se pudieron poner en cola %d mensaje(s) para eliminarlos." },
        { "mailFrame.emptyTrash.completed", "Papelera vaciada: %d mensaje(s) y %d subcarpeta(s) eliminados definitivamente; la sincronización con el servidor está en curso." },
        { "mailFrame.itemCount", "%d elementos" },
        { "mailFrame.recipient", "Para: %s" },
        { "mailFrame.sort.caption", "Por %s" },
        { "mailMove.completedMany", "Se movieron %d mensajes." },
        { "mailMove.failed", "Error al mover: %s" },
        { "mailMove.queuedMany", "%d mensajes se están moviendo a «%s»…" },
        { "mailMove.queuedOne", "El mensaje se está moviendo a «%s»…" },
        { "mailSubmit.prepareFailed", "Error al preparar el envío; el mensaje permanece en la bandeja de salida: %s" },
        { "mailSubmit.preparing", "El mensaje está en la bandeja de salida; los archivos adjuntos se están preparando: %s" },
        { "messageList.group.other", "Otros" },
        { "mobile.attachmentDraftFailed", "El archivo adjunto se preparó, pero no se pudo guardar el borrador: %s" },
        { "mobile.attachmentImportFailed", "No se pudo procesar el archivo adjunto: %s" },
        { "mobile.attachmentMissing", "No se encontró el archivo seleccionado: %s" },
        { "mobile.itemCountOf", "%d de %d elementos" },
        { "mobile.syncResult", "%d recibidos, %d enviados" },
        { "notes.changedAt", "Modificado %s" },
        { "notes.noteCount", "%d notas" },
        { "notification.duration.oneSecond", "%d segundo" },
        { "notification.duration.seconds", "%d segundos" },
        { "notification.newMail.many", "Han llegado %d correos nuevos." },
        { "notification.newMail.one", "Ha llegado un correo nuevo." },
        { "outlook.group.contentSummary", "%d miembros, %d propietarios, %d conversaciones, %d eventos, %d archivos en %d carpetas" },
        { "outlook.group.conversationsLoaded", "%d conversaciones cargadas." },
        { "outlook.group.eventsLoaded", "%d eventos del grupo cargados." },
        { "outlook.group.fileDeleteConfirm", "¿Eliminar permanentemente «%s»?" },
        { "outlook.group.filesLoaded", "%d archivos y carpetas cargados." },
        { "outlook.oneNote.openFailed", "La página de notas se creó, pero no se pudo abrir: %s" },
        { "outlook.quickStep.completed", "El paso rápido «%s» se completó." },
        { "outlook.quickStep.confirm", "¿Aplicar el paso rápido «%s» al mensaje seleccionado?" },
        { "outlook.roaming.loaded", "Se cargaron %d pasos rápidos, %d carpetas de búsqueda, %d ajustes de ignorar y %d elementos de Quick Parts/papelería." },
        { "outlook.roaming.saved", "Se guardaron en el servidor %d pasos rápidos, %d carpetas de búsqueda, %d ajustes de ignorar y %d elementos de Quick Parts/papelería." },
        { "outlook.snooze.saved", "El mensaje volverá a mostrarse el %s." },
        { "outlook.syncIssue.attempts", "%d intento(s)" },
        { "outlook.voting.response", "Respuesta actual: %s" },
        { "remoteImages.menu.trustDomain", "Agregar el dominio @%s a la lista de remitentes seguros" },
        { "remoteImages.settings.trustedSummary", "%d remitentes seguros, %d dominios seguros" },
        { "sync.completed", "%d enviados, %d mensajes y %d elementos adicionales sincronizados." },
        { "sync.completedWithErrors", "%d enviados, %d mensajes y %d elementos adicionales sincronizados, %d errores." },
        { "sync.item", "Sincronizando %s…" },
        { "task.assignment.pending", "La tarea se asignó a %s y está pendiente de aceptación." },
        { "tasks.itemCount", "%d elementos" },
        { "updateDialog.package", "Paquete: %s · %s/%s" },
        { "updateDialog.progress", "%.1f de %.1f MB – %.0f %%" },
        { "updateDialog.received", "%.1f MB descargados" },
        { "writingTemplates.stationeryHint", "La papelería reemplaza el marco del mensaje. {{body}} marca el contenido existente." },
        { "mailFrame.search.prompt", "Buscar en \"%s\"" },
    };
    // Keeps the list at the same 81 keys as the German rows, so that a row removed from one side
    // is noticed.
    ASSERT_EQ(rows.size(), 81u);
    // A missing key makes at() throw, which fails the test just as a differing text does.
    for (const auto& [key, text] : rows)
        EXPECT_EQ(Table.Texts.at(key), text) << key;
}

// Fixes which Spanish rows read the same as the German or English ones. The sets are compared as
// wholes, so a row that newly matches German fails, and so does a listed row that has since been
// translated.
TEST_F(SpanishTableTest, RowsThatShowGermanOrEnglish)
{
    // Grouped by form class to keep the list short; a full path reads
    // "TVelComposeForm.ItalicButton.Caption". A form's own property goes under the form's instance
    // name, as in "VelAutomationDialog.Caption".
    const std::vector<std::string> english = FormPaths({
        { "TVelAccountDialog", { "IncomingSecurityLabel.Text", "OAuthClientIdLabel.Text", "OAuthProviderLabel.Text",
            "OutgoingSecurityLabel.Text" } },
        { "TVelAddressBookDialog", { "CompanyColumn.Header" } },
        { "TVelAutomationDialog", { "CategoryPurple.Text", "QuickForwardEdit.TextPrompt",
            "VelAutomationDialog.Caption" } },
        { "TVelCalendarFrame", { "CalendarColorPurpleItem.Text" } },
        { "TVelComposeForm", { "AlignCenterButton.Caption", "BodyItalicContextItem.Text",
            "BodyUnderlineContextItem.Text", "BodyUndoContextItem.Text", "CcLabel.Text",
            "CircleListStyleButton.Caption", "Heading3StyleButton.Caption", "HeadingButton.Caption",
            "ItalicButton.Caption", "MessageAlignCenterButton.Caption", "MessageItalicButton.Caption",
            "MessageUnderlineButton.Caption", "SuperscriptButton.Caption",
            "ToggleCaseButton.Caption", "UnderlineButton.Caption", "UndoButton.Caption" } },
        { "TVelContactDialog", { "CompanyLabel.Text", "EmailButton.Caption" } },
        { "TVelContactsFrame", { "CompanyColumn.Header", "EmailColumn.Header" } },
        { "TVelImagePropertiesDialog", { "HeightUnitLabel.Text", "SaveButton.Text", "WidthLabel.Text",
            "WidthUnitLabel.Text" } },
        { "TVelLinkPropertiesDialog", { "SaveButton.Text", "TitleLabel.Text", "UseTitleCheckBox.Text" } },
        { "TVelMessageForm", { "SenderLabel.Text" } },
        { "TVelModuleNavigationFrame", { "MailButton.Hint" } },
        { "TVelmoraFrame", { "SenderLabel.Text" } },
        { "TVelmoraMainForm", { "BackstageSaveHtmlButton.Heading", "ColumnFlagButton.Caption", "ContactEmailButton.Caption",
            "TasksAssignedViewButton.Caption", "WindowGroup.Caption" } },
        { "TVelmoraMobileForm", { "AccountOAuthProviderLabel.Text", "ComposeCcLabel.Text", "MailNavButton.Text",
            "MailTab.Text", "TitleLabel.Text" } },
        { "TVelSignatureDialog", { "SignatureItalicButton.Hint", "SignatureItalicContextItem.Text",
            "SignatureUnderlineButton.Hint", "SignatureUnderlineContextItem.Text", "SignatureUndoButton.Hint",
            "SignatureUndoContextItem.Text" } },
        { "TVelTasksFrame", { "OwnerColumn.Header" } },
        { "TVelViewSettingsDialog", { "FlagColumnCheck.Text", "ResetButton.Text" } },
    });
    // Counts the paths after the groups have been expanded, so a component lost from one of the
    // inner lists is noticed.
    EXPECT_EQ(english.size(), 58u);
    for (const std::string& path : english) {
        // Stops with the path in the message if the form map does not know it, before the two
        // lookups below depend on it.
        ASSERT_TRUE(Map.count(path)) << path;
        // Compares with the English table and not with a literal, so rewording one of these
        // captions in English fails here until the Spanish row or the list follows.
        EXPECT_EQ(TableAt(path), EnglishAt(path)) << path;
    }
    // Words, names, numbers and signs that are the same in Spanish and German.
    const std::set<std::string> sameWords {
        "Normal", "Fax", "Rosa", "Serie", "HTML", "SSL/TLS", "STARTTLS", "Bcc", "QuickSteps", "MailTips",
        "Microsoft 365", "Google / Gmail", "Exchange 2019 CU13+ (AD FS)", "Velmora", "Velmora Mobile", "1", "10",
        "250", "587", "993", "100 %", "0.0.0.0", "Velmora 0.0.0.0", "‹", "›", "↑", "↓", "×", "+", "−", "-", "i", "X",
        "Y", "1, 2, 3", "01, 02, 03", "a, b, c", "A, B, C", "i, ii, iii", "I, II, III",
        "name@example.com", "Velmora · Tervane Software GmbH", "Velmora · © 2026 Tervane Software GmbH"
    };
    // No other row shows the German text.
    std::set<std::string> expected;
    for (const std::string key : { "outlook.permission.author", "tasks.priority.normal", "mobile.title",
             "reportDesigner.textWindow.variable" })
        expected.insert(key);
    // These three are given by form path, while the table is keyed by "ui." keys, so the map
    // translates them first.
    for (const std::string path : { "TVelmoraMainForm.VelmoraMainForm.Caption", "TVelAccountDialog.OAuthAuthorityEdit.TextPrompt",
             "TVelAccountDialog.OAuthResourceEdit.TextPrompt" })
        expected.insert(Map.at(path));
    // The whole German text has to be in the word list; a longer text that merely contains
    // "Normal" does not count. Named keys are left out here, which is why "tasks.priority.normal"
    // is listed by itself above.
    for (const auto& [key, text] : German.Texts)
        if (key.rfind("ui.", 0) == 0 && sameWords.count(text))
            expected.insert(key);
    // Collects the rows whose Spanish and German texts are identical, from named and "ui." keys
    // alike.
    std::set<std::string> equalGerman;
    for (const auto& [key, text] : Table.Texts)
        if (text == German.Texts.at(key))
            equalGerman.insert(key);
    // Holds in both directions. A "ui." row whose German text is "Fax" must also be "Fax" in
    // Spanish, and a row that equals German without being expected is reported as an untranslated
    // one would be.
    EXPECT_EQ(equalGerman, expected);
    // Named keys that read the same in Spanish and English, and no other.
    const std::set<std::string> namedAsEnglish { "calendar.local", "pim.local", "common.error", "common.no", "reportDesigner.frame.no", "reportDesigner.frame.panelScript",
        "noteBoard.personal", "outlook.feature.mailTips", "outlook.permission.editor", "reportDesigner.data.typeDecimal", "reportDesigner.data.variables",
        "reportDesigner.tree.base", "reportDialog.formula.error", "reportDialog.formula.variables", "reportDialog.sql.error" };
    std::set<std::string> named;
    // Rows that equal German too are left out, as the comparison above already accounts for them.
    // "common.no" belongs here: "No" in Spanish and English, "Nein" in German.
    for (const auto& [key, text] : Table.Texts)
        if (key.rfind("ui.", 0) != 0 && text == English.Texts.at(key) && text != German.Texts.at(key))
            named.insert(key);
    EXPECT_EQ(named, namedAsEnglish);
    // The recurrence dialog shows Spanish month and weekday names, the compose window's
    // italic, underline and undo commands English ones.
    EXPECT_EQ(TableAt("TVelRecurrenceDialog.JanuaryItem.Text"), "Enero");
    // The weekday boxes have short forms, unlike the full names under "calendar.day.".
    EXPECT_EQ(TableAt("TVelRecurrenceDialog.MondayCheck.Text"), "Lu");
    // "X" is the customary Spanish short form for miércoles, which keeps it apart from martes. It
    // is a real translation and not a placeholder.
    EXPECT_EQ(TableAt("TVelRecurrenceDialog.WednesdayCheck.Text"), "X");
    EXPECT_EQ(TableAt("TVelComposeForm.ItalicButton.Caption"), "Italic");
    EXPECT_EQ(TableAt("TVelComposeForm.UnderlineButton.Caption"), "Underline");
    EXPECT_EQ(TableAt("TVelComposeForm.UndoButton.Caption"), "Undo");
    EXPECT_EQ(Table.Texts.at("ui.3973e022e93220f9"), "-");
}

// Applies the Spanish writing rules to the table. Most rules come with a set of keys and are
// checked both ways: a listed row must show the feature, and an unlisted one must not. A new or
// reworded text may therefore need its key added to a set or taken out of one.
TEST_F(SpanishTableTest, PunctuationAddressAndFixedRenderings)
{
    // The rows that contain a question mark. Two of them are form texts and enter through their
    // path, because the loop below sees keys.
    const std::set<std::string> questions { "account.wizard.askManual", "reportDesigner.script.helpHint", "reportDesigner.scriptHelp.caption", "reportDesigner.frame.discardQuestion", "compose.attachments.mayRunCode", "compose.close.prompt", "compose.close.unsaved",
        "compose.reply.prompt", "mailFrame.emptyTrash.confirm",
        "mobile.accountDeleteConfirm", "mobile.deleteConfirm", "mobile.pimDeleteConfirm", "outlook.delegate.discardConfirm",
        "outlook.delegate.publishConfirm", "outlook.group.eventDeleteConfirm", "outlook.group.fileDeleteConfirm",
        "outlook.permission.publishConfirm", "outlook.quickStep.confirm", "outlook.rule.publishConfirm",
        "remoteImages.settings.clearQuestion", Map.at("TVelLinkSafetyDialog.QuestionLabel.Text"),
        Map.at("TVelmoraMobileForm.PromptMessageLabel.Text") };
    const std::set<std::string> guillemets { "compose.attachments.mayRunCode", "reportDesigner.frame.msgFontEmbedded", "compose.spelling.prompt", "mailMove.queuedMany", "mailMove.queuedOne",
        "outlook.group.fileDeleteConfirm", "outlook.quickStep.completed", "outlook.quickStep.confirm", "searchFolder.saved" };
    // The rows that write a counted noun for one and many at once, such as "mensaje(s)" or
    // "corrección(es)". Texts with a plain plural, such as "Se movieron %d mensajes.", stay out.
    const std::set<std::string> countedNouns { "addressBook.directory.cacheResult", "reportDesigner.frame.msgCopied", "reportDesigner.frame.msgPasted", "addressBook.directory.onlineResult",
        "addressBook.directory.refreshed", "compose.names.unresolved", "compose.spelling.complete",
        "contact.certificates.count", "conversation.cleanup.result", "mailDelete.completedMoveToTrash",
        "mailDelete.completedPermanent", "mailDelete.folderCompleted", "mailDelete.queueFailed",
        "mailFrame.emptyTrash.completed", "outlook.syncIssue.attempts" };
    // The four texts that say "tú"; every other one addresses the user with "usted".
    const std::set<std::string> informal { "startup.appearance.detail", "updateDialog.linuxAuthorization",
        Map.at("TVelComposeForm.BodyPreview.EmptyDocumentPrompt"), Map.at("TVelmoraStartupForm.DetailLabel.Text") };
    // Spanish sets the ellipsis directly after the word, as in "Sincronizando %s…". These named
    // rows have a blank before it, and the loop holds the list to exactly them.
    const std::set<std::string> spaceBeforeEllipsis { "reportDesigner.frame.editTextDialog", "reportDesigner.frame.insertImage", "reportDesigner.frame.labels", "reportDesigner.frame.parameters", "reportDesigner.frame.sql", "reportDesigner.frame.sqlHint", "reportDesigner.frame.embedFont", "reportDesigner.frame.exportPdf", "reportDesigner.frame.exportPdfA", "reportDesigner.frame.newFromBase", "reportDesigner.frame.open", "reportDesigner.frame.print", "reportDesigner.frame.saveAs", "outlook.oneNote.exporting", "outlook.voting.loading", "reportDesigner.data.addCsv", "reportDesigner.inspector.dialogHint", "reportDesigner.inspector.expressionHint", "reportDesigner.inspector.imageHint", "reportDesigner.textWindow.insert", "reportDialog.tableCells.formula",
        "updateDialog.cancelling", "updateDialog.checking", "updateDialog.closing", "updateDialog.downloading",
        "updateDialog.linuxStarting" };
    // Progress texts that end in three separate full stops and not in the ellipsis character, such
    // as "Cargando mensaje...".
    const std::set<std::string> progressWithFullStops { "account.wizard.discovering", "account.wizard.testing",
        "addressBook.directory.refreshing", "mailFrame.loadingMessage", "mailFrame.loadingMessages", "mailFrame.updatingSearch" };
    // Fragments that are joined to other text; the blank at their end or beginning is part of what
    // is compared.
    const std::map<std::string, std::string> joined {
        { "account.wizard.connectionFailed", "No se pudo verificar el inicio de sesión: " },
        { "folder.copy.suffix", " - Copia" },
        { "updateDialog.currentSuffix", " está actualizado." },
    };
    const std::regex germanLetters("ä|ö|ü|ß|Ä|Ö"); // alternatives, as std::regex matches bytes
    // Finds the informal "tu", "tus" and "te" as words of their own by spelling out what may stand
    // on either side. "a tus preferencias" matches, while "Actualizar" and "este" do not, as a
    // letter comes before the hit. It is case-sensitive and looks for the forms without accent.
    const std::regex tu(R"((^|[ (])(tu|tus|te)([ ,.;:)]|$))");
    for (const auto& [key, text] : Table.Texts) {
        for (const std::string banned : { "\t", "\n", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x8B", "!", "¡", "“", "”", "„", "\xE2\x80\x94" })
            EXPECT_EQ(text.find(banned), std::string::npos) << key << ": " << text;
        // Placed before the skip below, so that rows which keep a German or English text are
        // compared as well.
        EXPECT_EQ(PlaceholdersOf(text), PlaceholdersOf(German.Texts.at(key))) << key << ": " << text;
        // The rules from here on concern Spanish wording, so rows that OwnText does not accept
        // leave the loop at this point.
        if (!OwnText(key))
            continue;
        EXPECT_FALSE(std::regex_search(text, germanLetters)) << key << ": " << text;
        // Compares two truth values, which covers an unlisted question and a listed row without a
        // question mark in one line.
        EXPECT_EQ(text.find('?') != std::string::npos, questions.count(key) > 0) << key << ": " << text;
        if (questions.count(key)) {
            // The opening mark is looked for anywhere, since a statement may come first: "La lista
            // de reglas mostrada reemplaza el estado actual del servidor. ¿Continuar?" The closing
            // mark has to end the text.
            EXPECT_NE(text.find("¿"), std::string::npos) << key;
            EXPECT_TRUE(EndsWith(text, "?")) << key;
        }
        EXPECT_EQ(text.find("«") != std::string::npos, guillemets.count(key) > 0) << key;
        // Spanish guillemets sit tight on the quoted text; French sets spaces inside them. Both
        // sides are checked, as a blank may have been left on one of them.
        EXPECT_EQ(text.find("« "), std::string::npos) << key;
        EXPECT_EQ(text.find(" »"), std::string::npos) << key;
        // The bracket must hold exactly "s" or "es". An ordinary remark in brackets, such as
        // "(idioma del sistema)", does not match.
        EXPECT_EQ(std::regex_search(text, std::regex(R"(\((s|es)\))")), countedNouns.count(key) > 0) << key << ": " << text;
        EXPECT_EQ(std::regex_search(text, tu), informal.count(key) > 0) << key << ": " << text;
        // German builds compounds with a hyphen after the name; in a Spanish text that form would
        // point to wording carried over from German.
        EXPECT_EQ(text.find("Velmora-"), std::string::npos) << key;
        // The ellipsis rules are limited to named keys, so a "ui." text may end either way.
        if (key.rfind("ui.", 0) != 0) {
            EXPECT_EQ(EndsWith(text, " …"), spaceBeforeEllipsis.count(key) > 0) << key << ": " << text;
            // Checked in one direction: the listed rows must end in three full stops, while other
            // rows that do so are not reported.
            if (progressWithFullStops.count(key)) {
                EXPECT_TRUE(EndsWith(text, "...")) << key;
            }
        }
    }
    // The marks must enclose the placeholder directly, so that the inserted name itself is quoted:
    // "«%s»…" in the move notices.
    for (const std::string& key : guillemets)
        EXPECT_NE(Table.Texts.at(key).find("«%s»"), std::string::npos) << key;
    for (const auto& [key, text] : joined)
        EXPECT_EQ(Table.Texts.at(key), text) << key;
    // Further fixed texts, addressed by key or by form path in the same list. They include the
    // rows behind the sets above, among them those that say "tu" and the form of a question that
    // starts in mid-text.
    const std::vector<std::pair<std::string, std::string>> quoted {
        { "common.ok", "Aceptar" },
        { "common.yes", "Sí" },
        { "common.no", "No" },
        { "account.wizard.askManual", "¿Desea configurar la cuenta manualmente?" },
        { "account.wizard.emailRequired", "Introduzca una dirección de correo." },
        { "outlook.rule.publishConfirm", "La lista de reglas mostrada reemplaza el estado actual del servidor. ¿Continuar?" },
        { "folder.permissions.cached", "Permisos guardados. Seleccione Actualizar para volver a cargarlos desde el servidor." },
        { "mailFrame.addToFavorites", "Añadir a Favoritos" },
        { "mailFrame.unifiedInboxTitle", "Bandeja de entrada – Todos los buzones" },
        { "mailFrame.loadingMessage", "Cargando mensaje..." },
        { "whatsNew.tagline", "Correo · Calendario · Contactos" },
        { "whatsNew.caption", "Novedades de Velmora" },
        { "whatsNew.title", "Novedades de Velmora" },
        { "updateDialog.linuxManual", "Comando manual: sudo apt update y sudo apt install velmora" },
        { "startup.appearance.detail", "Adaptando Velmora a tus preferencias…" },
        { "updateDialog.linuxAuthorization", "Linux solicitará la autorización del sistema. Velmora no lee tu contraseña." },
        { "outlook.quickStep.shortcutInvalid", "Este método abreviado de teclado no está permitido. Use Ctrl+Mayús+1 hasta Ctrl+Mayús+9." },
        { "TVelLinkSafetyDialog.QuestionLabel.Text", "¿Realmente desea abrir este enlace?" },
        { "TVelComposeForm.BodyPreview.EmptyDocumentPrompt", "Escribe tu mensaje aquí." },
        { "TVelmoraStartupForm.DetailLabel.Text", "Preparando tu área de trabajo…" },
        { "TVelmoraFrame.SearchEdit.TextPrompt", "Búsqueda 'Current buzón de correo'" },
        { "TVelAutomationDialog.RuleConditionFrom.Text", "Consignor incluido" },
        { "TVelmoraMainForm.BackstageOptionsMessagePreviewFontLabel.Text", "Maillist – Vista previa" },
        { "TVelmoraMainForm.BackstageOptionsMessageListFontLabel.Text", "Maillist – Asunto" },
        { "TVelmoraMainForm.BackstageBackupButton.Description",
            "Garantiza el archivo de perfil cifrado. Los recuerdos de Mailbox permanecen separados en la carpeta de datos." },
        { "TVelSearchFolderDialog.QueryHintLabel.Text", "Campos: from:, to:, subject:, body:, category:, has:attachment, is:unread" },
        { "TVelSearchFolderDialog.QueryEdit.TextPrompt", "p. ej. from:microsoft has:attachment" },
        { "TVelTaskDialog.PercentLabel.Text", "% completado" },
        { "TVelPromptDialog.OkButton.Text", "Aceptar" },
    };
    ExpectTextsByKeyOrPath(Table.Texts, Map, quoted);
    for (int day = 0; day < 7; ++day) {
        const std::string text = Table.Texts.at("calendar.day." + std::to_string(day));
        // Looking at the first byte is enough, because the seven Spanish weekday names begin with
        // plain letters; the accents of "Miércoles" and "Sábado" come later.
        EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z') << text;
    }
    // Number 0 is Monday, as in the German table, so a list that began with Sunday would fail
    // here.
    EXPECT_EQ(Table.Texts.at("calendar.day.0"), "Lunes");
    EXPECT_EQ(Table.Texts.at("messageList.weekday.sunday"), "Domingo");
    // "Intro" names the Enter key everywhere but in the calendar's keyboard hint.
    EXPECT_NE(TableAt("TVelCalendarFrame.CalendarSurface.Hint").find("Entrar"), std::string::npos);
}

// In ribbon captions "|" marks the line break; in file-dialog filters it separates names from
// patterns. The two uses are therefore checked apart.
TEST_F(SpanishTableTest, RibbonCaptionsAndFileDialogFilters)
{
    // The six Spanish captions that are broken into two lines. The bar may have a blank before it,
    // as in "Nuevo |correo", and that blank is compared too.
    const std::map<std::string, std::string> withBreak {
        { "TVelmoraMainForm.NewMailButton.Caption", "Nuevo |correo" },
        { "TVelmoraMainForm.SendReceiveAllButton.Caption", "Todas las carpetas|Enviar/Recibir" },
        { "TVelmoraMainForm.ViewSettingsButton.Caption", "Configuración|de vista" },
        { "TVelmoraMainForm.AdvancedQuickStepButton.Caption", "Paso rápido|de varias etapas" },
        { "TVelmoraMainForm.MarkReadButton.Caption", "No leído/|Leído" },
        { "TVelComposeForm.ReplyToButton.Caption", "Respuestas|enviadas a" },
    };
    // Captions that are broken in German and stand on one line in Spanish.
    const std::set<std::string> oneLine { "TVelComposeForm.DelayDeliveryButton.Caption", "TVelmoraMainForm.FlagButton.Caption",
        "TVelmoraMainForm.ChangeViewButton.Caption", "TVelmoraMainForm.TightSpacingButton.Caption",
        "TVelmoraMainForm.ResetViewButton.Caption", "TVelmoraMainForm.MessagePreviewButton.Caption" };
    std::map<std::string, std::string> found;
    // Filters are recognised by the end of their path and left out, since their bars are no line
    // breaks. The result is kept by path and not by key, so a failure names the caption concerned.
    for (const auto& [path, key] : Map)
        if (!EndsWith(path, ".Filter") && OwnText(key) && Table.Texts.at(key).find('|') != std::string::npos)
            found[path] = Table.Texts.at(key);
    // As the complete map is compared, a caption that gains a break elsewhere fails as well as one
    // that loses it.
    EXPECT_EQ(found, withBreak);
    for (const std::string& path : oneLine) {
        // Makes sure that the German caption still has its bar; without it the line below would no
        // longer show a difference between the languages.
        EXPECT_NE(GermanAt(path).find('|'), std::string::npos) << path;
        EXPECT_EQ(TableAt(path).find('|'), std::string::npos) << path;
    }
    // A filter alternates between a display name and its patterns, and ";" joins several patterns.
    // The names are translated, while "*.png" and the like must stay as they are, or the dialog
    // would offer the wrong files.
    EXPECT_EQ(TableAt("TVelContactDialog.PhotoOpenDialog.Filter"), "Imágenes|*.png;*.jpg;*.jpeg;*.bmp;*.gif|Todos los archivos|*.*");
    EXPECT_EQ(TableAt("TVelNoteDialog.AttachmentOpenDialog.Filter"),
        "Imágenes (*.png;*.jpg;*.jpeg;*.gif;*.bmp)|*.png;*.jpg;*.jpeg;*.gif;*.bmp");
    EXPECT_EQ(TableAt("TVelSignatureDialog.SignatureImageDialog.Filter"),
        "Imágenes (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif");
    EXPECT_EQ(TableAt("TVelReportManagerDialog.PdfSaveDialog.Filter"), "Archivos PDF (*.pdf)|*.pdf|Todos los archivos (*.*)|*.*");
    ExpectGermanFilterPatterns(Table.Texts, German.Texts, Map);
}

// Passes the German and Spanish texts to pofilter with four named checks and expects no finding.
// It covers blanks at the ends, doubled spaces and printf placeholders in one run.
TEST_F(SpanishTableTest, PofilterFindsNoWhitespaceOrPlaceholderSlip)
{
    // The punctuation check is left out: Spanish sets the ellipsis right after the word
    // and opens every question with "¿".
    int status = 0;
    // Filled by the call together with the status, and printed with a failure so that the reason
    // can be read there.
    std::string log;
    const std::set<std::string> flagged = PofilterFindings(German.Texts, Table.Texts, "es",
        { "startwhitespace", "endwhitespace", "printf", "doublespacing" }, status, log);
    // Comes before the comparison because an empty set of findings means something only if
    // pofilter really ran.
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(flagged, std::set<std::string> {}) << log;
}

// Reads the Spanish texts the way the program does, through the catalogue and the shared library,
// where the tests above look into the table directly. The German or dummy fallbacks passed along
// differ from the expected results, so a failed lookup cannot pass for a translation.
TEST(SpanishThroughTheCatalogue, TheProgramReadsTheSpanishTexts)
{
    using namespace Velmora::Core;
    // The library is named by its full path, put together from a directory fixed at build time, so
    // the test does not depend on the working directory to find it.
    TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    // The catalogue is created with "en", so the switch has to come before the first lookup.
    catalog.SetCurrentTag("es");
    // Ends the test if the language was not taken over, as the comparisons below would then fail
    // for that one reason.
    ASSERT_EQ(catalog.CurrentTag(), "es");
    // The fallback ends after the last "%d", so "conflictos obligatorios" can come from the table
    // alone. "%d %%" with 80 becomes "80 %", and the noun keeps its plural form for a count of 1.
    EXPECT_EQ(catalog.TranslateFormat("appointment.suggestion.item", "%s–%s · %d %% · %d", { "09:00", "10:00", 80, 1 }),
        "09:00–10:00 · 80 % · 1 conflictos obligatorios");
    // The fallback "x" has no placeholder, so the inserted folder name shows that the Spanish text
    // was found and filled in.
    EXPECT_EQ(catalog.TranslateFormat("mailMove.queuedOne", "x", { "Archivo" }), "El mensaje se está moviendo a «Archivo»…");
    EXPECT_EQ(catalog.Translate("common.ok", "OK"), "Aceptar");
    // The suffix brings its own leading blank; the caller adds no separator, so a trimmed text
    // would run into the folder name.
    EXPECT_EQ("Bandeja de entrada" + catalog.Translate("folder.copy.suffix", " - Kopie"), "Bandeja de entrada - Copia");
    EXPECT_EQ(catalog.TranslateUiProperty("TVelComposeForm.ItalicButton.Caption", "Kursiv"), "Italic"); // the English text
    // Looked up by form path and not by key. The percent sign at the start is ordinary text and
    // comes back unchanged.
    EXPECT_EQ(catalog.TranslateUiProperty("TVelTaskDialog.PercentLabel.Text", "% erledigt"), "% completado");
}

}
