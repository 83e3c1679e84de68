#include "Infrastructure/Mail/MailRepository.h"

#include "Core/Exceptions.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

namespace Velmora::Infrastructure {

using namespace Domain;

std::string MailRepositoryNowText()
{
    return DateToStoredText(Core::TDateTime::Now());
}

TSqliteMailRepository::TSqliteMailRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
    auto query = FConnection->Prepare("SELECT COUNT(*) AS table_count FROM sqlite_master WHERE type = 'table' AND name = :name");
    query.BindText(":name", "message_fts");
    FFullTextSearchAvailable = query.Step() && query.ColumnInteger("table_count") > 0;
    RegisterListFunctions(*FConnection);
}

std::shared_ptr<TSqliteMailRepository> TSqliteMailRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqliteMailRepository>(AConnection);
}

namespace {

std::string Decoded(const TSqliteStatement& statement, std::string_view column)
{
    return DecodeStoredText(statement.ColumnText(column));
}

std::string DecodedRepaired(const TSqliteStatement& statement, std::string_view column)
{
    return RepairMisdecodedText(DecodeStoredText(statement.ColumnText(column)));
}

}

void TSqliteMailRepository::ReadMessage(const TSqliteStatement& AStatement, TReadBodies ABodies, TMailMessage& AMessage)
{
    AMessage = TMailMessage();
    const TSqliteStatement& q = AStatement;
    AMessage.Id = q.ColumnText("id");
    AMessage.AccountId = q.ColumnText("account_id");
    AMessage.FolderId = q.ColumnText("folder_id");
    AMessage.ConversationId = q.ColumnText("conversation_id");
    AMessage.InternetMessageId = Decoded(q, "internet_message_id");
    AMessage.ServerId = Decoded(q, "server_id");
    AMessage.FromName = DecodedRepaired(q, "from_name");
    AMessage.FromAddress = Decoded(q, "from_address");
    AMessage.ToAddresses = DecodedRepaired(q, "to_addresses");
    AMessage.CcAddresses = DecodedRepaired(q, "cc_addresses");
    AMessage.BccAddresses = DecodedRepaired(q, "bcc_addresses");
    AMessage.Subject = DecodedRepaired(q, "subject");
    AMessage.Preview = DecodedRepaired(q, "preview");
    if (ABodies == rbWithBodies) {
        AMessage.BodyText = DecodedRepaired(q, "body_text");
        AMessage.BodyHtml = DecodedRepaired(q, "body_html");
    }
    AMessage.BodyKind = static_cast<TMailBodyKind>(q.ColumnInteger("body_kind"));
    AMessage.NativeMessageClass = Decoded(q, "native_message_class");
    AMessage.NativePropertiesJson = Decoded(q, "native_properties_json");
    AMessage.ReceivedUtc = StoredTextToDate(q.ColumnText("received_utc"));
    AMessage.SentUtc = StoredTextToDate(q.ColumnText("sent_utc"));
    AMessage.IsRead = q.ColumnBoolean("is_read");
    AMessage.IsFlagged = q.ColumnBoolean("is_flagged");
    AMessage.HasReminder = q.ColumnBoolean("has_reminder");
    AMessage.HasAttachments = q.ColumnBoolean("has_attachments");
    AMessage.Priority = static_cast<TMailPriority>(q.ColumnInteger("priority"));
    AMessage.MeetingKind = static_cast<TMeetingMessageKind>(q.ColumnInteger("meeting_kind"));
    AMessage.SendState = static_cast<TMailSendState>(q.ColumnInteger("send_state"));
    AMessage.LastError = DecodedRepaired(q, "last_error");
    AMessage.RequestDeliveryReceipt = q.ColumnBoolean("request_delivery_receipt");
    AMessage.RequestReadReceipt = q.ColumnBoolean("request_read_receipt");
    AMessage.ReplyToAddress = Decoded(q, "reply_to_address");
    AMessage.DeferredUntilUtc = StoredTextToDate(q.ColumnText("deferred_until_utc"));
    AMessage.SecurityMode = static_cast<TMailSecurityMode>(q.ColumnInteger("security_mode"));

    if (int column = q.FindColumn("summary_size_bytes"); column >= 0)
        AMessage.SummarySizeBytes = q.ColumnInteger(column);
    if (int column = q.FindColumn("summary_category_text"); column >= 0)
        AMessage.SummaryCategoryText = q.ColumnText(column);
    if (int column = q.FindColumn("summary_category_color"); column >= 0)
        AMessage.SummaryCategoryColor = static_cast<uint32_t>(q.ColumnInteger(column));
    if (int column = q.FindColumn("summary_effective_date_utc"); column >= 0)
        AMessage.SummaryEffectiveDateUtc = StoredTextToDate(q.ColumnText(column));
}

std::vector<TMailMessage> TSqliteMailRepository::ReadMessages(TSqliteStatement& AStatement, TReadBodies ABodies)
{
    std::vector<TMailMessage> result;
    while (AStatement.Step()) {
        result.emplace_back();
        ReadMessage(AStatement, ABodies, result.back());
    }
    return result;
}

}
