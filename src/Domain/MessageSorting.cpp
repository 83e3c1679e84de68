/*
 * Orders messages by first reducing each to a sort key (sender text, date, size or a plain field)
 * and then comparing the two keys as -1, 0 or 1. The sort calls the comparison for pairs of
 * messages, and the comparison derives its keys anew on each call. Nothing is cached or shared
 * between calls.
 */
#include "Domain/MessageSorting.h"

#include "Core/Utf8.h"

#include <algorithm>

namespace Velmora::Domain {

namespace {

template <typename T>
int CompareValues(const T& left, const T& right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}

int CompareText(std::string_view left, std::string_view right)
{
    // Reduced to -1, 0 or 1, so the caller can negate the result without overflow.
    const int result = Core::AsciiCompareIgnoreCase(left, right);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}

std::string MessageSenderText(const TMailMessage& message)
{
    const std::string_view name = Core::Trim(message.FromName);
    if (!name.empty())
        return std::string(name);
    return std::string(Core::Trim(message.FromAddress));
}

Core::TDateTime MessageSortDate(const TMailMessage& message)
{
    // Records read with full bodies carry no summary date, so they fall through to their own
    // dates.
    if (!message.SummaryEffectiveDateUtc.IsNone())
        return message.SummaryEffectiveDateUtc;
    if (!message.ReceivedUtc.IsNone())
        return message.ReceivedUtc;
    return message.SentUtc;
}

int64_t MessageSortSize(const TMailMessage& message)
{
    int64_t size = message.SummarySizeBytes;
    // Counts code points, not bytes: bodies of 300 and 200 give 1000, which the minimum below
    // raises to 1024.
    if (size <= 0)
        size = 2 * static_cast<int64_t>(Core::CodePointCount(message.BodyText) + Core::CodePointCount(message.BodyHtml));
    return std::max<int64_t>(size, 1024);
}

int CompareMailMessages(
    const TMailMessage& left, const TMailMessage& right, TMailMessageSortField sortField, bool descending)
{
    int result = 0;
    switch (sortField) {
    case mmsSender:
        result = CompareText(MessageSenderText(left), MessageSenderText(right));
        break;
    case mmsRecipient:
        result = CompareText(left.ToAddresses, right.ToAddresses);
        break;
    case mmsSubject:
        result = CompareText(left.Subject, right.Subject);
        break;
    case mmsSize:
        result = CompareValues(MessageSortSize(left), MessageSortSize(right));
        break;
    case mmsCategory:
        result = CompareText(left.SummaryCategoryText, right.SummaryCategoryText);
        break;
    case mmsMessageType:
        // Follows the numeric values of the enumerators, so renumbering them changes the list
        // order.
        result = CompareValues(static_cast<int32_t>(left.BodyKind), static_cast<int32_t>(right.BodyKind));
        break;
    case mmsAttachments:
        result = CompareValues(left.HasAttachments, right.HasAttachments);
        break;
    case mmsAccount:
        result = CompareText(left.AccountId, right.AccountId);
        break;
    case mmsPriority:
        result = CompareValues(static_cast<int32_t>(left.Priority), static_cast<int32_t>(right.Priority));
        break;
    // A value without its own case also sorts by date.
    case mmsReceived:
    default:
        result = CompareValues(MessageSortDate(left), MessageSortDate(right));
        break;
    }
    // std::sort is not stable; without this step messages with equal keys could change places
    // between runs.
    if (result == 0)
        result = CompareText(left.Id, right.Id);
    return descending ? -result : result;
}

void SortMailMessages(std::vector<TMailMessage>& messages, TMailMessageSortField sortField, bool descending)
{
    std::sort(messages.begin(), messages.end(), [&](const TMailMessage& left, const TMailMessage& right) {
        // Strictly below 0: std::sort requires that a message never precedes itself or an equal
        // one, in either direction.
        return CompareMailMessages(left, right, sortField, descending) < 0;
    });
}

}
