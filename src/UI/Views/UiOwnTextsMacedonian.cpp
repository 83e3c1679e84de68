/*
 * Holds the Macedonian wording of the interface's own texts as a constant table and hands it out
 * as a pointer and a row count. The rows live as long as the program, so a caller neither frees
 * nor copies them. They must stay in key order when one is added.
 */
#include "UI/Views/UiOwnTranslations.h"

#include <iterator>

namespace Velmora::UI {

namespace {

// Sorted by key; the same placeholders in the same order as the German text of the key.
constexpr TUiOwnTranslationRow MacedonianRows[] = {
    { "folder.standard.archive", "Архива" },
    { "folder.standard.deleted", "Избришани ставки" },
    { "folder.standard.drafts", "Нацрти" },
    { "folder.standard.inbox", "Пристигнати" },
    { "folder.standard.junk", "Непосакувана пошта" },
    { "folder.standard.outbox", "Излезни" },
    { "folder.standard.sent", "Испратени ставки" },
    { "mailFrame.dock.folders", "Папки" },
    { "mailFrame.dock.messages", "Пораки" },
    { "mailFrame.dock.preview", "Преглед" },
    { "main.status.mailCounts", "%d ставки · %d непрочитани" },
    { "main.status.mailCountsOne", "1 ставка · %d непрочитани" },
    { "noteDialog.ribbon.ActionsGroup", "Дејства" },
    { "noteDialog.ribbon.CancelButton", "Затвори" },
    { "noteDialog.ribbon.DeleteButton", "Избриши" },
    { "noteDialog.ribbon.InsertGroup", "Вметни" },
    { "noteDialog.ribbon.InsertPage", "Вметни" },
    { "noteDialog.ribbon.NoteColorGroup", "Боја на белешката" },
    { "noteDialog.ribbon.NotePage", "Белешка" },
    { "noteDialog.ribbon.SaveButton", "Зачувај и затвори" },
    { "status.counts.empty", "0 ставки · 0 непрочитани" },
};

}

const TUiOwnTranslationRow* UiOwnMacedonianRows(int& ACount)
{
    // The count is taken from the array itself, so a new row needs no second change. ACount is
    // only written; its former value does not matter.
    ACount = static_cast<int>(std::size(MacedonianRows));
    return MacedonianRows;
}

}
