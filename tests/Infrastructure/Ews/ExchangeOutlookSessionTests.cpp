/*
 * Runs an Exchange-backed Outlook session against a fake EWS server and checks both what the
 * session returns and what it put on the wire. The fixture hands the fake's client and URL to the
 * session; tests then shape the server either by describing a mailbox or by queueing ready-made
 * answers for one operation. After the calls, the fake's log, operation list and request bodies
 * show which requests went out, in which order and with which XML. Several tests rely on an empty
 * log to prove that bad input or an unsupported feature is settled locally, so a reset of the fake
 * has to come before such a check if requests were already made.
 */
#include "Infrastructure/Ews/ExchangeOutlookSession.h"

#include "Core/Base64.h"
#include "Core/Exceptions.h"
#include "Infrastructure/Ews/EwsXml.h"

#include "FakeEws.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Velmora::Infrastructure {
namespace {

using namespace Domain;
using nlohmann::json;

// Namespace URIs are compared as plain strings by XML parsers, so these two must match the
// session's own exactly. T is also bound to other prefixes further down, to show that the URI
// counts and not the prefix.
const std::string T = "http://schemas.microsoft.com/exchange/services/2006/types";
const std::string M = "http://schemas.microsoft.com/exchange/services/2006/messages";

// ABody is inserted as it is, without escaping, so callers pass well-formed XML. Both the m and t
// prefixes are declared here on the root; fragments may use them without declarations of their
// own.
std::string Envelope(const std::string& ABody)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:m=\""
        + M + "\" xmlns:t=\"" + T + "\"><s:Body>" + ABody + "</s:Body></s:Envelope>";
}

// Wraps one item in a message that reports NoError, so the session's response check passes and a
// test only has to vary the item itself.
std::string GetItemAnswer(const std::string& AItem)
{
    return Envelope("<m:GetItemResponse><m:ResponseMessages><m:GetItemResponseMessage ResponseClass=\"Success\">"
                    "<m:ResponseCode>NoError</m:ResponseCode><m:Items>"
        + AItem + "</m:Items></m:GetItemResponseMessage></m:ResponseMessages></m:GetItemResponse>");
}

// Shared set-up for the tests that need a server. The client is moved into the session, so the
// inherited Client member must not be used by a test afterwards; requests go through Session.
class ExchangeOutlookSessionTest : public TFakeEwsTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the next line already uses Fake and Client.
        TFakeEwsTest::SetUp();
        Session = std::make_unique<TExchangeOutlookProviderSession>("acc-1", "  anna@example.test ", " " + Fake->Url() + " ", std::move(Client));
    }
    // Describes the server's state in one call. The argument is taken by value, so the defaults
    // added here do not reach the caller's object.
    void Mailbox(json AMailbox)
    {
        // emplace adds a key only when it is absent, so a test that brings its own "folders" keeps
        // them and the others get an empty list.
        AMailbox.emplace("folders", json::array());
        AMailbox.emplace("messages", json::array());
        Fake->Control("/__mailbox", AMailbox);
    }
    // Prepares one answer for the next request of the given operation, which then wins over the
    // mailbox state. Several answers for one operation are served in the order they were queued,
    // and once they are used up the mailbox answers again.
    void Queue(const std::string& AOperation, const std::string& ABody, int AStatus = 200)
    {
        Fake->Control("/__queue", {{"operation", AOperation}, {"status", AStatus}, {"body", ABody}});
    }
    std::unique_ptr<TExchangeOutlookProviderSession> Session;
};

TEST(ExchangeOutlookSessionCreateTest, NullClientIsRefused)
{
    // The expected text is the name of the offending parameter, so renaming that parameter in the
    // constructor breaks this check.
    EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([] { TExchangeOutlookProviderSession("a", "x@y", "https://h/EWS", nullptr); }),
        "AClient");
}

TEST_F(ExchangeOutlookSessionTest, CapabilitiesAreTheFixedTableWithoutRequest)
{
    std::vector<TOutlookCapability> rows = Session->Capabilities();
    // An assertion rather than an expectation, because the lookups below index into the vector and
    // would run past its end if rows were missing.
    ASSERT_EQ(rows.size(), 38u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Each row must sit at the position of its enum value. The cases below depend on it when
        // they read rows[c.Feature], so a feature added in the middle of the enum needs its row at
        // the same place.
        EXPECT_EQ(rows[i].Feature, static_cast<TOutlookFeature>(i));
        EXPECT_EQ(rows[i].Provider, "exchange-ews");
        EXPECT_EQ(rows[i].AccountId, "acc-1");
    }
    struct TCase {
        TOutlookFeature Feature;
        TFeatureAvailability Availability;
        std::string Detail;
    };
    // A sample of the table that covers the three availabilities used here: available, read-only
    // and unavailable. Plain available features carry an empty detail, but ofRoamingPreferences
    // shows that an available one may still have a text.
    const TCase cases[] = {
        { ofDelegates, fvaAvailable, "" },
        { ofFocusedInbox, fvaUnavailable, "No reliable EWS operation is advertised." },
        { ofRetentionLabels, fvaReadOnly, "Policy is enforced by Exchange; administration is not exposed by EWS." },
        { ofVoting, fvaReadOnly,
            "Exchange 2013 SP1 and newer expose read-only VotingInformation; no documented EWS operation creates or submits "
            "Outlook voting buttons reliably." },
        { ofServerSearchFolders, fvaAvailable, "" },
        { ofComplianceAdministration, fvaUnavailable, "No reliable EWS operation is advertised." },
        { ofRoamingPreferences, fvaAvailable,
            "Velmora settings roam in a namespaced EWS user configuration; Outlook internal QuickStep data is never modified." },
        { ofOneNoteExport, fvaUnavailable, "OneNote page creation requires Microsoft Graph and is not exposed by EWS." },
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(rows[c.Feature].Availability, c.Availability) << c.Feature;
        EXPECT_EQ(rows[c.Feature].Detail, c.Detail) << c.Feature;
    }
    EXPECT_TRUE(Fake->Log().empty());
}

