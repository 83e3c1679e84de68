// Single messages and their attachment rows in TSqliteMailRepository: the look-ups, the
// light folder read of the synchronizers, and the writes through which server data
// enters the store while local changes that the server has not seen yet stay in force.

#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Mail/MailStoredText.h"

#include "Core/Exceptions.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// The columns a sync compares, read from a statement's column AFirst on in this order by
// GetMessageSyncStates, GetMessageSyncStateRows and ReadMessageSyncState alike.
constexpr std::string_view SyncStateColumns = "server_id, received_utc, sent_utc, is_read, is_flagged, "
                                              "has_reminder, has_attachments, priority, meeting_kind, send_state";

// A stored text decoded; texts that decoding leaves alone (most of them) are copied as
// they stand.
void ReadSyncText(TSqliteStatement& AQuery, int AColumn, TStoredTextForm AForm, std::string& AInto)
{
    const std::string_view stored = AQuery.ColumnTextView(AColumn);
    if (IsPlainStoredText(stored, false, AForm))
        AInto.assign(stored);
    else
        AInto = DecodeStoredText(stored, AForm);
}

// A stored text decoded and repaired as every message read repairs it.
void ReadRepairedSyncText(TSqliteStatement& AQuery, int AColumn, TStoredTextForm AForm, std::string& AInto)
{
    const std::string_view stored = AQuery.ColumnTextView(AColumn);
    if (IsPlainStoredText(stored, true, AForm))
        AInto.assign(stored);
    else
        AInto = RepairMisdecodedText(DecodeStoredText(stored, AForm));
}

// The state columns of SyncStateColumns into a message record or a state row,
// which name these fields alike.
template <typename TRecord>
void ReadSyncStateColumns(TSqliteStatement& AQuery, int AFirst, TStoredTextForm AForm, TRecord& AInto)
{
    ReadSyncText(AQuery, AFirst, AForm, AInto.ServerId);
    AInto.ReceivedUtc = StoredTextToDate(AQuery.ColumnTextView(AFirst + 1));
    AInto.SentUtc = StoredTextToDate(AQuery.ColumnTextView(AFirst + 2));
    AInto.IsRead = AQuery.ColumnInteger(AFirst + 3) != 0;
    AInto.IsFlagged = AQuery.ColumnInteger(AFirst + 4) != 0;
    AInto.HasReminder = AQuery.ColumnInteger(AFirst + 5) != 0;
    AInto.HasAttachments = AQuery.ColumnInteger(AFirst + 6) != 0;
    AInto.Priority = static_cast<TMailPriority>(AQuery.ColumnInteger(AFirst + 7));
    AInto.MeetingKind = static_cast<TMeetingMessageKind>(AQuery.ColumnInteger(AFirst + 8));
    AInto.SendState = static_cast<TMailSendState>(AQuery.ColumnInteger(AFirst + 9));
}

// The identifiers and texts a sync needs of a message, from column AFirst on: id,
// account_id, internet_message_id, from_address, to_addresses, cc_addresses, subject,
// preview.
constexpr std::string_view SyncTextColumns
    = "id, account_id, internet_message_id, from_address, to_addresses, cc_addresses, subject, preview";

// "SELECT <columns> FROM messages WHERE <condition>", the columns joined by commas.
std::string SelectMessageColumns(std::initializer_list<std::string_view> AColumns, std::string_view ACondition)
{
    std::string sql = "SELECT ";
    for (std::string_view columns : AColumns) {
        if (sql.size() > 7)
            sql += ", ";
        sql += columns;
    }
    return sql.append(" FROM messages WHERE ").append(ACondition);
}

void ReadSyncTextColumns(TSqliteStatement& AQuery, int AFirst, TStoredTextForm AForm, TMailMessage& AInto)
{
    AInto.Id.assign(AQuery.ColumnTextView(AFirst));
    AInto.AccountId.assign(AQuery.ColumnTextView(AFirst + 1));
    ReadSyncText(AQuery, AFirst + 2, AForm, AInto.InternetMessageId);
    ReadSyncText(AQuery, AFirst + 3, AForm, AInto.FromAddress);
    ReadSyncText(AQuery, AFirst + 4, AForm, AInto.ToAddresses);
    ReadSyncText(AQuery, AFirst + 5, AForm, AInto.CcAddresses);
    ReadRepairedSyncText(AQuery, AFirst + 6, AForm, AInto.Subject);
    ReadRepairedSyncText(AQuery, AFirst + 7, AForm, AInto.Preview);
}

