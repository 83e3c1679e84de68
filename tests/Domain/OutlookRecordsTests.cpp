/*
 * Guards the stored form and the initial values of the record types. The enumeration types, their
 * ordinals and two size fields are checked while compiling, so a change there stops the build.
 * Defaults are checked at run time: StatedDefaults builds a table of text pairs from fresh
 * records, and each row becomes a test of its own. A last test checks that a copied record has its
 * own option list.
 */
#include "Domain/Outlook.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

using namespace Velmora::Domain;
using Velmora::Core::TDateTime;

// The ordinals are stored in the store files and in the key of the capability rows: a
// value that moves changes the meaning of every stored row.

namespace {

// Demands exactly int32_t: an unsigned or a 64-bit underlying type fails as well, even if every
// ordinal would fit.
template <typename E>
constexpr bool IsStoredAsInt32 = std::is_same_v<std::underlying_type_t<E>, int32_t>;

}

// An enumeration is checked only if it is named here, so a new stored one has to be added by hand.
static_assert(IsStoredAsInt32<TOutlookResourceKind> && IsStoredAsInt32<TOutlookPermissionLevel>
    && IsStoredAsInt32<TDelegateMeetingDelivery> && IsStoredAsInt32<TFeatureAvailability>
    && IsStoredAsInt32<TMeetingAttendeeRole> && IsStoredAsInt32<TMeetingTrackingStatus>
    && IsStoredAsInt32<TConflictState> && IsStoredAsInt32<TComplianceLabelKind>
    && IsStoredAsInt32<TMessageClassification> && IsStoredAsInt32<TSearchFolderScope>
    && IsStoredAsInt32<TOutlookAttachmentSyncState> && IsStoredAsInt32<TSyncIssueKind>
    && IsStoredAsInt32<TOutlookFeature>);

// An enumerator inserted in the middle shifts all that follow without explicit values: one placed
// before orkSharedCalendar would turn its 2 into 3 and fail here. New ones can go at the end
// without moving any.
static_assert(orkSharedMailbox == 0);
static_assert(orkSharedMailFolder == 1);
static_assert(orkSharedCalendar == 2);
static_assert(orkSharedContacts == 3);
static_assert(orkSharedTasks == 4);
static_assert(orkSharedNotes == 5);
static_assert(orkOnlineArchive == 6);
static_assert(orkPublicFolders == 7);
static_assert(orkRecoverableItems == 8);
static_assert(orkMicrosoft365Group == 9);
static_assert(orkManagedFolder == 10);

static_assert(oplNone == 0);
static_assert(oplReviewer == 1);
static_assert(oplContributor == 2);
static_assert(oplAuthor == 3);
static_assert(oplNonEditingAuthor == 4);
static_assert(oplPublishingAuthor == 5);
static_assert(oplEditor == 6);
static_assert(oplPublishingEditor == 7);
static_assert(oplOwner == 8);
static_assert(oplCustom == 9);

static_assert(dmdDelegatesOnly == 0);
static_assert(dmdDelegatesAndMe == 1);
static_assert(dmdDelegatesAndSendInformationToMe == 2);

// The order is not a scale: fvaAvailable is 3, but 4 and 5 stand for failures, so a test such as
// "at least fvaAvailable" would let those through.
static_assert(fvaUnknown == 0);
static_assert(fvaUnavailable == 1);
static_assert(fvaReadOnly == 2);
static_assert(fvaAvailable == 3);
static_assert(fvaAccessDenied == 4);
static_assert(fvaAuthenticationFailed == 5);

static_assert(marRequired == 0);
static_assert(marOptional == 1);
static_assert(marResource == 2);
static_assert(marOrganizer == 3);

static_assert(mtsNone == 0);
static_assert(mtsOrganizer == 1);
static_assert(mtsTentative == 2);
static_assert(mtsAccepted == 3);
static_assert(mtsDeclined == 4);
static_assert(mtsNotResponded == 5);

static_assert(ocsPending == 0);
static_assert(ocsKeepLocal == 1);
static_assert(ocsKeepServer == 2);
static_assert(ocsMerged == 3);
static_assert(ocsResolved == 4);

static_assert(clkRetention == 0);
static_assert(clkSensitivity == 1);

static_assert(mcUnclassified == 0);
static_assert(mcFocused == 1);
static_assert(mcOther == 2);

// Zero is not the default here: a new TOutlookSearchFolder starts with sfsCurrentMailbox, which is
// 2. A scope left at zero means the current folder instead.
static_assert(sfsCurrentFolder == 0);
static_assert(sfsCurrentFolderTree == 1);
static_assert(sfsCurrentMailbox == 2);
static_assert(sfsAllMailboxes == 3);

static_assert(oassSynchronized == 0);
static_assert(oassPendingUpload == 1);
static_assert(oassPendingDelete == 2);
static_assert(oassFailed == 3);
static_assert(oassLocalOnly == 4);

static_assert(sikConflict == 0);
static_assert(sikMailOperation == 1);
static_assert(sikPimOperation == 2);
static_assert(sikResource == 3);