TEST_F(ExchangeOutlookSessionTest, GraphOnlyFeaturesAnswerEmptyOrRefuseWithoutRequest)
{
    // Queries for data that EWS does not offer return an empty list, so a caller can show "nothing
    // there" without special handling.
    EXPECT_TRUE(Session->GetMicrosoft365Groups().empty());
    EXPECT_TRUE(Session->GetMicrosoft365GroupPosts("g", "c").empty());
    EXPECT_TRUE(Session->GetMicrosoft365GroupDriveItems("g", "").empty());
    EXPECT_TRUE(Session->GetComplianceLabels(clkSensitivity).empty());
    // Changes, unlike queries, must throw: a silent return would look like a successful write. The
    // texts are compared exactly, including their language.
    EXPECT_EQ(ErrorOf<Core::ENotSupportedException>([&] { Session->CreateMicrosoft365GroupConversation("g", "t", "b"); }),
        "Microsoft-365-Gruppenunterhaltungen sind nur über Microsoft Graph verfügbar.");
    EXPECT_EQ(ErrorOf<Core::ENotSupportedException>([&] { Session->DeleteMicrosoft365GroupEvent("g", "e"); }),
        "Microsoft-365-Gruppentermine sind nur über Microsoft Graph verfügbar.");
    EXPECT_EQ(ErrorOf<Core::ENotSupportedException>([&] { Session->UploadMicrosoft365GroupFile("g", "", "a", "/x"); }),
        "Microsoft-365-Gruppendateien sind nur über Microsoft Graph verfügbar.");
    EXPECT_EQ(ErrorOf<Core::ENotSupportedException>([&] { Session->CreateOneNotePage("t", "<p/>"); }),
        "OneNote page creation requires Microsoft Graph and is not exposed by EWS.");
    EXPECT_EQ(ErrorOf<Core::ENotSupportedException>([&] { Session->SetFocusedClassification("m", mcFocused); }),
        "Focused Inbox classification is not exposed by the EWS provider.");
    EXPECT_TRUE(Fake->Log().empty());
}

TEST_F(ExchangeOutlookSessionTest, SpecialResourcesSkipMissingFoldersAndKeepFailures)
{
    // The two folders differ in the Modify right only, while CreateContents and Read are true for
    // both. That makes Modify the reason why the first ends up read-only and the second does not.
    // The blank name of the second one forces the built-in display name.
    Mailbox({{"folders",
        {{{"id", "rec-id"}, {"distinguished", "recoverableitemsroot"}, {"parent", "root-id"}, {"name", "Wiederherstellbare Elemente"},
             {"rights", {{"CreateContents", true}, {"Modify", false}, {"Read", true}}}},
            {{"id", "del-id"}, {"distinguished", "recoverableitemsdeletions"}, {"parent", "rec-id"}, {"name", " "},
                {"rights", {{"CreateContents", true}, {"Modify", true}, {"Read", true}}}}}}});
    // The archive's request fails on the server; public folders, versions and purges are missing.
    Queue("GetFolder", "kaputt", 500);
    // The single queued failure hits the first GetFolder request, so the archive has to be the
    // first folder asked for. A changed order of discovery would move the error to another
    // resource.
    std::vector<TOutlookResource> resources = Session->DiscoverSpecialResources();
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].Kind, orkOnlineArchive);
    // A folder that fails stays in the result, disabled and with its error text, whereas a missing
    // folder is left out. One failure must not end the discovery either, since the two
    // recoverable-items folders still follow.
    EXPECT_FALSE(resources[0].IsEnabled);
    EXPECT_TRUE(resources[0].IsReadOnly);
    EXPECT_FALSE(resources[0].LastError.empty());
    // No server ID is known after a failure, so the ID is derived from the account and the
    // distinguished folder name.
    EXPECT_EQ(resources[0].Id, Core::StableEntityId("outlook-special-resource:acc-1", "archivemsgfolderroot"));
    EXPECT_EQ(resources[1].ServerId, "rec-id");
    EXPECT_EQ(resources[1].ParentServerId, "root-id");
    EXPECT_EQ(resources[1].DisplayName, "Wiederherstellbare Elemente");
    EXPECT_TRUE(resources[1].IsReadOnly);
    EXPECT_EQ(resources[1].OwnerAddress, "anna@example.test");
    EXPECT_EQ(resources[2].DisplayName, "Recoverable Items - Deletions");
    EXPECT_FALSE(resources[2].IsReadOnly);
    EXPECT_TRUE(resources[2].IsEnabled);
    // Six requests for three results: one failed, two found and three missing, each folder asked
    // for separately.
    EXPECT_EQ(Fake->Requests("GetFolder").size(), 6u);
}

