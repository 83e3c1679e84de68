// Message lists of TSqliteMailRepository: whole folders with bodies, summaries without
// them, and the paged, sorted and filtered summaries of the message list.
//
// The page query works in two steps inside one statement. The first selects only the
// rowid, the sort key and the id of the matching messages, sorts them and keeps one
// page; the second reads the summary columns (size, effective date) for the rows of
// that page alone. The sizes come from the stored body lengths, never from the bodies
// (except on rows older than that column), and the categories of the rows a list
// returns are read after it in one query (FillSummaryCategories), not row by row.

#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Mail/MailMessageColumns.h"
#include "Infrastructure/Mail/MailStoredText.h"
#include "Infrastructure/Mail/MailSortKeys.h"

#include "Application/SearchFolders/SearchFolderQuery.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"
#include "Infrastructure/Store/StoreFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <new>
#include <unordered_map>

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// Every column of messages except the two bodies.
constexpr std::string_view SummaryBaseColumns
    = "m.id AS id, m.account_id AS account_id, m.folder_id AS folder_id, m.conversation_id AS conversation_id, "
      "m.internet_message_id AS internet_message_id, m.server_id AS server_id, m.from_name AS from_name, "
      "m.from_address AS from_address, m.to_addresses AS to_addresses, m.cc_addresses AS cc_addresses, "
      "m.bcc_addresses AS bcc_addresses, m.subject AS subject, m.preview AS preview, m.body_kind AS body_kind, "
      "m.native_message_class AS native_message_class, m.native_properties_json AS native_properties_json, "
      "m.received_utc AS received_utc, m.sent_utc AS sent_utc, m.is_read AS is_read, m.is_flagged AS is_flagged, "
      "m.has_reminder AS has_reminder, m.has_attachments AS has_attachments, m.priority AS priority, "
      "m.meeting_kind AS meeting_kind, m.send_state AS send_state, m.last_error AS last_error, "
      "m.request_delivery_receipt AS request_delivery_receipt, m.request_read_receipt AS request_read_receipt, "
      "m.reply_to_address AS reply_to_address, m.deferred_until_utc AS deferred_until_utc, "
      "m.security_mode AS security_mode, m.created_utc AS created_utc, m.updated_utc AS updated_utc";

// Twice the characters of both bodies and the bytes of the attachments, at least 1024
// (a message of a few megabytes of files is that large, not 1 KB). body_length holds the
// lengths (kept by the writers and triggers); only a row from before that column has its
// bodies measured here. Only a message marked as having attachments looks them up.
constexpr std::string_view SizeExpression
    = "MAX(1024, COALESCE(2 * m.body_length, 2 * (length(m.body_text) + length(m.body_html)), 0)"
      " + (CASE WHEN m.has_attachments <> 0 THEN COALESCE((SELECT SUM(a.size_bytes) FROM attachments a WHERE a.message_id = m.id), 0)"
      " ELSE 0 END))";
constexpr std::string_view CategoryTextExpression
    = "COALESCE((SELECT group_concat(name, ', ') FROM (SELECT c.name AS name FROM message_categories mc "
      "JOIN categories c ON c.id = mc.category_id WHERE mc.message_id = m.id ORDER BY c.name COLLATE NOCASE)), '')";
constexpr std::string_view EffectiveDateExpression
    = "(CASE WHEN m.received_utc IS NOT NULL AND m.received_utc <> '' THEN m.received_utc "
      "WHEN m.sent_utc IS NOT NULL AND m.sent_utc <> '' THEN m.sent_utc ELSE m.created_utc END)";

// The summary columns of the message row m. The category text and colour are not among
// them: FillSummaryCategories reads them for the rows a list returns, in one query.
std::string SummaryColumns()
{
    return std::string(SummaryBaseColumns) + ", " + std::string(SizeExpression) + " AS summary_size_bytes, "
        + std::string(EffectiveDateExpression) + " AS summary_effective_date_utc";
}

// The ids of the messages [ABegin, AEnd) as a JSON array of texts, for json_each.
std::string JsonIdArray(const std::vector<TMailMessage>& AMessages, size_t ABegin, size_t AEnd)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string json = "[";
    for (size_t i = ABegin; i < AEnd; ++i) {
        if (i > ABegin)
            json.push_back(',');
        json.push_back('"');
        for (unsigned char c : AMessages[i].Id) {
            if (c == '"' || c == '\\') {
                json.push_back('\\');
                json.push_back(static_cast<char>(c));
            } else if (c < 0x20) {
                json += "\\u00";
                json.push_back(Hex[c >> 4]);
                json.push_back(Hex[c & 15]);
            } else {
                json.push_back(static_cast<char>(c));
            }
        }
        json.push_back('"');
    }
    json.push_back(']');
    return json;
}

