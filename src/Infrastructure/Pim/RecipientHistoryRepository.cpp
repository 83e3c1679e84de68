/*
 * Splits typed address lists into recipients, keeps one counted row per address, and answers
 * prefix searches over those rows. Writing runs from Remember or RememberMessages through
 * InRememberTransaction, which supplies the write lease, the transaction and a single timestamp,
 * into RememberAddressList, which updates or inserts row by row. SearchText fills the search_text
 * column on each of these writes, and Search lowers its prefix the same way, so the two must
 * change together. The seeded flag lives in schema_info and is independent of whether the history
 * holds rows.
 */
#include "Infrastructure/Pim/RecipientHistoryRepository.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <optional>

namespace Velmora::Infrastructure {

using namespace Domain;
using Core::TDateTime;

namespace {

constexpr std::string_view SeededKey = "recipient_history_seeded";

// Removes one pair of enclosing quotes and the blanks on either side of them. The length check
// leaves a lone quote character as it is; quotes inside the name stay.
std::string UnquoteDisplayName(std::string_view AText)
{
    std::string_view name = Core::Trim(AText);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = Core::Trim(name.substr(1, name.size() - 2));
    return std::string(name);
}

std::optional<TParsedRecipient> TryParseRecipient(std::string_view AText)
{
    const std::string_view text = Core::Trim(AText);
    TParsedRecipient recipient;
    const size_t open = text.rfind('<');
    const size_t close = text.rfind('>');
    std::string_view address = text;
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        recipient.DisplayName = UnquoteDisplayName(text.substr(0, open));
        address = Core::Trim(text.substr(open + 1, close - open - 1));
    }
    if (Core::AsciiStartsWithIgnoreCase(address, "mailto:"))
        address = Core::Trim(address.substr(7));
    const size_t at = address.find('@');
    // The npos test must come first: it also catches an empty address, on which back() would be
    // undefined.
    if (at == std::string_view::npos || at == 0 || address.back() == '@' || address.find(' ') != std::string_view::npos)
        return std::nullopt;
    recipient.Address = std::string(address);
    return recipient;
}

// The display name and the address joined by a blank, trimmed, ASCII letters lowered.
std::string SearchText(std::string_view ADisplayName, std::string_view AAddress)
{
    const std::string joined = ADisplayName.empty() ? std::string(AAddress)
                                                    : std::string(ADisplayName) + " " + std::string(AAddress);
    return Core::AsciiLowerCase(Core::Trim(joined));
}

// Makes the user's text literal inside a LIKE pattern: "a_b" becomes "a\_b". The backslash is
// escaped too, because it is the ESCAPE character of the query in Search. Working by bytes is fine
// for UTF-8, whose multi-byte sequences contain none of these three characters.
std::string EscapeLikePattern(std::string_view AText)
{
    std::string result;
    for (char c : AText) {
        if (c == '\\' || c == '%' || c == '_')
            result += '\\';
        result += c;
    }
    return result;
}

}

std::vector<TParsedRecipient> SplitRecipients(std::string_view AAddressList)
{
    std::vector<TParsedRecipient> result;
    bool inQuotes = false;
    int brackets = 0;
    bool pieceHasAt = false;
    size_t start = 0;
    auto endPiece = [&](size_t AEnd) {
        if (auto recipient = TryParseRecipient(AAddressList.substr(start, AEnd - start)))
            result.push_back(std::move(*recipient));
        start = AEnd + 1;
        pieceHasAt = false;
    };
    for (size_t i = 0; i < AAddressList.size(); ++i) {
        const char c = AAddressList[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == '<') {
            ++brackets;
        } else if (!inQuotes && c == '>') {
            // A stray ">" is ignored. A negative count would never equal 0 at the later separators
            // and so would stop the splitting.
            if (brackets > 0)
                --brackets;
        } else if (!inQuotes && brackets == 0 && c == ';') {
            endPiece(i);
            continue;
        } else if (!inQuotes && brackets == 0 && c == ',' && pieceHasAt) {
            endPiece(i);
            continue;
        }
        if (c == '@')
            pieceHasAt = true;
    }
    // The last piece has no separator behind it. After a trailing separator start equals the
    // length, which substr still accepts, and the empty piece is dropped.
    if (start <= AAddressList.size())
        endPiece(AAddressList.size());
    return result;
}

TSqliteRecipientHistoryRepository::TSqliteRecipientHistoryRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
}

std::shared_ptr<TSqliteRecipientHistoryRepository> TSqliteRecipientHistoryRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqliteRecipientHistoryRepository>(AConnection);
}

bool TSqliteRecipientHistoryRepository::IsEmpty()
{
    return FConnection->QueryInteger("SELECT COUNT(*) FROM recipient_history") == 0;
}

bool TSqliteRecipientHistoryRepository::IsSeeded()
{
    auto query = FConnection->Prepare("SELECT COUNT(*) AS n FROM schema_info WHERE key=:key AND value='1'");
    query.BindText(":key", SeededKey);
    return query.Step() && query.ColumnInteger("n") > 0;
}

// Updates first and inserts only when no row was changed, so repeated calls leave a single flag
// row. The lease is held over both statements.
void TSqliteRecipientHistoryRepository::MarkSeeded()
{
    const auto lease = AcquireWriteLease(FConnection);
    auto update = FConnection->Prepare("UPDATE schema_info SET value='1' WHERE key=:key");
    update.BindText(":key", SeededKey);
    if (update.Execute() > 0)
        return;
    FConnection->Prepare("INSERT INTO schema_info(key,value) VALUES (:key,'1')").BindText(":key", SeededKey).Execute();
}