// The local state that wins over the server, for a message :id at time :now: the newest
// pending operation of a kind, then the live barrier of that kind, then the server's
// value. The insert of a new row consults only the barriers. A move's target wins only
// while the store has that folder: one deleted since (the server keeps the message where
// it has it) would name no folder.
constexpr std::string_view PendingMoveTarget
    = "(SELECT NULLIF(o.target_folder_id, '') FROM mail_operations o WHERE o.message_id = :id AND o.operation_kind = 2 "
      "AND EXISTS (SELECT 1 FROM folders f WHERE f.id = o.target_folder_id) ORDER BY o.created_utc DESC, o.rowid DESC LIMIT 1)";
constexpr std::string_view BarrierMoveTarget
    = "(SELECT NULLIF(b.target_folder_id, '') FROM mail_mutation_barriers b WHERE b.message_id = :id "
      "AND b.operation_kind = 2 AND b.expires_utc > :now AND EXISTS (SELECT 1 FROM folders f WHERE f.id = b.target_folder_id))";
constexpr std::string_view PendingRead
    = "(SELECT o.bool_value FROM mail_operations o WHERE o.message_id = :id AND o.operation_kind = 0 "
      "ORDER BY o.created_utc DESC LIMIT 1)";
constexpr std::string_view BarrierRead
    = "(SELECT b.bool_value FROM mail_mutation_barriers b WHERE b.message_id = :id AND b.operation_kind = 0 "
      "AND b.expires_utc > :now)";
constexpr std::string_view PendingFlag
    = "(SELECT o.bool_value FROM mail_operations o WHERE o.message_id = :id AND o.operation_kind = 1 "
      "ORDER BY o.created_utc DESC LIMIT 1)";
constexpr std::string_view BarrierFlag
    = "(SELECT b.bool_value FROM mail_mutation_barriers b WHERE b.message_id = :id AND b.operation_kind = 1 "
      "AND b.expires_utc > :now)";

std::string Coalesce(std::initializer_list<std::string_view> parts)
{
    std::string result = "COALESCE(";
    bool first = true;
    for (std::string_view part : parts) {
        if (!first)
            result += ", ";
        result += part;
        first = false;
    }
    return result + ")";
}

const std::string& UpdateFolderIdSql()
{
    static const std::string sql = Coalesce({PendingMoveTarget, BarrierMoveTarget, ":folder_id"});
    return sql;
}
const std::string& UpdateIsReadSql()
{
    static const std::string sql = Coalesce({PendingRead, BarrierRead, ":is_read"});
    return sql;
}
const std::string& UpdateIsFlaggedSql()
{
    static const std::string sql = Coalesce({PendingFlag, BarrierFlag, ":is_flagged"});
    return sql;
}

const std::string& SaveMessageUpdateSql()
{
    static const std::string sql = "UPDATE messages SET account_id = :account_id, folder_id = " + UpdateFolderIdSql()
        + ", conversation_id = :conversation_id, internet_message_id = :internet_message_id, "
          "in_reply_to = :in_reply_to, references_header = :references_header, server_id = :server_id, "
          "from_name = :from_name, from_address = :from_address, to_addresses = :to_addresses, "
          "cc_addresses = :cc_addresses, bcc_addresses = :bcc_addresses, subject = :subject, preview = :preview, "
          "body_text = :body_text, body_html = :body_html, body_length = length(:body_text) + length(:body_html), "
          "body_kind = :body_kind, "
          "native_message_class = :native_message_class, native_properties_json = :native_properties_json, "
          "received_utc = :received_utc, sent_utc = :sent_utc, is_read = "
        + UpdateIsReadSql() + ", is_flagged = " + UpdateIsFlaggedSql()
        + ", has_reminder = :has_reminder, has_attachments = :has_attachments, priority = :priority, "
          "meeting_kind = :meeting_kind, send_state = :send_state, last_error = :last_error, "
          "request_delivery_receipt = :request_delivery_receipt, request_read_receipt = :request_read_receipt, "
          "reply_to_address = :reply_to_address, deferred_until_utc = :deferred_until_utc, "
          "security_mode = :security_mode, updated_utc = :now WHERE id = :id";
    return sql;
}

