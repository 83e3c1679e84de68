/*
 * Fills a dictionary with the Spanish interface texts, taken from a constant table of key and text
 * pairs. The build runs in layers: texts from two other sources go in first, so that a key without
 * a row here still has something to show, and the rows of this table follow last. No state is kept
 * between calls; the result lives wholly in the dictionary that the caller passes in and owns.
 */
#include "Languages/BuiltinLanguages.h"

// Spanish texts. Every text carries exactly the placeholders of the German text of its
// key, in the same order, so that one caller's arguments fit every language.

namespace Velmora::Languages {

namespace {

// Callers fill the placeholders by position, so a wording that swaps two of them shows the wrong
// numbers without any build error: mobile.itemCountOf with 20 and 135 must read "20 de 135
// elementos". A literal percent sign is doubled in a text that goes through formatting, as in
// "%.0f %%". The marker {{body}} in writingTemplates.stationeryHint is no placeholder but a word
// the user has to see unchanged. Rows stand in ascending key order, which makes a duplicate easy
// to spot; the library's output does not depend on it, because the main module sorts the keys of a
// finished dictionary itself.
constexpr TMessageRow SpanishRows[] = {
    { u"addressBook.directory.cacheResult", u"%d resultado(s) de la caché sin conexión cifrada." },
    { u"addressBook.directory.onlineResult", u"%d resultado(s) en línea; se actualizó la caché sin conexión cifrada." },
    { u"addressBook.directory.refreshed", u"Se actualizaron %d cuenta(s) y %d entrada(s) de directorio." },
    { u"app.language", u"Idioma" },
    { u"app.language.auto", u"Automático (idioma del sistema)" },
    { u"app.language.changed", u"El idioma se ha cambiado a %s." },
    { u"app.language.invalid", u"El paquete de idioma %s no está disponible." },
    { u"app.style.auto", u"Automático (según el sistema)" },
    { u"app.style.changed", u"El tema se cambió a %s." },
    { u"app.style.dark", u"Oscuro" },
    { u"app.style.light", u"Claro" },
    { u"appointment.suggestion.item", u"%s–%s · %d %% · %d conflictos obligatorios" },
    { u"calendar.moreAppointments", u"+%d más" },
    { u"common.apply", u"Aplicar" },
    { u"common.cancel", u"Cancelar" },
    { u"common.close", u"Cerrar" },
    { u"common.copy", u"Copiar" },
    { u"common.create", u"Crear" },
    { u"common.done", u"Listo" },
    { u"common.error", u"Error" },
    { u"common.no", u"No" },
    { u"common.ok", u"Aceptar" },
    { u"common.yes", u"Sí" },
    { u"compose.mailTips.failed", u"No se pudieron cargar las sugerencias de correo: %s" },
    { u"compose.names.unresolved", u"No se pudieron resolver %d nombre(s)." },
    { u"compose.spelling.complete", u"%d corrección(es) aplicada(s)." },
    { u"compose.spelling.prompt", u"Reemplazar «%s» (dejar vacío para omitir):" },
    { u"contact.certificates.count", u"%d certificado(s)" },
    { u"contacts.call.number", u"Llamar: %s" },
    { u"conversation.cleanup.result", u"Conversación limpiada: %d mensaje(s) redundante(s) eliminado(s), %d protegido(s)." },
    { u"mailDelete.completedMoveToTrash", u"Se movieron %d mensaje(s) a la papelera." },
    { u"mailDelete.completedPermanent", u"Se eliminaron permanentemente %d mensaje(s)." },
    { u"mailDelete.folderCompleted", u"Se eliminaron la carpeta y los %d mensaje(s) que contenía." },
    { u"mailDelete.queueFailed", u"No se pudieron poner en cola %d mensaje(s) para eliminarlos." },
    { u"mailFrame.emptyTrash.completed", u"Papelera vaciada: %d mensaje(s) y %d subcarpeta(s) eliminados definitivamente; la sincronización con el servidor está en curso." },
    { u"mailFrame.itemCount", u"%d elementos" },
    { u"mailFrame.recipient", u"Para: %s" },
    { u"mailFrame.search.prompt", u"Buscar en \"%s\"" },
    { u"mailFrame.sort.caption", u"Por %s" },
    { u"mailMove.completedMany", u"Se movieron %d mensaje(s)." },
    { u"mailMove.failed", u"Error al mover: %s" },
    { u"mailMove.queuedMany", u"%d mensajes se están moviendo a «%s»…" },
    { u"mailMove.queuedOne", u"El mensaje se está moviendo a «%s»…" },
    { u"mailSubmit.prepareFailed", u"Error al preparar el envío; el mensaje permanece en la bandeja de salida: %s" },
    { u"mailSubmit.preparing", u"El mensaje está en la bandeja de salida; los archivos adjuntos se están preparando: %s" },
    { u"messageList.group.other", u"Otros" },
    { u"mobile.attachmentDraftFailed", u"El archivo adjunto se preparó, pero no se pudo guardar el borrador: %s" },
    { u"mobile.attachmentImportFailed", u"No se pudo procesar el archivo adjunto: %s" },
    { u"mobile.attachmentMissing", u"No se encontró el archivo seleccionado: %s" },
    { u"mobile.itemCountOf", u"%d de %d elementos" },
    { u"mobile.syncResult", u"%d recibidos, %d enviados" },
    { u"notes.changedAt", u"Modificado %s" },
    { u"notes.noteCount", u"%d notas" },
    { u"notification.duration.oneSecond", u"%d segundo" },
    { u"notification.duration.seconds", u"%d segundos" },
    { u"notification.newMail.many", u"Han llegado %d correos nuevos." },
    { u"notification.newMail.one", u"Ha llegado un correo nuevo." },
    { u"outlook.group.contentSummary", u"%d miembros, %d propietarios, %d conversaciones, %d eventos, %d archivos en %d carpetas" },
    { u"outlook.group.conversationsLoaded", u"%d conversaciones cargadas." },
    { u"outlook.group.eventsLoaded", u"%d eventos del grupo cargados." },
    { u"outlook.group.fileDeleteConfirm", u"¿Eliminar permanentemente «%s»?" },
    { u"outlook.group.filesLoaded", u"%d archivos y carpetas cargados." },
    { u"outlook.oneNote.openFailed", u"La página de notas se creó, pero no se pudo abrir: %s" },
    { u"outlook.quickStep.completed", u"El paso rápido «%s» se completó." },
    { u"outlook.quickStep.confirm", u"¿Aplicar el paso rápido «%s» al mensaje seleccionado?" },
    { u"outlook.roaming.loaded", u"Se cargaron %d pasos rápidos, %d carpetas de búsqueda, %d ajustes de ignorar y %d elementos de Quick Parts/papelería." },
    { u"outlook.roaming.saved", u"Se guardaron en el servidor %d pasos rápidos, %d carpetas de búsqueda, %d ajustes de ignorar y %d elementos de Quick Parts/papelería." },
    { u"outlook.snooze.saved", u"El mensaje volverá a mostrarse el %s." },
    { u"outlook.syncIssue.attempts", u"%d intento(s)" },
    { u"outlook.voting.response", u"Respuesta actual: %s" },
    { u"remoteImages.menu.trustDomain", u"Agregar el dominio @%s a la lista de remitentes seguros" },
    { u"remoteImages.settings.trustedSummary", u"%d remitentes seguros, %d dominios seguros" },
    { u"sync.completed", u"%d enviados, %d mensajes y %d elementos adicionales sincronizados." },
    { u"sync.completedWithErrors", u"%d enviados, %d mensajes y %d elementos adicionales sincronizados, %d errores." },
    { u"sync.item", u"Sincronizando %s…" },
    { u"task.assignment.pending", u"La tarea se asignó a %s y está pendiente de aceptación." },
    { u"tasks.itemCount", u"%d elementos" },
    { u"updateDialog.package", u"Paquete: %s · %s/%s" },
    { u"updateDialog.progress", u"%.1f de %.1f MB – %.0f %%" },
    { u"updateDialog.received", u"%.1f MB descargados" },
    { u"writingTemplates.stationeryHint", u"La papelería reemplaza el marco del mensaje. {{body}} marca el contenido existente." },
};

}

// Adds to the dictionary without emptying it first, so texts left over from another language would
// stay in it. The main module, which reuses one dictionary for its tables, clears it before it
// asks for the next language. To translate a further key, add a row to SpanishRows; the steps
// below need no change.
void BuildSpanishMessages(TStringDictionary& dictionary)
{
    // Not yet translated: the keys this table does not translate yet hold the German
    // texts, which is what a language shows for a key it leaves untranslated.
    AddGermanNamedTexts(dictionary);
    // Stands between the German fill and the Spanish rows. Where two of the three steps supply the
    // same key, the order of the calls decides which text remains, so this call is not free to
    // move.
    AddUiDesignTexts(dictionary);
    // The Spanish rows come last because they are the most specific source: the German fill has
    // already put a text under keys that this table translates as well, and the Spanish one is
    // meant to be what remains.
    AddMessages(dictionary, SpanishRows);
}

}