// Expects the caller to hold the lease and transaction, as InRememberTransaction arranges. An
// address that occurs twice in one list counts twice: the second pass finds the row the first one
// inserted and raises use_count to 2.
void TSqliteRecipientHistoryRepository::RememberAddressList(std::string_view AAddressList, const std::string& ATimestamp)
{
    for (const TParsedRecipient& recipient : SplitRecipients(AAddressList)) {
        const std::string name(Core::Trim(recipient.DisplayName));
        auto stored = FConnection->Prepare("SELECT address,display_name FROM recipient_history WHERE address=:address");
        stored.BindText(":address", recipient.Address);
        if (stored.Step()) {
            const std::string address = stored.ColumnText("address");
            // A bare address does not wipe out a name learned earlier; a non-empty new name
            // replaces it.
            const std::string displayName = name.empty() ? stored.ColumnText("display_name") : name;
            // Both columns are copied into strings before this, since a reset statement has no
            // current row. The reset ends the read before the same row is updated.
            stored.Reset();
            FConnection
                ->Prepare("UPDATE recipient_history SET display_name=:display_name,search_text=:search_text,"
                          "use_count=use_count+1,last_used_utc=:last_used WHERE address=:address")
                .BindText(":display_name", displayName)
                .BindText(":search_text", SearchText(displayName, address))
                .BindText(":last_used", ATimestamp)
                .BindText(":address", address)
                .Execute();
        } else {
            FConnection
                ->Prepare("INSERT INTO recipient_history(address,display_name,search_text,use_count,last_used_utc) "
                          "VALUES (:address,:display_name,:search_text,1,:last_used)")
                .BindText(":address", recipient.Address)
                .BindText(":display_name", name)
                .BindText(":search_text", SearchText(name, recipient.Address))
                .BindText(":last_used", ATimestamp)
                .Execute();
        }
    }
}

template <typename TWork>
void TSqliteRecipientHistoryRepository::InRememberTransaction(TWork AWork)
{
    const auto lease = AcquireWriteLease(FConnection);
    const std::string now = DateToStoredText(TDateTime::Now());
    // SQLite does not nest BEGIN, so inside a caller's transaction the work simply joins it, and
    // the caller decides whether it is committed.
    if (FConnection->InTransaction()) {
        AWork(now);
        return;
    }
    InTransaction(*FConnection, [&] { AWork(now); });
}

void TSqliteRecipientHistoryRepository::Remember(
    const std::string& AToAddresses, const std::string& ACcAddresses, const std::string& ABccAddresses)
{
    // The order matters for names: if one address appears in several fields under different names,
    // the later field wins, Bcc over Cc over To.
    InRememberTransaction([&](const std::string& ANow) {
        RememberAddressList(AToAddresses, ANow);
        RememberAddressList(ACcAddresses, ANow);
        RememberAddressList(ABccAddresses, ANow);
    });
}

void TSqliteRecipientHistoryRepository::RememberMessages(const std::vector<TMailMessage>& AMessages)
{
    // Returns before a lease or transaction is taken for nothing. Otherwise the whole batch shares
    // one timestamp, so last use does not tell its messages apart.
    if (AMessages.empty())
        return;
    InRememberTransaction([&](const std::string& ANow) {
        for (const TMailMessage& message : AMessages) {
            RememberAddressList(message.ToAddresses, ANow);
            RememberAddressList(message.CcAddresses, ANow);
            RememberAddressList(message.BccAddresses, ANow);
        }
    });
}

std::vector<Application::TRecipientSuggestion> TSqliteRecipientHistoryRepository::Search(
    const std::string& APrefix, int32_t AMaximumCount)
{
    std::vector<Application::TRecipientSuggestion> result;
    const std::string_view prefix = Core::Trim(APrefix);
    // An empty prefix would turn into the pattern "%" and match the entire history.
    if (prefix.empty() || AMaximumCount <= 0)
        return result;
    // "Max_M" becomes "max\_m%": the added "%" stays a wildcard while the typed underscore does
    // not.
    const std::string pattern = EscapeLikePattern(Core::AsciiLowerCase(prefix)) + "%";
    auto query = FConnection->Prepare(
        "SELECT address,display_name,use_count,last_used_utc FROM recipient_history WHERE lower(address) LIKE "
        ":pattern ESCAPE '\\' OR search_text LIKE :pattern ESCAPE '\\' ORDER BY CASE WHEN lower(address) LIKE "
        ":pattern ESCAPE '\\' THEN 0 ELSE 1 END,use_count DESC,last_used_utc DESC,address COLLATE NOCASE LIMIT :limit");
    // One binding serves each use of :pattern. The count is already above 0 here, so the clamp
    // acts on the upper end: 100 becomes 25.
    query.BindText(":pattern", pattern).BindInteger(":limit", std::clamp(AMaximumCount, 1, MaximumSuggestions));
    while (query.Step()) {
        Application::TRecipientSuggestion& suggestion = result.emplace_back();
        suggestion.DisplayName = query.ColumnText("display_name");
        suggestion.Address = query.ColumnText("address");
        suggestion.UseCount = static_cast<int32_t>(query.ColumnInteger("use_count"));
        suggestion.LastUsedUtc = StoredTextToDate(query.ColumnText("last_used_utc"));
    }
    return result;
}

}
