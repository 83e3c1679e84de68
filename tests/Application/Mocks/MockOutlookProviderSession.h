/*
 * Lets tests play the server side of an Outlook account without a connection. Discovery,
 * permissions, rules, mail tips, groups, labels and roaming settings are answered from stubs, and
 * changes are checked by their arguments. A failing server is scripted too, by giving a method a
 * Throw action in place of a result. Most identifiers here are plain strings, so the compiler does
 * not notice when two of them change places.
 */
#pragma once

// GoogleMock implementation of IOutlookProviderSession. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/OutlookContracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockOutlookProviderSession : public IOutlookProviderSession {
public:
    MockOutlookProviderSession();
    ~MockOutlookProviderSession() override;
    MOCK_METHOD(std::vector<TOutlookCapability>, Capabilities, (), (override));
    MOCK_METHOD(std::vector<TOutlookResource>, DiscoverSpecialResources, (), (override));
    MOCK_METHOD(std::vector<TOutlookDelegate>, GetDelegates, (), (override));
    MOCK_METHOD(void, SetDelegates, (const std::vector<TOutlookDelegate>&), (override));
    MOCK_METHOD(std::vector<TOutlookFolderPermission>, GetFolderPermissions, (const TOutlookResource&), (override));
    // The resource is matched as a whole object. Where TOutlookResource has no equality operator,
    // or only one member matters, use Field or Truly instead of a plain value.
    MOCK_METHOD(void, SetFolderPermissions, (const TOutlookResource&, const std::vector<TOutlookFolderPermission>&),
        (override));
    MOCK_METHOD(std::vector<TOutlookServerRule>, GetServerRules, (), (override));
    MOCK_METHOD(void, SetServerRules, (const std::vector<TOutlookServerRule>&), (override));
    // The first argument is a string and the second a TEntityId, so this pair cannot be swapped
    // without a build error, unlike most pairs below.
    MOCK_METHOD(std::vector<TMeetingTrackingEntry>, GetMeetingTracking, (const std::string&, const TEntityId&),
        (override));
    MOCK_METHOD(std::vector<TMailTip>, GetMailTips, (const std::string&), (override));
    // Returns a single object, not a list. Without a stub gMock hands back a default-constructed
    // one, provided the type has a default constructor.
    MOCK_METHOD(TOutlookVotingInformation, GetVotingInformation, (const std::string&), (override));
    MOCK_METHOD(TOneNotePageResult, CreateOneNotePage, (const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMicrosoft365Group>, GetMicrosoft365Groups, (), (override));
    MOCK_METHOD(std::vector<TMicrosoft365GroupConversation>, GetMicrosoft365GroupConversations, (const std::string&),
        (override));
    MOCK_METHOD(std::vector<TMicrosoft365GroupPost>, GetMicrosoft365GroupPosts,
        (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, CreateMicrosoft365GroupConversation,
        (const std::string&, const std::string&, const std::string&), (override));
    // Four strings in a row: use a distinct value for each in a test, as equal ones would hide a
    // wrong order.
    MOCK_METHOD(void, ReplyMicrosoft365GroupPost,
        (const std::string&, const std::string&, const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMicrosoft365GroupEvent>, GetMicrosoft365GroupEvents, (const std::string&), (override));
    // Both times are TDateTime and stand next to each other, so an expectation should match each
    // one to catch a start and end the wrong way round.
    MOCK_METHOD(void, CreateMicrosoft365GroupEvent,
        (const std::string&, const std::string&, const std::string&, const std::string&, TDateTime, TDateTime, bool),
        (override));
    MOCK_METHOD(void, DeleteMicrosoft365GroupEvent, (const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMicrosoft365GroupDriveItem>, GetMicrosoft365GroupDriveItems,
        (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, CreateMicrosoft365GroupDriveFolder, (const std::string&, const std::string&, const std::string&),
        (override));
    MOCK_METHOD(void, UploadMicrosoft365GroupFile,
        (const std::string&, const std::string&, const std::string&, const std::string&), (override));
    MOCK_METHOD(void, DeleteMicrosoft365GroupDriveItem, (const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<TComplianceLabel>, GetComplianceLabels, (TComplianceLabelKind), (override));
    // The bool follows three strings, and a string literal converts silently to bool, so a
    // misplaced argument may still compile.
    MOCK_METHOD(void, RenameCalendar, (const std::string&, const std::string&, const std::string&, bool), (override));
    MOCK_METHOD(void, SetFocusedClassification, (const std::string&, TMessageClassification), (override));
    // The only argument is the result, at position 0. False leaves it unwritten; for the found
    // case use DoAll with SetArgReferee<0> and then Return(true).
    MOCK_METHOD(bool, TryGetRoamingSettings, (std::string&), (override));
    MOCK_METHOD(void, SetRoamingSettings, (const std::string&), (override));
};

}
