#include "UI/Shell/RibbonSmoke.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Shell/SelfTestCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Velmora::UI {

void MakeRibbonSmokeAccount(Domain::TMailAccount& AAccount, Domain::TMailAccountSettings& ASettings)
{
    AAccount = {};
    AAccount.Id = Core::NewEntityId();
    AAccount.DisplayName = "Ribbon-Prüfkonto";
    AAccount.EmailAddress = std::string("ribbon-pruefkonto@") + SelfTestDomain;
    AAccount.Provider = "imap";
    AAccount.IsDefault = true;
    AAccount.IsEnabled = true;
    ASettings = {};
    ASettings.AccountId = AAccount.Id;
    ASettings.IncomingHost = std::string("imap.") + SelfTestDomain;
    ASettings.IncomingPort = 993;
    ASettings.IncomingSecurity = "tls";
    ASettings.IncomingUser = AAccount.EmailAddress;
    ASettings.OutgoingHost = std::string("smtp.") + SelfTestDomain;
    ASettings.OutgoingPort = 587;
    ASettings.OutgoingSecurity = "starttls";
    ASettings.OutgoingUser = AAccount.EmailAddress;
    ASettings.CredentialKey = "velmora-ribbon-smoke:" + AAccount.Id;
    ASettings.AuthMode = "password";
    ASettings.SyncDays = 30;
    ASettings.SyncLimit = 100;
}

Domain::TMailMessage MakeRibbonSmokeEmojiMessage(
    int AIndex, const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, Core::TDateTime ANow)
{
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    message.AccountId = AAccount.Id;
    message.FolderId = AFolderId;
    message.ConversationId = Core::NewEntityId();
    message.InternetMessageId = "<emoji-ribbon-smoke-" + std::to_string(AIndex) + "@" + SelfTestDomain + ">";
    // Rocket, then the flag of Germany (two regional indicators).
    message.FromName = "Emoji-Test \U0001F680 \U0001F1E9\U0001F1EA";
    message.FromAddress = std::string("emoji-test@") + SelfTestDomain;
    message.ToAddresses = AAccount.EmailAddress;
    char number[32];
    std::snprintf(number, sizeof number, "%d · ", AIndex + 1);
    // Collision, a family joined by zero-width joiners, party popper, smiling face.
    message.Subject = std::string(number)
        + "\U0001F4A5 Emoji-Sommerangebot \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 \U0001F389 \U0001F60A";
    // Thumbs up with a skin tone, keycap number sign, heart on fire.
    message.Preview = "Unicode-Vorschau \U0001F44D\U0001F3FD #\uFE0F\u20E3 \u2764\uFE0F\u200D\U0001F525 als geparste Bildsequenzen.";
    message.BodyText = message.Preview;
    message.BodyKind = Domain::mbkPlainText;
    message.ReceivedUtc = ANow.AddMinutes(-AIndex);
    message.IsRead = false;
    message.Priority = AIndex % 3 == 0 ? Domain::mpHigh : AIndex % 3 == 1 ? Domain::mpNormal : Domain::mpLow;
    message.HasReminder = AIndex % 4 == 0;
    message.HasAttachments = AIndex % 2 == 0;
    message.SendState = Domain::mssNone;
    return message;
}

std::string RibbonSmokeSupportAddress() { return std::string("support-team@") + SelfTestDomain; }

std::string RibbonSmokeShareOwnerAddress(int AIndex)
{
    char local[32];
    std::snprintf(local, sizeof local, "testfreigabe-%02d@", AIndex);
    return local + std::string(SelfTestDomain);
}