TEST_F(ExchangeOutlookSessionTest, RoamingSettingsAreCreatedThenUpdated)
{
    // Starts with a value so that the next check can tell a cleared output from an untouched one:
    // when no settings exist, the method returns false and empties the string.
    std::string payload = "stale";
    EXPECT_FALSE(Session->TryGetRoamingSettings(payload));
    EXPECT_EQ(payload, "");
    Session->SetRoamingSettings("{\"theme\":\"dunkel\",\"name\":\"Grüße 😀\"}");
    Session->SetRoamingSettings("{\"theme\":\"hell\"}");
    // The first read belongs to the failed TryGet. After that each write reads first to choose its
    // operation: nothing stored leads to a create, an existing configuration to an update.
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"GetUserConfiguration", "GetUserConfiguration", "CreateUserConfiguration",
                                      "GetUserConfiguration", "UpdateUserConfiguration"}));
    ASSERT_TRUE(Session->TryGetRoamingSettings(payload));
    EXPECT_EQ(payload, "{\"theme\":\"hell\"}");
    const std::string create = Fake->Bodies("CreateUserConfiguration").at(0);
    EXPECT_NE(create.find("<t:UserConfigurationName Name=\"Velmora.Roaming.v1\"><t:DistinguishedFolderId Id=\"root\" />"),
        std::string::npos);
    // The payload travels as base64 of its UTF-8 bytes. The umlauts and the emoji cover characters
    // of two and four bytes.
    EXPECT_NE(create.find(Core::Base64Encode("{\"theme\":\"dunkel\",\"name\":\"Grüße 😀\"}")), std::string::npos);
}

TEST_F(ExchangeOutlookSessionTest, RoamingSettingsLimitAndDamage)
{
    // The limit counts bytes, not characters. With a limit of 1048576, this makes 1048574 letters,
    // and the two-byte character appended next fills it exactly; one more "a" makes 1048577 bytes
    // and is refused.
    std::string exact(TExchangeOutlookProviderSession::RoamingSettingsLimit - 2, 'a');
    exact += "é"; // two bytes: exactly the limit
    Session->SetRoamingSettings(exact);
    const std::string body = Fake->Bodies("CreateUserConfiguration").at(0);
    EXPECT_NE(body.find("\r\n"), std::string::npos); // base64 in lines of 76
    std::string read;
    ASSERT_TRUE(Session->TryGetRoamingSettings(read));
    EXPECT_EQ(read, exact);
    // Clears the log as well as the stored settings. Without it, the empty-log check after the two
    // refused writes would see the earlier requests.
    Fake->Control("/__reset");
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] { Session->SetRoamingSettings(exact + "a"); }),
        "Roaming settings exceed the 1048576-byte safety limit.");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->SetRoamingSettings(" \n"); }), "Roaming settings must not be empty.");
    EXPECT_TRUE(Fake->Log().empty());
    // These two bytes are properly base64-encoded but are not valid UTF-8, so decoding succeeds
    // and the text check has to catch them.
    Mailbox({{"userConfigurations", {{"Velmora.Roaming.v1", Core::Base64Encode("\xff\xfe")}}}});
    // rfind with position 0 returns 0 only if the text starts with the prefix. What follows the
    // colon is deliberately left open.
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->TryGetRoamingSettings(read); }).rfind(
                  "Exchange roaming settings contain invalid UTF-8/base64 data: ", 0),
        0u);
    Queue("GetUserConfiguration", Envelope("<m:GetUserConfigurationResponse><m:ResponseMessages><m:GetUserConfigurationResponseMessage "
                                           "ResponseClass=\"Error\"><m:ResponseCode>ErrorAccessDenied</m:ResponseCode>"
                                           "</m:GetUserConfigurationResponseMessage></m:ResponseMessages></m:GetUserConfigurationResponse>"));
    // Only a missing configuration may lead to a create. Any other error of the preceding read,
    // such as a denied access, must end the write; the last check confirms that no create was
    // sent.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Session->SetRoamingSettings("{}"); }),
        "Roaming settings read: Exchange meldet ErrorAccessDenied.");
    EXPECT_TRUE(Fake->Requests("CreateUserConfiguration").empty());
}