// These checks catch moved ordinals, not added ones: a feature appended after 37 compiles without
// a line here and stays unpinned until it gets one.
static_assert(ofDelegates == 0);
static_assert(ofFolderPermissions == 1);
static_assert(ofSharedResources == 2);
static_assert(ofOnlineArchive == 3);
static_assert(ofPublicFolders == 4);
static_assert(ofRecoverableItems == 5);
static_assert(ofSchedulingAssistant == 6);
static_assert(ofMeetingTracking == 7);
static_assert(ofServerRules == 8);
static_assert(ofQuickSteps == 9);
static_assert(ofFocusedInbox == 10);
static_assert(ofMailTips == 11);
static_assert(ofSnooze == 12);
static_assert(ofMentions == 13);
static_assert(ofReactions == 14);
static_assert(ofRecall == 15);
static_assert(ofRetentionLabels == 16);
static_assert(ofSensitivityLabels == 17);
static_assert(ofOfflineConflicts == 18);
static_assert(ofMicrosoft365Groups == 19);
static_assert(ofAddIns == 20);
static_assert(ofInformationRightsManagement == 21);
static_assert(ofDataLossPrevention == 22);
static_assert(ofVoting == 23);
static_assert(ofPimAttachments == 24);
static_assert(ofContactPhotos == 25);
static_assert(ofContactCertificates == 26);
static_assert(ofNativeTaskAssignment == 27);
static_assert(ofRoomFinder == 28);
static_assert(ofWorkingHours == 29);
static_assert(ofServerSearchFolders == 30);
static_assert(ofGroupContent == 31);
static_assert(ofGraphNotes == 32);
static_assert(ofComplianceAdministration == 33);
static_assert(ofExtensions == 34);
static_assert(ofCrossPlatformSmime == 35);
static_assert(ofRoamingPreferences == 36);
static_assert(ofOneNoteExport == 37); // 38 features

// Sizes are the fields that the records hold as 64-bit integers.
static_assert(std::is_same_v<decltype(TOutlookItemAttachment::SizeBytes), int64_t>);
// A 32-bit signed size would end at 2147483647 bytes, just under 2 GiB.
static_assert(std::is_same_v<decltype(TMicrosoft365GroupDriveItem::SizeBytes), int64_t>);

