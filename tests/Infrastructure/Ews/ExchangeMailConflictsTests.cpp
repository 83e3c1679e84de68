/*
 * Checks which failed mail operations become conflict records and what such a record contains. An
 * error text is first classified by IsMailConflictError; RecordMailConflict hands a record to the
 * save callback only for a conflict, and BuildMailConflict fills it from the operation, the error
 * and the time of detection. MoveOperation supplies one operation with fixed ids, which the tests
 * compare with the record's fields or alter into a folder operation.
 */
#include "Infrastructure/Ews/ExchangeMailConflicts.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

const std::string ConflictAccountId = "0a000000-0000-4000-8000-00000000000a";

Domain::TMailOperation MoveOperation()
{
    Domain::TMailOperation operation;
    operation.Id = "0b000000-0000-4000-8000-00000000000b";
    operation.MessageId = "0c000000-0000-4000-8000-00000000000c";
    operation.SourceFolderId = "0d000000-0000-4000-8000-00000000000d";
    operation.TargetFolderId = "0e000000-0000-4000-8000-00000000000e";
    operation.MessageServerId = "AAMk=";
    operation.Kind = Domain::mokMove;
    operation.TextValue = "kept";
    operation.AttemptCount = 3;
    return operation;
}

TEST(ExchangeMailConflicts, OnlyConflictErrorsAreRecorded)
{
    // A conflict shows in the text in several forms: the Exchange error code, a mention of the
    // change key, or HTTP status 409 or 412. Other failures, such as a timeout or status 500, can
    // simply be tried again and are no conflict.
    for (const char* error : {"Exchange: x fehlgeschlagen (ErrorIrresolvableConflict): y", "changekey veraltet", "HTTP 409",
             "Exchange antwortete mit HTTP 412 (Precondition Failed)."})
        EXPECT_TRUE(IsMailConflictError(error)) << error;
    for (const char* error : {"Zeitüberschreitung der Verbindung", "HTTP 500", ""})
        EXPECT_FALSE(IsMailConflictError(error)) << error;
}

TEST(ExchangeMailConflicts, RecordOfAMoveAndOfAFolderOperation)
{
    std::vector<Domain::TOutlookConflict> saved;
    auto save = [&](const Domain::TOutlookConflict& AConflict) { saved.push_back(AConflict); };
    // A timeout does not reach the callback at all.
    RecordMailConflict(ConflictAccountId, MoveOperation(), "Zeitüberschreitung", save);
    EXPECT_TRUE(saved.empty());
    RecordMailConflict(ConflictAccountId, MoveOperation(), "Exchange: Nachricht verschieben fehlgeschlagen (ErrorIrresolvableConflict): x", save);
    ASSERT_EQ(saved.size(), 1u);
    const Domain::TOutlookConflict c = saved[0];
    EXPECT_EQ(c.Id, Core::StableEntityId("exchange-mail-conflict:" + ConflictAccountId, MoveOperation().Id));
    EXPECT_EQ(c.EntityKind, "mail-operation");
    EXPECT_EQ(c.EntityId, MoveOperation().MessageId);
    EXPECT_EQ(c.ServerId, "AAMk=");
    // The attempt count of the operation, 3, serves as the local version.
    EXPECT_EQ(c.LocalVersion, "3");
    EXPECT_EQ(c.LocalPayload, "kind=2;bool=False;target=0e000000-0000-4000-8000-00000000000e;text=kept");
    EXPECT_EQ(c.ServerPayload, "Exchange: Nachricht verschieben fehlgeschlagen (ErrorIrresolvableConflict): x");
    EXPECT_EQ(c.State, Domain::ocsPending);
    EXPECT_FALSE(c.DetectedUtc.IsNone());
    EXPECT_TRUE(c.ResolvedUtc.IsNone());
    // The same operation failing again gives the same id, so the store keeps one row.
    RecordMailConflict(ConflictAccountId, MoveOperation(), "HTTP 412", save);
    EXPECT_EQ(saved[1].Id, c.Id);

    Domain::TMailOperation folder = MoveOperation();
    folder.Kind = Domain::mokRenameFolder;
    // An operation on a folder has no usable message id, so the record points to the source folder
    // instead.
    folder.MessageId = "not-an-id";
    folder.BoolValue = true;
    Domain::TOutlookConflict folderConflict = BuildMailConflict(ConflictAccountId, folder, "ChangeKey", Core::TDateTime::Encode(2024, 1, 2));
    EXPECT_EQ(folderConflict.EntityId, folder.SourceFolderId);
    EXPECT_EQ(folderConflict.LocalPayload, "kind=7;bool=True;target=0e000000-0000-4000-8000-00000000000e;text=kept");
    // The error is a conflict, so the record would be saved; an empty callback has to be tolerated
    // at that point.
    EXPECT_NO_THROW(RecordMailConflict(ConflictAccountId, folder, "Conflict", {}));
}

}
}
