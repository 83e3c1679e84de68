#pragma once

// The pieces of the ribbon self-test that need no window: its synthetic account, the
// emoji messages it adds to the first inbox on every run, the scope switch and the texts
// of its notification checks.

#include "Domain/MailEntities.h"
#include "Domain/PimEntities.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

inline constexpr int RibbonSmokeEmojiMessageCount = 24;

// The account made when the profile has none: "Ribbon-Prüfkonto" on synthetic hosts of
// the self-test domain, default and enabled, no secret stored.
void MakeRibbonSmokeAccount(Domain::TMailAccount& AAccount, Domain::TMailAccountSettings& ASettings);

// Emoji message AIndex (0..23) for the inbox AFolderId of AAccount, received ANow minus
// AIndex minutes: subject, sender and body with combined emoji sequences, priority,
// reminder and attachment marks cycling with the index.
Domain::TMailMessage MakeRibbonSmokeEmojiMessage(
    int AIndex, const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, Core::TDateTime ANow);

// The PIM records of the run. Their ids are stable (made from "ui-smoke" and a key), so a
// second run overwrites the same records. Several belong to a shared support mailbox and
// to personal shares, read-only, with the addresses below as owners.
inline constexpr const char* RibbonSmokeIdScope = "ui-smoke";
std::string RibbonSmokeSupportAddress();
// Owner of personal share AIndex (1..4).
std::string RibbonSmokeShareOwnerAddress(int AIndex);

struct TRibbonSmokePimData {
    std::vector<Domain::TMailCalendar> Calendars;
    Domain::TMailFolder SharedMailbox;
    std::vector<Domain::TAppointment> Appointments;
    std::vector<Domain::TNote> Notes;
    std::vector<Domain::TContact> Contacts;
    std::vector<Domain::TMailTask> Tasks;
};

// The local account and its "Kalender" for a profile without a readable default calendar.
void MakeRibbonSmokeLocalAccount(
    Domain::TMailAccount& AAccount, Domain::TMailAccountSettings& ASettings, Domain::TMailCalendar& ACalendar);

// The records for the account AAccountId whose default calendar is ADefaultCalendarId;
// times are counted from the day of ANow (UTC).
TRibbonSmokePimData MakeRibbonSmokePimData(
    const Core::TEntityId& AAccountId, const Core::TEntityId& ADefaultCalendarId, Core::TDateTime ANow);

// VELMORA_RIBBON_SMOKE_SCOPE: "chevrons", in any letter case and trimmed, leaves out the
// four PIM modules.
bool RibbonSmokeScopeIsChevrons(std::string_view AScope);

// The check after five notifications: the stack shows four. Empty when it holds, else
// the error text with the count, the stack's height and whether it and its host show.
std::string RibbonSmokeStackError(bool AVisible, int AActiveCount, double AHeight, bool AOverlayVisible, bool AHostVisible);

// "velmora-ribbon-" + the station + ".png".
std::string RibbonSmokeScreenshotName(std::string_view AStation);

}
