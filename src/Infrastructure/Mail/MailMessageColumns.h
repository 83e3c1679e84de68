#pragma once

// Where the columns of a message row stand in one statement: found by name once, then
// read by position for every row (TSqliteMailRepository::ReadMessage).

namespace Velmora::Infrastructure {

class TSqliteStatement;

struct TMailMessageColumns {
    // Raises EArgumentException "Unknown SQL column: ..." for a message column the
    // statement lacks; the bodies are looked for only with AWithBodies, the summary
    // columns (summary_size_bytes, summary_category_text, summary_category_color,
    // summary_effective_date_utc) and the threading headers (in_reply_to,
    // references_header) are optional (-1 when absent).
    TMailMessageColumns(const TSqliteStatement& AStatement, bool AWithBodies);

    int Id, AccountId, FolderId, ConversationId, InternetMessageId, ServerId, FromName, FromAddress, ToAddresses,
        CcAddresses, BccAddresses, Subject, Preview;
    int BodyText = -1, BodyHtml = -1;
    int BodyKind, NativeMessageClass, NativePropertiesJson, ReceivedUtc, SentUtc, IsRead, IsFlagged, HasReminder,
        HasAttachments, Priority, MeetingKind, SendState, LastError, RequestDeliveryReceipt, RequestReadReceipt,
        ReplyToAddress, DeferredUntilUtc, SecurityMode;
    int SummarySizeBytes, SummaryCategoryText, SummaryCategoryColor, SummaryEffectiveDateUtc;
    // The threading headers: optional (-1 when absent; the lists do not read them).
    int InReplyTo = -1, References = -1;
};

}
