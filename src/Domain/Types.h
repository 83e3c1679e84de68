#pragma once

// The enumerations of mail, calendars, contacts, tasks, notes and the mail automation.
// Every one of them is stored as its ordinal number (0 for the first value) in the store
// and in queued server operations, so the order of the values is part of the file
// format: new values go at the end, existing ones never move.

#include <cstdint>

namespace Velmora::Domain {

// ---- Mail ------------------------------------------------------------------------------

// Role of a folder: an ordinary folder, the seven standard folders every account has
// exactly one of (1 to 7), and search folders.
enum TMailFolderKind : int32_t {
    mfkCustom,
    mfkInbox,
    mfkDrafts,
    mfkSent,
    mfkDeleted,
    mfkJunk,
    mfkArchive,
    mfkOutbox,
    mfkSearch,
};

// Importance of a message; appointments and tasks use it as well.
enum TMailPriority : int32_t {
    mpLow,
    mpNormal,
    mpHigh,
};

// Which of a message's bodies is the original.
enum TMailBodyKind : int32_t {
    mbkPlainText,
    mbkHtml,
};

// S/MIME treatment wanted when a message is sent.
enum TMailSecurityMode : int32_t {
    msmNone,
    msmSign,
    msmEncrypt,
    msmSignAndEncrypt,
};

// Position of a message in the sending cycle. mssNone is received or ordinary mail;
// mssFailed keeps the error in the message's LastError; mssPreparing is the copying of
// attachments before a message is queued. mssPossiblySent: the message's data went to
// the server without a final reply (a lost connection, a kill): it may have gone out, so
// it is never sent again unasked; the user sends it again or files it as sent.
enum TMailSendState : int32_t {
    mssNone,
    mssDraft,
    mssQueued,
    mssSending,
    mssSent,
    mssFailed,
    mssPreparing,
    mssPreparationFailed,
    mssPossiblySent,
};

// Meeting role of a message.
enum TMeetingMessageKind : int32_t {
    mmkNone,
    mmkRequest,
    mmkResponse,
    mmkCancellation,
};

// Sort keys of message lists.
enum TMailMessageSortField : int32_t {
    mmsReceived,
    mmsSender,
    mmsRecipient,
    mmsSubject,
    mmsSize,
    mmsCategory,
    mmsMessageType,
    mmsAttachments,
    mmsAccount,
    mmsPriority,
};

// Kinds of queued server changes: read state, flag state, move and delete of a message;
// delete, empty, create, rename, move and copy of a folder; a message's category list.
enum TMailOperationKind : int32_t {
    mokSetRead,
    mokSetFlag,
    mokMove,
    mokDelete,
    mokDeleteFolder,
    mokEmptyTrash,
    mokCreateFolder,
    mokRenameFolder,
    mokMoveFolder,
    mokCopyFolder,
    mokSetCategories,
};

// ---- Calendars, contacts, tasks, notes -------------------------------------------------

// Answer to a meeting request.
enum TMeetingResponseKind : int32_t {
    mrkAccept,
    mrkTentative,
    mrkDecline,
};

// Free/busy state of an availability slot.
enum TAvailabilityState : int32_t {
    avsUnknown,
    avsFree,
    avsTentative,
    avsBusy,
    avsOutOfOffice,
    avsWorkingElsewhere,
};

enum TContactKind : int32_t {
    ckPerson,
    ckDistributionList,
};

// How an appointment shows in free/busy views.
enum TCalendarShowAs : int32_t {
    csaFree,
    csaWorkingElsewhere,
    csaTentative,
    csaBusy,
    csaOutOfOffice,
};

enum TTaskState : int32_t {
    tsNotStarted,
    tsInProgress,
    tsCompleted,
    tsWaiting,
    tsDeferred,
};

enum TTaskAssignmentState : int32_t {
    tasNotAssigned,
    tasWaitingForAcceptance,
    tasAccepted,
    tasDeclined,
    tasCompleted,
};

// Recurrence pattern; the relative patterns use the week index and the weekday list.
enum TRecurrenceKind : int32_t {
    rkNone,
    rkDaily,
    rkWeekly,
    rkMonthly,
    rkYearly,
    rkRelativeMonthly,
    rkRelativeYearly,
};

// How a series ends.
enum TRecurrenceRangeKind : int32_t {
    rrkNoEnd,
    rrkEndDate,
    rrkNumbered,
};

// Week of the month of a relative pattern.
enum TRecurrenceWeekIndex : int32_t {
    rwiFirst,
    rwiSecond,
    rwiThird,
    rwiFourth,
    rwiLast,
};

enum TReminderKind : int32_t {
    rmkAppointment,
    rmkTask,
};

// Kind of item in the pending PIM operation queue.
enum TPimEntityKind : int32_t {
    pekContact,
    pekTask,
    pekNote,
    pekAppointment,
};

enum TPimOperationKind : int32_t {
    pokSave,
    pokDelete,
    // The deletion of a resource that a save the user cancelled and then discarded may have
    // made: carried out once the server holds it, waiting quietly while it does not.
    pokDeleteWhenMade,
    // The removal of an appointment's resource from the calendar it was moved out of: carried
    // out, with the source account's credentials, once the moved copy is stored in its new
    // calendar's collection (or the user deleted it there meanwhile).
    pokMoveAway,
    // A change the user discarded after its save was cancelled when the request may already
    // have reached the server: the earlier version is put back (see the appointment
    // service's DiscardUncertainWrite).
    pokRestoreEarlier,
};

// ---- Mail automation and writing aids --------------------------------------------------

// The test of a client-side rule. The text conditions compare case-insensitively and
// match when the searched text contains the rule's ConditionValue:
// rckFromContains searches sender address + " " + sender name, rckRecipientContains the
// To list + " " + the Cc list, rckBodyContains the plain body + " " + the HTML body.
// rckHighPriority matches mpHigh, rckMeetingRequest matches mmkRequest.
enum TRuleConditionKind : int32_t {
    rckAlways,
    rckFromContains,
    rckSubjectContains,
    rckRecipientContains,
    rckHasAttachments,
    rckBodyContains,
    rckUnread,
    rckFlagged,
    rckHighPriority,
    rckMeetingRequest,
    rckNoAttachments,
};

// What a rule does to a matching message. rakMoveToFolder moves to the standard folder
// whose TMailFolderKind ordinal is the rule's ActionValue (0 when the text is no number);
// rakAssignCategory assigns the category whose identifier is ActionValue when it is a
// valid identifier; rakDelete, rakArchive and rakJunk move to the folder of kind
// mfkDeleted, mfkArchive and mfkJunk.
enum TRuleActionKind : int32_t {
    rakMoveToFolder,
    rakMarkRead,
    rakFlag,
    rakAssignCategory,
    rakDelete,
    rakMarkUnread,
    rakClearFlag,
    rakArchive,
    rakJunk,
};

// The action of a quick step. The moving kinds use the folder of the step's
// TargetFolderKind in the message's account; the categorising kinds assign its
// CategoryId first; qsaMoveAndMarkRead and qsaMoveCategorizeAndMarkRead mark the message
// read before moving it. qsaForward changes nothing in the store: the caller opens a
// forward to the step's ForwardTo address.
enum TQuickStepActionKind : int32_t {
    qsaMove,
    qsaCategorize,
    qsaMarkRead,
    qsaFlag,
    qsaMoveAndMarkRead,
    qsaForward,
    qsaArchive,
    qsaDelete,
    qsaMarkUnread,
    qsaClearFlag,
    qsaMoveAndCategorize,
    qsaMoveCategorizeAndMarkRead,
};

// A quick part is a text block inserted at the cursor; a stationery is a letter layout
// for new messages.
enum TWritingTemplateKind : int32_t {
    wtkQuickPart,
    wtkStationery,
};

}