void MakeRibbonSmokeLocalAccount(
    Domain::TMailAccount& AAccount, Domain::TMailAccountSettings& ASettings, Domain::TMailCalendar& ACalendar)
{
    AAccount = {};
    AAccount.Id = Core::StableEntityId(RibbonSmokeIdScope, "imap-account");
    AAccount.DisplayName = "Lokales IMAP-Testkonto";
    AAccount.EmailAddress = std::string("lokales-testkonto@") + SelfTestDomain;
    AAccount.Provider = "imap";
    AAccount.IsDefault = true;
    AAccount.IsEnabled = true;
    ASettings = {};
    ASettings.AccountId = AAccount.Id;
    ASettings.SyncDays = 365;
    ACalendar = {};
    ACalendar.Id = Core::StableEntityId(RibbonSmokeIdScope, "calendar-local");
    ACalendar.AccountId = AAccount.Id;
    ACalendar.DisplayName = "Kalender";
    ACalendar.Color = 0xFF2B579A;
    ACalendar.IsDefault = true;
}

namespace {

struct TRibbonSmokeCalendarRow {
    std::string Key;
    const char* Name;
    uint32_t Color;
    std::string ServerId;
    std::string Owner;
};

template <typename TRecord>
void RibbonSmokeShare(TRecord& ARecord, const Core::TEntityId& AAccountId, const char* AServerId)
{
    ARecord.AccountId = AAccountId;
    ARecord.ServerId = AServerId;
    ARecord.OwnerAddress = RibbonSmokeSupportAddress();
    ARecord.OwnerDisplayName = "Support Team";
    ARecord.IsShared = true;
    ARecord.IsReadOnly = true;
}

}

