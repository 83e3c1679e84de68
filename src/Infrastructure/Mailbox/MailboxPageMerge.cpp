/*
 * Orders message rows from several mailbox stores as one list, comparing them in memory by
 * SQLite's collation rules. For text and date fields, ReadStoredSortKeys must first fill each
 * row's key, one store's rows at a time over that store's connection; CompareMergedPageRows then
 * reads those keys. For the other fields the comparison uses the message record alone. Ties fall
 * to the message id, and the direction is applied last.
 */
#include "Infrastructure/Mailbox/MailboxPageMerge.h"

#include "Infrastructure/Mail/MailSortKeys.h"

#include "Domain/MessageSorting.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <unordered_map>

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// Folding goes to lower case, which matters for the characters between Z and a: '_' (95) sorts
// before 'A', folded from 65 to 97. Bytes above 127 pass through unchanged.
unsigned char FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Reduces a difference to -1, 0 or 1, so the 64-bit value is never narrowed to int and the result
// can be negated.
int Sign(int64_t value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// SQLite's BINARY collation: memcmp over the shorter length, then the length.
int BinaryCompare(std::string_view left, std::string_view right)
{
    const size_t n = left.size() < right.size() ? left.size() : right.size();
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(left[i]);
        const auto y = static_cast<unsigned char>(right[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return Sign(static_cast<int64_t>(left.size()) - static_cast<int64_t>(right.size()));
}

// SQL's TRIM(X): blanks only, both ends.
std::string_view SqlTrim(std::string_view text)
{
    // With "  Ann " start stops at 2 and end at 5, giving "Ann"; a text of blanks only gives an
    // empty view. The view points into the caller's text, which must outlive it.
    size_t start = 0;
    size_t end = text.size();
    while (start < end && text[start] == ' ')
        ++start;
    while (end > start && text[end - 1] == ' ')
        --end;
    return text.substr(start, end - start);
}

// The key a record would have in the store, for a row the store no longer holds.
std::string KeyFromRecord(const TMailMessage& message, TMailMessageSortField field, TStoredTextForm form)
{
    switch (field) {
    case mmsSender: {
        // The encoded name stays in a local because trimmed points into it; the return copies the
        // characters out before it goes.
        const std::string name = EncodeStoredText(message.FromName, form);
        const std::string_view trimmed = SqlTrim(name);
        return trimmed.empty() ? EncodeStoredText(message.FromAddress, form) : std::string(trimmed);
    }
    case mmsRecipient:
        return EncodeStoredText(message.ToAddresses, form);
    case mmsSubject:
        return EncodeStoredText(message.Subject, form);
    default:
        return DateToStoredText(MessageSortDate(message));
    }
}

void AppendJsonString(std::string& json, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    json.push_back('"');
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json.push_back('\\');
            json.push_back(c);
        } else if (u < 0x20) {
            json += "\\u00";
            json.push_back(hex[u >> 4]);
            json.push_back(hex[u & 15]);
        } else {
            json.push_back(c);
        }
    }
    json.push_back('"');
}

bool IsNoCaseTextKey(TMailMessageSortField field)
{
    return field == mmsSender || field == mmsRecipient || field == mmsSubject;
}

}

