/*
 * Checks the keys by which mail messages are ordered, then the comparison and the sort that use
 * them. Sender text, date and size are first read directly from single messages.
 * CompareMailMessages is then judged by the sign of its result and SortMailMessages by the
 * resulting order of ids. The last argument of both reverses the direction, ties included.
 */
#include "Domain/MessageSorting.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;

namespace {

// Sets nothing but the id, so a test sees the default of every field it does not fill in itself.
TMailMessage Message(const char* id)
{
    TMailMessage message;
    message.Id = id;
    return message;
}

std::vector<std::string> Ids(const std::vector<TMailMessage>& messages)
{
    std::vector<std::string> ids;
    for (const auto& m : messages)
        ids.push_back(m.Id);
    return ids;
}

}

TEST(MessageSorting, SenderTextDateAndSize)
{
    TMailMessage m = Message("a");
    m.FromName = "   ";
    m.FromAddress = " anna@example.com ";
    EXPECT_EQ(MessageSenderText(m), "anna@example.com");
    m.FromName = " Anna ";
    EXPECT_EQ(MessageSenderText(m), "Anna");

    const auto sent = Core::TDateTime::Encode(2024, 1, 1);
    const auto received = Core::TDateTime::Encode(2024, 1, 2);
    const auto effective = Core::TDateTime::Encode(2024, 1, 3);
    m.SentUtc = sent;
    EXPECT_EQ(MessageSortDate(m), sent);
    // The dates are added in rising precedence without clearing the earlier ones: received beats
    // sent, and the effective date beats both.
    m.ReceivedUtc = received;
    EXPECT_EQ(MessageSortDate(m), received);
    m.SummaryEffectiveDateUtc = effective;
    EXPECT_EQ(MessageSortDate(m), effective);

    TMailMessage empty = Message("e");
    EXPECT_EQ(MessageSortSize(empty), 1024);
    empty.BodyText = std::string(600, 'x');
    // Each of these letters takes two bytes in UTF-8, so counting bytes would give 2 * (600 + 4) =
    // 1208.
    empty.BodyHtml = "\u00e4\u00e4";
    // Characters, not bytes: 2 * (600 + 2).
    EXPECT_EQ(MessageSortSize(empty), 1204);
    empty.SummarySizeBytes = 5;
    // The summary size wins over the 1204 estimated from the bodies, and 5 is then raised to the
    // minimum of 1024.
    EXPECT_EQ(MessageSortSize(empty), 1024);
    empty.SummarySizeBytes = 5000;
    EXPECT_EQ(MessageSortSize(empty), 5000);
}

TEST(MessageSorting, TieBreakByIdReversesWithDirection)
{
    const auto date = Core::TDateTime::Encode(2024, 5, 1);
    std::vector<TMailMessage> messages {Message("c"), Message("A"), Message("b")};
    for (auto& m : messages)
        m.ReceivedUtc = date;
    TMailMessage older = Message("z");
    older.ReceivedUtc = date.AddDays(-1);
    messages.push_back(older);

    SortMailMessages(messages, mmsReceived, false);
    // The date decides before the id: "z" leads because it is a day older.
    EXPECT_EQ(Ids(messages), (std::vector<std::string> {"z", "A", "b", "c"}));
    SortMailMessages(messages, mmsReceived, true);
    EXPECT_EQ(Ids(messages), (std::vector<std::string> {"c", "b", "A", "z"}));
}

TEST(MessageSorting, FieldsCompareTheirKeys)
{
    TMailMessage left = Message("1");
    TMailMessage right = Message("2");
    left.FromName = "zora";
    right.FromAddress = "Anna@example.com";
    EXPECT_GT(CompareMailMessages(left, right, mmsSender, false), 0);
    EXPECT_LT(CompareMailMessages(left, right, mmsSender, true), 0);

    left.BodyKind = mbkHtml;
    EXPECT_GT(CompareMailMessages(left, right, mmsMessageType, false), 0);
    right.HasAttachments = true;
    EXPECT_LT(CompareMailMessages(left, right, mmsAttachments, false), 0);
    left.Priority = mpLow;
    right.Priority = mpHigh;
    EXPECT_LT(CompareMailMessages(left, right, mmsPriority, false), 0);
    left.Subject = "beta";
    right.Subject = "ALPHA";
    EXPECT_GT(CompareMailMessages(left, right, mmsSubject, false), 0);
    // The keys differ only in case. A case-sensitive comparison would put "work" after "Work" and
    // give a positive result.
    left.SummaryCategoryText = "work";
    right.SummaryCategoryText = "Work";
    // Equal keys: the identifiers decide.
    EXPECT_LT(CompareMailMessages(left, right, mmsCategory, false), 0);
    right.BodyText = std::string(2000, 'x');
    EXPECT_LT(CompareMailMessages(left, right, mmsSize, false), 0);
    // An unknown field sorts by date.
    left.ReceivedUtc = Core::TDateTime::Encode(2024, 1, 2);
    // The left message is a day later but has the smaller id, so only a comparison by date gives a
    // positive result.
    right.ReceivedUtc = Core::TDateTime::Encode(2024, 1, 1);
    EXPECT_GT(CompareMailMessages(left, right, static_cast<TMailMessageSortField>(42), false), 0);

    std::vector<TMailMessage> none;
    SortMailMessages(none, mmsSender, false);
    EXPECT_TRUE(none.empty());
}
