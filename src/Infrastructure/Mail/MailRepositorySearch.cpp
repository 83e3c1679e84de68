// The message-list search language and its SQL conditions (see MailSearch.h).

#include "Infrastructure/Mail/MailSearch.h"

#include "Core/Utf8.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <langinfo.h>

#include <cstring>
#include <ctime>

namespace Velmora::Infrastructure {

namespace {

// Turns one line of search text into typed conditions, then into SQL and its bound values. The
// text is split into tokens, each token becomes either a condition or free text, and the resulting
// spec decides which fragments join the query. Appending and binding are separate steps that share
// no state: each parses the text again, so both must be given the same text and the same form, or
// the placeholders and the bound values drift apart. Typed values reach the SQL only as
// parameters.
bool IsTokenSeparator(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> candidates)
{
    for (std::string_view candidate : candidates)
        if (Core::AsciiEqualsIgnoreCase(value, candidate))
            return true;
    return false;
}

// strptime over the whole text; true when every character was used.
bool ParseWholeDate(const std::string& text, const char* format, std::tm& parts)
{
    // strptime sets only the fields its format names, so the reset keeps values of an earlier
    // failed format out of this attempt.
    parts = std::tm {};
    const char* end = strptime(text.c_str(), format, &parts);
    if (end == nullptr)
        return false;
    while (*end == ' ')
        ++end;
    // Text left over rejects the format: "%m/%d/%y" on "03/09/2024" takes "20" as the year and
    // stops before "24", so the caller goes on to its next format.
    return *end == '\0';
}

Core::TDateTime DayOf(const std::tm& parts)
{
    try {
        // std::tm counts years from 1900 and months from 0: 9 March 2024 arrives as 124, 2, 9. A
        // day that Encode refuses by throwing becomes none, so a mistyped date never ends the
        // search with an exception.
        return Core::TDateTime::Encode(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    } catch (const Core::Exception&) {
        return {};
    }
}

// The local calendar day of a UTC moment.
Core::TDateTime LocalDayOf(Core::TDateTime utc)
{
    const time_t seconds = static_cast<time_t>(utc.UnixMilliseconds() / 1000);
    std::tm local {};
    // The local day can differ from the UTC day: 23:30 UTC on 9 March is already 10 March at
    // UTC+1. If the conversion fails, the UTC day stands in.
    if (localtime_r(&seconds, &local) == nullptr)
        return utc.DateOnly();
    return DayOf(local);
}

bool IsIsoDateOnly(std::string_view text)
{
    // Tests only length and dashes; the digits are left to ParseWholeDate. A text of this shape
    // that fails there still goes through the regional formats.
    return text.size() == 10 && text[4] == '-' && text[7] == '-';
}

}

std::vector<std::string> SplitSearchTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        // A quote only toggles the state and may stand inside a token: subject:"budget plan"
        // becomes the single token subject:budget plan. An empty pair of quotes yields no token.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsTokenSeparator(c)) {
            if (!current.empty())
                tokens.push_back(std::move(current));
            // A moved-from string has unspecified content, so it must be cleared before the next
            // token is collected.
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

Core::TDateTime ParseSearchDate(std::string_view text)
{
    const std::string value(Core::Trim(text));
    if (value.empty())
        return {};
    // ISO 8601. A date alone is the day as written; a moment (with a time, and UTC when
    // no zone is given) counts by its local day.
    if (IsIsoDateOnly(value)) {
        std::tm parts {};
        if (ParseWholeDate(value, "%Y-%m-%d", parts))
            return DayOf(parts);
    } else if (const Core::TDateTime moment = StoredTextToDate(value); !moment.IsNone()) {
        return LocalDayOf(moment);
    }
    // The regional short date form: the locale's own, then the German and the numeric
    // forms that users type whatever the locale.
    std::tm parts {};
    const char* localeFormat = nl_langinfo(D_FMT);
    // The first format that uses up the whole text wins, and its result is final even when DayOf
    // gives none. "03/04/2024" is therefore 4 March unless the locale's own format accepts it
    // first.
    for (const char* format : {localeFormat, "%d.%m.%Y", "%d.%m.%y", "%m/%d/%Y", "%m/%d/%y"}) {
        if (format != nullptr && *format != '\0' && ParseWholeDate(value, format, parts))
            return DayOf(parts);
    }
    return {};
}

// Example: from:anna budget is:unread foo:bar gives FromText "anna", ReadState 0 and FreeText
// "budget foo:bar".
TMailSearchSpec ParseSearchText(std::string_view text)
{
    TMailSearchSpec spec;
    for (const std::string& token : SplitSearchTokens(Core::Trim(text))) {
        const size_t colon = token.find(':');
        // Only the first colon divides key and value, so subject:re:plan looks for "re:plan". A
        // token that starts with a colon has no key and is free text.
        bool freeText = colon == std::string::npos || colon == 0;
        if (!freeText) {
            const std::string key = Core::AsciiLowerCase(std::string_view(token).substr(0, colon));
            const std::string value(Core::Trim(std::string_view(token).substr(colon + 1)));
            // An empty value is stored too: a later from: without text clears an earlier
            // from:anna, and an empty text adds no condition.
            if (key == "from" || key == "von")
                spec.FromText = value;
            else if (key == "to" || key == "an")
                spec.ToText = value;
            else if (key == "subject" || key == "betreff")
                spec.SubjectText = value;
            else if (key == "category" || key == "kategorie")
                spec.CategoryText = value;
            else if (key == "after" || key == "nach") {
                // An unreadable date leaves the day set by an earlier after: in force.
                if (const auto day = ParseSearchDate(value); !day.IsNone())
                    spec.AfterDate = day;
            } else if (key == "before" || key == "vor") {
                if (const auto day = ParseSearchDate(value); !day.IsNone())
                    spec.BeforeDate = day;
            } else if (key == "is" || key == "ist") {
                if (IsOneOf(value, {"unread", "ungelesen"}))
                    spec.ReadState = 0;
                else if (IsOneOf(value, {"read", "gelesen"}))
                    spec.ReadState = 1;
                else if (IsOneOf(value, {"flagged", "markiert"}))
                    spec.FlagState = 1;
            } else if (key == "has" || key == "hat") {
                if (IsOneOf(value, {"attachment", "attachments", "anlage"}))
                    spec.AttachmentState = 1;
                else
                    freeText = true;
            } else {
                freeText = true;
            }
        }
        if (freeText) {
            if (!spec.FreeText.empty())
                spec.FreeText.push_back(' ');
            // The whole token is added, key and colon included, so has:cake is searched for as
            // typed.
            spec.FreeText += token;
        }
    }
    return spec;
}

std::string BuildFullTextQuery(std::string_view text)
{
    std::string query;
    std::string word;
    // Ends the current word. The empty check absorbs runs of separators and the final call, so
    // "budget  plan" gives "budget"* AND "plan"*.
    auto flush = [&] {
        if (word.empty())
            return;
        if (!query.empty())
            query += " AND ";
        query.push_back('"');
        // Inside an FTS5 string a quote is written twice. Since each word is quoted, OR, NOT or a
        // hyphen in it is searched as text and not read as query syntax.
        for (char c : word) {
            if (c == '"')
                query.push_back('"');
            query.push_back(c);
        }
        query += "\"*";
        word.clear();
    };
    for (char c : text) {
        if (IsTokenSeparator(c))
            flush();
        else
            word.push_back(c);
    }
    flush();
    return query;
}

std::string BuildPlainLikePattern(std::string_view text)
{
    std::string pattern = "%";
    for (char c : text) {
        // The escapes work only where the LIKE names ESCAPE '\', as the category condition does.
        // "50%" becomes "%50\%%", which finds a literal percent sign.
        if (c == '\\' || c == '%' || c == '_')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.push_back('%');
    return pattern;
}

std::string BuildLikePattern(std::string_view text)
{
    // Encoding comes before escaping, so that underscores brought in by placeholders are escaped
    // as well.
    return BuildPlainLikePattern(EncodeStoredText(text));
}

bool TSqliteMailRepository::HasFreeSearchText(const std::string& AText)
{
    // A text made only of conditions, such as from:anna, gives false.
    return !ParseSearchText(AText).FreeText.empty();
}

// Each fragment starts with AND, so AQuery must already end inside a WHERE clause, with the
// message table under the alias m.
void TSqliteMailRepository::AppendSearchFilter(std::string& AQuery, const std::string& AText, TSearchForm AForm)
{
    if (AText.empty())
        return;
    const TMailSearchSpec spec = ParseSearchText(AText);
    // The text conditions compare with the decoded column texts (velmora_text_contains:
    // a substring, ASCII letters in either case, as LIKE '%...%' would), so that a word
    // never matches inside the placeholder of a character outside ASCII. The full-text
    // index is joined by rowid and holds the decoded texts too.
    if (!spec.FreeText.empty()) {
        if (AForm == sfFullText)
            AQuery += "\n AND m.rowid IN (SELECT rowid FROM message_fts WHERE message_fts MATCH :search)";
        else
            AQuery += "\n AND velmora_text_contains(:search, m.subject, m.from_name, m.from_address, m.to_addresses, "
                      "m.cc_addresses, m.preview, m.body_text)";
    }
    if (!spec.FromText.empty())
        AQuery += "\n AND velmora_text_contains(:search_from, m.from_name, m.from_address)";
    if (!spec.ToText.empty())
        AQuery += "\n AND velmora_text_contains(:search_to, m.to_addresses, m.cc_addresses, m.bcc_addresses)";
    if (!spec.SubjectText.empty())
        AQuery += "\n AND velmora_text_contains(:search_subject, m.subject)";
    // EXISTS keeps a message to one row even when several of its categories match; a join would
    // repeat it.
    if (!spec.CategoryText.empty())
        AQuery += "\n AND EXISTS (SELECT 1 FROM message_categories mc JOIN categories c ON c.id = mc.category_id "
                  "WHERE mc.message_id = m.id AND c.name LIKE :search_category ESCAPE '\\')";
    // The after day is included and the before day is not: after:2024-03-09 before:2024-03-10
    // spans a single day. A message without a received time is judged by its sent time, then by
    // its creation time.
    if (!spec.AfterDate.IsNone())
        AQuery += "\n AND COALESCE(m.received_utc, m.sent_utc, m.created_utc) >= :search_after";
    if (!spec.BeforeDate.IsNone())
        AQuery += "\n AND COALESCE(m.received_utc, m.sent_utc, m.created_utc) < :search_before";
    // 0 is a real condition (unread), so the test is for negative values and not for zero.
    if (spec.ReadState >= 0)
        AQuery += "\n AND m.is_read = :search_read";
    if (spec.FlagState >= 0)
        AQuery += "\n AND m.is_flagged = :search_flagged";
    if (spec.AttachmentState >= 0)
        AQuery += "\n AND m.has_attachments = :search_attachments";
}

// Every bind stands under the same test as its fragment in AppendSearchFilter; a condition added
// or changed there needs the same change here.
void TSqliteMailRepository::BindSearchParameters(TSqliteStatement& AQuery, const std::string& AText, TSearchForm AForm)
{
    if (AText.empty())
        return;
    const TMailSearchSpec spec = ParseSearchText(AText);
    if (!spec.FreeText.empty()) {
        // MATCH needs the FTS5 query syntax, while the substring test takes the words as typed.
        if (AForm == sfFullText)
            AQuery.BindText(":search", BuildFullTextQuery(spec.FreeText));
        else
            AQuery.BindText(":search", spec.FreeText);
    }
    if (!spec.FromText.empty())
        AQuery.BindText(":search_from", spec.FromText);
    if (!spec.ToText.empty())
        AQuery.BindText(":search_to", spec.ToText);
    if (!spec.SubjectText.empty())
        AQuery.BindText(":search_subject", spec.SubjectText);
    if (!spec.CategoryText.empty())
        // Category names are plain UTF-8 in every store file; an encoded pattern would
        // never match a name with an umlaut.
        AQuery.BindText(":search_category", BuildPlainLikePattern(spec.CategoryText));
    if (!spec.AfterDate.IsNone())
        AQuery.BindText(":search_after", DateToStoredText(spec.AfterDate));
    if (!spec.BeforeDate.IsNone())
        AQuery.BindText(":search_before", DateToStoredText(spec.BeforeDate));
    if (spec.ReadState >= 0)
        AQuery.BindInteger(":search_read", spec.ReadState);
    if (spec.FlagState >= 0)
        AQuery.BindInteger(":search_flagged", spec.FlagState);
    if (spec.AttachmentState >= 0)
        AQuery.BindInteger(":search_attachments", spec.AttachmentState);
}

}
