/*
 * Keeps the French texts in a constant table and hands it out whole; searching it is left to the
 * caller. Its keys are not those of the German and English table: "folder.standard.inbox" is here
 * only, "help.chat.ask" there only. Rows of the two must therefore be paired by key, never by
 * position.
 */
#include "UI/Views/UiOwnTranslations.h"

#include <iterator>

namespace Velmora::UI {

namespace {

// Sorted by key; the same placeholders in the same order as the German text of the key.
constexpr TUiOwnTranslationRow FrenchRows[] = {
    { "folder.standard.archive", "Archives" },
    { "folder.standard.deleted", "Éléments supprimés" },
    { "folder.standard.drafts", "Brouillons" },
    { "folder.standard.inbox", "Boîte de réception" },
    { "folder.standard.junk", "Courrier indésirable" },
    { "folder.standard.outbox", "Boîte d'envoi" },
    { "folder.standard.sent", "Éléments envoyés" },
    { "mailFrame.dock.folders", "Dossiers" },
    { "mailFrame.dock.messages", "Messages" },
    { "mailFrame.dock.preview", "Aperçu" },
    { "main.status.mailCounts", "%d éléments · %d non lu(s)" },
    { "main.status.mailCountsOne", "1 élément · %d non lu(s)" },
    { "noteDialog.ribbon.ActionsGroup", "Actions" },
    { "noteDialog.ribbon.CancelButton", "Fermer" },
    { "noteDialog.ribbon.DeleteButton", "Supprimer" },
    { "noteDialog.ribbon.InsertGroup", "Insertion" },
    { "noteDialog.ribbon.InsertPage", "Insertion" },
    { "noteDialog.ribbon.NoteColorGroup", "Couleur de la note" },
    { "noteDialog.ribbon.NotePage", "Note" },
    { "noteDialog.ribbon.SaveButton", "Enregistrer et fermer" },
    { "status.counts.empty", "0 éléments · 0 non lus" },
};

}

// Returns a pointer into static storage that the caller reads but does not free.
const TUiOwnTranslationRow* UiOwnFrenchRows(int& ACount)
{
    // Counted from the array, 21 with the present rows, so it follows the table when a row is
    // added.
    ACount = static_cast<int>(std::size(FrenchRows));
    return FrenchRows;
}

}
