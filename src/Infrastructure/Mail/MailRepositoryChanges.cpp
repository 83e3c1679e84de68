// Local message changes, the pending mail-operation queue and folder removal of
// TSqliteMailRepository. These operations are not available in this build yet: each
// raises ENotSupportedException and changes nothing.

#include "Infrastructure/Mail/MailRepository.h"

#include "Core/Exceptions.h"

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

[[noreturn]] void NotAvailable(const char* operation)
{
    throw Core::ENotSupportedException(Core::FormatMessage("%s is not available yet.", {operation}));
}

}

void TSqliteMailRepository::SetReadState(const Core::TEntityId&, bool) { NotAvailable("SetReadState"); }
void TSqliteMailRepository::SetFlagState(const Core::TEntityId&, bool) { NotAvailable("SetFlagState"); }
void TSqliteMailRepository::SetCategories(const Core::TEntityId&, const std::string&) { NotAvailable("SetCategories"); }
void TSqliteMailRepository::MoveMessage(const Core::TEntityId&, const Core::TEntityId&) { NotAvailable("MoveMessage"); }
int32_t TSqliteMailRepository::MoveAllMessages(const Core::TEntityId&, const Core::TEntityId&)
{
    NotAvailable("MoveAllMessages");
}
void TSqliteMailRepository::DeleteMessage(const Core::TEntityId&) { NotAvailable("DeleteMessage"); }
std::vector<TMailOperation> TSqliteMailRepository::GetPendingOperations(const Core::TEntityId&)
{
    NotAvailable("GetPendingOperations");
}
void TSqliteMailRepository::CompleteOperation(const Core::TEntityId&) { NotAvailable("CompleteOperation"); }
void TSqliteMailRepository::FailOperation(const Core::TEntityId&, const std::string&) { NotAvailable("FailOperation"); }
void TSqliteMailRepository::DeleteFolder(const Core::TEntityId&) { NotAvailable("DeleteFolder"); }
void TSqliteMailRepository::EmptyTrash(const Core::TEntityId&, int32_t&, int32_t&) { NotAvailable("EmptyTrash"); }
void TSqliteMailRepository::DeleteCachedFolder(const Core::TEntityId&) { NotAvailable("DeleteCachedFolder"); }
void TSqliteMailRepository::PurgeCachedFolderTree(const Core::TEntityId&, const std::string&)
{
    NotAvailable("PurgeCachedFolderTree");
}
void TSqliteMailRepository::PurgeSharedMailboxCache(const Core::TEntityId&, const std::string&, const std::string&)
{
    NotAvailable("PurgeSharedMailboxCache");
}

}
