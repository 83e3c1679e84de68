/*
 * Turns rows of the message table into TMailMessage objects and prepares a connection for the
 * repository. ReadMessages resolves the column positions once in TMailMessageColumns, then steps
 * through the statement and fills one message per row through ReadMessage. Text passes through
 * ReadDecoded or ReadDecodedRepaired, which copy plain text directly and do the costlier work only
 * where needed. The constructor finds out which optional parts of the schema exist and registers
 * the list functions on the connection.
 */
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Mail/MailMessageColumns.h"
#include "Infrastructure/Mail/MailStoredText.h"

#include "Core/Exceptions.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Store/Schema.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

namespace Velmora::Infrastructure {

using namespace Domain;

std::string MailRepositoryNowText()
{
    return DateToStoredText(Core::TDateTime::Now());
}

// A condition to put into a larger statement, which must name the message table m and bind :now.
// Dates are compared as text, so :now has to be in the stored form that MailRepositoryNowText
// gives. A message without a state row, with an empty date or with one that has passed counts as
// not snoozed.
const std::string_view MailRowNotSnoozedSql
    = "NOT EXISTS (SELECT 1 FROM outlook_message_state s WHERE s.message_id = m.id AND s.snoozed_until_utc IS NOT NULL "
      "AND s.snoozed_until_utc <> '' AND s.snoozed_until_utc > :now)";

// Both availability flags reflect the schema as it stands now, so the tables and triggers must
// exist before the repository is constructed. Each query lives in its own block, so that it is
// gone before the functions are registered at the end.
TSqliteMailRepository::TSqliteMailRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
    {
        auto query = FConnection->Prepare("SELECT COUNT(*) AS table_count FROM sqlite_master WHERE type = 'table' AND name = :name");
        query.BindText(":name", "message_fts");
        FFullTextSearchAvailable = query.Step() && query.ColumnInteger("table_count") > 0;
    }
    {
        // The stored counts are used only while every trigger that keeps them is there.
        std::string names = "'message_folder_counts'";
        for (const auto& trigger : MessageFolderCountTriggers())
            names += ", '" + std::string(trigger.Name) + "'";
        auto query = FConnection->Prepare("SELECT COUNT(*) FROM sqlite_master WHERE name IN (" + names + ")");
        // One for the table plus one per trigger: with three triggers, four names must be found.
        // If a single trigger is missing the count falls short and the stored counts are not used,
        // since they could have drifted from the messages.
        FFolderCountsAvailable = query.Step() && query.ColumnInteger(0) == 1 + static_cast<int64_t>(MessageFolderCountTriggers().size());
    }
    // With no statement running: the engine refuses to replace a function (as a second
    // repository on the connection does) while one is.
    RegisterListFunctions(*FConnection);
}

std::shared_ptr<TSqliteMailRepository> TSqliteMailRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqliteMailRepository>(AConnection);
}

// ColumnIndex is for columns that each statement must select, FindColumn for those it may leave
// out. A new column added with ColumnIndex therefore makes every statement read this way fail
// until it selects that column. The positions hold only for the statement they were taken from.
TMailMessageColumns::TMailMessageColumns(const TSqliteStatement& q, bool AWithBodies)
    : Id(q.ColumnIndex("id"))
    , AccountId(q.ColumnIndex("account_id"))
    , FolderId(q.ColumnIndex("folder_id"))
    , ConversationId(q.ColumnIndex("conversation_id"))
    , InternetMessageId(q.ColumnIndex("internet_message_id"))
    , ServerId(q.ColumnIndex("server_id"))
    , FromName(q.ColumnIndex("from_name"))
    , FromAddress(q.ColumnIndex("from_address"))
    , ToAddresses(q.ColumnIndex("to_addresses"))
    , CcAddresses(q.ColumnIndex("cc_addresses"))
    , BccAddresses(q.ColumnIndex("bcc_addresses"))
    , Subject(q.ColumnIndex("subject"))
    , Preview(q.ColumnIndex("preview"))
    , BodyText(AWithBodies ? q.ColumnIndex("body_text") : -1)
    , BodyHtml(AWithBodies ? q.ColumnIndex("body_html") : -1)
    , BodyKind(q.ColumnIndex("body_kind"))
    , NativeMessageClass(q.ColumnIndex("native_message_class"))
    , NativePropertiesJson(q.ColumnIndex("native_properties_json"))
    , ReceivedUtc(q.ColumnIndex("received_utc"))
    , SentUtc(q.ColumnIndex("sent_utc"))
    , IsRead(q.ColumnIndex("is_read"))
    , IsFlagged(q.ColumnIndex("is_flagged"))
    , HasReminder(q.ColumnIndex("has_reminder"))
    , HasAttachments(q.ColumnIndex("has_attachments"))
    , Priority(q.ColumnIndex("priority"))
    , MeetingKind(q.ColumnIndex("meeting_kind"))
    , SendState(q.ColumnIndex("send_state"))
    , LastError(q.ColumnIndex("last_error"))
    , RequestDeliveryReceipt(q.ColumnIndex("request_delivery_receipt"))
    , RequestReadReceipt(q.ColumnIndex("request_read_receipt"))
    , ReplyToAddress(q.ColumnIndex("reply_to_address"))
    , DeferredUntilUtc(q.ColumnIndex("deferred_until_utc"))
    , SecurityMode(q.ColumnIndex("security_mode"))
    , SummarySizeBytes(q.FindColumn("summary_size_bytes"))
    , SummaryCategoryText(q.FindColumn("summary_category_text"))
    , SummaryCategoryColor(q.FindColumn("summary_category_color"))
    , SummaryEffectiveDateUtc(q.FindColumn("summary_effective_date_utc"))
    , InReplyTo(q.FindColumn("in_reply_to"))
    , References(q.FindColumn("references_header"))
{
}