const std::string& SaveMessageInsertSql()
{
    static const std::string sql
        = "INSERT INTO messages (id, account_id, folder_id, conversation_id, internet_message_id, in_reply_to, "
          "references_header, server_id, from_name, "
          "from_address, to_addresses, cc_addresses, bcc_addresses, subject, preview, body_text, body_html, body_kind, "
          "native_message_class, native_properties_json, received_utc, sent_utc, is_read, is_flagged, has_reminder, "
          "has_attachments, priority, meeting_kind, send_state, last_error, request_delivery_receipt, "
          "request_read_receipt, reply_to_address, deferred_until_utc, security_mode, created_utc, updated_utc, body_length) "
          "SELECT :id, :account_id, "
        + UpdateFolderIdSql()
        + ", :conversation_id, :internet_message_id, :in_reply_to, :references_header, :server_id, :from_name, :from_address, :to_addresses, "
          ":cc_addresses, :bcc_addresses, :subject, :preview, :body_text, :body_html, :body_kind, "
          ":native_message_class, :native_properties_json, :received_utc, :sent_utc, "
        + Coalesce({BarrierRead, ":is_read"}) + ", " + Coalesce({BarrierFlag, ":is_flagged"})
        + ", :has_reminder, :has_attachments, :priority, :meeting_kind, :send_state, :last_error, "
          ":request_delivery_receipt, :request_read_receipt, :reply_to_address, :deferred_until_utc, :security_mode, "
          ":now, :now, length(:body_text) + length(:body_html) "
          // A message deleted locally does not come back while the deletion is pending
          // or its barrier lives.
          "WHERE NOT EXISTS (SELECT 1 FROM mail_operations o WHERE o.message_id = :id AND o.operation_kind = 3) "
          "AND NOT EXISTS (SELECT 1 FROM mail_mutation_barriers b WHERE b.message_id = :id AND b.operation_kind = 3 "
          "AND b.expires_utc > :now)";
    return sql;
}

// The parameter names of SaveMessageInsertSql, in their first order: the columns of the
// temporary table that holds the new messages of a write batch.
const std::vector<std::string>& StagedMessageColumns()
{
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> names;
        const std::string& sql = SaveMessageInsertSql();
        for (size_t at = sql.find(':'); at != std::string::npos; at = sql.find(':', at + 1)) {
            size_t end = at + 1;
            while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_'))
                ++end;
            std::string name = sql.substr(at + 1, end - at - 1);
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
        return names;
    }();
    return columns;
}

constexpr std::string_view StagedMessagesTable = "temp.velmora_staged_messages";

// Columns without a type: every value stays as it was bound.
std::string CreateStagedMessagesSql()
{
    std::string sql = "CREATE TEMP TABLE IF NOT EXISTS velmora_staged_messages (";
    for (const std::string& column : StagedMessageColumns())
        sql += column + (&column == &StagedMessageColumns().back() ? ")" : ", ");
    return sql;
}

const std::string& StageMessageSql()
{
    static const std::string sql = [] {
        std::string columns, values;
        for (const std::string& column : StagedMessageColumns()) {
            columns += (columns.empty() ? "" : ", ") + column;
            values += (values.empty() ? ":" : ", :") + column;
        }
        return "INSERT INTO " + std::string(StagedMessagesTable) + " (" + columns + ") VALUES (" + values + ")";
    }();
    return sql;
}

// SaveMessageInsertSql over the staged rows in their order: each parameter becomes the
// staged row's column of its name.
const std::string& InsertStagedMessagesSql()
{
    static const std::string sql = [] {
        const std::string& single = SaveMessageInsertSql();
        std::string result;
        for (size_t i = 0; i < single.size(); ++i) {
            if (single[i] == ':' && i + 1 < single.size() && (std::isalpha(static_cast<unsigned char>(single[i + 1])) || single[i + 1] == '_')) {
                result += "s.";
                continue;
            }
            result += single[i];
        }
        const std::string where = " WHERE NOT EXISTS";
        const size_t at = result.find(where);
        result.insert(at, " FROM " + std::string(StagedMessagesTable) + " s");
        return result + " ORDER BY s.rowid";
    }();
    return sql;
}

void BindDate(TSqliteStatement& q, std::string_view name, Core::TDateTime value)
{
    q.BindText(name, DateToStoredText(value));
}

// The stored form of one text column value, made once for both statements of
// SaveMessage. Most texts are stored as they stand and are bound from the record itself.
class TStoredValue {
public:
    TStoredValue() = default;
    TStoredValue(const TStoredValue&) = delete;
    TStoredValue& operator=(const TStoredValue&) = delete;