TEST_F(ExchangeOutlookSessionTest, VotingInformation)
{
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->GetVotingInformation("  "); }), "The Exchange message identifier is empty.");
    // The three answers are used in this order by the three calls below: no voting data, a
    // response without options, and options without a response.
    Queue("GetItem", GetItemAnswer("<t:Message><t:ItemId Id=\"m1\"/></t:Message>"));
    Queue("GetItem", GetItemAnswer("<t:Message><t:VotingInformation><t:VotingResponse> Ja </t:VotingResponse></t:VotingInformation></t:Message>"));
    // The second option has a blank name and must be dropped, so three entries yield two options.
    Queue("GetItem", GetItemAnswer("<t:Message><t:VotingInformation><t:UserOptions>"
                                   "<t:VotingOptionData><t:DisplayName>Ja</t:DisplayName><t:SendPrompt>Send</t:SendPrompt></t:VotingOptionData>"
                                   "<t:VotingOptionData><t:DisplayName> </t:DisplayName></t:VotingOptionData>"
                                   "<t:VotingOptionData><t:DisplayName>Nein</t:DisplayName><t:SendPrompt>VotingResponse</t:SendPrompt></t:VotingOptionData>"
                                   "</t:UserOptions></t:VotingInformation></t:Message>"));
    TOutlookVotingInformation none = Session->GetVotingInformation("m1");
    EXPECT_FALSE(none.IsAvailable);
    TOutlookVotingInformation answered = Session->GetVotingInformation("m1");
    // Either part is enough: a response alone makes the information available here, and options
    // alone do so in the next call.
    EXPECT_TRUE(answered.IsAvailable);
    EXPECT_EQ(answered.Response, "Ja");
    TOutlookVotingInformation options = Session->GetVotingInformation(" m1 ");
    EXPECT_TRUE(options.IsAvailable);
    EXPECT_EQ(options.Options, (std::vector<TOutlookVotingOption> {{"Ja", "Send"}, {"Nein", "VotingResponse"}}));
    // Index 2 is the third request, the one made with " m1 ". The body must hold the ID without
    // the blanks.
    const std::string body = Fake->Bodies("GetItem").at(2);
    EXPECT_NE(body.find("<t:FieldURI FieldURI=\"message:VotingInformation\" />"), std::string::npos);
    EXPECT_NE(body.find("<t:ItemId Id=\"m1\" />"), std::string::npos);
}

TEST_F(ExchangeOutlookSessionTest, RenameCalendarChecksItsArgumentsFirst)
{
    // Each call has one blank argument and a valid counterpart, so each message can be tied to its
    // own check. Both must be raised before any request, or a calendar could be touched with
    // half-valid input.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->RenameCalendar("cal-1", "", "  ", false); }), "The calendar name is missing.");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->RenameCalendar(" ", "", "Neu", false); }),
        "The Exchange calendar ID is missing.");
    EXPECT_TRUE(Fake->Log().empty());
}

// ---- Delegates and folder permissions

TEST_F(ExchangeOutlookSessionTest, DelegatesRoundTrip)
{
    // Carl's level "Unknown" is no level the session maps, so it is read as oplNone. The third
    // entry has no address and is skipped, because a delegate is identified by it.
    Mailbox({{"deliverMeetingRequests", "DelegatesAndMe"},
        {"delegates",
            {{{"address", "Bert@Example.test"}, {"name", "Bert"}, {"calendar", "Editor"}, {"inbox", "Reviewer"}, {"copies", true}},
                {{"address", "carl@example.test"}, {"name", "Carl"}, {"calendar", "Owner"}, {"notes", "Unknown"}},
                {{"name", "ohne Adresse"}}}}});
    std::vector<TOutlookDelegate> delegates = Session->GetDelegates();
    ASSERT_EQ(delegates.size(), 2u);
    EXPECT_EQ(delegates[0].UserAddress, "Bert@Example.test");
    // The address keeps the server's spelling for display, but the ID is built from its lower-case
    // form. A server that later changes the case still yields the same ID.
    EXPECT_EQ(delegates[0].Id, Core::StableEntityId("exchange-delegate:acc-1", "bert@example.test"));
    EXPECT_EQ(delegates[0].CalendarLevel, oplEditor);
    EXPECT_EQ(delegates[0].InboxLevel, oplReviewer);
    EXPECT_TRUE(delegates[0].ReceivesMeetingCopies);
    EXPECT_EQ(delegates[1].CalendarLevel, oplOwner);
    EXPECT_EQ(delegates[1].NotesLevel, oplNone);
    // Delivery is one setting for the whole mailbox on the server, yet every delegate carries it
    // here; Carl gets it although his own entry does not mention it.
    EXPECT_EQ(delegates[1].MeetingDelivery, dmdDelegatesAndMe);

    // Bert stays (address in other case, new rights), Carl goes, Dora comes.
    TOutlookDelegate bert = delegates[0];
    bert.UserAddress = "bert@example.test";
    bert.TasksLevel = oplAuthor;
    bert.MeetingDelivery = dmdDelegatesOnly;
    TOutlookDelegate dora;
    dora.UserAddress = "dora@example.test";
    dora.CanViewPrivateItems = true;
    // Remembers how many requests the set-up and the first read made, so that their operations can
    // be cut off the front and only those of SetDelegates are compared.
    const size_t before = Fake->Log().size();
    Session->SetDelegates({bert, dora});
    std::vector<std::string> operations = Fake->Operations();
    operations.erase(operations.begin(), operations.begin() + static_cast<std::ptrdiff_t>(before));
    // The new list replaces the old one by comparison: read, remove, update, add. Bert's address
    // now differs in case only and must still count as the same person, otherwise he would be
    // removed and added again.
    EXPECT_EQ(operations, (std::vector<std::string> {"GetDelegate", "RemoveDelegate", "UpdateDelegate", "AddDelegate"}));
    EXPECT_NE(Fake->Bodies("RemoveDelegate").at(0).find("<t:PrimarySmtpAddress>carl@example.test</t:PrimarySmtpAddress>"), std::string::npos);
    // The new delivery value was set on Bert alone, but the request that adds Dora has to carry it
    // too, as it applies to the mailbox.
    EXPECT_NE(Fake->Bodies("AddDelegate").at(0).find("<m:DeliverMeetingRequests>DelegatesOnly</m:DeliverMeetingRequests>"), std::string::npos);
    std::vector<TOutlookDelegate> after = Session->GetDelegates();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].TasksLevel, oplAuthor);
    EXPECT_EQ(after[1].UserAddress, "dora@example.test");
    EXPECT_TRUE(after[1].CanViewPrivateItems);
    EXPECT_EQ(after[1].MeetingDelivery, dmdDelegatesOnly);

    Fake->Control("/__reset");
    Mailbox({{"delegates", {{{"address", "bert@example.test"}}, {{"address", "dora@example.test"}}}}});
    // An empty list means removing everybody. Both delegates go in a single RemoveDelegate
    // request, and no empty update or add follows.
    Session->SetDelegates({});
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"GetDelegate", "RemoveDelegate"}));
    EXPECT_TRUE(Session->GetDelegates().empty());
}

