/*
 * Holds the Spanish wording of the interface's own texts as a constant table and hands it out as a
 * pointer and a row count. The caller gets a view of static data and owns nothing. A row's place
 * is set by its key, not by its text.
 */
#include "UI/Views/UiOwnTranslations.h"

#include <iterator>

namespace Velmora::UI {

namespace {

// Sorted by key; the same placeholders in the same order as the German text of the key.
constexpr TUiOwnTranslationRow SpanishRows[] = {
    { "folder.standard.archive", "Archivo" },
    { "folder.standard.deleted", "Elementos eliminados" },
    { "folder.standard.drafts", "Borradores" },
    { "folder.standard.inbox", "Bandeja de entrada" },
    { "folder.standard.junk", "Correo no deseado" },
    { "folder.standard.outbox", "Bandeja de salida" },
    { "folder.standard.sent", "Elementos enviados" },
    { "mailFrame.dock.folders", "Carpetas" },
    { "mailFrame.dock.messages", "Mensajes" },
    { "mailFrame.dock.preview", "Vista previa" },
    { "main.status.mailCounts", "%d elementos · %d no leído(s)" },
    { "main.status.mailCountsOne", "1 elemento · %d no leído(s)" },
    { "noteDialog.ribbon.ActionsGroup", "Acciones" },
    { "noteDialog.ribbon.CancelButton", "Cerrar" },
    { "noteDialog.ribbon.DeleteButton", "Eliminar" },
    { "noteDialog.ribbon.InsertGroup", "Insertar" },
    { "noteDialog.ribbon.InsertPage", "Insertar" },
    { "noteDialog.ribbon.NoteColorGroup", "Color de la nota" },
    { "noteDialog.ribbon.NotePage", "Nota" },
    { "noteDialog.ribbon.SaveButton", "Guardar y cerrar" },
    { "status.counts.empty", "0 elementos · 0 no leídos" },
};

}

const TUiOwnTranslationRow* UiOwnSpanishRows(int& ACount)
{
    // The row count goes out through ACount because the bare pointer does not carry the array's
    // length; a reader must stop after that many rows, as no end row closes the table.
    ACount = static_cast<int>(std::size(SpanishRows));
    return SpanishRows;
}

}