    // In a plain file a text that the repair leaves alone is valid UTF-8 (MayNeedRepair
    // says so for any other), which is all that IsPlainStoredTextAsGiven asks: one pass
    // over it decides.
    void Set(std::string_view AText, TStoredTextForm AForm, bool ARepaired)
    {
        if (IsPlainStoredText(AText, ARepaired, stfPlaceholders)
            || (AForm == stfPlain && (ARepaired ? !MayNeedRepair(AText) : IsPlainStoredTextAsGiven(AText)))) {
            FView = AText;
            return;
        }
        FBuffer = EncodeStoredText(ARepaired ? std::string_view(FRepaired = RepairMisdecodedText(AText)) : AText, AForm);
        FView = FBuffer;
    }
    std::string_view View() const { return FView; }

private:
    std::string FRepaired;
    std::string FBuffer;
    std::string_view FView;
};

// The text columns of a message in stored form.
struct TStoredMessageTexts {
    TStoredValue InternetMessageId, ServerId, FromName, FromAddress, ToAddresses, CcAddresses, BccAddresses, Subject,
        Preview, BodyText, BodyHtml, NativeMessageClass, NativePropertiesJson, LastError, ReplyToAddress;

    TStoredMessageTexts(const TMailMessage& m, TStoredTextForm form)
    {
        InternetMessageId.Set(m.InternetMessageId, form, false);
        ServerId.Set(m.ServerId, form, false);
        FromName.Set(m.FromName, form, false);
        FromAddress.Set(m.FromAddress, form, false);
        ToAddresses.Set(m.ToAddresses, form, false);
        CcAddresses.Set(m.CcAddresses, form, false);
        BccAddresses.Set(m.BccAddresses, form, false);
        Subject.Set(m.Subject, form, true);
        Preview.Set(m.Preview, form, true);
        BodyText.Set(m.BodyText, form, true);
        BodyHtml.Set(m.BodyHtml, form, true);
        NativeMessageClass.Set(m.NativeMessageClass, form, false);
        NativePropertiesJson.Set(m.NativePropertiesJson, form, false);
        LastError.Set(m.LastError, form, false);
        ReplyToAddress.Set(m.ReplyToAddress, form, false);
    }
};

// Every column value of SaveMessage except the three that local state may override
// (those bind the server's value under their own name).
void BindMessage(TSqliteStatement& q, const TMailMessage& m, const TStoredMessageTexts& t, const std::string& now)
{
    q.BindText(":id", m.Id);
    q.BindText(":account_id", m.AccountId);
    q.BindText(":folder_id", m.FolderId);
    q.BindText(":conversation_id", m.ConversationId);
    q.BindText(":internet_message_id", t.InternetMessageId.View());
    q.BindText(":in_reply_to", m.InReplyTo);
    q.BindText(":references_header", m.References);
    q.BindText(":server_id", t.ServerId.View());
    q.BindText(":from_name", t.FromName.View());
    q.BindText(":from_address", t.FromAddress.View());
    q.BindText(":to_addresses", t.ToAddresses.View());
    q.BindText(":cc_addresses", t.CcAddresses.View());
    q.BindText(":bcc_addresses", t.BccAddresses.View());
    q.BindText(":subject", t.Subject.View());
    q.BindText(":preview", t.Preview.View());
    q.BindText(":body_text", t.BodyText.View());
    q.BindText(":body_html", t.BodyHtml.View());
    q.BindInteger(":body_kind", static_cast<int64_t>(m.BodyKind));
    q.BindText(":native_message_class", t.NativeMessageClass.View());
    q.BindText(":native_properties_json", t.NativePropertiesJson.View());
    BindDate(q, ":received_utc", m.ReceivedUtc);
    BindDate(q, ":sent_utc", m.SentUtc);
    q.BindInteger(":is_read", BoolToSqlInteger(m.IsRead));
    q.BindInteger(":is_flagged", BoolToSqlInteger(m.IsFlagged));
    q.BindInteger(":has_reminder", BoolToSqlInteger(m.HasReminder));
    q.BindInteger(":has_attachments", BoolToSqlInteger(m.HasAttachments));
    q.BindInteger(":priority", static_cast<int64_t>(m.Priority));
    q.BindInteger(":meeting_kind", static_cast<int64_t>(m.MeetingKind));
    q.BindInteger(":send_state", static_cast<int64_t>(m.SendState));
    q.BindText(":last_error", t.LastError.View());
    q.BindInteger(":request_delivery_receipt", BoolToSqlInteger(m.RequestDeliveryReceipt));
    q.BindInteger(":request_read_receipt", BoolToSqlInteger(m.RequestReadReceipt));
    q.BindText(":reply_to_address", t.ReplyToAddress.View());
    BindDate(q, ":deferred_until_utc", m.DeferredUntilUtc);
    q.BindInteger(":security_mode", static_cast<int64_t>(m.SecurityMode));
    q.BindText(":now", now);
}