namespace {

// Field values as text, so that one table holds fields of every type and a failure
// shows both sides readably.
std::string Show(bool value) { return value ? "true" : "false"; }
// Both integer widths have an overload of their own, so neither type needs a conversion to be
// shown.
std::string Show(int32_t value) { return std::to_string(value); }
std::string Show(int64_t value) { return std::to_string(value); }
// The quotes make an empty string visible in a failure message. A bare literal must not be passed
// to Show: a const char* converts to bool in preference to std::string and would show as "true".
// ShowAs avoids this by converting first.
std::string Show(const std::string& value) { return "\"" + value + "\""; }
std::string Show(TDateTime value) { return value.IsNone() ? "no date" : value.ToIso8601(); }

// For an unscoped enumeration this exact match beats the promotion to int, so fvaUnknown shows as
// "ordinal 0" and not as the plain "0" of an integer field.
template <typename E>
    requires std::is_enum_v<E>
std::string Show(E value)
{
    return "ordinal " + std::to_string(static_cast<int64_t>(value));
}

// Holds one row of the table. Field also serves as the name of the test, so it must be unique and
// consist of characters that GoogleTest accepts in a name.
struct DefaultCase {
    std::string Field;
    std::string Actual;
    std::string Expected;
};

// The expected value converts implicitly to the field's own type before it is shown, so
// a row cannot pass by comparing an enumeration with an integer of the same ordinal.
template <typename T>
std::string ShowAs(std::type_identity_t<T> value)
{
    // T cannot be deduced from the argument, so the caller has to name the field's type. For
    // SizeBytes the literal 0 arrives as int64_t, for AccountId the literal "" as std::string. A
    // plain integer given for an enumeration field does not compile.
    return Show(value);
}

// Record {} makes a fresh value-initialized record for each row, so no row sees another's changes.
// The names are joined as text: TOutlookResource and IsEnabled give "TOutlookResource_IsEnabled".
#define DEFAULT_CASE(Record, Field, Expected) \
    DefaultCase { #Record "_" #Field, Show(Record {}.Field), ShowAs<decltype(Record {}.Field)>(Expected) }

// Covers only the fields listed; a default without a row can change unnoticed. A record and field
// pair may appear only once, since it becomes the test name.
std::vector<DefaultCase> StatedDefaults()
{
    // The working hours count minutes from midnight: 8 * 60 = 480 and 18 * 60 = 1080.
    return {
        // A new resource is enabled and read-only until the server says otherwise.
        DEFAULT_CASE(TOutlookResource, IsEnabled, true),
        DEFAULT_CASE(TOutlookResource, IsReadOnly, true),
        DEFAULT_CASE(TOutlookResource, IsAutoMapped, false),
        DEFAULT_CASE(TOutlookResource, LastSynchronizedUtc, TDateTime::None()),

        DEFAULT_CASE(TOutlookCapability, Availability, fvaUnknown),
        DEFAULT_CASE(TOutlookCapability, CheckedUtc, TDateTime::None()),

        DEFAULT_CASE(TOutlookConflict, State, ocsPending),
        DEFAULT_CASE(TOutlookConflict, ResolvedUtc, TDateTime::None()),

        DEFAULT_CASE(TComplianceLabel, IsActive, true),
        DEFAULT_CASE(TComplianceLabel, IsDefault, false),

        DEFAULT_CASE(TOutlookServerRule, IsEnabled, true),
        DEFAULT_CASE(TOutlookServerRule, IsReadOnly, false),
        DEFAULT_CASE(TOutlookServerRule, StopProcessing, false),
        DEFAULT_CASE(TOutlookServerRule, ConditionsJson, "[]"),
        DEFAULT_CASE(TOutlookServerRule, ActionsJson, "[]"),
        DEFAULT_CASE(TOutlookServerRule, ExceptionsJson, "[]"),

        DEFAULT_CASE(TOutlookQuickStep, AccountId, ""), // all accounts
        DEFAULT_CASE(TOutlookQuickStep, ActionsJson, "[]"),
        DEFAULT_CASE(TOutlookQuickStep, RequiresConfirmation, false),

        DEFAULT_CASE(TOutlookMessageState, Classification, mcUnclassified),
        DEFAULT_CASE(TOutlookMessageState, SnoozedUntilUtc, TDateTime::None()), // not snoozed
        DEFAULT_CASE(TOutlookMessageState, MentionsJson, "[]"),
        DEFAULT_CASE(TOutlookMessageState, ReactionsJson, "[]"),

        // A new search folder searches the current mailbox, attachments and properties
        // included.
        DEFAULT_CASE(TOutlookSearchFolder, Scope, sfsCurrentMailbox),
        DEFAULT_CASE(TOutlookSearchFolder, IncludeAttachments, true),
        DEFAULT_CASE(TOutlookSearchFolder, IncludeProperties, true),
        DEFAULT_CASE(TOutlookSearchFolder, IsEnabled, true),
        DEFAULT_CASE(TOutlookSearchFolder, IsRoaming, false),
        DEFAULT_CASE(TOutlookSearchFolder, AccountId, ""), // all accounts

        DEFAULT_CASE(TOutlookItemAttachment, ContentType, "application/octet-stream"),
        DEFAULT_CASE(TOutlookItemAttachment, SizeBytes, 0),
        DEFAULT_CASE(TOutlookItemAttachment, LocalPath, ""), // not downloaded yet
        DEFAULT_CASE(TOutlookItemAttachment, SyncState, oassSynchronized),

        DEFAULT_CASE(TMicrosoft365GroupDriveItem, SizeBytes, 0),

        // Monday to Friday, 08:00 to 18:00, UTC.
        DEFAULT_CASE(TWorkingHoursProfile, TimeZone, "UTC"),
        DEFAULT_CASE(TWorkingHoursProfile, DaysOfWeek, "Monday Tuesday Wednesday Thursday Friday"),
        DEFAULT_CASE(TWorkingHoursProfile, StartMinutes, 480),
        DEFAULT_CASE(TWorkingHoursProfile, EndMinutes, 1080),
        DEFAULT_CASE(TWorkingHoursProfile, LastSynchronizedUtc, TDateTime::None()),

        DEFAULT_CASE(TTaskTrackingEntry, State, tasNotAssigned),

        DEFAULT_CASE(TOutlookVotingInformation, IsAvailable, false),
    };
}

#undef DEFAULT_CASE

class OutlookRecordDefaultTest : public testing::TestWithParam<DefaultCase> { };

TEST_P(OutlookRecordDefaultTest, NewRecordHoldsTheStatedDefault)
{
    EXPECT_EQ(GetParam().Actual, GetParam().Expected) << GetParam().Field;
}

// The function at the end replaces the running number in the test name by the field, so a single
// default can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Records, OutlookRecordDefaultTest, testing::ValuesIn(StatedDefaults()),
    [](const testing::TestParamInfo<DefaultCase>& info) { return info.param.Field; });

TEST(OutlookRecords, CopyingAVotingInformationCopiesItsOptions)
{
    TOutlookVotingInformation original;
    original.Options = { { "Ja", "" }, { "Nein", "" } };

    TOutlookVotingInformation copy = original;
    // Changes an element and the length of the copy: a shared list would show "Vielleicht" or a
    // size of 1 in the original.
    copy.Options[0].DisplayName = "Vielleicht";
    copy.Options.pop_back();

    // Has to stop the test on failure, because the next lines index both elements.
    ASSERT_EQ(original.Options.size(), 2u);
    EXPECT_EQ(original.Options[0].DisplayName, "Ja");
    EXPECT_EQ(original.Options[1].DisplayName, "Nein");
    // The records differ only in their options, so this also shows that the comparison looks into
    // the list.
    EXPECT_NE(copy, original);
}

}
