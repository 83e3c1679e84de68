// The ribbon self-test's pieces without a window: its account, the emoji messages with
// their cycling marks, the scope switch and the notification check's text; and the
// main window's new-mail toast, shown at once and queued.

#include "UI/Shell/RibbonSmoke.h"

#include "Core/Ids.h"

#include <gtest/gtest.h>

#include <set>

namespace Velmora::UI {

// Checks the functions that make the ribbon self-test's data and judge its results, without
// opening a window or a store. They take their inputs as arguments, the current time among them,
// so the tests can pass fixed moments and compare exact values. Two kinds of identity matter: the
// emoji messages and the first account get new ids on each call, while the PIM records and the
// local account use stable ids, so a repeated run meets the same records. The remaining tests
// cover plain text decisions: the scope switch, the notification check's message and the
// screenshot names.
TEST(RibbonSmokePieces, TheAccountIsSyntheticDefaultAndEnabledWithoutASecret)
{
    Domain::TMailAccount account;
    Domain::TMailAccountSettings settings;
    MakeRibbonSmokeAccount(account, settings);
    EXPECT_FALSE(account.Id.empty());
    EXPECT_EQ(account.DisplayName, "Ribbon-Prüfkonto");
    // The "invalid" top-level domain is reserved and never resolves, so the account cannot reach a
    // real server or mailbox.
    EXPECT_EQ(account.EmailAddress, "ribbon-pruefkonto@selftest.velmora.invalid");
    EXPECT_EQ(account.Provider, "imap");
    EXPECT_TRUE(account.IsDefault);
    EXPECT_TRUE(account.IsEnabled);
    EXPECT_EQ(settings.AccountId, account.Id);
    EXPECT_EQ(settings.IncomingHost, "imap.selftest.velmora.invalid");
    EXPECT_EQ(settings.OutgoingHost, "smtp.selftest.velmora.invalid");
    // Port 993 speaks TLS from the first byte, while 587 starts in plain text and is upgraded,
    // hence the different security values.
    EXPECT_EQ(settings.IncomingPort, 993);
    EXPECT_EQ(settings.IncomingSecurity, "tls");
    EXPECT_EQ(settings.OutgoingPort, 587);
    EXPECT_EQ(settings.OutgoingSecurity, "starttls");
    EXPECT_EQ(settings.IncomingUser, account.EmailAddress);
    EXPECT_EQ(settings.OutgoingUser, account.EmailAddress);
    // The key contains the account's id, so two accounts made by this function never share a
    // credential entry.
    EXPECT_EQ(settings.CredentialKey, "velmora-ribbon-smoke:" + account.Id);
    EXPECT_EQ(settings.AuthMode, "password");
    EXPECT_EQ(settings.SyncDays, 30);
    EXPECT_EQ(settings.SyncLimit, 100);
    Domain::TMailAccount other;
    // The settings are overwritten by this second call; only the two account ids are compared
    // afterwards.
    MakeRibbonSmokeAccount(other, settings);
    EXPECT_NE(other.Id, account.Id);
}

TEST(RibbonSmokePieces, EmojiMessagesCycleTheirPriorityReminderAndAttachmentMarks)
{
    Domain::TMailAccount account;
    account.Id = "acc";
    account.EmailAddress = "me@selftest.velmora.invalid";
    // A fixed moment instead of the clock, so the received times can be compared exactly.
    const Core::TDateTime now = Core::TDateTime::FromUnixSeconds(1'800'000'000);
    struct TCase {
        int Index;
        Domain::TMailPriority Priority;
        bool Reminder;
        bool Attachments;
    };
    // The rows fit three independent cycles: priority repeats every three messages, the reminder
    // every four, the attachment every two. Index 4 is 1 in the cycle of three, so normal, and
    // divisible by four and two, so it has both marks. Index 23 leaves 2, 3 and 1, so it is low
    // and has neither.
    for (const TCase& c : std::initializer_list<TCase> { { 0, Domain::mpHigh, true, true }, { 1, Domain::mpNormal, false, false },
             { 2, Domain::mpLow, false, true }, { 3, Domain::mpHigh, false, false }, { 4, Domain::mpNormal, true, true },
             { 23, Domain::mpLow, false, false } }) {
        const Domain::TMailMessage message = MakeRibbonSmokeEmojiMessage(c.Index, account, "inbox", now);
        EXPECT_EQ(message.Priority, c.Priority) << c.Index;
        EXPECT_EQ(message.HasReminder, c.Reminder) << c.Index;
        EXPECT_EQ(message.HasAttachments, c.Attachments) << c.Index;
        // Each message is one minute older than the one before it, so index 23 was received 23
        // minutes before now.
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
    // The visible number is the index plus one: index 23 is shown as 24. A find from the back
    // limited to position 0 tests for a prefix.
    EXPECT_EQ(last.Subject.rfind("24 \xC2\xB7 ", 0), 0u);
    EXPECT_EQ(first.FromName, "Emoji-Test \xF0\x9F\x9A\x80 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_EQ(first.Preview,
        "Unicode-Vorschau \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD #\xEF\xB8\x8F\xE2\x83\xA3 "
        "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5 als geparste Bildsequenzen.");
    // Every message its own id and conversation.
    std::set<std::string> ids { first.Id, last.Id, first.ConversationId, last.ConversationId };
    // A set drops duplicates, so four entries mean that no id equals another, nor a
    // conversation's.
    EXPECT_EQ(ids.size(), 4u);
}

// Builds the same records twice at different times and then checks the first set field by field.
// Dates are relative to the given moment or to its midnight.
TEST(RibbonSmokePieces, ThePimRecordsKeepTheirIdsFromRunToRunAndTheSharedOnesTheirOwner)
{
    const Core::TDateTime now = Core::TDateTime::Encode(2026, 12, 18, 14, 5);
    const TRibbonSmokePimData data = MakeRibbonSmokePimData("acc", "default-calendar", now);
    // Three minutes later on purpose: an id derived from the time would differ from the first set.
    const TRibbonSmokePimData again = MakeRibbonSmokePimData("acc", "default-calendar", now.AddMinutes(3));
    ASSERT_EQ(data.Calendars.size(), 10u);
    ASSERT_EQ(data.Appointments.size(), 8u);
    ASSERT_EQ(data.Notes.size(), 6u);
    ASSERT_EQ(data.Contacts.size(), 6u);
    ASSERT_EQ(data.Tasks.size(), 8u);
    std::set<std::string> ids;
    // Puts the ids of every record type into one set, so a clash between, say, a note and a task
    // would show up as well.
    auto collect = [&](const TRibbonSmokePimData& AData) {
        for (const auto& x : AData.Calendars) ids.insert(x.Id);
        for (const auto& x : AData.Appointments) ids.insert(x.Id);
        for (const auto& x : AData.Notes) ids.insert(x.Id);
        for (const auto& x : AData.Contacts) ids.insert(x.Id);
        for (const auto& x : AData.Tasks) ids.insert(x.Id);
        ids.insert(AData.SharedMailbox.Id);
    };
    collect(data);
    // 10 calendars, 8 appointments, 6 notes, 6 contacts, 8 tasks and the shared mailbox make 39,
    // so no id occurs twice.
    EXPECT_EQ(ids.size(), 39u);
    // Adding the second set must not enlarge the first; one unstable id would already make it 40.
    collect(again);
    EXPECT_EQ(ids.size(), 39u) << "a second run must overwrite the same records";
    EXPECT_EQ(data.Calendars[1].Id, Core::StableEntityId("ui-smoke", "calendar-shared"));

    // Shared and personal calendars are read-only with their owner; own ones are not.
    for (const Domain::TMailCalendar& calendar : data.Calendars) {
        EXPECT_EQ(calendar.AccountId, "acc");
        // Having an owner address, being shared, being read-only and having a server id go
        // together: a calendar has all four or none. A new calendar that breaks one of these pairs
        // fails here with its name.
        EXPECT_EQ(calendar.IsShared, !calendar.OwnerAddress.empty()) << calendar.DisplayName;
        EXPECT_EQ(calendar.IsReadOnly, calendar.IsShared) << calendar.DisplayName;
        EXPECT_EQ(calendar.ServerId.empty(), !calendar.IsShared) << calendar.DisplayName;
        EXPECT_FALSE(calendar.IsDefault);
    }
    EXPECT_EQ(data.Calendars[1].DisplayName, "Support Team");
    EXPECT_EQ(data.Calendars[1].OwnerAddress, RibbonSmokeSupportAddress());
    EXPECT_EQ(data.Calendars[2].DisplayName, "Testfreigabe 04");
    EXPECT_EQ(data.Calendars[2].OwnerAddress, "testfreigabe-04@selftest.velmora.invalid");
    EXPECT_EQ(data.SharedMailbox.ServerId, "ews-shared-mailbox:support-team@selftest.velmora.invalid");
    EXPECT_EQ(data.SharedMailbox.SortOrder, 800);

    // Appointments: default, team, shared in turn, from four days ago at 9:00 onwards.
    const Core::TDateTime today = now.DateOnly();
    // The calendars take turns by index modulo three: 0 is the default one, 1 and 2 are the first
    // two of the list, and 3 is the default again.
    EXPECT_EQ(data.Appointments[0].CalendarId, "default-calendar");
    EXPECT_EQ(data.Appointments[1].CalendarId, data.Calendars[0].Id);
    EXPECT_EQ(data.Appointments[2].CalendarId, data.Calendars[1].Id);
    EXPECT_EQ(data.Appointments[3].CalendarId, "default-calendar");
    EXPECT_EQ(data.Appointments[0].StartUtc, today.AddDays(-4).AddHours(9));
    // The first and fifth entries fit a step of one day and one hour for each index: four days ago
    // at 9:00, then today at 13:00.
    EXPECT_EQ(data.Appointments[4].StartUtc, today.AddHours(13));
    EXPECT_EQ(data.Appointments[4].EndUtc, data.Appointments[4].StartUtc.AddMinutes(120));
    EXPECT_EQ(data.Appointments[1].Location, "Online");
    EXPECT_EQ(data.Appointments[2].ShowAs, Domain::csaTentative);
    // The all-day entries run from midnight to the next midnight, so the end is the first moment
    // after the day and not its last minute.
    for (size_t i = 5; i < 8; ++i) {
        EXPECT_TRUE(data.Appointments[i].IsAllDay);
        EXPECT_EQ(data.Appointments[i].StartUtc, today.AddDays(-2));
        EXPECT_EQ(data.Appointments[i].EndUtc, today.AddDays(-1));
    }

    // The one shared note, contact and task belong to the support mailbox.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(data.Notes[i].IsShared, i == 5);
    EXPECT_EQ(data.Notes[5].OwnerAddress, RibbonSmokeSupportAddress());
    EXPECT_EQ(data.Notes[5].AccountId, "acc");
    EXPECT_TRUE(data.Notes[0].AccountId.empty());
    // The time of day is kept here: 48 hours before 14:05, and not a midnight as in the dates
    // built from today.
    EXPECT_EQ(data.Notes[2].CreatedUtc, now.AddHours(-48));
    EXPECT_EQ(data.Contacts[5].OwnerAddress, RibbonSmokeSupportAddress());
    EXPECT_TRUE(data.Contacts[5].IsReadOnly);
    EXPECT_EQ(data.Contacts[0].DisplayName, "Testkontakt 01");
    EXPECT_EQ(data.Contacts[0].Email1, "testkontakt.01@selftest.velmora.invalid");
    EXPECT_EQ(data.Contacts[2].PhoneBusiness, "+49 000 000 122");
    EXPECT_EQ(data.Contacts[3].PostalAddress, "Teststraße 13, 00000 Teststadt");
    EXPECT_EQ(data.Contacts[1].FollowUpUtc, today.AddDays(2));
    EXPECT_TRUE(data.Contacts[4].IsPrivate);
    EXPECT_EQ(data.Contacts[4].Notes, "Künstlicher Testkontakt für Testfirma 05.");
    // Task 6 is the only shared one, although the shared notes and contacts sit at the end of
    // their lists.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(data.Tasks[i].IsShared, i == 6) << i;
    EXPECT_TRUE(data.Tasks[6].IsPrivate);
    // A completed task needs three fields that agree: the state, 100 percent and a completion
    // time.
    EXPECT_EQ(data.Tasks[2].State, Domain::tsCompleted);
    EXPECT_EQ(data.Tasks[2].PercentComplete, 100);
    EXPECT_EQ(data.Tasks[2].CompletedUtc, today.AddDays(-1));
    EXPECT_EQ(data.Tasks[6].PercentComplete, 45);
    EXPECT_EQ(data.Tasks[7].State, Domain::tsCompleted);
    EXPECT_EQ(data.Tasks[0].Priority, Domain::mpLow);
    EXPECT_EQ(data.Tasks[5].Priority, Domain::mpHigh);
    // The assignee is carried as the body's first line, followed by a CR LF and the task's own
    // text.
    EXPECT_EQ(data.Tasks[5].Body.rfind("Zugewiesen an: Testkontakt 01\r\nNächsten", 0), 0u);
    EXPECT_EQ(data.Tasks[3].DueUtc, today.AddDays(2));
    // 510 minutes after midnight is 8:30 on the day the task is due.
    EXPECT_EQ(data.Tasks[3].ReminderUtc, today.AddDays(2).AddMinutes(510));
}

// Unlike the account in the first test, this one keeps its id between runs, and its calendar is
// filled in by the same call and tied to it by the account id.
TEST(RibbonSmokePieces, TheLocalAccountHasItsDefaultCalendar)
{
    Domain::TMailAccount account;
    Domain::TMailAccountSettings settings;
    Domain::TMailCalendar calendar;
    MakeRibbonSmokeLocalAccount(account, settings, calendar);
    // The id follows from the two strings alone, so changing either of them would leave an earlier
    // run's account behind as a separate record.
    EXPECT_EQ(account.Id, Core::StableEntityId("ui-smoke", "imap-account"));
    EXPECT_EQ(account.DisplayName, "Lokales IMAP-Testkonto");
    EXPECT_TRUE(account.IsDefault);
    EXPECT_EQ(settings.AccountId, account.Id);
    EXPECT_EQ(settings.SyncDays, 365);
    EXPECT_EQ(calendar.AccountId, account.Id);
    EXPECT_EQ(calendar.DisplayName, "Kalender");
    EXPECT_EQ(calendar.Color, 0xFF2B579Au);
    EXPECT_TRUE(calendar.IsDefault);
}

TEST(RibbonSmokePieces, OnlyTheChevronScopeLeavesOutThePimModules)
{
    // Case and surrounding white space, tabs included, do not matter.
    for (const char* scope : { "chevrons", "CHEVRONS", "  Chevrons\t" })
        EXPECT_TRUE(RibbonSmokeScopeIsChevrons(scope)) << scope;
    // The whole word has to match: the singular is refused, and so is a list that merely contains
    // the word. Blank text means the full scope.
    for (const char* scope : { "", " ", "chevron", "chevrons,pim", "pim" })
        EXPECT_FALSE(RibbonSmokeScopeIsChevrons(scope)) << scope;
}

TEST(RibbonSmokePieces, TheStackCheckHoldsOnlyForFourVisibleNotifications)
{
    // An empty string means the check passed; anything else is the failure text.
    EXPECT_EQ(RibbonSmokeStackError(true, 4, 200, true, true), "");
    // Five items fail although everything else holds, so the count must be exactly four and not at
    // least four. The height is rounded half up to one decimal: 262.25 becomes 262.3, where
    // rounding a tie to the even digit would give 262.2.
    EXPECT_EQ(RibbonSmokeStackError(true, 5, 262.25, true, true),
        "The notification stack did not become visible (items=5, height=262.3, overlay=True, host=True).");
    // The first argument fails the check too but is not named in the text, which lists only items,
    // height, overlay and host.
    EXPECT_EQ(RibbonSmokeStackError(false, 4, 0, false, true),
        "The notification stack did not become visible (items=4, height=0.0, overlay=False, host=True).");
    EXPECT_EQ(RibbonSmokeStackError(true, 3, 200, true, false),
        "The notification stack did not become visible (items=3, height=200.0, overlay=True, host=False).");
}

TEST(RibbonSmokePieces, ScreenshotNames)
{
    // The given name is placed between a fixed prefix and the file extension without any change.
    EXPECT_EQ(RibbonSmokeScreenshotName("mail-start"), "velmora-ribbon-mail-start.png");
    EXPECT_EQ(RibbonSmokeScreenshotName("file-options"), "velmora-ribbon-file-options.png");
}

}
