#pragma once

// The query language of search folders. A query is split at blanks into terms that must
// all hold; a term is a keyword condition (from:, to:, subject:, body:, category:,
// attachment:, is:unread, is:read, is:flagged, has:attachment(s), has:reminder,
// isread:, isflagged:, hasattachments:, importance:, received>=, received<=) or a plain
// word looked for in the subject, sender, recipients, preview and plain body. Other
// keyword terms hold. Values are compared case-folded; the work per message is linear in
// the sizes of the query and of the texts compared.

#include "Application/Contracts.h"
#include "Core/DateTime.h"
#include "Domain/Entities.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {

enum TSearchFolderTermKind : int32_t {
    sftFrom,
    sftTo,
    sftSubject,
    sftBody,
    sftCategory,
    sftUnread,
    sftRead,
    sftFlagged,
    sftHasAttachment,
    sftIsRead,
    sftIsFlagged,
    sftHasAttachments,
    sftImportance,
    sftHasReminder,
    sftReceivedFrom,
    sftReceivedTo,
    sftAttachment,
    sftIgnored,
    sftWord,
};

struct TSearchFolderTerm {
    TSearchFolderTermKind Kind = sftIgnored;
    // The case-folded value of a text condition or plain word.
    std::string Value;
    // isread:, isflagged:, hasattachments: the value was "true".
    bool Flag = false;
    Domain::TMailPriority Priority = Domain::mpNormal;
    // received>= and received<=: the value in UTC; none when it did not read as a date.
    Core::TDateTime Date;
};

// What a term may need beyond the message record; asked only when such a term is tested.
struct TSearchFolderFacts {
    bool IncludeAttachments = true;
    bool IncludeProperties = true;
    std::function<std::vector<std::string>()> CategoryNames;
    std::function<std::vector<Domain::TMailAttachment>()> Attachments;
};

// The terms of a query: split at single blanks, empty parts dropped.
std::vector<TSearchFolderTerm> ParseSearchFolderQuery(std::string_view AQueryText);

// True when every term holds; stops at the first that fails.
bool SearchFolderQueryHolds(
    const std::vector<TSearchFolderTerm>& ATerms, const Domain::TMailMessage& AMessage, const TSearchFolderFacts& AFacts);

// What the store can decide of the terms on its own (IMailRepository::
// GetFilteredMessageSummaries): the text terms (from:, to:, subject:, body:, plain words,
// over the texts the message record holds: the bodies only with AReadsBodies), the
// state terms, importance, and the receive-time bounds; a term that can never hold
// (empty value, unreadable date, category: or has:attachment(s)/attachment: switched
// off) makes the filter match nothing. category: and attachment: values stay for the
// in-memory test. A message the filter rejects never meets SearchFolderQueryHolds.
TMailSummaryFilter SearchFolderStoreFilter(const std::vector<TSearchFolderTerm>& ATerms, bool AIncludeAttachments,
    bool AIncludeProperties, bool AReadsBodies);

// The plain words of the query (no ":", not a received>= or received<= term), joined by
// one blank: the text the store's own search narrows each folder with. Words holding a
// double quote are left out, because the store's search reads quotes as phrase marks and
// would drop messages that contain the word as written.
std::string SearchFolderPrefilterText(std::string_view AQueryText);

// An ISO 8601 date ("2024-03-09") or date-time ("2024-03-09T10:30", seconds and fraction
// optional). A value with a zone designator ("Z", "+02:00", "-0500", "+02") is converted
// to UTC; one without is taken as written. None when the text does not read.
Core::TDateTime ParseSearchFolderDate(std::string_view AText);

// The case-folded form used for "contains" comparisons.
std::string FoldSearchText(std::string_view AText);

// True when the folded needle occurs in the folded text; an empty needle never occurs.
// Linear in both sizes.
bool FoldedTextContains(std::string_view AFoldedText, std::string_view AFoldedNeedle);

}