void CheckMessageIds(const TMailMessage& m)
{
    if (!Core::IsEntityId(m.Id))
        throw Core::EArgumentException("Message ID must be a GUID.");
    if (!Core::IsEntityId(m.AccountId))
        throw Core::EArgumentException("Account ID must be a GUID.");
    if (!Core::IsEntityId(m.FolderId))
        throw Core::EArgumentException("Folder ID must be a GUID.");
}

// The order of the message lists: the first of received, sent and created date.
constexpr std::string_view ListDate = "COALESCE(received_utc, sent_utc, created_utc)";

}

bool TSqliteMailRepository::TryGetMessage(const Core::TEntityId& AMessageId, TMailMessage& AMessage)
{
    FlushStagedMessage(AMessageId);
    AMessage = TMailMessage();
    auto q = FConnection->Prepare("SELECT * FROM messages WHERE id = :id");
    q.BindText(":id", AMessageId);
    if (!q.Step())
        return false;
    ReadMessage(q, rbWithBodies, AMessage);
    return true;
}

std::vector<TMailMessage> TSqliteMailRepository::GetConversationMessages(const Core::TEntityId& AConversationId)
{
    FlushStagedMessages();
    auto q = FConnection->Prepare(
        "SELECT * FROM messages WHERE conversation_id = :conversation_id ORDER BY " + std::string(ListDate) + " ASC");
    q.BindText(":conversation_id", AConversationId);
    return ReadMessages(q, rbWithBodies);
}

std::vector<TMailMessage> TSqliteMailRepository::GetMessagesBySendState(TMailSendState AState)
{
    FlushStagedMessages();
    // The unsent states come from idx_messages_unsent, whose WHERE clause the query has to
    // repeat word for word (the planner does not prove it from a bound value); received
    // and sent messages are most of a mailbox, and no index would spare their read.
    static_assert(mssNone == 0 && mssSent == 4, "idx_messages_unsent leaves out the states 0 and 4");
    const bool unsent = AState != mssNone && AState != mssSent;
    auto q = FConnection->Prepare(unsent ? "SELECT * FROM messages WHERE send_state NOT IN (0, 4) AND send_state = :send_state "
                                           "ORDER BY created_utc ASC"
                                         : "SELECT * FROM messages WHERE send_state = :send_state ORDER BY created_utc ASC");
    q.BindInteger(":send_state", static_cast<int64_t>(AState));
    return ReadMessages(q, rbWithBodies);
}

std::vector<TMailMessage> TSqliteMailRepository::GetMessageSyncStates(const Core::TEntityId& AFolderId)
{
    FlushStagedMessages();
    // Two passes that never touch the bodies: the state columns, which lie behind the
    // bodies in the row, from idx_messages_folder_sync, then the texts, which lie
    // before them, from the rows. Columns by position; texts that neither decoding nor
    // the repair changes (most of them) are copied as they stand.
    // The records are large: the folder's count (from the index) sizes the result once,
    // so that no record is moved while it grows or shrinks.
    std::vector<TMailMessage> result;
    std::unordered_map<int64_t, size_t> byRowId;
    {
        auto count = FConnection->Prepare("SELECT COUNT(*) FROM messages WHERE folder_id = :folder_id");
        count.BindText(":folder_id", AFolderId);
        const int64_t rows = count.Step() ? count.ColumnInteger(0) : 0;
        result.reserve(static_cast<size_t>(std::max<int64_t>(rows, 0)));
        byRowId.reserve(static_cast<size_t>(std::max<int64_t>(rows, 0)));
    }
    {
        auto q = FConnection->Prepare(SelectMessageColumns({ "rowid", SyncStateColumns }, "folder_id = :folder_id"));
        q.BindText(":folder_id", AFolderId);
        const TStoredTextForm form = q.StoredTextForm();
        while (q.Step()) {
            byRowId.emplace(q.ColumnInteger(0), result.size());
            TMailMessage& m = result.emplace_back();
            m.FolderId = AFolderId;
            ReadSyncStateColumns(q, 1, form, m);
        }
    }
    auto q = FConnection->Prepare(SelectMessageColumns({ "rowid", SyncTextColumns }, "folder_id = :folder_id"));
    q.BindText(":folder_id", AFolderId);
    const TStoredTextForm form = q.StoredTextForm();
    while (q.Step()) {
        const auto found = byRowId.find(q.ColumnInteger(0));
        if (found == byRowId.end())
            continue;
        ReadSyncTextColumns(q, 1, form, result[found->second]);
    }
    // A row deleted between the two passes is left out.
    std::erase_if(result, [](const TMailMessage& m) { return m.Id.empty(); });
    return result;
}

