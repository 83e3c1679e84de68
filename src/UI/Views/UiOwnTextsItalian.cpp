/*
 * Keeps the Italian texts in a constant table and hands it out whole, without a lookup of its own.
 * A key with no row here, such as "help.chat.ask", simply does not occur in the array, so whoever
 * searches it has to deal with the miss.
 */
#include "UI/Views/UiOwnTranslations.h"

#include <iterator>

namespace Velmora::UI {

namespace {

// Sorted by key; the same placeholders in the same order as the German text of the key.
constexpr TUiOwnTranslationRow ItalianRows[] = {
    { "folder.standard.archive", "Archivio" },
    { "folder.standard.deleted", "Posta eliminata" },
    { "folder.standard.drafts", "Bozze" },
    { "folder.standard.inbox", "Posta in arrivo" },
    { "folder.standard.junk", "Posta indesiderata" },
    { "folder.standard.outbox", "Posta in uscita" },
    { "folder.standard.sent", "Posta inviata" },
    { "mailFrame.dock.folders", "Cartelle" },
    { "mailFrame.dock.messages", "Messaggi" },
    { "mailFrame.dock.preview", "Anteprima" },
    { "main.status.mailCounts", "%d elementi · %d non letti" },
    { "main.status.mailCountsOne", "1 elemento · %d non letti" },
    { "noteDialog.ribbon.ActionsGroup", "Azioni" },
    { "noteDialog.ribbon.CancelButton", "Chiudi" },
    { "noteDialog.ribbon.DeleteButton", "Elimina" },
    { "noteDialog.ribbon.InsertGroup", "Inserisci" },
    { "noteDialog.ribbon.InsertPage", "Inserisci" },
    { "noteDialog.ribbon.NoteColorGroup", "Colore della nota" },
    { "noteDialog.ribbon.NotePage", "Nota" },
    { "noteDialog.ribbon.SaveButton", "Salva e chiudi" },
    { "status.counts.empty", "0 elementi · 0 non letti" },
};

}

// The rows live as long as the program and stay owned by this table; ACount is purely an output.
const TUiOwnTranslationRow* UiOwnItalianRows(int& ACount)
{
    // Set on each call from the array's own length, now 21, and the only bound a reader has, as no
    // end row follows the last text.
    ACount = static_cast<int>(std::size(ItalianRows));
    return ItalianRows;
}

}
