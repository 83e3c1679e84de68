#pragma once

// The message-list search language: free words, conditions written key:value with
// English or German keys (from:/von:, to:/an:, subject:/betreff:, category:/kategorie:,
// after:/nach:, before:/vor:, is:/ist: unread|ungelesen|read|gelesen|flagged|markiert,
// has:/hat: attachment|attachments|anlage) and double quotes that keep a phrase
// together. TSqliteMailRepository turns the parsed form into SQL conditions; these free
// routines are the parser and the builders of the bound search values.

#include "Core/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

struct TMailSearchSpec {
    // The words that are no recognised condition, joined with single spaces.
    std::string FreeText;
    std::string FromText;
    std::string ToText;
    std::string SubjectText;
    std::string CategoryText;
    // Whole days; none for no condition.
    Core::TDateTime AfterDate;
    Core::TDateTime BeforeDate;
    // -1 no condition, 0 unread only, 1 read only.
    int32_t ReadState = -1;
    // -1 no condition, 1 flagged only.
    int32_t FlagState = -1;
    // -1 no condition, 1 with attachments only.
    int32_t AttachmentState = -1;

    bool operator==(const TMailSearchSpec&) const = default;
};

// Tokens separated by TAB, LF, CR or space outside double quotes; the quotes themselves
// are dropped and a quote left open runs to the end.
std::vector<std::string> SplitSearchTokens(std::string_view text);

// A later condition of a kind replaces an earlier one; unknown keys and has: values
// stay free text; unknown is: values and unreadable dates are dropped.
TMailSearchSpec ParseSearchText(std::string_view text);

// A search date: ISO 8601 ("2024-03-09", with or without time), or the regional short
// date form ("09.03.2024", or the locale's own). Returns the day (time cut) or none.
Core::TDateTime ParseSearchDate(std::string_view text);

// Every word as an FTS5 prefix phrase ("budg"*), joined with " AND ". The text is used
// as given, in plain UTF-8: the index holds the decoded texts.
std::string BuildFullTextQuery(std::string_view text);

// "%...%" over the stored-text form, with "\", "%" and "_" escaped by "\".
std::string BuildLikePattern(std::string_view text);

// The same pattern over the text as it stands, for columns kept as plain UTF-8 (the
// category names, which other repositories write unencoded).
std::string BuildPlainLikePattern(std::string_view text);

}