bool TSqliteMailRepository::ReadsMessageSyncStateRows(const Core::TEntityId&)
{
    return true;
}

std::vector<TMailSyncStateRow> TSqliteMailRepository::GetMessageSyncStateRows(const Core::TEntityId& AFolderId)
{
    FlushStagedMessages();
    // The state columns from idx_messages_folder_sync alone, with the rowid every index
    // entry carries: no message row (a page each) is read.
    std::vector<TMailSyncStateRow> result;
    {
        auto count = FConnection->Prepare("SELECT COUNT(*) FROM messages WHERE folder_id = :folder_id");
        count.BindText(":folder_id", AFolderId);
        const int64_t rows = count.Step() ? count.ColumnInteger(0) : 0;
        result.reserve(static_cast<size_t>(std::max<int64_t>(rows, 0)));
    }
    auto q = FConnection->Prepare(SelectMessageColumns({ "rowid", SyncStateColumns }, "folder_id = :folder_id"));
    q.BindText(":folder_id", AFolderId);
    const TStoredTextForm form = q.StoredTextForm();
    while (q.Step()) {
        TMailSyncStateRow& m = result.emplace_back();
        m.Row = q.ColumnInteger(0);
        ReadSyncStateColumns(q, 1, form, m);
    }
    return result;
}

bool TSqliteMailRepository::ReadMessageSyncState(const Core::TEntityId& AFolderId, int64_t ARow, TMailMessage& AMessage)
{
    FlushStagedMessages();
    // The fields of GetMessageSyncStates, decoded and repaired as it does, for one row.
    AMessage = TMailMessage();
    auto q = FConnection->Prepare(
        SelectMessageColumns({ SyncTextColumns, SyncStateColumns }, "rowid = :row AND folder_id = :folder_id"));
    q.BindInteger(":row", ARow);
    q.BindText(":folder_id", AFolderId);
    if (!q.Step())
        return false;
    const TStoredTextForm form = q.StoredTextForm();
    AMessage.FolderId = AFolderId;
    ReadSyncTextColumns(q, 0, form, AMessage);
    ReadSyncStateColumns(q, 8, form, AMessage);
    return true;
}

std::vector<TMailAttachment> TSqliteMailRepository::GetAttachments(const Core::TEntityId& AMessageId)
{
    FlushStagedMessages();
    auto q = FConnection->Prepare(
        "SELECT id, message_id, file_name, content_type, content_id, size_bytes, is_inline, local_path FROM attachments "
        "WHERE message_id = :message_id ORDER BY file_name COLLATE NOCASE");
    q.BindText(":message_id", AMessageId);
    const TStoredTextForm form = FConnection->StoredTextForm();
    std::vector<TMailAttachment> result;
    while (q.Step()) {
        TMailAttachment& a = result.emplace_back();
        a.Id = q.ColumnText("id");
        a.MessageId = q.ColumnText("message_id");
        a.FileName = RepairMisdecodedText(DecodeStoredText(q.ColumnText("file_name"), form));
        a.ContentType = DecodeStoredText(q.ColumnText("content_type"), form);
        a.ContentId = DecodeStoredText(q.ColumnText("content_id"), form);
        a.SizeBytes = q.ColumnInteger("size_bytes");
        a.IsInline = q.ColumnBoolean("is_inline");
        a.LocalPath = DecodeStoredText(q.ColumnText("local_path"), form);
    }
    return result;
}