// Compares the folded bytes without building lowered copies. "Ab" against "abc" ties over two
// bytes, then the length difference of -1 puts the shorter text first.
int SqliteNoCaseCompare(std::string_view ALeft, std::string_view ARight)
{
    const size_t n = ALeft.size() < ARight.size() ? ALeft.size() : ARight.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = FoldAscii(static_cast<unsigned char>(ALeft[i]));
        const unsigned char y = FoldAscii(static_cast<unsigned char>(ARight[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return Sign(static_cast<int64_t>(ALeft.size()) - static_cast<int64_t>(ARight.size()));
}

// The fields listed here must match the cases CompareMergedPageRows takes from the record; a field
// missing from both is compared by Key.
bool NeedsStoredSortKey(TMailMessageSortField ASortField)
{
    switch (ASortField) {
    case mmsSize:
    case mmsCategory:
    case mmsMessageType:
    case mmsAttachments:
    case mmsAccount:
    case mmsPriority:
        return false;
    default:
        // Sender, recipient, subject, and the date (also the page query's fallback for
        // a field it does not know).
        return true;
    }
}

void ReadStoredSortKeys(TSqliteConnection& AConnection, TMailMessageSortField ASortField, std::vector<TMergedPageRow>& ARows)
{
    if (ARows.empty() || !NeedsStoredSortKey(ASortField))
        return;
    // One bound JSON array of ids: the statement stays the same whatever the page size.
    std::string ids = "[";
    for (size_t i = 0; i < ARows.size(); ++i) {
        if (i > 0)
            ids.push_back(',');
        AppendJsonString(ids, ARows[i].Message.Id);
    }
    ids.push_back(']');

    // Keeps a NULL key apart from an empty text, since the two sort differently.
    struct TStoredKey {
        std::string Text;
        bool IsNull = false;
    };
    std::unordered_map<std::string, TStoredKey> keys;
    auto query = AConnection.Prepare("SELECT m.id AS id, " + MailSortKeyExpression(ASortField)
        + " AS sort_key FROM messages m WHERE m.id IN (SELECT value FROM json_each(:ids))");
    query.BindText(":ids", ids);
    while (query.Step()) {
        TStoredKey key;
        key.IsNull = query.IsNull("sort_key");
        if (!key.IsNull)
            key.Text = query.ColumnText("sort_key");
        keys.emplace(query.ColumnText("id"), std::move(key));
    }
    // Rows are matched by id because the query has no ORDER BY and returns nothing for a message
    // that is gone.
    for (TMergedPageRow& row : ARows) {
        if (auto found = keys.find(row.Message.Id); found != keys.end()) {
            row.Key = found->second.Text;
            row.KeyIsNull = found->second.IsNull;
        } else {
            row.Key = KeyFromRecord(row.Message, ASortField, AConnection.StoredTextForm());
            row.KeyIsNull = false;
        }
    }
}

int CompareMergedPageRows(
    const TMergedPageRow& ALeft, const TMergedPageRow& ARight, TMailMessageSortField ASortField, bool ASortDescending)
{
    const TMailMessage& left = ALeft.Message;
    const TMailMessage& right = ARight.Message;
    int result = 0;
    switch (ASortField) {
    case mmsSize:
        result = Sign(left.SummarySizeBytes - right.SummarySizeBytes);
        break;
    case mmsCategory:
        result = SqliteNoCaseCompare(left.SummaryCategoryText, right.SummaryCategoryText);
        break;
    case mmsMessageType:
        result = Sign(static_cast<int64_t>(left.BodyKind) - static_cast<int64_t>(right.BodyKind));
        break;
    case mmsAttachments:
        result = Sign(static_cast<int64_t>(left.HasAttachments) - static_cast<int64_t>(right.HasAttachments));
        break;
    case mmsAccount:
        result = SqliteNoCaseCompare(left.AccountId, right.AccountId);
        break;
    case mmsPriority:
        result = Sign(static_cast<int64_t>(left.Priority) - static_cast<int64_t>(right.Priority));
        break;
    default:
        // Two NULL keys tie and go on to the id; a single NULL comes first here, and last once a
        // descending sort negates the result.
        if (ALeft.KeyIsNull || ARight.KeyIsNull)
            result = ALeft.KeyIsNull == ARight.KeyIsNull ? 0 : (ALeft.KeyIsNull ? -1 : 1);
        else if (IsNoCaseTextKey(ASortField))
            result = SqliteNoCaseCompare(ALeft.Key, ARight.Key);
        else
            result = BinaryCompare(ALeft.Key, ARight.Key);
        break;
    }
    // The id settles equal keys, so 0 is left only for rows whose ids are equal under NOCASE. The
    // negation below covers this step too, so ids also run backwards in a descending list.
    if (result == 0)
        result = SqliteNoCaseCompare(left.Id, right.Id);
    return ASortDescending ? -result : result;
}

}
