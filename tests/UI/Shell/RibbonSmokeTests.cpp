// The ribbon self-test's pieces without a window: its account, the emoji messages with
// their cycling marks, the scope switch and the notification check's text; and the
// main window's new-mail toast, shown at once and queued.

#include "UI/Shell/RibbonSmoke.h"

#include <gtest/gtest.h>

#include <set>

namespace Velmora::UI {

TEST(RibbonSmokePieces, TheAccountIsSyntheticDefaultAndEnabledWithoutASecret)
{
    Domain::TMailAccount account;
    Domain::TMailAccountSettings settings;
    MakeRibbonSmokeAccount(account, settings);
    EXPECT_FALSE(account.Id.empty());
    EXPECT_EQ(account.DisplayName, "Ribbon-Prüfkonto");
    EXPECT_EQ(account.EmailAddress, "ribbon-pruefkonto@selftest.velmora.invalid");
    EXPECT_EQ(account.Provider, "imap");
    EXPECT_TRUE(account.IsDefault);
    EXPECT_TRUE(account.IsEnabled);
    EXPECT_EQ(settings.AccountId, account.Id);
    EXPECT_EQ(settings.IncomingHost, "imap.selftest.velmora.invalid");
    EXPECT_EQ(settings.OutgoingHost, "smtp.selftest.velmora.invalid");
    EXPECT_EQ(settings.IncomingPort, 993);
    EXPECT_EQ(settings.IncomingSecurity, "tls");
    EXPECT_EQ(settings.OutgoingPort, 587);
    EXPECT_EQ(settings.OutgoingSecurity, "starttls");
    EXPECT_EQ(settings.IncomingUser, account.EmailAddress);
    EXPECT_EQ(settings.OutgoingUser, account.EmailAddress);
    EXPECT_EQ(settings.CredentialKey, "velmora-ribbon-smoke:" + account.Id);
    EXPECT_EQ(settings.AuthMode, "password");
    EXPECT_EQ(settings.SyncDays, 30);
    EXPECT_EQ(settings.SyncLimit, 100);
    Domain::TMailAccount other;
    MakeRibbonSmokeAccount(other, settings);
    EXPECT_NE(other.Id, account.Id);
}

TEST(RibbonSmokePieces, EmojiMessagesCycleTheirPriorityReminderAndAttachmentMarks)
{
    Domain::TMailAccount account;
    account.Id = "acc";
    account.EmailAddress = "me@selftest.velmora.invalid";
    const Core::TDateTime now = Core::TDateTime::FromUnixSeconds(1'800'000'000);
    struct TCase {
        int Index;
        Domain::TMailPriority Priority;
        bool Reminder;
        bool Attachments;
    };
    for (const TCase& c : std::initializer_list<TCase> { { 0, Domain::mpHigh, true, true }, { 1, Domain::mpNormal, false, false },
             { 2, Domain::mpLow, false, true }, { 3, Domain::mpHigh, false, false }, { 4, Domain::mpNormal, true, true },
             { 23, Domain::mpLow, false, false } }) {
        const Domain::TMailMessage message = MakeRibbonSmokeEmojiMessage(c.Index, account, "inbox", now);
        EXPECT_EQ(message.Priority, c.Priority) << c.Index;
        EXPECT_EQ(message.HasReminder, c.Reminder) << c.Index;
        EXPECT_EQ(message.HasAttachments, c.Attachments) << c.Index;
        EXPECT_EQ(message.ReceivedUtc, now.AddMinutes(-c.Index)) << c.Index;
        EXPECT_EQ(message.InternetMessageId, "<emoji-ribbon-smoke-" + std::to_string(c.Index) + "@selftest.velmora.invalid>");
        EXPECT_FALSE(message.IsRead);
        EXPECT_EQ(message.AccountId, "acc");
        EXPECT_EQ(message.FolderId, "inbox");
        EXPECT_EQ(message.ToAddresses, account.EmailAddress);
        EXPECT_EQ(message.BodyKind, Domain::mbkPlainText);
        EXPECT_EQ(message.SendState, Domain::mssNone);
        EXPECT_EQ(message.BodyText, message.Preview);
    }
    const Domain::TMailMessage first = MakeRibbonSmokeEmojiMessage(0, account, "inbox", now);
    const Domain::TMailMessage last = MakeRibbonSmokeEmojiMessage(23, account, "inbox", now);
    // The number, a middle dot, and the sequences as UTF-8 (the family of four joined by ZWJ).
    EXPECT_EQ(first.Subject,
        "1 \xC2\xB7 \xF0\x9F\x92\xA5 Emoji-Sommerangebot "
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6 "
        "\xF0\x9F\x8E\x89 \xF0\x9F\x98\x8A");
    EXPECT_EQ(last.Subject.rfind("24 \xC2\xB7 ", 0), 0u);
    EXPECT_EQ(first.FromName, "Emoji-Test \xF0\x9F\x9A\x80 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_EQ(first.Preview,
        "Unicode-Vorschau \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD #\xEF\xB8\x8F\xE2\x83\xA3 "
        "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5 als geparste Bildsequenzen.");
    // Every message its own id and conversation.
    std::set<std::string> ids { first.Id, last.Id, first.ConversationId, last.ConversationId };
    EXPECT_EQ(ids.size(), 4u);
}

TEST(RibbonSmokePieces, OnlyTheChevronScopeLeavesOutThePimModules)
{
    for (const char* scope : { "chevrons", "CHEVRONS", "  Chevrons\t" })
        EXPECT_TRUE(RibbonSmokeScopeIsChevrons(scope)) << scope;
    for (const char* scope : { "", " ", "chevron", "chevrons,pim", "pim" })
        EXPECT_FALSE(RibbonSmokeScopeIsChevrons(scope)) << scope;
}

TEST(RibbonSmokePieces, TheStackCheckHoldsOnlyForFourVisibleNotifications)
{
    EXPECT_EQ(RibbonSmokeStackError(true, 4, 200, true, true), "");
    EXPECT_EQ(RibbonSmokeStackError(true, 5, 262.25, true, true),
        "The notification stack did not become visible (items=5, height=262.3, overlay=True, host=True).");
    EXPECT_EQ(RibbonSmokeStackError(false, 4, 0, false, true),
        "The notification stack did not become visible (items=4, height=0.0, overlay=False, host=True).");
    EXPECT_EQ(RibbonSmokeStackError(true, 3, 200, true, false),
        "The notification stack did not become visible (items=3, height=200.0, overlay=True, host=False).");
}

TEST(RibbonSmokePieces, ScreenshotNames)
{
    EXPECT_EQ(RibbonSmokeScreenshotName("mail-start"), "velmora-ribbon-mail-start.png");
    EXPECT_EQ(RibbonSmokeScreenshotName("file-options"), "velmora-ribbon-file-options.png");
}

}
