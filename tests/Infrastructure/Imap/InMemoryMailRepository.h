/*
 * Puts working behaviour behind a gmock repository: the constructor installs default actions that
 * read and write public vectors, so a test can seed data directly, run code against the repository
 * interface and then inspect the vectors. Stored records are found by a linear search. The
 * counters and the lists of deleted ids record calls that the final contents alone would not show.
 */
#pragma once

// A mail repository in memory for the folder-policy and sent-matching tests: folders,
// messages and attachments in insertion order, and a count of the reads that matter.

#include "../../Application/Mocks/MockMailRepository.h"

#include <algorithm>
#include <map>

namespace Velmora::Infrastructure::Testing {

using Domain::TMailAttachment;
using Domain::TMailFolder;
using Domain::TMailMessage;

// NiceMock keeps calls without an expectation from printing warnings. The lambdas capture this, so
// the object has to stay in place while it is in use.
class TInMemoryMailRepository : public ::testing::NiceMock<Application::Testing::MockMailRepository> {
public:
    std::vector<TMailFolder> Folders;
    std::vector<TMailMessage> Messages;
    std::vector<TMailAttachment> Attachments;
    std::vector<std::string> DeletedFolderIds;
    std::vector<std::string> DeletedMessageIds;
    int SyncStateReads = 0;
    // Counts successful folder writes of SaveFolder, UpdateCachedFolder and UpdateFolderSyncState
    // together; an update that finds no folder leaves it alone.
    int SavedFolders = 0;

    TInMemoryMailRepository()
    {
        using ::testing::_;
        ON_CALL(*this, GetFolders(_)).WillByDefault([this](const Core::TEntityId& AAccountId) {
            std::vector<TMailFolder> result;
            for (const auto& folder : Folders)
                if (folder.AccountId == AAccountId)
                    result.push_back(folder);
            return result;
        });
        ON_CALL(*this, SaveFolder(_)).WillByDefault([this](const TMailFolder& AFolder) {
            ++SavedFolders;
            auto same = std::find_if(Folders.begin(), Folders.end(), [&](const TMailFolder& f) { return f.Id == AFolder.Id; });
            // A known Id is overwritten in place and keeps its position; a new one goes to the
            // end.
            if (same != Folders.end())
                *same = AFolder;
            else
                Folders.push_back(AFolder);
        });
        ON_CALL(*this, UpdateCachedFolder(_)).WillByDefault([this](const TMailFolder& AFolder) {
            auto same = std::find_if(Folders.begin(), Folders.end(), [&](const TMailFolder& f) { return f.Id == AFolder.Id; });
            // Unlike SaveFolder, an update never inserts: an unknown Id gives false.
            if (same == Folders.end())
                return false;
            ++SavedFolders;
            *same = AFolder;
            return true;
        });
        ON_CALL(*this, UpdateFolderSyncState(_)).WillByDefault([this](const TMailFolder& AFolder) {
            auto same = std::find_if(Folders.begin(), Folders.end(), [&](const TMailFolder& f) { return f.Id == AFolder.Id; });
            if (same == Folders.end())
                return false;
            ++SavedFolders;
            // Only these two fields are taken over; a different Kind or AccountId in AFolder has
            // no effect on the stored folder.
            same->ServerId = AFolder.ServerId;
            same->SyncToken = AFolder.SyncToken;
            return true;
        });
        ON_CALL(*this, DeleteCachedFolder(_)).WillByDefault([this](const Core::TEntityId& AId) {
            // Recorded even if no folder has this Id, so a repeated delete shows up twice.
            // Messages of the folder stay in Messages.
            DeletedFolderIds.push_back(AId);
            std::erase_if(Folders, [&](const TMailFolder& f) { return f.Id == AId; });
        });
        ON_CALL(*this, GetMessageSyncStates(_)).WillByDefault([this](const Core::TEntityId& AFolderId) {
            ++SyncStateReads;
            std::vector<TMailMessage> result;
            for (const auto& message : Messages)
                if (message.FolderId == AFolderId)
                    result.push_back(message);
            return result;
        });
        ON_CALL(*this, DeleteCachedMessage(_)).WillByDefault([this](const Core::TEntityId& AId) {
            // The attachments of the message are left in place, so a test can check whether they
            // were given a new MessageId.
            DeletedMessageIds.push_back(AId);
            std::erase_if(Messages, [&](const TMailMessage& m) { return m.Id == AId; });
        });
        ON_CALL(*this, SaveMessage(_)).WillByDefault([this](const TMailMessage& AMessage) {
            auto same = std::find_if(Messages.begin(), Messages.end(), [&](const TMailMessage& m) { return m.Id == AMessage.Id; });
            if (same != Messages.end())
                *same = AMessage;
            else
                Messages.push_back(AMessage);
        });
        ON_CALL(*this, GetAttachments(_)).WillByDefault([this](const Core::TEntityId& AMessageId) {
            std::vector<TMailAttachment> result;
            for (const auto& attachment : Attachments)
                if (attachment.MessageId == AMessageId)
                    result.push_back(attachment);
            return result;
        });
        ON_CALL(*this, SaveAttachment(_)).WillByDefault([this](const TMailAttachment& AAttachment) {
            auto same = std::find_if(Attachments.begin(), Attachments.end(),
                [&](const TMailAttachment& a) { return a.Id == AAttachment.Id; });
            if (same != Attachments.end())
                *same = AAttachment;
            else
                Attachments.push_back(AAttachment);
        });
    }

    // Returns a pointer into Folders, or null if the Id is unknown. Saving a new folder or
    // deleting one can invalidate the pointer, so look the folder up again after such a call.
    const TMailFolder* Folder(const std::string& AId) const
    {
        for (const auto& folder : Folders)
            if (folder.Id == AId)
                return &folder;
        return nullptr;
    }
    // The first match wins, so an empty AServerId finds the first folder that has no server id.
    const TMailFolder* FolderByServerId(const std::string& AServerId) const
    {
        for (const auto& folder : Folders)
            if (folder.ServerId == AServerId)
                return &folder;
        return nullptr;
    }
};

}
