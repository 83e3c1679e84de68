/*
 * Replaces the store behind the Outlook features in tests, covering resources, delegates, rules,
 * labels, search folders, conversation settings and more. Most of it comes in pairs of a method
 * that writes and one that reads, and the mock does not connect them: a test checks the write by
 * its arguments and scripts the read. Left without a stub, a read gives an empty list or false,
 * and a write does nothing. A call with neither a stub nor an expectation also prints a gMock
 * warning unless the mock is wrapped in NiceMock.
 */
#pragma once

// GoogleMock implementation of IOutlookFeatureRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/OutlookContracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

// The parameter names inside MOCK_METHOD are optional and have no effect; overrides are matched by
// type alone. They help here because many arguments share the type TEntityId.
class MockOutlookFeatureRepository : public IOutlookFeatureRepository {
public:
    MockOutlookFeatureRepository();
    ~MockOutlookFeatureRepository() override;
    MOCK_METHOD(std::vector<Domain::TOutlookResource>, GetResources, (const Core::TEntityId& AAccountId), (override));
    // With the default false, AResource is not written. A test of the found case returns true and
    // fills position 1.
    MOCK_METHOD(bool, TryGetResource, (const Core::TEntityId& AResourceId, Domain::TOutlookResource& AResource), (override));
    MOCK_METHOD(void, SaveResource, (const Domain::TOutlookResource& AResource), (override));
    MOCK_METHOD(void, DeleteResource, (const Core::TEntityId& AResourceId), (override));
    // The whole list arrives in one argument, so an expectation can check its size and content
    // together, and an empty vector is a valid call that a matcher such as IsEmpty can pin.
    MOCK_METHOD(void, ReplacePermissions, (const Core::TEntityId& AResourceId, const std::vector<Domain::TOutlookFolderPermission>& APermissions), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookFolderPermission>, GetPermissions, (const Core::TEntityId& AResourceId), (override));
    MOCK_METHOD(void, ReplaceDelegates, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookDelegate>& ADelegates), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookDelegate>, GetDelegates, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, SaveCapability, (const Domain::TOutlookCapability& ACapability), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookCapability>, GetCapabilities, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceMeetingTracking, (const Core::TEntityId& AAppointmentId, const std::vector<Domain::TMeetingTrackingEntry>& AEntries), (override));
    MOCK_METHOD(std::vector<Domain::TMeetingTrackingEntry>, GetMeetingTracking, (const Core::TEntityId& AAppointmentId), (override));
    MOCK_METHOD(void, SaveConflict, (const Domain::TOutlookConflict& AConflict), (override));
    // The mock does no filtering: APendingOnly is merely passed to the matchers. A stub that
    // accepts any value returns the same conflicts for true and false, so tests that depend on the
    // flag should match it.
    MOCK_METHOD(std::vector<Domain::TOutlookConflict>, GetConflicts, (const Core::TEntityId& AAccountId, bool APendingOnly), (override));
    // Does not touch what GetConflicts returns. To show a conflict as gone after this call, a test
    // gives GetConflicts a second answer, for example with two WillOnce actions.
    MOCK_METHOD(void, ResolveConflict, (const Core::TEntityId& AConflictId, Domain::TConflictState AState), (override));
    MOCK_METHOD(void, ReplaceGroups, (const Core::TEntityId& AAccountId, const std::vector<Domain::TMicrosoft365Group>& AGroups), (override));
    MOCK_METHOD(std::vector<Domain::TMicrosoft365Group>, GetGroups, (const Core::TEntityId& AAccountId), (override));
    // The kind is part of the call, so replacing the labels of two kinds makes two calls, and an
    // expectation that names one kind does not match the other.
    MOCK_METHOD(void, ReplaceLabels, (const Core::TEntityId& AAccountId, Domain::TComplianceLabelKind AKind, const std::vector<Domain::TComplianceLabel>& ALabels), (override));
    MOCK_METHOD(std::vector<Domain::TComplianceLabel>, GetLabels, (const Core::TEntityId& AAccountId, Domain::TComplianceLabelKind AKind), (override));
    MOCK_METHOD(void, ReplaceServerRules, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookServerRule>& ARules), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookServerRule>, GetServerRules, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, SaveQuickStep, (const Domain::TOutlookQuickStep& AQuickStep), (override));
    MOCK_METHOD(void, DeleteQuickStep, (const Core::TEntityId& AQuickStepId), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookQuickStep>, GetQuickSteps, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceQuickSteps, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookQuickStep>& AQuickSteps), (override));
    MOCK_METHOD(void, SaveMessageState, (const Domain::TOutlookMessageState& AState), (override));
    MOCK_METHOD(bool, TryGetMessageState, (const Core::TEntityId& AMessageId, Domain::TOutlookMessageState& AState), (override));
    MOCK_METHOD(void, SaveSearchFolder, (const Domain::TOutlookSearchFolder& AFolder), (override));
    MOCK_METHOD(void, DeleteSearchFolder, (const Core::TEntityId& AFolderId), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookSearchFolder>, GetSearchFolders, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceSearchFolders, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookSearchFolder>& AFolders), (override));
    // Account and conversation identifiers share a type and stand side by side. Give them
    // different values in a test, or a swapped pair passes unnoticed.
    MOCK_METHOD(void, SetConversationIgnored, (const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId, bool AIsIgnored), (override));
    // False by default, so code under test sees every conversation as not ignored until a test
    // says otherwise, even after SetConversationIgnored was called with true.
    MOCK_METHOD(bool, IsConversationIgnored, (const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId), (override));
    MOCK_METHOD(std::vector<Domain::TConversationPreference>, GetConversationPreferences, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceConversationPreferences, (const Core::TEntityId& AAccountId, const std::vector<Domain::TConversationPreference>& APreferences), (override));
    MOCK_METHOD(void, ReplaceItemAttachments, (const Core::TEntityId& AItemId, const std::string& AItemKind, const std::vector<Domain::TOutlookItemAttachment>& AAttachments), (override));
    // Has the same three arguments as ReplaceItemAttachments. An expectation on the wrong one of
    // the two fails even when the attachments are right.
    MOCK_METHOD(void, ReplaceSynchronizedItemAttachments, (const Core::TEntityId& AItemId, const std::string& AItemKind, const std::vector<Domain::TOutlookItemAttachment>& AAttachments), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookItemAttachment>, GetItemAttachments, (const Core::TEntityId& AItemId, const std::string& AItemKind), (override));
    MOCK_METHOD(void, ReplaceTaskTracking, (const Core::TEntityId& ATaskId, const std::vector<Domain::TTaskTrackingEntry>& AEntries), (override));
    MOCK_METHOD(std::vector<Domain::TTaskTrackingEntry>, GetTaskTracking, (const Core::TEntityId& ATaskId), (override));
    MOCK_METHOD(void, SaveWorkingHours, (const Domain::TWorkingHoursProfile& AProfile), (override));
    // Despite its Get name this returns a bool and hands the profile back at position 1, like the
    // TryGet methods. Unstubbed, it returns false and AProfile keeps its earlier content.
    MOCK_METHOD(bool, GetWorkingHours, (const Core::TEntityId& AAccountId, Domain::TWorkingHoursProfile& AProfile), (override));
    MOCK_METHOD(void, SaveDirectoryEntries, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOfflineDirectoryEntry>& AEntries), (override));
    // Signature equal to SaveDirectoryEntries; the choice between the two is visible only in which
    // method was called, so tests should name the one they mean.
    MOCK_METHOD(void, ReplaceDirectoryEntries, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOfflineDirectoryEntry>& AEntries), (override));
    MOCK_METHOD(std::vector<Domain::TOfflineDirectoryEntry>, SearchDirectoryEntries, (const std::string& ASearchText, const Core::TEntityId& AAccountId), (override));
    // The default answer is false, so a test runs as online unless it stubs this.
    MOCK_METHOD(bool, WorkOffline, (), (override));
    // Recorded only: WorkOffline goes on returning its stubbed or default value after this call.
    MOCK_METHOD(void, SetWorkOffline, (bool AValue), (override));
};

}