// Answers with one folder whose permission set holds the given entries. They are inserted
// unescaped and must use the t prefix.
std::string PermissionAnswer(const std::string& APermissions)
{
    return Envelope("<m:GetFolderResponse><m:ResponseMessages><m:GetFolderResponseMessage ResponseClass=\"Success\">"
                    "<m:ResponseCode>NoError</m:ResponseCode><m:Folders><t:Folder><t:FolderId Id=\"f1\"/><t:PermissionSet><t:Permissions>"
        + APermissions + "</t:Permissions></t:PermissionSet></t:Folder></m:Folders></m:GetFolderResponseMessage></m:ResponseMessages>"
                         "</m:GetFolderResponse>");
}

TEST_F(ExchangeOutlookSessionTest, FolderPermissionsReadAndWrite)
{
    // Four entries for four cases: the built-in Default user, a custom level with single rights, a
    // standard level without any rights listed, and a user with only a display name. The last has
    // no usable address and is skipped, which leaves three.
    Queue("GetFolder", PermissionAnswer(
                           "<t:Permission><t:UserId><t:DistinguishedUser>Default</t:DistinguishedUser></t:UserId>"
                           "<t:CanCreateItems>false</t:CanCreateItems><t:ReadItems>None</t:ReadItems><t:PermissionLevel>None</t:PermissionLevel></t:Permission>"
                           "<t:Permission><t:UserId><t:PrimarySmtpAddress>Bert@example.test</t:PrimarySmtpAddress><t:DisplayName>Bert</t:DisplayName></t:UserId>"
                           "<t:CanCreateItems>true</t:CanCreateItems><t:CanCreateSubFolders>1</t:CanCreateSubFolders><t:IsFolderVisible>true</t:IsFolderVisible>"
                           "<t:EditItems>Owned</t:EditItems><t:DeleteItems>All</t:DeleteItems><t:PermissionLevel>custom</t:PermissionLevel></t:Permission>"
                           "<t:Permission><t:UserId><t:PrimarySmtpAddress>carl@example.test</t:PrimarySmtpAddress></t:UserId><t:PermissionLevel>Owner</t:PermissionLevel></t:Permission>"
                           "<t:Permission><t:UserId><t:DisplayName>niemand</t:DisplayName></t:UserId></t:Permission>"));
    TOutlookResource resource;
    resource.Id = "res-1";
    // The prefix marks a well-known folder name instead of a folder ID. The name is trimmed, and
    // the request addresses "calendar" in the owner's mailbox, also trimmed.
    resource.ServerId = "distinguished: calendar ";
    resource.OwnerAddress = " chef@example.test ";
    std::vector<TOutlookFolderPermission> permissions = Session->GetFolderPermissions(resource);
    ASSERT_EQ(permissions.size(), 3u);
    EXPECT_EQ(permissions[0].UserAddress, "Default");
    EXPECT_EQ(permissions[0].Level, oplNone);
    EXPECT_FALSE(permissions[0].CanReadItems);
    EXPECT_EQ(permissions[1].Id, Core::StableEntityId("exchange-folder-permission:res-1", "bert@example.test"));
    EXPECT_EQ(permissions[1].Level, oplCustom);
    EXPECT_TRUE(permissions[1].CanReadItems); // no ReadItems element
    EXPECT_TRUE(permissions[1].CanCreateSubfolders);
    // Rights come in steps: "Owned" grants the user's own items only, while "All" sets both the
    // own and the all flag, as the delete right shows two lines below.
    EXPECT_TRUE(permissions[1].CanEditOwnItems);
    EXPECT_FALSE(permissions[1].CanEditAllItems);
    EXPECT_TRUE(permissions[1].CanDeleteOwnItems && permissions[1].CanDeleteAllItems);
    EXPECT_EQ(permissions[2].Level, oplOwner);
    EXPECT_NE(Fake->Bodies("GetFolder").at(0).find("<m:FolderIds><t:DistinguishedFolderId Id=\"calendar\"><t:Mailbox><t:EmailAddress>"
                                                   "chef@example.test</t:EmailAddress></t:Mailbox></t:DistinguishedFolderId></m:FolderIds>"),
        std::string::npos);

    Queue("UpdateFolder", Envelope("<m:UpdateFolderResponse><m:ResponseMessages><m:UpdateFolderResponseMessage ResponseClass=\"Success\">"
                                   "<m:ResponseCode>NoError</m:ResponseCode></m:UpdateFolderResponseMessage></m:ResponseMessages></m:UpdateFolderResponse>"));
    // Without the prefix the value is sent unchanged as a plain folder ID, so the same resource
    // now takes the other path.
    resource.ServerId = "folder-id==";
    Session->SetFolderPermissions(resource, permissions);
    const std::string body = Fake->Bodies("UpdateFolder").at(0);
    EXPECT_NE(body.find("<t:FolderChange><t:FolderId Id=\"folder-id==\" />"), std::string::npos);
    // A standard level is sent alone, since it already implies the single rights. The Default
    // entry also has to go back as a distinguished user and not as an SMTP address.
    EXPECT_NE(body.find("<t:Permission><t:UserId><t:DistinguishedUser>Default</t:DistinguishedUser></t:UserId>"
                        "<t:PermissionLevel>None</t:PermissionLevel></t:Permission>"),
        std::string::npos);
    // A custom level spells out every right, in this order. Values are normalised on the way: "1"
    // was read as true and is written as "true", "custom" becomes "Custom", and the absent
    // ReadItems, read as allowed, becomes "FullDetails".
    EXPECT_NE(body.find("<t:Permission><t:UserId><t:PrimarySmtpAddress>Bert@example.test</t:PrimarySmtpAddress></t:UserId>"
                        "<t:CanCreateItems>true</t:CanCreateItems><t:CanCreateSubFolders>true</t:CanCreateSubFolders>"
                        "<t:IsFolderOwner>false</t:IsFolderOwner><t:IsFolderVisible>true</t:IsFolderVisible><t:IsFolderContact>false"
                        "</t:IsFolderContact><t:EditItems>Owned</t:EditItems><t:DeleteItems>All</t:DeleteItems>"
                        "<t:ReadItems>FullDetails</t:ReadItems><t:PermissionLevel>Custom</t:PermissionLevel></t:Permission>"),
        std::string::npos);

    // Two ways to have no folder: a prefix followed only by blanks, and a blank ID. They give
    // different messages, and the final count shows that the refused write sent nothing.
    TOutlookResource broken;
    broken.ServerId = "distinguished:  ";
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->SetFolderPermissions(broken, {}); }),
        "The Exchange resource has no distinguished folder ID.");
    broken.ServerId = " ";
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->GetFolderPermissions(broken); }), "The Exchange resource has no folder ID.");
    EXPECT_EQ(Fake->Requests("UpdateFolder").size(), 1u);
}

