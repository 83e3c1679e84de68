/*
 * Checks the storage type and the numbers of the enumerations at compile time, so nothing here
 * runs as a test. Each enumeration gets a pair of assertions: one for its underlying type, one for
 * its values. A new enumerator appended at the end does not trip them and has to be added to its
 * list by hand.
 */
#include "Domain/Types.h"

#include <type_traits>

// Enumerations are stored by ordinal in the store files and in queued server operations:
// these assertions pin every value, so a reordering or an insertion in the middle breaks
// the build instead of silently changing the meaning of existing rows.

using namespace Velmora::Domain;

namespace {

// Demands exactly int32_t: uint32_t fails as well, although it has the same size. An enumeration
// therefore needs the type fixed in its declaration, since the compiler may otherwise choose
// another one.
template <typename E>
constexpr bool IsTypeStoredAsInt32 = std::is_same_v<std::underlying_type_t<E>, int32_t>;

}

// ---- Mail

static_assert(IsTypeStoredAsInt32<TMailFolderKind>);
// Comparing with plain numbers relies on these being unscoped enumerations; an enum class would
// not convert to int here.
static_assert(mfkCustom == 0 && mfkInbox == 1 && mfkDrafts == 2 && mfkSent == 3 && mfkDeleted == 4 && mfkJunk == 5
    && mfkArchive == 6 && mfkOutbox == 7 && mfkSearch == 8);

static_assert(IsTypeStoredAsInt32<TMailPriority>);
static_assert(mpLow == 0 && mpNormal == 1 && mpHigh == 2);

static_assert(IsTypeStoredAsInt32<TMailBodyKind>);
static_assert(mbkPlainText == 0 && mbkHtml == 1);

static_assert(IsTypeStoredAsInt32<TMailSecurityMode>);
static_assert(msmNone == 0 && msmSign == 1 && msmEncrypt == 2 && msmSignAndEncrypt == 3);

static_assert(IsTypeStoredAsInt32<TMailSendState>);
// The numbers do not follow the course of sending: mssPreparing is 6, above mssSent and mssFailed.
// A test such as "state >= mssSent" would take it in.
static_assert(mssNone == 0 && mssDraft == 1 && mssQueued == 2 && mssSending == 3 && mssSent == 4 && mssFailed == 5
    && mssPreparing == 6 && mssPreparationFailed == 7);

static_assert(IsTypeStoredAsInt32<TMeetingMessageKind>);
static_assert(mmkNone == 0 && mmkRequest == 1 && mmkResponse == 2 && mmkCancellation == 3);

static_assert(IsTypeStoredAsInt32<TMailMessageSortField>);
static_assert(mmsReceived == 0 && mmsSender == 1 && mmsRecipient == 2 && mmsSubject == 3 && mmsSize == 4
    && mmsCategory == 5 && mmsMessageType == 6 && mmsAttachments == 7 && mmsAccount == 8 && mmsPriority == 9);

static_assert(IsTypeStoredAsInt32<TMailOperationKind>);
static_assert(mokSetRead == 0 && mokSetFlag == 1 && mokMove == 2 && mokDelete == 3 && mokDeleteFolder == 4
    && mokEmptyTrash == 5 && mokCreateFolder == 6 && mokRenameFolder == 7 && mokMoveFolder == 8
    && mokCopyFolder == 9 && mokSetCategories == 10);

// ---- Calendars, contacts, tasks, notes

static_assert(IsTypeStoredAsInt32<TMeetingResponseKind>);
static_assert(mrkAccept == 0 && mrkTentative == 1 && mrkDecline == 2);

static_assert(IsTypeStoredAsInt32<TAvailabilityState>);
static_assert(avsUnknown == 0 && avsFree == 1 && avsTentative == 2 && avsBusy == 3 && avsOutOfOffice == 4
    && avsWorkingElsewhere == 5);

static_assert(IsTypeStoredAsInt32<TContactKind>);
static_assert(ckPerson == 0 && ckDistributionList == 1);