void TSqliteMailRepository::SaveMessage(const TMailMessage& AMessage)
{
    CheckMessageIds(AMessage);
    if (!Core::IsEntityId(AMessage.ConversationId))
        throw Core::EArgumentException("Conversation ID must be a GUID.");
    const auto lease = AcquireWriteLease(FConnection);
    FlushStagedMessage(AMessage.Id);
    const std::string now = MailRepositoryNowText();
    const TStoredMessageTexts texts(AMessage, FConnection->StoredTextForm());
    // A sync saves mostly new messages: one look-up by the key spares them binding and
    // running the update.
    auto known = FConnection->Prepare("SELECT 1 FROM messages WHERE id = :id");
    known.BindText(":id", AMessage.Id);
    if (known.Step()) {
        known.Reset();
        auto update = FConnection->Prepare(SaveMessageUpdateSql());
        BindMessage(update, AMessage, texts, now);
        if (update.Execute() > 0)
            return;
    } else if (FStagingBatch) {
        known.Reset();
        // Inserted with the batch's other new messages (FlushStagedMessages).
        auto stage = FConnection->Prepare(StageMessageSql());
        BindMessage(stage, AMessage, texts, now);
        stage.Execute();
        FStagedIds.insert(AMessage.Id);
        return;
    }
    auto insert = FConnection->Prepare(SaveMessageInsertSql());
    BindMessage(insert, AMessage, texts, now);
    insert.Execute();
}

// The messages new to the store that a write batch saves are inserted by one statement,
// not one each: the search index (message_fts, which the insert trigger writes) flushes
// its pending terms to a new segment at the end of every statement that writes it inside
// a transaction, and that flush, with the merges it brings and the pages it writes,
// costs more than the rest of a message's insert. So SaveMessage puts a new message's
// bound values into a temporary table, and they go into messages together (the same
// statement over the staged rows, in their order, with the same triggers and checks)
// when the batch commits, or before anything else of this repository reads or writes,
// so that no reader misses a staged message and every write sees the rows before it.
// Only the outermost batch of a connection without open transaction stages; a failed
// insert keeps the rows staged, so that the commit fails too. The rows live in the
// batch's transaction and go with its rollback.
class TSqliteMailWriteBatch : public Application::IMailWriteBatch {
public:
    TSqliteMailWriteBatch(TSqliteMailRepository& ARepository, TSqliteConnection* AConnection, bool AStages)
        : FRepository(ARepository)
        , FLease(AcquireWriteLease(AConnection))
        , FTransaction(*AConnection)
    {
        if (AStages)
            FRepository.FStagingBatch = this;
    }
    ~TSqliteMailWriteBatch() override
    {
        if (FRepository.FStagingBatch == this) {
            FRepository.FStagingBatch = nullptr;
            FRepository.FStagedIds.clear();
        }
    }

    void Commit() override
    {
        FRepository.FlushStagedMessages();
        FTransaction.Commit();
    }

private:
    TSqliteMailRepository& FRepository;
    // Declared first: the transaction ends before the lease is given back.
    TVelmoraWriteLeaseRef FLease;
    TSqliteTransaction FTransaction;
};

void TSqliteMailRepository::FlushStagedMessages()
{
    if (FStagedIds.empty())
        return;
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare(InsertStagedMessagesSql()).Execute();
    FConnection->Prepare("DELETE FROM " + std::string(StagedMessagesTable)).Execute();
    FStagedIds.clear();
}

void TSqliteMailRepository::FlushStagedMessage(const Core::TEntityId& AMessageId)
{
    if (FStagedIds.count(AMessageId))
        FlushStagedMessages();
}

std::unique_ptr<Application::IMailWriteBatch> TSqliteMailRepository::BeginWriteBatch(const Core::TEntityId& AAccountId)
{
    (void)AAccountId;
    FlushStagedMessages();
    // Staging pays only where the file has the search index; the table is made once per
    // connection, outside any transaction (a rollback would take it away again).
    const bool outermost = !FConnection->InTransaction() && FStagingBatch == nullptr;
    if (outermost && FFullTextSearchAvailable && !FStagingTableReady) {
        FConnection->Execute(CreateStagedMessagesSql());
        FStagingTableReady = true;
    }
    return std::make_unique<TSqliteMailWriteBatch>(*this, FConnection, outermost && FStagingTableReady);
}