// ---- Inbox rules, meeting tracking, mail tips

// Two rules as a server sends them with its own prefix, declared only on the answer's root.
json RuleMailbox()
{
    // r1 is an ordinary rule, r2 is marked as not supported and so becomes read-only, and r3 tests
    // weak data: the priority "x" is read as 0 and missing conditions become a JSON null.
    return {{"rulesNamespaces", "xmlns:x=\"" + T + "\""},
        {"rules",
            {"<x:Rule><x:RuleId>r1</x:RuleId><x:DisplayName>Chef</x:DisplayName><x:Priority>1</x:Priority><x:IsEnabled>true</x:IsEnabled>"
             "<x:Conditions><x:ContainsSubjectStrings><x:String>Grüße &amp; mehr</x:String></x:ContainsSubjectStrings></x:Conditions>"
             "<x:Actions><x:MoveToFolder><x:FolderId Id=\"f-chef\"/></x:MoveToFolder></x:Actions></x:Rule>",
                "<x:Rule><x:RuleId>r2</x:RuleId><x:DisplayName>Alt</x:DisplayName><x:Priority>2</x:Priority><x:IsEnabled>false</x:IsEnabled>"
                "<x:IsNotSupported>true</x:IsNotSupported><x:Actions><x:Delete>true</x:Delete></x:Actions></x:Rule>",
                "<x:Rule><x:RuleId>r3</x:RuleId><x:DisplayName>Weg</x:DisplayName><x:Priority>x</x:Priority><x:IsEnabled>1</x:IsEnabled></x:Rule>"}}};
}