static_assert(IsTypeStoredAsInt32<TCalendarShowAs>);
// Not interchangeable with TAvailabilityState by a cast: busy is 3 in both, but
// csaWorkingElsewhere is 1, which is avsFree there, and csaFree is 0, which is avsUnknown.
static_assert(csaFree == 0 && csaWorkingElsewhere == 1 && csaTentative == 2 && csaBusy == 3 && csaOutOfOffice == 4);

static_assert(IsTypeStoredAsInt32<TTaskState>);
static_assert(tsNotStarted == 0 && tsInProgress == 1 && tsCompleted == 2 && tsWaiting == 3 && tsDeferred == 4);

static_assert(IsTypeStoredAsInt32<TTaskAssignmentState>);
// Completed is 4 here but 2 in TTaskState, so the two states of a task need separate handling.
static_assert(tasNotAssigned == 0 && tasWaitingForAcceptance == 1 && tasAccepted == 2 && tasDeclined == 3
    && tasCompleted == 4);

static_assert(IsTypeStoredAsInt32<TRecurrenceKind>);
static_assert(rkNone == 0 && rkDaily == 1 && rkWeekly == 2 && rkMonthly == 3 && rkYearly == 4
    && rkRelativeMonthly == 5 && rkRelativeYearly == 6);

static_assert(IsTypeStoredAsInt32<TRecurrenceRangeKind>);
static_assert(rrkNoEnd == 0 && rrkEndDate == 1 && rrkNumbered == 2);

static_assert(IsTypeStoredAsInt32<TRecurrenceWeekIndex>);
// Counts from 0, so adding 1 gives the week number for the first four values; rwiLast would give 5
// and needs a case of its own.
static_assert(rwiFirst == 0 && rwiSecond == 1 && rwiThird == 2 && rwiFourth == 3 && rwiLast == 4);

static_assert(IsTypeStoredAsInt32<TReminderKind>);
static_assert(rmkAppointment == 0 && rmkTask == 1);

static_assert(IsTypeStoredAsInt32<TPimEntityKind>);
// Appointment is 3 here and 0 in TReminderKind, though task is 1 in both.
static_assert(pekContact == 0 && pekTask == 1 && pekNote == 2 && pekAppointment == 3);

static_assert(IsTypeStoredAsInt32<TPimOperationKind>);
static_assert(pokSave == 0 && pokDelete == 1);

// ---- Automation and writing aids

static_assert(IsTypeStoredAsInt32<TRuleConditionKind>);
// 0 is rckAlways, so a condition kind left at zero reads as the one that names no restriction.
static_assert(rckAlways == 0 && rckFromContains == 1 && rckSubjectContains == 2 && rckRecipientContains == 3
    && rckHasAttachments == 4 && rckBodyContains == 5 && rckUnread == 6 && rckFlagged == 7
    && rckHighPriority == 8 && rckMeetingRequest == 9 && rckNoAttachments == 10);

static_assert(IsTypeStoredAsInt32<TRuleActionKind>);
static_assert(rakMoveToFolder == 0 && rakMarkRead == 1 && rakFlag == 2 && rakAssignCategory == 3 && rakDelete == 4
    && rakMarkUnread == 5 && rakClearFlag == 6 && rakArchive == 7 && rakJunk == 8);

static_assert(IsTypeStoredAsInt32<TQuickStepActionKind>);
// Numbered apart from TRuleActionKind even where the names agree: 7 is qsaDelete here but
// rakArchive there, so a value must be mapped by name when it passes from one to the other.
static_assert(qsaMove == 0 && qsaCategorize == 1 && qsaMarkRead == 2 && qsaFlag == 3 && qsaMoveAndMarkRead == 4
    && qsaForward == 5 && qsaArchive == 6 && qsaDelete == 7 && qsaMarkUnread == 8 && qsaClearFlag == 9
    && qsaMoveAndCategorize == 10 && qsaMoveCategorizeAndMarkRead == 11);

static_assert(IsTypeStoredAsInt32<TWritingTemplateKind>);
static_assert(wtkQuickPart == 0 && wtkStationery == 1);