void TSqliteMailRepository::UpdateMessageSyncState(const TMailMessage& AMessage)
{
    FlushStagedMessages();
    CheckMessageIds(AMessage);
    const auto lease = AcquireWriteLease(FConnection);
    const TStoredTextForm form = FConnection->StoredTextForm();
    const std::string now = MailRepositoryNowText();
    auto update = FConnection->Prepare("UPDATE messages SET account_id = :account_id, folder_id = " + UpdateFolderIdSql()
        + ", is_read = " + UpdateIsReadSql() + ", is_flagged = " + UpdateIsFlaggedSql()
        + ", server_id = :server_id, received_utc = :received_utc, sent_utc = :sent_utc, has_reminder = :has_reminder, "
          "has_attachments = :has_attachments, priority = :priority, meeting_kind = :meeting_kind, updated_utc = :now "
          "WHERE id = :id");
    update.BindText(":id", AMessage.Id);
    update.BindText(":account_id", AMessage.AccountId);
    update.BindText(":folder_id", AMessage.FolderId);
    update.BindInteger(":is_read", BoolToSqlInteger(AMessage.IsRead));
    update.BindInteger(":is_flagged", BoolToSqlInteger(AMessage.IsFlagged));
    update.BindText(":server_id", EncodeStoredText(AMessage.ServerId, form));
    BindDate(update, ":received_utc", AMessage.ReceivedUtc);
    BindDate(update, ":sent_utc", AMessage.SentUtc);
    update.BindInteger(":has_reminder", BoolToSqlInteger(AMessage.HasReminder));
    update.BindInteger(":has_attachments", BoolToSqlInteger(AMessage.HasAttachments));
    update.BindInteger(":priority", static_cast<int64_t>(AMessage.Priority));
    update.BindInteger(":meeting_kind", static_cast<int64_t>(AMessage.MeetingKind));
    update.BindText(":now", now);
    if (update.Execute() == 0)
        return;

    auto texts = FConnection->Prepare("UPDATE messages SET subject = :subject, preview = :preview, updated_utc = :now "
                                      "WHERE id = :id AND (subject <> :subject OR preview <> :preview)");
    texts.BindText(":id", AMessage.Id);
    texts.BindText(":subject", EncodeStoredText(RepairMisdecodedText(AMessage.Subject), form));
    texts.BindText(":preview", EncodeStoredText(RepairMisdecodedText(AMessage.Preview), form));
    texts.BindText(":now", now);
    texts.Execute();
}

void TSqliteMailRepository::SaveAttachment(const TMailAttachment& AAttachment)
{
    if (!Core::IsEntityId(AAttachment.Id) || !Core::IsEntityId(AAttachment.MessageId))
        throw Core::EArgumentException("Attachment and message IDs must be GUIDs.");
    const auto lease = AcquireWriteLease(FConnection);
    // Its message row first (the reference is checked at once).
    FlushStagedMessage(AAttachment.MessageId);
    const TStoredTextForm form = FConnection->StoredTextForm();
    auto bind = [&](TSqliteStatement& q) {
        q.BindText(":id", AAttachment.Id);
        q.BindText(":message_id", AAttachment.MessageId);
        q.BindText(":file_name", EncodeStoredText(AAttachment.FileName, form));
        q.BindText(":content_type", EncodeStoredText(AAttachment.ContentType, form));
        q.BindText(":content_id", EncodeStoredText(AAttachment.ContentId, form));
        q.BindInteger(":size_bytes", AAttachment.SizeBytes);
        q.BindInteger(":is_inline", BoolToSqlInteger(AAttachment.IsInline));
        q.BindText(":local_path", EncodeStoredText(AAttachment.LocalPath, form));
    };
    auto update = FConnection->Prepare(
        "UPDATE attachments SET message_id = :message_id, file_name = :file_name, content_type = :content_type, "
        "content_id = :content_id, size_bytes = :size_bytes, is_inline = :is_inline, local_path = :local_path "
        "WHERE id = :id");
    bind(update);
    if (update.Execute() > 0)
        return;
    auto insert = FConnection->Prepare(
        "INSERT INTO attachments (id, message_id, file_name, content_type, content_id, size_bytes, is_inline, local_path) "
        "VALUES (:id, :message_id, :file_name, :content_type, :content_id, :size_bytes, :is_inline, :local_path)");
    bind(insert);
    insert.Execute();
}

void TSqliteMailRepository::DeleteAttachment(const Core::TEntityId& AAttachmentId)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    auto q = FConnection->Prepare("DELETE FROM attachments WHERE id = :id");
    q.BindText(":id", AAttachmentId);
    q.Execute();
}

void TSqliteMailRepository::DeleteCachedMessage(const Core::TEntityId& AMessageId)
{
    FlushStagedMessages();
    if (!Core::IsEntityId(AMessageId))
        throw Core::EArgumentException("Message ID must be a GUID.");
    const auto lease = AcquireWriteLease(FConnection);
    auto q = FConnection->Prepare("DELETE FROM messages WHERE id = :id");
    q.BindText(":id", AMessageId);
    q.Execute();
}

}
