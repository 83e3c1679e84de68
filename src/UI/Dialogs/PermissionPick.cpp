/*
 * Lets the user choose people in the shared address book and hands back the To field as text.
 */
#include "UI/Dialogs/PermissionPick.h"

#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Shell/SharedDialogs.h"

namespace Velmora::UI {

bool PickPermissionAddresses(const std::function<bool(std::string& AToText)>& AAnswer,
    Infrastructure::TVelmoraContext* AContext, std::string& AToText)
{
    if (AAnswer)
        return AAnswer(AToText);
    auto* picker = SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog");
    if (picker == nullptr)
        return false;
    if (!picker->Presenter().IsBound() && AContext != nullptr)
        picker->Bind(AContext->FContactRepository, AddressBookDirectoryOf(AContext->FDirectoryService.get()));
    // Starts with empty fields, so nothing from an earlier pick is carried over.
    picker->BeginSelect("", "", "");
    if (picker->exec() != QDialog::Accepted)
        return false;
    // Written only after OK; a cancelled pick leaves the caller's text as it was.
    AToText = picker->ToAddresses();
    return true;
}

}