// The messages that are snoozed into the future, as rowids: the test needs no column
// of the message row, so the page query can decide it from the folder index alone.
constexpr std::string_view NotSnoozed
    = "m.rowid NOT IN (SELECT sm.rowid FROM outlook_message_state s JOIN messages sm ON sm.id = s.message_id "
      "WHERE s.snoozed_until_utc IS NOT NULL AND s.snoozed_until_utc <> '' AND s.snoozed_until_utc > :now)";

// How many folder index entries one look-up of a message row by rowid costs, about: a
// full-text count looks up its hits' rows when there are at most this many times fewer
// hits than messages in the folders, and walks the folders' index otherwise.
constexpr int HitLookupCostFactor = 16;

// The list order of whole folders (GetMessages, GetMessageSummaries): newest first by
// the first time that is set, the later stored first among equal times. The index
// idx_messages_folder_list_date holds exactly this key, so the order needs no sort.
constexpr std::string_view ListKey = "COALESCE(m.received_utc, m.sent_utc, m.created_utc)";
constexpr std::string_view ListOrder = "ORDER BY COALESCE(m.received_utc, m.sent_utc, m.created_utc) DESC, m.rowid DESC";

// velmora_folded_contains(needle, x1, r1, ..., xN, rN): 1 when the case-folded needle
// occurs in the case-folded text of one of the stored texts xi as ReadMessage reads it:
// decoded, and repaired (RepairMisdecodedText) where ri is 1. This is the search
// folders' "contains" (FoldSearchText, FoldedTextContains) decided in the store, so the
// rows it rejects never reach the reader. A stored text of plain ASCII that neither
// decoding nor repair changes (no placeholder, and for a repaired text no "=" or "?")
// folds to its ASCII lower case and is searched in place; every other text takes the
// full way. Linear in the sizes of the texts and the needle.
struct TFoldedNeedle {
    std::string Text;
    bool Ascii = true;
    // Knuth-Morris-Pratt borders of Text.
    std::vector<size_t> Border;
    // The answers for short texts that needed the full way, by repair flag and stored
    // text: a folder repeats its senders and recipients over and over. Bounded.
    std::unordered_map<std::string, bool> Known;
    static constexpr size_t KnownTextBytes = 256;
    static constexpr size_t KnownEntries = 1024;

    explicit TFoldedNeedle(std::string_view needle)
        : Text(needle)
        , Border(needle.size(), 0)
    {
        for (unsigned char c : Text)
            if (c >= 0x80)
                Ascii = false;
        for (size_t i = 1, k = 0; i < Text.size(); ++i) {
            while (k > 0 && Text[i] != Text[k])
                k = Border[k - 1];
            if (Text[i] == Text[k])
                ++k;
            Border[i] = k;
        }
    }

    enum TPlainAnswer : uint8_t {
        paNotPlain,
        paAbsent,
        paFound,
    };

    // One pass over a stored text: whether it is plain (MailStoredText.h), and when it
    // is, whether Text (not empty; ASCII, folded: no upper-case letters) occurs in it
    // read in lower case. A plain text folds to ASCII, so a needle outside ASCII never
    // occurs in it.
    TPlainAnswer InPlainText(std::string_view AText, bool ARepaired, TStoredTextForm AForm) const
    {
        bool found = false;
        const bool markers = AForm == stfPlaceholders;
        for (size_t i = 0, k = 0; i < AText.size(); ++i) {
            const unsigned char byte = static_cast<unsigned char>(AText[i]);
            if (byte >= 0x80 || (ARepaired && (byte == '=' || byte == '?'))
                || (markers && byte == '_' && StartsStoredTextMarker(AText, i)))
                return paNotPlain;
            if (found || !Ascii)
                continue;
            const char c = Core::AsciiToLower(static_cast<char>(byte));
            while (k > 0 && c != Text[k])
                k = Border[k - 1];
            if (c == Text[k])
                ++k;
            found = k == Text.size();
        }
        return found ? paFound : paAbsent;
    }
};

void FoldedContainsFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc < 1 || argc % 2 != 1) {
        sqlite3_result_error(context, "velmora_folded_contains needs a needle and pairs of text and repair flag", -1);
        return;
    }
    try {
        auto* needle = static_cast<TFoldedNeedle*>(sqlite3_get_auxdata(context, 0));
        if (needle == nullptr) {
            needle = new TFoldedNeedle(SqliteValueText(argv[0]));
            sqlite3_set_auxdata(context, 0, needle, [](void* p) { delete static_cast<TFoldedNeedle*>(p); });
            needle = static_cast<TFoldedNeedle*>(sqlite3_get_auxdata(context, 0));
            if (needle == nullptr) {
                sqlite3_result_error_nomem(context);
                return;
            }
        }
        if (needle->Text.empty()) {
            sqlite3_result_int(context, 0);
            return;
        }
        auto* formState = static_cast<TStoredTextFormState*>(sqlite3_user_data(context));
        const TStoredTextForm form = formState != nullptr ? ResolveStoredTextForm(sqlite3_context_db_handle(context), *formState, frUseKnown) : stfPlain;
        // The plain texts first: most rows are decided without decoding anything.
        bool deferred = false;
        for (int i = 1; i < argc; i += 2) {
            switch (needle->InPlainText(SqliteValueText(argv[i]), sqlite3_value_int(argv[i + 1]) != 0, form)) {
            case TFoldedNeedle::paFound:
                sqlite3_result_int(context, 1);
                return;
            case TFoldedNeedle::paNotPlain:
                deferred = true;
                break;
            case TFoldedNeedle::paAbsent:
                break;
            }
        }
        if (deferred) {
            for (int i = 1; i < argc; i += 2) {
                const std::string_view stored = SqliteValueText(argv[i]);
                const bool repaired = sqlite3_value_int(argv[i + 1]) != 0;
                // The texts the first pass decided (ASCII that reading leaves alone).
                if (needle->InPlainText(stored, repaired, form) != TFoldedNeedle::paNotPlain)
                    continue;
                std::string key;
                if (stored.size() <= TFoldedNeedle::KnownTextBytes) {
                    key.reserve(stored.size() + 1);
                    key.push_back(repaired ? '1' : '0');
                    key.append(stored);
                    if (auto known = needle->Known.find(key); known != needle->Known.end()) {
                        if (known->second) {
                            sqlite3_result_int(context, 1);
                            return;
                        }
                        continue;
                    }
                }
                std::string text = DecodeStoredText(stored, form);
                if (repaired)
                    text = RepairMisdecodedText(text);
                const bool found = Application::FoldedTextContains(Application::FoldSearchText(text), needle->Text);
                if (!key.empty() && needle->Known.size() < TFoldedNeedle::KnownEntries)
                    needle->Known.emplace(std::move(key), found);
                if (found) {
                    sqlite3_result_int(context, 1);
                    return;
                }
            }
        }
        sqlite3_result_int(context, 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

// The stored columns of the list texts, each with whether ReadMessage repairs it.
struct TSummaryTextColumn {
    uint32_t Text;
    std::string_view Column;
    bool Repaired;
};
constexpr TSummaryTextColumn SummaryTextColumns[] = {
    {Application::mstSubject, "m.subject", true},
    {Application::mstFromName, "m.from_name", true},
    {Application::mstFromAddress, "m.from_address", false},
    {Application::mstToAddresses, "m.to_addresses", true},
    {Application::mstCcAddresses, "m.cc_addresses", true},
    {Application::mstPreview, "m.preview", true},
    {Application::mstBodyText, "m.body_text", true},
    {Application::mstBodyHtml, "m.body_html", true},
};

// The conditions of a summary filter over the message row m, with the named parameters
// that BindSummaryFilter binds.
//
// Stored dates are the text DateToStoredText writes (fixed width, UTC), so text order is
// time order, as the store's other date conditions take it. A message without a receive
// time holds NULL or the empty text there, which is below every bound as text: it fails
// a lower bound, as its "none" does in memory, and an upper bound lets it through.
// With a lower bound every remaining row has its receive time as list key, so both
// bounds are written on the key as well, which the list-order index answers as a range.
std::string SummaryFilterConditions(const Application::TMailSummaryFilter& AFilter)
{
    std::string where;
    if (AFilter.MatchesNothing)
        return "\n AND 0";
    for (size_t i = 0; i < AFilter.Texts.size(); ++i) {
        where += "\n AND velmora_folded_contains(:filter_text_" + std::to_string(i);
        for (const auto& column : SummaryTextColumns)
            if (AFilter.Texts[i].Columns & column.Text)
                where += std::string(", ") + std::string(column.Column) + (column.Repaired ? ", 1" : ", 0");
        where += ")";
    }
    const auto state = [&](const std::optional<bool>& AState, std::string_view AColumn) {
        if (AState)
            where += "\n AND (CAST(m." + std::string(AColumn) + " AS INTEGER) <> 0) = " + (*AState ? "1" : "0");
    };
    state(AFilter.IsRead, "is_read");
    state(AFilter.IsFlagged, "is_flagged");
    state(AFilter.HasAttachments, "has_attachments");
    state(AFilter.HasReminder, "has_reminder");
    if (AFilter.Priority)
        where += "\n AND CAST(m.priority AS INTEGER) = " + std::to_string(static_cast<int64_t>(*AFilter.Priority));
    const std::string key(ListKey);
    if (!AFilter.ReceivedFrom.IsNone()) {
        // The unary plus keeps the planner on the list-order index.
        where += "\n AND +m.received_utc >= :filter_from AND " + key + " >= :filter_from";
        if (!AFilter.ReceivedBefore.IsNone())
            where += "\n AND +m.received_utc < :filter_before AND " + key + " < :filter_before";
    } else if (!AFilter.ReceivedBefore.IsNone()) {
        where += "\n AND (m.received_utc IS NULL OR +m.received_utc < :filter_before)";
    }
    return where;
}

void BindSummaryFilter(TSqliteStatement& AQuery, const Application::TMailSummaryFilter& AFilter)
{
    if (AFilter.MatchesNothing)
        return;
    for (size_t i = 0; i < AFilter.Texts.size(); ++i)
        AQuery.BindText(":filter_text_" + std::to_string(i), AFilter.Texts[i].Needle);
    if (!AFilter.ReceivedFrom.IsNone())
        AQuery.BindText(":filter_from", DateToStoredText(AFilter.ReceivedFrom));
    if (!AFilter.ReceivedBefore.IsNone())
        AQuery.BindText(":filter_before", DateToStoredText(AFilter.ReceivedBefore));
}

// The sort key of a field with its collation, written over the message row m.
std::string SortKey(TMailMessageSortField field)
{
    return MailSortKeyExpression(field) + (IsTextSortKey(field) ? " COLLATE NOCASE" : "");
}

}

std::string MailSortKeyExpression(TMailMessageSortField field)
{
    switch (field) {
    case mmsSender:
        return "(CASE WHEN TRIM(m.from_name) <> '' THEN TRIM(m.from_name) ELSE m.from_address END)";
    case mmsRecipient:
        return "m.to_addresses";
    case mmsSubject:
        return "m.subject";
    case mmsSize:
        return std::string(SizeExpression);
    case mmsCategory:
        return std::string(CategoryTextExpression);
    case mmsMessageType:
        return "m.body_kind";
    case mmsAttachments:
        return "m.has_attachments";
    case mmsAccount:
        return "m.account_id";
    case mmsPriority:
        return "m.priority";
    case mmsReceived:
    default:
        return std::string(EffectiveDateExpression);
    }
}

bool IsTextSortKey(TMailMessageSortField field)
{
    switch (field) {
    case mmsSender:
    case mmsRecipient:
    case mmsSubject:
    case mmsCategory:
    case mmsAccount:
        return true;
    default:
        return false;
    }
}

std::string TSqliteMailRepository::BuildFolderIdFilter(const std::vector<Core::TEntityId>& AFolderIds)
{
    if (AFolderIds.empty())
        return "0=1";
    std::string filter = "m.folder_id IN (";
    bool first = true;
    for (const Core::TEntityId& id : AFolderIds) {
        if (!Core::IsEntityId(id))
            throw Core::EArgumentException("AFolderIds contains an invalid id.");
        if (!first)
            filter.push_back(',');
        first = false;
        filter.push_back('\'');
        for (char c : id) {
            if (c == '\'')
                filter.push_back('\'');
            filter.push_back(c);
        }
        filter.push_back('\'');
    }
    filter.push_back(')');
    return filter;
}

std::string TSqliteMailRepository::BuildSummaryOrderBy(TMailMessageSortField ASortField, bool ASortDescending)
{
    const char* direction = ASortDescending ? " DESC" : " ASC";
    return "ORDER BY " + SortKey(ASortField) + direction + ",m.id COLLATE NOCASE" + direction;
}

std::vector<TMailMessage> TSqliteMailRepository::ReadFolderList(
    const Core::TEntityId& AFolderId, const std::string& ASearchText, TReadBodies ABodies)
{
    const std::string search(Core::Trim(ASearchText));
    const TSearchForm form = DefaultSearchForm();
    std::string sql = "SELECT " + (ABodies == rbWithBodies ? std::string("m.*") : SummaryColumns())
        + " FROM messages m WHERE m.folder_id = :folder_id AND " + std::string(NotSnoozed);
    AppendSearchFilter(sql, search, form);
    sql += "\n ";
    sql += ListOrder;
    auto q = FConnection->Prepare(sql);
    q.BindText(":folder_id", AFolderId);
    q.BindText(":now", MailRepositoryNowText());
    BindSearchParameters(q, search, form);
    auto result = ReadMessages(q, ABodies);
    if (ABodies == rbWithoutBodies)
        FillSummaryCategories(result);
    return result;
}

void TSqliteMailRepository::ForEachMessageExportRow(
    const Core::TEntityId& AFolderId, const std::function<void(const TMailMessage&)>& AEach)
{
    FlushStagedMessages();
    // Two passes that never read the bodies, in one read snapshot of the store: the
    // receive time and the read and flag states, which lie behind the bodies in the row,
    // from idx_messages_folder_sync; then the texts, which lie before them, from the rows
    // of ReadFolderList without search, in its order. The texts are read as ReadMessage
    // reads them. The snapshot is a deferred transaction, which takes no write lock (a
    // TSqliteTransaction begins immediate).
    struct TReadSnapshot {
        explicit TReadSnapshot(TSqliteConnection& AConnection)
            : Connection(AConnection)
            , Own(!AConnection.InTransaction())
        {
            if (Own)
                Connection.Prepare("BEGIN").Execute();
        }
        ~TReadSnapshot()
        {
            if (Own)
                sqlite3_exec(Connection.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        TSqliteConnection& Connection;
        bool Own;
    } snapshot(*FConnection);

    struct TState {
        int64_t Row = 0;
        Core::TDateTime Received;
        bool Read = false;
        bool Flagged = false;
    };
    std::vector<TState> states;
    {
        auto count = FConnection->Prepare("SELECT COUNT(*) FROM messages WHERE folder_id = :folder_id");
        count.BindText(":folder_id", AFolderId);
        states.reserve(static_cast<size_t>(std::max<int64_t>(count.Step() ? count.ColumnInteger(0) : 0, 0)));
        auto q = FConnection->Prepare(
            "SELECT rowid, received_utc, is_read, is_flagged FROM messages WHERE folder_id = :folder_id");
        q.BindText(":folder_id", AFolderId);
        while (q.Step())
            states.push_back({q.ColumnInteger(0), StoredTextToDate(q.ColumnTextView(1)), q.ColumnInteger(2) != 0,
                q.ColumnInteger(3) != 0});
    }
    std::sort(states.begin(), states.end(), [](const TState& A, const TState& B) { return A.Row < B.Row; });

    const TSearchForm form = DefaultSearchForm();
    std::string sql = "SELECT m.rowid, m.id, m.conversation_id, m.from_name, m.from_address, m.to_addresses, m.subject, "
                      "m.preview FROM messages m WHERE m.folder_id = :folder_id AND "
        + std::string(NotSnoozed);
    AppendSearchFilter(sql, std::string(), form);
    sql += "\n ";
    sql += ListOrder;
    auto q = FConnection->Prepare(sql);
    q.BindText(":folder_id", AFolderId);
    q.BindText(":now", MailRepositoryNowText());
    BindSearchParameters(q, std::string(), form);
    TMailMessage row;
    while (q.Step()) {
        const int64_t rowId = q.ColumnInteger(0);
        const auto state = std::lower_bound(
            states.begin(), states.end(), rowId, [](const TState& A, int64_t B) { return A.Row < B; });
        if (state == states.end() || state->Row != rowId)
            continue; // not in the folder's index entries: no row of the same snapshot
        row.Id.assign(q.ColumnTextView(1));
        row.ConversationId.assign(q.ColumnTextView(2));
        ReadStoredText(q, 3, row.FromName, true);
        ReadStoredText(q, 4, row.FromAddress, false);
        ReadStoredText(q, 5, row.ToAddresses, true);
        ReadStoredText(q, 6, row.Subject, true);
        ReadStoredText(q, 7, row.Preview, true);
        row.ReceivedUtc = state->Received;
        row.IsRead = state->Read;
        row.IsFlagged = state->Flagged;
        AEach(row);
    }
}

std::vector<TMailMessage> TSqliteMailRepository::GetMessages(const Core::TEntityId& AFolderId, const std::string& ASearchText)
{
    FlushStagedMessages();
    return ReadFolderList(AFolderId, ASearchText, rbWithBodies);
}

std::vector<TMailMessage> TSqliteMailRepository::GetMessageSummaries(
    const Core::TEntityId& AFolderId, const std::string& ASearchText)
{
    FlushStagedMessages();
    return ReadFolderList(AFolderId, ASearchText, rbWithoutBodies);
}

void TSqliteMailRepository::FillSummaryCategories(std::vector<TMailMessage>& AMessages, size_t AFirst)
{
    // The names of a message's categories in the order of the category sort key (case
    // ignored; equal names then in a fixed order), joined by ", "; the colour of the first.
    static constexpr size_t Chunk = 512;
    for (size_t begin = AFirst; begin < AMessages.size(); begin += Chunk) {
        const size_t end = std::min(AMessages.size(), begin + Chunk);
        auto q = FConnection->Prepare(
            "SELECT mc.message_id AS message_id, c.name AS name, c.color AS color FROM json_each(:ids) j "
            "JOIN message_categories mc ON mc.message_id = j.value JOIN categories c ON c.id = mc.category_id "
            "ORDER BY mc.message_id, c.name COLLATE NOCASE, c.name, c.id");
        q.BindText(":ids", JsonIdArray(AMessages, begin, end));
        std::unordered_map<std::string, std::pair<std::string, uint32_t>> found;
        while (q.Step()) {
            auto [entry, added] = found.try_emplace(q.ColumnText("message_id"));
            if (added) {
                entry->second.second = static_cast<uint32_t>(q.ColumnInteger("color"));
            } else {
                entry->second.first += ", ";
            }
            entry->second.first += q.ColumnText("name");
        }
        if (found.empty())
            continue;
        for (size_t i = begin; i < end; ++i) {
            if (auto entry = found.find(AMessages[i].Id); entry != found.end()) {
                AMessages[i].SummaryCategoryText = entry->second.first;
                AMessages[i].SummaryCategoryColor = entry->second.second;
            }
        }
    }
}

void TSqliteMailRepository::RegisterListFunctions(TSqliteConnection& AConnection)
{
    // The form state lives as long as the handle (the store functions hold it).
    const int rc = sqlite3_create_function_v2(AConnection.Handle(), "velmora_folded_contains", -1,
        SQLITE_UTF8 | SQLITE_DETERMINISTIC, AConnection.StoredTextFormState(), FoldedContainsFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw ESqliteError("velmora_folded_contains could not be registered.", rc);
}

std::vector<TMailMessage> TSqliteMailRepository::GetFilteredMessageSummaries(const Core::TEntityId& AFolderId,
    const std::string& ASearchText, const Application::TMailSummaryFilter& AFilter,
    Application::TMailSummaryCursor& ACursor, int32_t AMaximum)
{
    FlushStagedMessages();
    if (AMaximum < 1)
        throw Core::EArgumentOutOfRangeException("AMaximum");
    std::vector<TMailMessage> result;
    if (ACursor.Finished)
        return result;
    const std::string search(Core::Trim(ASearchText));
    const TSearchForm form = DefaultSearchForm();
    const std::string key(ListKey);
    // The snooze test on the row, not on the rowid from the index: the engine takes it
    // after the filter, so only the rows that meet the filter are looked up.
    std::string sql = "SELECT " + SummaryColumns() + ", " + key + " AS list_key, m.rowid AS list_rowid"
        + " FROM messages m WHERE m.folder_id = :folder_id";
    AppendSearchFilter(sql, search, form);
    sql += SummaryFilterConditions(AFilter);
    sql += "\n AND " + std::string(MailRowNotSnoozedSql);
    // After the last row read: the key range for the index, then the rows of equal key
    // stored before that row.
    if (ACursor.Started)
        sql += "\n AND " + key + " <= :after_key AND (" + key + " < :after_key OR m.rowid < :after_rowid)";
    sql += "\n ";
    sql += ListOrder;
    sql += " LIMIT :row_limit";
    auto q = FConnection->Prepare(sql);
    q.BindText(":folder_id", AFolderId);
    q.BindText(":now", MailRepositoryNowText());
    BindSearchParameters(q, search, form);
    BindSummaryFilter(q, AFilter);
    if (ACursor.Started) {
        q.BindText(":after_key", ACursor.Key);
        q.BindInteger(":after_rowid", ACursor.Position);
    }
    q.BindInteger(":row_limit", AMaximum);
    // The records are large; growing the list row by row would copy them again and again.
    result.reserve(static_cast<size_t>(std::min(AMaximum, 256)));
    const TMailMessageColumns columns(q, false);
    const int listKey = q.ColumnIndex("list_key");
    const int listRowid = q.ColumnIndex("list_rowid");
    while (q.Step()) {
        ReadMessage(q, columns, result.emplace_back());
        ACursor.Key = q.ColumnText(listKey);
        ACursor.Position = q.ColumnInteger(listRowid);
    }
    FillSummaryCategories(result);
    ACursor.Started = true;
    ACursor.Finished = result.size() < static_cast<size_t>(AMaximum);
    return result;
}

std::vector<TMailMessage> TSqliteMailRepository::GetMessageSummaryPage(const Core::TEntityId& AFolderId,
    const std::string& ASearchText, int32_t AOffset, int32_t APageSize, int32_t& ATotalCount, bool AUnreadOnly,
    TMailMessageSortField ASortField, bool ASortDescending)
{
    FlushStagedMessages();
    return GetMessageSummaryPageForFolders(
        {AFolderId}, ASearchText, AOffset, APageSize, ATotalCount, AUnreadOnly, ASortField, ASortDescending, -1, false);
}

std::vector<TMailMessage> TSqliteMailRepository::GetMessageSummaryPageForFolders(
    const std::vector<Core::TEntityId>& AFolderIds, const std::string& ASearchText, int32_t AOffset, int32_t APageSize,
    int32_t& ATotalCount, bool AUnreadOnly, TMailMessageSortField ASortField, bool ASortDescending,
    int32_t AKnownTotalCount, bool AProgressiveCount)
{
    FlushStagedMessages();
    if (AOffset < 0)
        throw Core::EArgumentOutOfRangeException("AOffset");
    if (APageSize < 1)
        throw Core::EArgumentOutOfRangeException("APageSize");
    std::vector<TMailMessage> result;
    ATotalCount = 0;
    if (AFolderIds.empty())
        return result;

    const std::string folderFilter = BuildFolderIdFilter(AFolderIds);
    const std::string search(Core::Trim(ASearchText));
    const std::string now = MailRepositoryNowText();
    TSearchForm form = DefaultSearchForm();
    // The same filter without its table alias, over message_folder_counts.
    const std::string countsFilter = folderFilter.substr(folderFilter.find("folder_id"));

    auto conditions = [&](TSearchForm useForm) {
        std::string where = " WHERE " + folderFilter + " AND " + std::string(NotSnoozed);
        if (AUnreadOnly)
            where += " AND m.is_read = 0";
        AppendSearchFilter(where, search, useForm);
        return where;
    };

    auto count = [&](TSearchForm useForm) {
        if (search.empty() && FFolderCountsAvailable) {
            // The same number from the folders' stored counts, less the snoozed messages
            // among them (a handful, found from the snooze index): no pass over the
            // folders' index entries.
            const std::string counted = AUnreadOnly ? "unread_count" : "message_count";
            auto q = FConnection->Prepare("SELECT (SELECT COALESCE(SUM(" + counted + "), 0) FROM message_folder_counts WHERE "
                + countsFilter + ") - (SELECT COUNT(DISTINCT m.rowid) FROM outlook_message_state s CROSS JOIN "
                "messages m ON m.id = s.message_id WHERE s.snoozed_until_utc IS NOT NULL AND s.snoozed_until_utc <> '' "
                "AND s.snoozed_until_utc > :now AND " + folderFilter + (AUnreadOnly ? " AND m.is_read = 0" : "")
                + ") AS total_count");
            q.BindText(":now", now);
            return q.Step() ? static_cast<int32_t>(q.ColumnInteger("total_count")) : 0;
        }
        auto q = FConnection->Prepare("SELECT COUNT(*) AS total_count FROM messages m" + conditions(useForm));
        q.BindText(":now", now);
        BindSearchParameters(q, search, useForm);
        return q.Step() ? static_cast<int32_t>(q.ColumnInteger("total_count")) : 0;
    };

    const int64_t rowLimit = AProgressiveCount ? static_cast<int64_t>(APageSize) + 1 : APageSize;
    const char* direction = ASortDescending ? " DESC" : " ASC";
    const std::string pageCollation = IsTextSortKey(ASortField) ? " COLLATE NOCASE" : "";
    const std::string pageOrder = "ORDER BY page.sort_key" + pageCollation + direction + ", page.sort_id COLLATE NOCASE" + direction;
    // Rowids, sort keys and ids of the matching messages, sorted, one page of them.
    auto pageRows = [&](TSearchForm useForm) {
        return "SELECT m.rowid AS page_rowid, " + SortKey(ASortField) + " AS sort_key, m.id AS sort_id FROM messages m"
            + conditions(useForm) + "\n " + BuildSummaryOrderBy(ASortField, ASortDescending)
            + " LIMIT :row_limit OFFSET :row_offset";
    };
    auto bindPage = [&](TSqliteStatement& q, TSearchForm useForm) {
        q.BindText(":now", now);
        q.BindInteger(":row_limit", rowLimit);
        q.BindInteger(":row_offset", AOffset);
        BindSearchParameters(q, search, useForm);
    };

    auto readPage = [&](TSearchForm useForm) {
        // Step one: rowids, sort keys and ids of one page. Step two: the summary
        // columns of those rows only, in the same order.
        const std::string sql = "WITH page AS MATERIALIZED (" + pageRows(useForm) + ")\n SELECT " + SummaryColumns()
            + " FROM page JOIN messages m ON m.rowid = page.page_rowid\n " + pageOrder;
        auto q = FConnection->Prepare(sql);
        bindPage(q, useForm);
        auto rows = ReadMessages(q, rbWithoutBodies);
        FillSummaryCategories(rows);
        return rows;
    };

    // Reads a page whose every row carries the total count; the page may be empty and still
    // carry the count (one row of nulls for a page past the end).
    auto readCountedRows = [&](const std::string& sql, TSearchForm useForm, int32_t& total) {
        auto q = FConnection->Prepare(sql);
        bindPage(q, useForm);
        std::vector<TMailMessage> rows;
        total = 0;
        const TMailMessageColumns columns(q, false);
        const int totalCount = q.ColumnIndex("total_count");
        while (q.Step()) {
            total = static_cast<int32_t>(q.ColumnInteger(totalCount));
            if (q.ColumnType(columns.Id) == sctNull)
                continue;
            ReadMessage(q, columns, rows.emplace_back());
        }
        FillSummaryCategories(rows);
        return rows;
    };

    // The pattern form after an empty full-text count: the count and the page from one
    // pass over the messages. The matching rows (rowid and sort key only) are collected
    // once; the count and the page are both taken from them. One row comes back even
    // for a page past the end, carrying only the count.
    auto readPageWithCount = [&](TSearchForm useForm, int32_t& total) {
        const std::string hits = "SELECT m.rowid AS page_rowid, " + SortKey(ASortField)
            + " AS sort_key, m.id AS sort_id FROM messages m" + conditions(useForm);
        const std::string sql = "WITH hits AS MATERIALIZED (" + hits + "),\n page AS MATERIALIZED (SELECT * FROM hits page "
            + pageOrder + " LIMIT :row_limit OFFSET :row_offset)\n SELECT (SELECT COUNT(*) FROM hits) AS total_count, " + SummaryColumns()
            + " FROM (SELECT 1) one LEFT JOIN page ON 1 LEFT JOIN messages m ON m.rowid = page.page_rowid\n " + pageOrder;
        return readCountedRows(sql, useForm, total);
    };

    // A full-text search with its count: the index is matched once, and its rowids serve
    // the count and the page, which still walks the folder's index in list order and
    // stops at its limit (the unary + keeps the planner from starting at the hits and
    // reading every hit's row for its sort key). Without a hit the limit is 0, which the
    // engine tests before the walk: a word in no message walks no index entry.
    //
    // The count goes the cheaper of two ways. Few hits against the folders' stored
    // counts: each hit's row is looked up by rowid and tested (the unary + on the folder
    // test keeps the planner off the folder index). Many hits: the folders' index entries
    // are walked and each is tested against the hits, as a lookup costs more than ten
    // times an index entry. Only the chosen branch of the CASE runs.
    auto readFullTextPageWithCount = [&](int32_t& total) {
        constexpr std::string_view Match = "m.rowid IN (SELECT rowid FROM message_fts WHERE message_fts MATCH :search)";
        const std::string where = conditions(sfFullText);
        const size_t at = where.find(Match);
        if (at == std::string::npos) {
            total = count(sfFullText);
            return total == 0 ? std::vector<TMailMessage> {} : readPage(sfFullText);
        }
        std::string counted = where;
        counted.replace(at, Match.size(), "m.rowid IN (SELECT rowid FROM fts_hits)");
        std::string countedSql = "(SELECT COUNT(*) FROM messages m" + counted + ")";
        if (FFolderCountsAvailable) {
            std::string lookedUp = counted;
            lookedUp.replace(lookedUp.find(folderFilter), folderFilter.size(), "+" + folderFilter);
            countedSql = "(CASE WHEN (SELECT COUNT(*) FROM fts_hits) * " + std::to_string(HitLookupCostFactor)
                + " <= (SELECT COALESCE(SUM(" + (AUnreadOnly ? "unread_count" : "message_count")
                + "), 0) FROM message_folder_counts WHERE " + countsFilter
                + ") THEN (SELECT COUNT(*) FROM messages m" + lookedUp + ") ELSE " + countedSql + " END)";
        }
        std::string paged = where;
        paged.replace(at, Match.size(), "+m.rowid IN (SELECT rowid FROM fts_hits)");
        const std::string sql = "WITH fts_hits AS MATERIALIZED (SELECT rowid FROM message_fts WHERE message_fts MATCH :search),\n"
            " page AS MATERIALIZED (SELECT m.rowid AS page_rowid, " + SortKey(ASortField) + " AS sort_key, m.id AS sort_id FROM messages m"
            + paged + "\n " + BuildSummaryOrderBy(ASortField, ASortDescending)
            + " LIMIT (CASE WHEN EXISTS (SELECT 1 FROM fts_hits) THEN :row_limit ELSE 0 END) OFFSET :row_offset)\n"
            " SELECT " + countedSql + " AS total_count, " + SummaryColumns()
            + " FROM (SELECT 1) one LEFT JOIN page ON 1 LEFT JOIN messages m ON m.rowid = page.page_rowid\n " + pageOrder;
        return readCountedRows(sql, sfFullText, total);
    };

    if (!AProgressiveCount) {
        if (AKnownTotalCount >= 0) {
            ATotalCount = AKnownTotalCount;
        } else if (form == sfPattern && HasFreeSearchText(search)) {
            return readPageWithCount(form, ATotalCount);
        } else if (form == sfFullText && HasFreeSearchText(search)) {
            auto rows = readFullTextPageWithCount(ATotalCount);
            if (ATotalCount == 0)
                return readPageWithCount(sfPattern, ATotalCount);
            return rows;
        } else {
            ATotalCount = count(form);
        }
    }

    result = readPage(form);
    if (AProgressiveCount) {
        if (result.empty() && form == sfFullText && HasFreeSearchText(search)) {
            form = sfPattern;
            result = readPage(form);
        }
        const bool more = result.size() > static_cast<size_t>(APageSize);
        if (more)
            result.resize(static_cast<size_t>(APageSize));
        ATotalCount = AOffset + static_cast<int32_t>(result.size()) + (more ? 1 : 0);
    }
    return result;
}

}
