#pragma once

// The state columns of a folder's stored messages without their identifiers and texts,
// for a synchronizer's comparison of a folder with the server: a store that keeps these
// columns in an index reads them without reading a message row, and the whole record of
// a row is read only for a message the synchronizer acts on.

#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Domain/Entities.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace Velmora::Infrastructure {

// The state columns of one stored message and the key of its stored row.
struct TMailSyncStateRow {
    int64_t Row = 0;
    std::string ServerId;
    Core::TDateTime ReceivedUtc;
    Core::TDateTime SentUtc;
    bool IsRead = false;
    bool IsFlagged = false;
    bool HasReminder = false;
    bool HasAttachments = false;
    Domain::TMailPriority Priority = Domain::mpNormal;
    Domain::TMeetingMessageKind MeetingKind = Domain::mmkNone;
    Domain::TMailSendState SendState = Domain::mssNone;
};

// Copies the state fields between a state row and a message record, which name them alike.
template <typename TFrom, typename TTo>
void CopyMailSyncStates(const TFrom& AFrom, TTo& ATo)
{
    ATo.ServerId = AFrom.ServerId;
    ATo.ReceivedUtc = AFrom.ReceivedUtc;
    ATo.SentUtc = AFrom.SentUtc;
    ATo.IsRead = AFrom.IsRead;
    ATo.IsFlagged = AFrom.IsFlagged;
    ATo.HasReminder = AFrom.HasReminder;
    ATo.HasAttachments = AFrom.HasAttachments;
    ATo.Priority = AFrom.Priority;
    ATo.MeetingKind = AFrom.MeetingKind;
    ATo.SendState = AFrom.SendState;
}

class IMailSyncStateRows {
public:
    virtual ~IMailSyncStateRows() = default;
    // False when AFolderId lies in a store that reads no such rows: the caller reads
    // GetMessageSyncStates then.
    virtual bool ReadsMessageSyncStateRows(const Core::TEntityId& AFolderId) = 0;
    // The states of AFolderId's messages, each with its row key.
    virtual std::vector<TMailSyncStateRow> GetMessageSyncStateRows(const Core::TEntityId& AFolderId) = 0;
    // The record GetMessageSyncStates gives for the row ARow of AFolderId; false when
    // the row is gone or lies in another folder.
    virtual bool ReadMessageSyncState(const Core::TEntityId& AFolderId, int64_t ARow, Domain::TMailMessage& AMessage) = 0;
    // For a synchronizer that has just read the server's read and flag state of a message
    // of AFolderId: a local change of them made before AReadSince and no longer queued has
    // reached the server (the server confirmed it before it was taken off the queue), so
    // its barrier goes and the state read wins again. A change still queued, or made since,
    // keeps its barrier.
    virtual void ReleaseSettledStateBarriers(
        const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId, Core::TDateTime AReadSince)
        = 0;
    // Whether a change the user made of the message AMessageId (queued, or its barrier
    // alive) names it under another server id than AServerId: a message that the server
    // lists in AFolderId under AServerId and that would take that id (Message-IDs are not
    // unique) is another message, which that change (a deletion keeps a message out, a
    // move puts it elsewhere, a mark sets its state) must not reach.
    virtual bool ChangedUnderAnotherServerId(
        const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId, const std::string& AServerId)
        = 0;
    // For a change of the message AMessageId of AFolderId's store that never reaches the
    // server (its mailbox has a new UIDVALIDITY, so its UID names no message): the
    // barriers of its read, flag, move and deletion state go, and the server's state wins
    // again (a message deleted for good comes back as the server still has it).
    virtual void DropStateBarriers(const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId) = 0;
    // What the queue holds of AFolderId now, for a visit that has read its state rows (the
    // user may change a message while a run is busy, after the queue was carried out):
    // the server ids of its mailbox that a queued move or deletion takes out of it (no
    // new mail there), and the row keys of its messages that a queued move brought here
    // from another folder, whose server id names a message of that folder's mailbox.
    struct TQueuedFolderChanges {
        std::unordered_set<std::string> ServerIdsLeaving;
        std::unordered_set<int64_t> RowsFromElsewhere;
    };
    virtual TQueuedFolderChanges QueuedChangesOf(const Core::TEntityId& AFolderId) = 0;
    // Removes the row of AMessageId, which the server no longer lists in AFolderId's
    // mailbox, unless a change of it is queued (made after the run read the queue): true
    // when it went. One statement, so that a change queued meanwhile keeps its message.
    virtual bool DeleteGoneMessageUnlessQueued(const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId) = 0;
};

}