TRibbonSmokePimData MakeRibbonSmokePimData(
    const Core::TEntityId& AAccountId, const Core::TEntityId& ADefaultCalendarId, Core::TDateTime ANow)
{
    TRibbonSmokePimData data;
    const Core::TDateTime today = ANow.DateOnly();
    const std::string support = RibbonSmokeSupportAddress();
    const std::vector<TRibbonSmokeCalendarRow> rows {
        { "calendar-team", "Teamkalender", 0xFF3A8D5D, "", "" },
        { "calendar-shared", "Support Team", 0xFF8E67B1, "ui-smoke-shared-calendar", support },
        { "calendar-personal-share", "Testfreigabe 04", 0xFFD18032, "ui-smoke-personal-calendar", RibbonSmokeShareOwnerAddress(4) },
        { "calendar-own-extra-0", "Geburtstage", 0xFF4776B4, "", "" },
        { "calendar-own-extra-1", "Urlaub", 0xFF5F8EB4, "", "" },
        { "calendar-shared-extra-0", "Distribution", 0xFF72944A, "ui-smoke-shared-extra-0", support },
        { "calendar-shared-extra-1", "Support-Bereitschaft", 0xFF82A462, "ui-smoke-shared-extra-1", support },
        { "calendar-personal-extra-0", "Testfreigabe 01", 0xFFA46A52, "ui-smoke-personal-extra-0", RibbonSmokeShareOwnerAddress(1) },
        { "calendar-personal-extra-1", "Testfreigabe 02", 0xFFAE7A6A, "ui-smoke-personal-extra-1", RibbonSmokeShareOwnerAddress(2) },
        { "calendar-personal-extra-2", "Testfreigabe 03", 0xFFB88A82, "ui-smoke-personal-extra-2", RibbonSmokeShareOwnerAddress(3) },
    };
    for (const TRibbonSmokeCalendarRow& row : rows) {
        Domain::TMailCalendar calendar;
        calendar.Id = Core::StableEntityId(RibbonSmokeIdScope, row.Key);
        calendar.AccountId = AAccountId;
        calendar.DisplayName = row.Name;
        calendar.Color = row.Color;
        calendar.ServerId = row.ServerId;
        calendar.OwnerAddress = row.Owner;
        calendar.IsShared = !row.Owner.empty();
        calendar.IsReadOnly = !row.Owner.empty();
        data.Calendars.push_back(calendar);
    }
    const Core::TEntityId team = data.Calendars[0].Id;
    const Core::TEntityId shared = data.Calendars[1].Id;

    data.SharedMailbox.Id = Core::StableEntityId(RibbonSmokeIdScope, "shared-mailbox-support");
    data.SharedMailbox.AccountId = AAccountId;
    data.SharedMailbox.DisplayName = "Support Team";
    data.SharedMailbox.Kind = Domain::mfkCustom;
    data.SharedMailbox.ServerId = "ews-shared-mailbox:" + support;
    data.SharedMailbox.SortOrder = 800;

    const char* subjects[] = { "Rückruf Vertrieb", "Ideen für den Monatsbericht", "Reisecheckliste", "Serverwartung", "Teamgespräch",
        "Persönliche Erinnerung" };
    const Domain::TCalendarShowAs showAs[]
        = { Domain::csaFree, Domain::csaWorkingElsewhere, Domain::csaTentative, Domain::csaBusy, Domain::csaOutOfOffice };
    const Core::TEntityId calendars[] = { ADefaultCalendarId, team, shared };
    for (int i = 0; i < 5; ++i) {
        Domain::TAppointment appointment;
        appointment.Id = Core::StableEntityId(RibbonSmokeIdScope, "appointment-" + std::to_string(i));
        appointment.CalendarId = calendars[i % 3];
        appointment.Subject = subjects[i];
        appointment.Location = i % 2 == 1 ? "Online" : "Besprechungsraum";
        appointment.StartUtc = today.AddDays(i - 4).AddHours(9 + i);
        appointment.EndUtc = appointment.StartUtc.AddMinutes(60 + 15 * i);
        appointment.ShowAs = showAs[i % 5];
        appointment.ReminderMinutes = 15;
        data.Appointments.push_back(appointment);
    }
    const char* allDay[] = { "Frankfurter Buchmesse", "Team-Offsite", "Support-Bereitschaft" };
    for (int i = 0; i < 3; ++i) {
        Domain::TAppointment event;
        event.Id = Core::StableEntityId(RibbonSmokeIdScope, "all-day-" + std::to_string(i));
        event.CalendarId = calendars[i];
        event.Subject = allDay[i];
        event.StartUtc = today.AddDays(-2);
        event.EndUtc = today.AddDays(-1);
        event.IsAllDay = true;
        event.ShowAs = Domain::csaOutOfOffice;
        data.Appointments.push_back(event);
    }

    const char* bodies[] = { "Angebot prüfen und Ansprechpartner am Nachmittag zurückrufen.",
        "Kennzahlen, Kundenfeedback und die drei wichtigsten nächsten Schritte aufnehmen.",
        "Tickets, Hotelbestätigung, Ladegerät und Unterlagen einpacken.",
        "Backup kontrollieren, Updates installieren und Funktionstest dokumentieren.",
        "Ziele für die kommende Woche und offene Entscheidungen vorbereiten.", "Freitag Blumen und Geburtstagskarte besorgen." };
    const uint32_t colours[] = { 0xFFFFF49A, 0xFFBFE3FF, 0xFFCDEFC4, 0xFFFFCFE3, 0xFFFFD7A8, 0xFFD9CCFF };
    for (int i = 0; i < 6; ++i) {
        Domain::TNote note;
        note.Id = Core::StableEntityId(RibbonSmokeIdScope, "note-" + std::to_string(i));
        note.Subject = subjects[i];
        note.Body = bodies[i];
        note.Color = colours[i];
        note.CreatedUtc = ANow.AddHours(-24 * i);
        if (i == 5)
            RibbonSmokeShare(note, AAccountId, "ui-smoke-shared-note");
        data.Notes.push_back(note);
    }

    const char* jobs[] = { "Vertrieb", "Projektleitung", "Geschäftsführung", "Beratung", "Disposition", "Technik" };
    for (int i = 0; i < 6; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i + 1);
        char line[64];
        Domain::TContact contact;
        contact.Id = Core::StableEntityId(RibbonSmokeIdScope, std::string("contact-") + number);
        contact.Kind = Domain::ckPerson;
        contact.GivenName = "Testkontakt";
        contact.Surname = number;
        contact.DisplayName = contact.GivenName + " " + contact.Surname;
        contact.Company = std::string("Testfirma ") + number;
        contact.JobTitle = jobs[i];
        contact.Email1 = "testkontakt." + std::string(number) + "@" + SelfTestDomain;
        std::snprintf(line, sizeof line, "+49 000 000 %d", 120 + i);
        contact.PhoneBusiness = line;
        std::snprintf(line, sizeof line, "+49 000 001 %d", 4200 + i);
        contact.PhoneMobile = line;
        std::snprintf(line, sizeof line, "Teststraße %d, 00000 Teststadt", 10 + i);
        contact.PostalAddress = line;
        contact.Notes = "Künstlicher Testkontakt für " + contact.Company + ".";
        contact.Categories = i % 2 == 1 ? "Wichtig" : "Geschäftlich";
        if (i == 1)
            contact.FollowUpUtc = today.AddDays(2);
        contact.IsPrivate = i == 4;
        if (i == 5)
            RibbonSmokeShare(contact, AAccountId, "ui-smoke-shared-contact");
        data.Contacts.push_back(contact);
    }

    const char* tasks[] = { "Angebot finalisieren", "Projektplan abstimmen", "Reisekosten einreichen", "Kundenpräsentation vorbereiten",
        "Serverwartung dokumentieren", "Rückruf Testkontakt 01", "Vertrag prüfen", "Monatsbericht versenden" };
    const Domain::TTaskState states[]
        = { Domain::tsNotStarted, Domain::tsInProgress, Domain::tsCompleted, Domain::tsWaiting, Domain::tsDeferred };
    const Domain::TMailPriority priorities[] = { Domain::mpLow, Domain::mpNormal, Domain::mpHigh };
    for (int i = 0; i < 8; ++i) {
        Domain::TMailTask task;
        task.Id = Core::StableEntityId(RibbonSmokeIdScope, "task-" + std::to_string(i));
        task.Subject = tasks[i];
        task.StartUtc = today.AddDays(i - 2);
        task.DueUtc = today.AddDays(i - 1);
        task.State = states[i % 5];
        if (task.State == Domain::tsCompleted) {
            task.PercentComplete = 100;
            task.CompletedUtc = today.AddDays(-1);
        } else if (task.State == Domain::tsInProgress) {
            task.PercentComplete = 45;
        }
        task.Priority = priorities[i % 3];
        task.Categories = i % 2 == 1 ? "Nachverfolgung" : "Projekt";
        task.Body = "Nächsten Arbeitsschritt festhalten und Ergebnis dokumentieren.";
        if (i == 5)
            task.Body = "Zugewiesen an: Testkontakt 01\r\n" + task.Body;
        task.ReminderUtc = task.DueUtc.DateOnly().AddMinutes(8 * 60 + 30);
        if (i == 6) {
            task.IsPrivate = true;
            RibbonSmokeShare(task, AAccountId, "ui-smoke-shared-task");
        }
        data.Tasks.push_back(task);
    }
    return data;
}

bool RibbonSmokeScopeIsChevrons(std::string_view AScope)
{
    return Core::AsciiLowerCase(Core::TrimCopy(AScope)) == "chevrons";
}

std::string RibbonSmokeStackError(bool AVisible, int AActiveCount, double AHeight, bool AOverlayVisible, bool AHostVisible)
{
    if (AVisible && AActiveCount == 4)
        return {};
    // One decimal with a point, whatever the program's locale.
    const long long tenths = std::llround(std::max(0.0, AHeight) * 10);
    return "The notification stack did not become visible (items=" + std::to_string(AActiveCount) + ", height="
        + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + ", overlay=" + (AOverlayVisible ? "True" : "False")
        + ", host=" + (AHostVisible ? "True" : "False") + ").";
}

std::string RibbonSmokeScreenshotName(std::string_view AStation)
{
    return "velmora-ribbon-" + std::string(AStation) + ".png";
}

}
