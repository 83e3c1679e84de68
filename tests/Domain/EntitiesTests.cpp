/*
 * Default-constructs the domain records and compares their fields with the values a new record
 * must start with. Nothing is stored or loaded, so a failure here points at a member's initial
 * value and not at the database. Two tests go further: one puts sizes above 32 bits into a message
 * and an attachment, the other changes a copied appointment and looks at the original. The tests
 * share no state and can run in any order.
 */
#include "Domain/Entities.h"

#include <gtest/gtest.h>

// The defaults of a new record are what a new store row receives, so they are part of
// the behaviour: a changed default changes every account, appointment or rule created
// without setting the field.

using namespace Velmora::Domain;
using Velmora::Core::TDateTime;

TEST(MailAccountSettingsDefaults, AreThoseOfANewSettingsRow)
{
    // The record is const and has no initializer. Unless the type has a constructor of its own,
    // C++ accepts that only if its plain members have default values, so a number added without
    // one stops the build here instead of holding a random value.
    const TMailAccountSettings settings;
    EXPECT_EQ(settings.IncomingPort, 993);
    EXPECT_EQ(settings.IncomingSecurity, "tls");
    EXPECT_EQ(settings.OutgoingPort, 587);
    EXPECT_EQ(settings.OutgoingSecurity, "starttls");
    EXPECT_EQ(settings.AuthMode, "password");
    // The tenant has a value from the start although no provider is chosen yet, so a filled tenant
    // does not show that OAuth is in use.
    EXPECT_EQ(settings.OAuthTenant, "common");
    EXPECT_EQ(settings.SyncDays, 90);
    EXPECT_EQ(settings.SyncLimit, 250);
    // No secret is kept and no OAuth provider or DAV address is set until the account
    // dialog fills them in.
    EXPECT_EQ(settings.CredentialKey, "");
    EXPECT_EQ(settings.OAuthProvider, "");
    EXPECT_EQ(settings.OAuthClientId, "");
    EXPECT_EQ(settings.CalDavUrl, "");
    EXPECT_EQ(settings.CardDavUrl, "");
}

TEST(MailFolderDefaults, AreAnOrdinaryLocalFolder)
{
    const TMailFolder folder;
    EXPECT_EQ(folder.Kind, mfkCustom);
    EXPECT_EQ(folder.ServerId, "");
    EXPECT_EQ(folder.ParentId, "");
    EXPECT_EQ(folder.UnreadCount, 0);
}

TEST(MailMessageDefaults, AreAnOrdinaryUnsentMessageOfNormalPriority)
{
    const TMailMessage message;
    EXPECT_EQ(message.Priority, mpNormal);
    EXPECT_EQ(message.SendState, mssNone);
    EXPECT_EQ(message.MeetingKind, mmkNone);
    EXPECT_EQ(message.SecurityMode, msmNone);
    EXPECT_EQ(message.BodyKind, mbkPlainText);
    // A date that was never set is recognised by IsNone, not by comparing it with some early date.
    EXPECT_TRUE(message.ReceivedUtc.IsNone());
    EXPECT_TRUE(message.SentUtc.IsNone());
    EXPECT_TRUE(message.DeferredUntilUtc.IsNone());
    EXPECT_FALSE(message.IsRead);
    EXPECT_FALSE(message.IsFlagged);
    // Summary columns are empty or 0 on records that were not read from a list query.
    EXPECT_EQ(message.SummarySizeBytes, 0);
    EXPECT_EQ(message.SummaryCategoryColor, 0u);
    EXPECT_EQ(message.SummaryCategoryText, "");
    EXPECT_TRUE(message.SummaryEffectiveDateUtc.IsNone());
}