namespace {

// Assigning the plain text reuses the string's memory and skips the decoder, which matters when
// long lists are read.
void ReadDecoded(const TSqliteStatement& statement, int column, std::string& into, TStoredTextForm form)
{
    const std::string_view stored = statement.ColumnTextView(column);
    if (IsPlainStoredText(stored, false, form))
        into.assign(stored);
    else
        into = DecodeStoredText(stored, form);
}

// Decoded and repaired; most list texts are plain (MailStoredText.h) and copied as they
// stand.
void ReadDecodedRepaired(const TSqliteStatement& statement, int column, std::string& into, TStoredTextForm form)
{
    const std::string_view stored = statement.ColumnTextView(column);
    // Plain is asked with true here, because the shortcut skips the repair as well as the
    // decoding. The repair works on decoded text, so the order of the two calls cannot be swapped.
    if (IsPlainStoredText(stored, true, form))
        into.assign(stored);
    else
        into = RepairMisdecodedText(DecodeStoredText(stored, form));
}

}

// For a single row: it clears the message and looks up all columns by name on each call.
// ReadMessages avoids that lookup for every row.
void TSqliteMailRepository::ReadMessage(const TSqliteStatement& AStatement, TReadBodies ABodies, TMailMessage& AMessage)
{
    AMessage = TMailMessage();
    ReadMessage(AStatement, TMailMessageColumns(AStatement, ABodies == rbWithBodies), AMessage);
}

