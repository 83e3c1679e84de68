#pragma once

// Ordering of message lists held in memory (the unified list of several stores, search
// results): the sender text, sort date and sort size of a message and a total order for
// every sort field of the message list. Pure functions.

#include "Domain/MailEntities.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Domain {

// The trimmed FromName, or the trimmed FromAddress when the name is empty.
std::string MessageSenderText(const TMailMessage& message);

// SummaryEffectiveDateUtc, else ReceivedUtc, else SentUtc (the first that is a date).
Core::TDateTime MessageSortDate(const TMailMessage& message);

// SummarySizeBytes when above 0, else twice the characters of both bodies; at least 1024.
int64_t MessageSortSize(const TMailMessage& message);

// Negative, 0 or positive. Equal keys fall back to the identifiers, so the order is total
// for distinct identifiers; descending reverses the whole result, tie-break included.
int CompareMailMessages(
    const TMailMessage& left, const TMailMessage& right, TMailMessageSortField sortField, bool descending);

void SortMailMessages(std::vector<TMailMessage>& messages, TMailMessageSortField sortField, bool descending);

}