TEST(MailMessage, HoldsSizesBeyondThirtyTwoBits)
{
    TMailMessage message;
    // 5,000,000,000 is above 4,294,967,295, the largest unsigned 32-bit number. In a 32-bit field
    // it would wrap to 705,032,704 and the comparison below would fail.
    message.SummarySizeBytes = 5'000'000'000;
    TMailAttachment attachment;
    attachment.SizeBytes = 5'000'000'000;
    EXPECT_EQ(message.SummarySizeBytes, 5'000'000'000);
    EXPECT_EQ(attachment.SizeBytes, 5'000'000'000);
}

TEST(MailAttachmentDefaults, AreAnUndownloadedOctetStream)
{
    const TMailAttachment attachment;
    EXPECT_EQ(attachment.ContentType, "application/octet-stream");
    EXPECT_EQ(attachment.SizeBytes, 0);
    EXPECT_FALSE(attachment.IsInline);
    EXPECT_EQ(attachment.LocalPath, "");
}

TEST(AutomaticReplySettingsDefaults, AreOffWithAudienceNoneNotEmpty)
{
    const TAutomaticReplySettings settings;
    EXPECT_FALSE(settings.Enabled);
    EXPECT_FALSE(settings.Scheduled);
    // The audience is the word "none", so code that asks whether the text is empty does not
    // recognise the default.
    EXPECT_EQ(settings.ExternalAudience, "none");
    EXPECT_TRUE(settings.StartUtc.IsNone());
    EXPECT_TRUE(settings.EndUtc.IsNone());
}

TEST(MailOperationDefaults, HaveNoAttemptsYet)
{
    const TMailOperation operation;
    EXPECT_EQ(operation.AttemptCount, 0);
    EXPECT_EQ(operation.LastError, "");
    EXPECT_EQ(operation.TargetFolderId, "");
}

TEST(MailCalendarDefaults, AreBlueAndOwn)
{
    const TMailCalendar calendar;
    // The comparison covers all 32 bits, so the upper byte FF is part of the default: 0x003399FF
    // would fail.
    EXPECT_EQ(calendar.Color, 0xFF3399FFu);
    EXPECT_FALSE(calendar.IsShared);
    EXPECT_FALSE(calendar.IsReadOnly);
    EXPECT_EQ(calendar.OwnerAddress, "");
}

TEST(AppointmentDefaults, ShowBusyRemindFifteenMinutesAheadAndUseUtcZones)
{
    const TAppointment appointment;
    EXPECT_EQ(appointment.ShowAs, csaBusy);
    EXPECT_EQ(appointment.Recurrence, rkNone);
    // The interval starts at 1 because a series that advanced by 0 would stay on its first date.
    EXPECT_EQ(appointment.RecurrenceInterval, 1);
    // No month has a day 0 and no year a month 0, so 0 can stand for "not set" in both fields.
    EXPECT_EQ(appointment.RecurrenceDayOfMonth, 0);
    EXPECT_EQ(appointment.RecurrenceMonth, 0);
    EXPECT_EQ(appointment.RecurrenceRange, rrkNoEnd);
    EXPECT_EQ(appointment.ReminderMinutes, 15);
    EXPECT_EQ(appointment.StartTimeZone, "UTC");
    EXPECT_EQ(appointment.EndTimeZone, "UTC");
    EXPECT_EQ(appointment.Priority, mpNormal);
    EXPECT_TRUE(appointment.AllowNewTimeProposal);
    EXPECT_TRUE(appointment.OriginalStartUtc.IsNone());
    // Only the series expansion produces occurrences.
    EXPECT_FALSE(appointment.IsOccurrence);
    EXPECT_FALSE(appointment.IsCancelled);
}

TEST(ContactDefaults, AreAPersonWithAnEmptyCertificateArray)
{
    const TContact contact;
    EXPECT_EQ(contact.Kind, ckPerson);
    // "[]" is valid JSON for an empty list, while an empty text is not JSON at all, so a parser
    // can read the field of a new contact without a special case.
    EXPECT_EQ(contact.CertificatesJson, "[]");
    EXPECT_TRUE(contact.Birthday.IsNone());
    EXPECT_TRUE(contact.Anniversary.IsNone());
    EXPECT_TRUE(contact.FollowUpUtc.IsNone());
}

TEST(MailTaskDefaults, AreANotStartedTaskOfNormalPriority)
{
    const TMailTask task;
    EXPECT_EQ(task.State, tsNotStarted);
    EXPECT_EQ(task.Priority, mpNormal);
    EXPECT_EQ(task.AssignmentState, tasNotAssigned);
    EXPECT_EQ(task.PercentComplete, 0);
    EXPECT_TRUE(task.StartUtc.IsNone());
    EXPECT_TRUE(task.DueUtc.IsNone());
    EXPECT_TRUE(task.CompletedUtc.IsNone());
    EXPECT_TRUE(task.ReminderUtc.IsNone());
}

// The two records are compared with each other, not with constants, so a default changed in both
// passes here. The appointment test pins the values of the kind, interval, day of month, month and
// range; for days of the week, week index, end, count and exceptions the tests ask only that both
// records agree.
TEST(MailTaskDefaults, RecurrenceFieldsMatchThoseOfAnAppointment)
{
    const TMailTask task;
    const TAppointment appointment;
    EXPECT_EQ(task.Recurrence, appointment.Recurrence);
    EXPECT_EQ(task.RecurrenceInterval, appointment.RecurrenceInterval);
    EXPECT_EQ(task.RecurrenceDaysOfWeek, appointment.RecurrenceDaysOfWeek);
    EXPECT_EQ(task.RecurrenceDayOfMonth, appointment.RecurrenceDayOfMonth);
    EXPECT_EQ(task.RecurrenceMonth, appointment.RecurrenceMonth);
    EXPECT_EQ(task.RecurrenceWeekIndex, appointment.RecurrenceWeekIndex);
    EXPECT_EQ(task.RecurrenceRange, appointment.RecurrenceRange);
    EXPECT_EQ(task.RecurrenceEndUtc, appointment.RecurrenceEndUtc);
    EXPECT_EQ(task.RecurrenceCount, appointment.RecurrenceCount);
    EXPECT_EQ(task.RecurrenceExceptions, appointment.RecurrenceExceptions);
}

TEST(NoteDefaults, AreYellow)
{
    const TNote note;
    EXPECT_EQ(note.Color, 0xFFFFFF00u);
    EXPECT_TRUE(note.CreatedUtc.IsNone());
    EXPECT_TRUE(note.UpdatedUtc.IsNone());
}

TEST(PimOperationDefaults, AreASaveWithNoAttemptsYet)
{
    const TPimOperation operation;
    // An operation whose kind was never assigned counts as a save, so code that queues another
    // kind has to set it.
    EXPECT_EQ(operation.OperationKind, pokSave);
    EXPECT_EQ(operation.AttemptCount, 0);
    EXPECT_FALSE(operation.BoolValue);
}

TEST(MailRuleDefaults, AreEnabledAndStopProcessing)
{
    const TMailRule rule;
    EXPECT_TRUE(rule.IsEnabled);
    // A rule made without setting this field ends the processing once it applies; letting later
    // rules run as well takes an explicit false.
    EXPECT_TRUE(rule.StopProcessing);
    EXPECT_EQ(rule.SortOrder, 0);
    EXPECT_EQ(rule.ConditionValue, "");
    EXPECT_EQ(rule.ActionValue, "");
}

TEST(QuickStepDefaults, HaveNoCategoryAndNoForwardAddress)
{
    const TQuickStep step;
    EXPECT_EQ(step.CategoryId, "");
    EXPECT_EQ(step.ForwardTo, "");
}

TEST(WritingTemplateDefaults, AreANonDefaultQuickPart)
{
    const TWritingTemplate writingTemplate;
    EXPECT_EQ(writingTemplate.Kind, wtkQuickPart);
    EXPECT_FALSE(writingTemplate.IsDefault);
    // A signature has two separate default flags, one for new messages and one for replies, and
    // neither is set on a new record.
    const TMailSignature signature;
    EXPECT_FALSE(signature.IsDefaultNew);
    EXPECT_FALSE(signature.IsDefaultReply);
}

TEST(Records, CopiesAreIndependentValues)
{
    TAppointment original;
    original.Subject = "Planung";
    original.StartUtc = TDateTime::Encode(2024, 3, 9, 7, 5);
    // The copy must equal the original before it is changed; otherwise the inequality at the end
    // would prove nothing.
    TAppointment copy = original;
    EXPECT_EQ(copy, original);
    copy.Subject = "Review";
    // The result of AddHours is assigned back: the copy moves from 07:05 to 08:05 while the
    // original has to stay at 07:05.
    copy.StartUtc = copy.StartUtc.AddHours(1);
    EXPECT_EQ(original.Subject, "Planung");
    EXPECT_EQ(original.StartUtc, TDateTime::Encode(2024, 3, 9, 7, 5));
    // An equality operator that left out both Subject and StartUtc would still call the two
    // records equal and fail here.
    EXPECT_NE(copy, original);
}
