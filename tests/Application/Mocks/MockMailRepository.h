/*
 * Puts mail storage under a test's control: folders, messages, attachments and queued operations
 * are answered from stubs, and the calls that would change them are only recorded. No method
 * affects another, so moving or deleting a message leaves the lists a test has stubbed as they
 * were. Several methods return a second result through a reference argument, which has to be
 * scripted apart from the return value.
 */
#pragma once

// GoogleMock implementation of IMailRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

// Each override must match its interface method exactly, so a signature changed in IMailRepository
// stops the build here instead of leaving a mock method that is not called.
class MockMailRepository : public IMailRepository {
public:
    MockMailRepository();
    ~MockMailRepository() override;
    MOCK_METHOD(std::vector<TMailAccount>, GetAccounts, (), (override));
    MOCK_METHOD(std::vector<TMailFolder>, GetFolders, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailFolder>, GetFolderTree, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailFolder>, GetNavigationFolders, (const TEntityId&), (override));
    // The folder is written to position 2, counting from 0. Without a stub the call returns false
    // and leaves that argument alone, which reads as no such folder.
    MOCK_METHOD(bool, TryGetFolderByKind, (const TEntityId&, TMailFolderKind, TMailFolder&), (override));
    MOCK_METHOD(std::vector<TMailFolder>, GetFoldersByServerIdPrefix, (const TEntityId&, const std::string&),
        (override));
    MOCK_METHOD(std::vector<TEntityId>, GetFavoriteFolderIds, (), (override));
    MOCK_METHOD(void, SetFolderFavorite, (const TEntityId&, bool), (override));
    MOCK_METHOD(void, SaveFolder, (const TMailFolder&), (override));
    // Returns a bool where SaveFolder returns nothing. The default is false, so a test of the true
    // branch must set it; the same goes for UpdateFolderSyncState.
    MOCK_METHOD(bool, UpdateCachedFolder, (const TMailFolder&), (override));
    MOCK_METHOD(bool, UpdateFolderSyncState, (const TMailFolder&), (override));
    MOCK_METHOD(void, CreateFolder, (const TMailFolder&), (override));
    MOCK_METHOD(void, UpdateFolder, (const TMailFolder&), (override));
    MOCK_METHOD(void, CopyFolder, (const TEntityId&, const TMailFolder&), (override));
    MOCK_METHOD(void, DeleteFolder, (const TEntityId&), (override));
    // The numbers come back at positions 1 and 2. By default neither is written, so the caller
    // reads whatever it put there before the call.
    MOCK_METHOD(void, EmptyTrash, (const TEntityId&, int32_t&, int32_t&), (override));
    MOCK_METHOD(void, DeleteCachedFolder, (const TEntityId&), (override));
    MOCK_METHOD(void, PurgeCachedFolderTree, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, PurgeSharedMailboxCache, (const TEntityId&, const std::string&, const std::string&),
        (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessages, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessageSummaries, (const TEntityId&, const std::string&), (override));
    // The cursor at position 3 can be both read and changed by the call. To script a page, use
    // DoAll with SetArgReferee<3> first and Return last, as the final action supplies the result.
    MOCK_METHOD(std::vector<TMailMessage>, GetFilteredMessageSummaries,
        (const TEntityId&, const std::string&, const TMailSummaryFilter&, TMailSummaryCursor&, int32_t), (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessageSyncStates, (const TEntityId&), (override));
    // Position 4 is the reference, right after two plain int32_t values. A test sets it separately
    // from the returned vector and must keep the two consistent itself.
    MOCK_METHOD(std::vector<TMailMessage>, GetMessageSummaryPage,
        (const TEntityId&, const std::string&, int32_t, int32_t, int32_t&, bool, TMailMessageSortField, bool),
        (override));
    // The arguments follow GetMessageSummaryPage up to position 7, with a list of identifiers in
    // place of the single one, so the reference is still at 4. The last int32_t and bool exist
    // only here.
    MOCK_METHOD(std::vector<TMailMessage>, GetMessageSummaryPageForFolders,
        (const std::vector<TEntityId>&, const std::string&, int32_t, int32_t, int32_t&, bool, TMailMessageSortField,
            bool, int32_t, bool),
        (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetConversationMessages, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessagesBySendState, (TMailSendState), (override));
    MOCK_METHOD(bool, TryGetMessage, (const TEntityId&, TMailMessage&), (override));
    MOCK_METHOD(std::vector<TMailAttachment>, GetAttachments, (const TEntityId&), (override));
    MOCK_METHOD(void, SaveMessage, (const TMailMessage&), (override));
    MOCK_METHOD(void, UpdateMessageSyncState, (const TMailMessage&), (override));
    MOCK_METHOD(void, SaveAttachment, (const TMailAttachment&), (override));
    MOCK_METHOD(void, DeleteAttachment, (const TEntityId&), (override));
    MOCK_METHOD(void, SetReadState, (const TEntityId&, bool), (override));
    MOCK_METHOD(void, SetFlagState, (const TEntityId&, bool), (override));
    MOCK_METHOD(void, SetCategories, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, MoveMessage, (const TEntityId&, const TEntityId&), (override));
    // Unlike MoveMessage this reports a number, which is 0 unless a test stubs it.
    MOCK_METHOD(int32_t, MoveAllMessages, (const TEntityId&, const TEntityId&), (override));
    MOCK_METHOD(void, DeleteMessage, (const TEntityId&), (override));
    // Takes the same argument as DeleteMessage but is expected separately, so a test can require
    // one and rule out the other with Times(0).
    MOCK_METHOD(void, DeleteCachedMessage, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailOperation>, GetPendingOperations, (const TEntityId&), (override));
    MOCK_METHOD(void, CompleteOperation, (const TEntityId&), (override));
    MOCK_METHOD(void, FailOperation, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, RebaseQueuedOperations, (const TEntityId&, const TEntityId&, const std::string&, const std::string&),
        (override));
};

}
