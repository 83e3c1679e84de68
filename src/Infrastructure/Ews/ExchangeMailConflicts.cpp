#include "Infrastructure/Ews/ExchangeMailConflicts.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

namespace Velmora::Infrastructure {

bool IsMailConflictError(std::string_view AErrorText)
{
    for (const char* word : {"Conflict", "ChangeKey", "HTTP 409", "HTTP 412"}) {
        if (Core::AsciiFindIgnoreCase(AErrorText, word) != std::string_view::npos)
            return true;
    }
    return false;
}

Domain::TOutlookConflict BuildMailConflict(const Core::TEntityId& AAccountId, const Domain::TMailOperation& AOperation,
    std::string_view AErrorText, Core::TDateTime ADetectedUtc, std::string_view AIdPrefix)
{
    Domain::TOutlookConflict conflict;
    conflict.Id = Core::StableEntityId(std::string(AIdPrefix) + AAccountId, AOperation.Id);
    conflict.AccountId = AAccountId;
    conflict.EntityKind = "mail-operation";
    conflict.EntityId = Core::IsEntityId(AOperation.MessageId) ? AOperation.MessageId : AOperation.SourceFolderId;
    conflict.ServerId = AOperation.MessageServerId;
    conflict.LocalVersion = std::to_string(AOperation.AttemptCount);
    conflict.LocalPayload = Core::FormatMessage("kind=%s;bool=%s;target=%s;text=%s",
        {std::to_string(static_cast<int>(AOperation.Kind)), AOperation.BoolValue ? "True" : "False", AOperation.TargetFolderId, AOperation.TextValue});
    conflict.ServerPayload = std::string(AErrorText);
    conflict.State = Domain::ocsPending;
    conflict.DetectedUtc = ADetectedUtc;
    return conflict;
}

void RecordMailConflict(const Core::TEntityId& AAccountId, const Domain::TMailOperation& AOperation, std::string_view AErrorText,
    const std::function<void(const Domain::TOutlookConflict&)>& ASaveConflict)
{
    if (!ASaveConflict || !IsMailConflictError(AErrorText))
        return;
    ASaveConflict(BuildMailConflict(AAccountId, AOperation, AErrorText, Core::TDateTime::Now()));
}

}