TEST_F(ExchangeOutlookSessionTest, RulesKeepTheServerXmlAndTravelBackReadably)
{
    Mailbox(RuleMailbox());
    std::vector<TOutlookServerRule> rules = Session->GetServerRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].Id, Core::StableEntityId("exchange-inbox-rule:acc-1", "r1"));
    EXPECT_EQ(rules[0].Name, "Chef");
    EXPECT_EQ(rules[0].Priority, 1);
    EXPECT_TRUE(rules[0].IsEnabled);
    EXPECT_TRUE(rules[1].IsReadOnly);
    EXPECT_EQ(rules[2].Priority, 0);
    EXPECT_EQ(rules[2].ConditionsJson, "{\"ewsXml\":null}");
    // Pure ASCII with \u escapes, and the prefix's declaration kept with the part.
    EXPECT_EQ(rules[0].ConditionsJson.find("\xc3"), std::string::npos);
    // The umlaut is escaped at the JSON level while "&amp;" stays as it is, because the value is
    // raw XML inside a JSON string. Unescaping it here would make the stored fragment malformed.
    EXPECT_NE(rules[0].ConditionsJson.find("Gr\\u00FC\\u00DFe &amp; mehr"), std::string::npos);
    EXPECT_NE(rules[0].ConditionsJson.find("xmlns:x="), std::string::npos);

    // Unchanged rules go back as set operations the server can read; r3 is dropped.
    rules.pop_back();
    // The given list is the wanted state, compared with what the server holds. r1 is set again, r3
    // is deleted because it is missing from the list, and r2 is left alone because it is
    // read-only.
    Session->SetServerRules(rules);
    ASSERT_EQ(Fake->Requests("UpdateInboxRules").size(), 1u);
    EXPECT_EQ(Fake->Requests("UpdateInboxRules")[0]["status"], 200);
    const std::string body = Fake->Bodies("UpdateInboxRules").at(0);
    EXPECT_NE(body.find("<m:RemoveOutlookRuleBlob>true</m:RemoveOutlookRuleBlob><m:Operations><t:DeleteRuleOperation><t:RuleId>r3"),
        std::string::npos);
    EXPECT_EQ(body.find("<t:RuleId>r2</t:RuleId>"), std::string::npos); // read-only: neither set nor deleted
    EXPECT_NE(body.find("<t:SetRuleOperation><t:Rule><t:RuleId>r1</t:RuleId><t:DisplayName>Chef</t:DisplayName><t:Priority>1</t:Priority>"
                        "<t:IsEnabled>true</t:IsEnabled><x:Conditions"),
        std::string::npos);
    // r1 has no exceptions, and the absent part is sent as an empty element instead of being left
    // out.
    EXPECT_NE(body.find("<t:Exceptions />"), std::string::npos);
    std::vector<TOutlookServerRule> after = Session->GetServerRules();
    ASSERT_EQ(after.size(), 2u);
    // Reading again after the write would reveal an umlaut damaged or escaped twice on the round
    // trip.
    EXPECT_NE(after[0].ConditionsJson.find("Gr\\u00FC\\u00DFe &amp; mehr"), std::string::npos);
    EXPECT_NE(after[0].ActionsJson.find("f-chef"), std::string::npos);
}

TEST_F(ExchangeOutlookSessionTest, StoredRuleXmlWithoutDeclarationsIsDeclaredOnTheWayOut)
{
    Mailbox({{"rules", json::array()}});
    TOutlookServerRule legacy;
    legacy.Name = "Neu <1>";
    legacy.Priority = 3;
    // The prefix "a" is used but nowhere declared, so the fragment alone cannot be parsed with
    // namespaces. On the way out the session binds it to the types namespace at the fragment's
    // root element.
    legacy.ConditionsJson = "{\"ewsXml\":\"<a:Conditions><a:FromAddresses><a:Address><a:EmailAddress>x@y</a:EmailAddress>"
                            "</a:Address></a:FromAddresses></a:Conditions>\"}";
    // Text that is not JSON must not stop the write; the request still goes out and the server
    // accepts it.
    legacy.ActionsJson = "kein json";
    TOutlookServerRule empty;
    empty.Name = "Leer";
    Session->SetServerRules({legacy, empty});
    ASSERT_EQ(Fake->Requests("UpdateInboxRules").size(), 1u);
    EXPECT_EQ(Fake->Requests("UpdateInboxRules")[0]["status"], 200);
    const std::string body = Fake->Bodies("UpdateInboxRules").at(0);
    EXPECT_NE(body.find("<t:CreateRuleOperation><t:Rule><t:DisplayName>Neu &lt;1&gt;</t:DisplayName>"), std::string::npos);
    EXPECT_NE(body.find("<a:Conditions xmlns:a=\"" + T + "\">"), std::string::npos);
    // Comes from the rule that has only a name: parts without content are written as empty
    // elements.
    EXPECT_NE(body.find("<t:Conditions /><t:Exceptions /><t:Actions />"), std::string::npos);
    std::vector<TOutlookServerRule> rules = Session->GetServerRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_NE(rules[0].ConditionsJson.find("x@y"), std::string::npos);

    // Nothing deletable and nothing given: no request.
    Fake->Control("/__reset");
    Mailbox(json::object());
    Session->SetServerRules({});
    // The current rules are still read, since only they can tell whether something has to be
    // deleted. With nothing to do, the update request is left out.
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"GetInboxRules"}));
}