// Expects a freshly constructed message: fields whose optional column is absent are not touched,
// so a reused object would keep values of the previous row.
void TSqliteMailRepository::ReadMessage(
    const TSqliteStatement& AStatement, const TMailMessageColumns& AColumns, TMailMessage& AMessage)
{
    const TSqliteStatement& q = AStatement;
    const TMailMessageColumns& c = AColumns;
    const TStoredTextForm form = q.StoredTextForm();
    AMessage.Id.assign(q.ColumnTextView(c.Id));
    AMessage.AccountId.assign(q.ColumnTextView(c.AccountId));
    AMessage.FolderId.assign(q.ColumnTextView(c.FolderId));
    AMessage.ConversationId.assign(q.ColumnTextView(c.ConversationId));
    // Identifiers, the sender address, the message class and the JSON are decoded but not
    // repaired, so the repair cannot alter a value that others match on. Names, recipient lists,
    // subject, preview, bodies and the error text are repaired for reading.
    ReadDecoded(q, c.InternetMessageId, AMessage.InternetMessageId, form);
    if (c.InReplyTo >= 0)
        AMessage.InReplyTo.assign(q.ColumnTextView(c.InReplyTo));
    if (c.References >= 0)
        AMessage.References.assign(q.ColumnTextView(c.References));
    ReadDecoded(q, c.ServerId, AMessage.ServerId, form);
    ReadDecodedRepaired(q, c.FromName, AMessage.FromName, form);
    ReadDecoded(q, c.FromAddress, AMessage.FromAddress, form);
    ReadDecodedRepaired(q, c.ToAddresses, AMessage.ToAddresses, form);
    ReadDecodedRepaired(q, c.CcAddresses, AMessage.CcAddresses, form);
    ReadDecodedRepaired(q, c.BccAddresses, AMessage.BccAddresses, form);
    ReadDecodedRepaired(q, c.Subject, AMessage.Subject, form);
    ReadDecodedRepaired(q, c.Preview, AMessage.Preview, form);
    // Without the body columns both bodies stay empty, so an empty body does not prove that the
    // message has none.
    if (c.BodyText >= 0)
        ReadDecodedRepaired(q, c.BodyText, AMessage.BodyText, form);
    if (c.BodyHtml >= 0)
        ReadDecodedRepaired(q, c.BodyHtml, AMessage.BodyHtml, form);
    AMessage.BodyKind = static_cast<TMailBodyKind>(q.ColumnInteger(c.BodyKind));
    ReadDecoded(q, c.NativeMessageClass, AMessage.NativeMessageClass, form);
    ReadDecoded(q, c.NativePropertiesJson, AMessage.NativePropertiesJson, form);
    // This view is kept for the comparison with the effective date at the end, so it has to stay
    // valid while the other columns of the row are read; the statement must not be stepped in
    // between.
    const std::string_view received = q.ColumnTextView(c.ReceivedUtc);
    AMessage.ReceivedUtc = StoredTextToDate(received);
    AMessage.SentUtc = StoredTextToDate(q.ColumnTextView(c.SentUtc));
    AMessage.IsRead = q.ColumnInteger(c.IsRead) != 0;
    AMessage.IsFlagged = q.ColumnInteger(c.IsFlagged) != 0;
    AMessage.HasReminder = q.ColumnInteger(c.HasReminder) != 0;
    AMessage.HasAttachments = q.ColumnInteger(c.HasAttachments) != 0;
    AMessage.Priority = static_cast<TMailPriority>(q.ColumnInteger(c.Priority));
    AMessage.MeetingKind = static_cast<TMeetingMessageKind>(q.ColumnInteger(c.MeetingKind));
    AMessage.SendState = static_cast<TMailSendState>(q.ColumnInteger(c.SendState));
    ReadDecodedRepaired(q, c.LastError, AMessage.LastError, form);
    AMessage.RequestDeliveryReceipt = q.ColumnInteger(c.RequestDeliveryReceipt) != 0;
    AMessage.RequestReadReceipt = q.ColumnInteger(c.RequestReadReceipt) != 0;
    ReadDecoded(q, c.ReplyToAddress, AMessage.ReplyToAddress, form);
    AMessage.DeferredUntilUtc = StoredTextToDate(q.ColumnTextView(c.DeferredUntilUtc));
    AMessage.SecurityMode = static_cast<TMailSecurityMode>(q.ColumnInteger(c.SecurityMode));

    if (c.SummarySizeBytes >= 0)
        AMessage.SummarySizeBytes = q.ColumnInteger(c.SummarySizeBytes);
    if (c.SummaryCategoryText >= 0)
        AMessage.SummaryCategoryText.assign(q.ColumnTextView(c.SummaryCategoryText));
    if (c.SummaryCategoryColor >= 0)
        AMessage.SummaryCategoryColor = static_cast<uint32_t>(q.ColumnInteger(c.SummaryCategoryColor));
    if (c.SummaryEffectiveDateUtc >= 0) {
        // Mostly the receive time itself, which was read already.
        const std::string_view effective = q.ColumnTextView(c.SummaryEffectiveDateUtc);
        // Equal stored texts mean equal dates, so the parsed value is reused and a second parse
        // per row is saved.
        AMessage.SummaryEffectiveDateUtc = effective == received ? AMessage.ReceivedUtc : StoredTextToDate(effective);
    }
}

// Gives a single text column the same treatment that ReadMessage gives its fields, for statements
// that do not select a whole message.
void TSqliteMailRepository::ReadStoredText(const TSqliteStatement& AStatement, int AColumn, std::string& AInto, bool ARepaired)
{
    if (ARepaired)
        ReadDecodedRepaired(AStatement, AColumn, AInto, AStatement.StoredTextForm());
    else
        ReadDecoded(AStatement, AColumn, AInto, AStatement.StoredTextForm());
}

// Takes a statement with its parameters bound and not yet stepped; a row it already stands on
// would be skipped by the first Step. No rows give an empty list.
std::vector<TMailMessage> TSqliteMailRepository::ReadMessages(TSqliteStatement& AStatement, TReadBodies ABodies)
{
    std::vector<TMailMessage> result;
    // Resolved before the first step, so a missing required column raises even when the statement
    // returns no rows.
    const TMailMessageColumns columns(AStatement, ABodies == rbWithBodies);
    while (AStatement.Step()) {
        // The message is built in its place in the vector and filled there, which saves copying
        // its texts and provides the fresh object that ReadMessage needs.
        result.emplace_back();
        ReadMessage(AStatement, columns, result.back());
    }
    return result;
}

}