TEST_F(ExchangeOutlookSessionTest, MeetingTrackingPerAttendeeList)
{
    // A blank item ID gives an empty list here, not an exception as in GetVotingInformation, and
    // causes no request.
    EXPECT_TRUE(Session->GetMeetingTracking(" ", "apt-1").empty());
    EXPECT_TRUE(Fake->Log().empty());
    Queue("GetItem", GetItemAnswer(
                         "<t:CalendarItem><t:Organizer><t:Mailbox><t:EmailAddress>chef@example.test</t:EmailAddress></t:Mailbox></t:Organizer>"
                         "<t:RequiredAttendees><t:Attendee><t:Mailbox><t:Name>Bert</t:Name><t:EmailAddress>Bert@example.test</t:EmailAddress></t:Mailbox>"
                         "<t:ResponseType>Accept</t:ResponseType><t:LastResponseTime>2026-03-01T10:00:00+01:00</t:LastResponseTime></t:Attendee>"
                         "<t:Attendee><t:Mailbox><t:EmailAddress>raum@example.test</t:EmailAddress></t:Mailbox><t:ResponseType>NoResponseReceived</t:ResponseType></t:Attendee>"
                         "</t:RequiredAttendees>"
                         "<t:OptionalAttendees><t:Attendee><t:Mailbox><t:Name>Ohne</t:Name></t:Mailbox><t:ResponseType>declined</t:ResponseType></t:Attendee></t:OptionalAttendees>"
                         "<t:Resources><t:Attendee><t:Mailbox><t:EmailAddress>raum@example.test</t:EmailAddress></t:Mailbox><t:ResponseType>Unknown</t:ResponseType></t:Attendee></t:Resources>"
                         "</t:CalendarItem>"));
    std::vector<TMeetingTrackingEntry> entries = Session->GetMeetingTracking("cal-item", "apt-1");
    // One required attendee plus the room, one optional and one resource make four entries. The
    // organizer is part of the item but is not counted as an attendee.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].DisplayName, "Bert");
    EXPECT_EQ(entries[0].Status, mtsAccepted);
    // The server's time carries an offset: 10:00 at +01:00 is stored as 09:00 UTC.
    EXPECT_EQ(entries[0].ResponseUtc, ParseEwsDateTime("2026-03-01T09:00:00Z"));
    // The ID joins the lower-case address with a number. The address alone would not do, as the
    // room appears both as a required attendee and as a resource and needs two different IDs,
    // which is checked below.
    EXPECT_EQ(entries[0].Id, Core::StableEntityId("exchange-meeting-attendee:apt-1", "bert@example.test:0"));
    EXPECT_EQ(entries[1].Status, mtsNotResponded);
    EXPECT_EQ(entries[2].Role, marOptional);
    // An attendee without an address is kept with an empty one, unlike a delegate or a folder
    // permission, so no response gets lost.
    EXPECT_EQ(entries[2].Address, "");
    EXPECT_EQ(entries[2].Status, mtsDeclined);
    EXPECT_EQ(entries[3].Role, marResource);
    // "Unknown" and "NoResponseReceived" are different states: the first maps to no status, the
    // second to an attendee who has not responded.
    EXPECT_EQ(entries[3].Status, mtsNone);
    EXPECT_NE(entries[1].Id, entries[3].Id);
    EXPECT_EQ(entries[3].AppointmentId, "apt-1");
}

TEST_F(ExchangeOutlookSessionTest, MailTipsAndTheResponseCheck)
{
    // The text consists only of separators and blanks, so no recipient is left and no request is
    // made.
    EXPECT_TRUE(Session->GetMailTips(";, ;").empty());
    EXPECT_TRUE(Fake->Log().empty());
    Mailbox({{"mailTips",
        {{"bert@example.test",
             "<t:PendingMailTips/><t:OutOfOffice><t:ReplyBody><t:Message>Im Urlaub</t:Message></t:ReplyBody></t:OutOfOffice>"
             "<t:MailboxFull>true</t:MailboxFull><t:CustomMailTip>Bitte kurz</t:CustomMailTip><t:DeliveryRestricted>true</t:DeliveryRestricted>"},
            {"team@example.test", "<t:TotalMemberCount>12</t:TotalMemberCount><t:ExternalMemberCount>2</t:ExternalMemberCount>"}}}});
    // Both semicolon and comma separate addresses. Each part is trimmed, and the empty part after
    // the last comma is dropped, which leaves two recipients.
    std::vector<TMailTip> tips = Session->GetMailTips(" bert@example.test ;team@example.test,");
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[0].Address, "bert@example.test");
    EXPECT_EQ(tips[0].AutomaticReply, "Im Urlaub");
    EXPECT_TRUE(tips[0].IsMailboxFull);
    EXPECT_TRUE(tips[0].IsRestricted);
    EXPECT_EQ(tips[0].CustomTip, "Bitte kurz");
    EXPECT_FALSE(tips[0].IsExternal);
    EXPECT_EQ(tips[1].TotalMemberCount, 12);
    // Follows from the external member count: 2 of the 12 members are enough to mark the whole
    // group as external. The first recipient reports no such count and stays internal.
    EXPECT_TRUE(tips[1].IsExternal);
    const std::string body = Fake->Bodies("GetMailTips").at(0);
    EXPECT_NE(body.find("<m:SendingAs><t:EmailAddress>anna@example.test</t:EmailAddress></m:SendingAs><m:Recipients><t:Mailbox>"
                        "<t:EmailAddress>bert@example.test</t:EmailAddress></t:Mailbox><t:Mailbox><t:EmailAddress>team@example.test"),
        std::string::npos);

    // Every response message must succeed, not only the first.
    Queue("GetMailTips", Envelope("<m:GetMailTipsResponse><m:ResponseCode>NoError</m:ResponseCode><m:ResponseMessages>"
                                  "<m:MailTipsResponseMessageType><m:ResponseCode>NoError</m:ResponseCode></m:MailTipsResponseMessageType>"
                                  "<m:MailTipsResponseMessageType><m:ResponseCode>ErrorMailRecipientNotFound</m:ResponseCode>"
                                  "</m:MailTipsResponseMessageType></m:ResponseMessages></m:GetMailTipsResponse>"));
    // The outer code and the first message both say NoError, so only a check that walks through
    // all messages finds the second one's error.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Session->GetMailTips("a@b;c@d"); }),
        "MailTips read: Exchange meldet ErrorMailRecipientNotFound.");
    // An answer without any response code must count as a failure; taking it as success would pass
    // off an unreadable answer as "no tips".
    Queue("GetMailTips", Envelope("<m:GetMailTipsResponse/>"));
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Session->GetMailTips("a@b"); }),
        "MailTips read: Exchange lieferte keinen auswertbaren Rückgabecode.");
}

}
}
