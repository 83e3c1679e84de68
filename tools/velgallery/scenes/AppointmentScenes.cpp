// The scheduling timeline, the recurrence dialog and the appointment dialog: an
// appointment, a meeting with the scheduling panel open, a read-only item, and English.

#include "../GalleryScene.h"

#include "Application/Contracts.h"
#include "Domain/TimeHelpers.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Dialogs/Appointment/RecurrenceDialog.h"
#include "UI/Dialogs/Appointment/SchedulingTimeline.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <memory>

namespace {

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

// Two calendars, the second a colleague's, read-only.
class TGalleryCalendars final : public Application::ICalendarRepository {
public:
    // The two ids must stay different, since TryGetCalendar tells the calendars apart by them. The
    // read-only scene names the second one literally, so changing it here means changing it there
    // too.
    TGalleryCalendars()
    {
        Own.Id = "00000000-0000-4000-8000-000000000001";
        Own.DisplayName = "Projekte";
        Own.IsDefault = true;
        Shared.Id = "00000000-0000-4000-8000-000000000002";
        Shared.DisplayName = "Teamkalender";
        Shared.OwnerAddress = "chefin@example.org";
        Shared.IsShared = true;
        Shared.IsReadOnly = true;
    }
    std::vector<Domain::TMailCalendar> GetCalendars() override { return { Own, Shared }; }
    // Both default lookups give the own calendar, whatever account is asked for, so a new item
    // does not start in the read-only one.
    Core::TEntityId GetDefaultCalendarId() override { return Own.Id; }
    Core::TEntityId GetDefaultCalendarIdForAccount(const Core::TEntityId&) override { return Own.Id; }
    Core::TEntityId GetAccountIdForCalendar(const Core::TEntityId&) override { return {}; }
    bool TryGetCalendar(const Core::TEntityId& AId, Domain::TMailCalendar& ACalendar) override
    {
        // The list holds copies of both calendars. ACalendar is written only on a match: the id
        // ending in 2 yields Teamkalender with IsReadOnly set, while an unknown id returns false
        // and leaves the caller's object as it was.
        for (const Domain::TMailCalendar& each : { Own, Shared })
            if (each.Id == AId) {
                ACalendar = each;
                return true;
            }
        return false;
    }
    // The calendars hold no appointments; what a scene shows is handed to its dialog directly.
    std::vector<Domain::TAppointment> GetAppointments(TDateTime, TDateTime) override { return {}; }
    std::vector<Domain::TAppointment> GetAppointmentsForCalendar(const Core::TEntityId&, TDateTime, TDateTime) override { return {}; }
    bool TryGetAppointment(const Core::TEntityId&, Domain::TAppointment&) override { return false; }
    // Saving, reconciling and deleting are dropped without an error. MakeAppointment shares one
    // repository among its scenes, so this keeps one scene from changing what the next one sees.
    void SaveCalendar(const Domain::TMailCalendar&) override {}
    void SaveAppointment(const Domain::TAppointment&) override {}
    void SaveSynchronizedAppointment(const Domain::TAppointment&) override {}
    void ReconcileSynchronizedAppointments(const Core::TEntityId&, TDateTime, TDateTime, const std::vector<std::string>&) override {}
    void PurgeSharedCalendars(const Core::TEntityId&, const std::string&) override {}
    void DeleteAppointment(const Core::TEntityId&) override {}
    void DeleteSynchronizedAppointment(const Core::TEntityId&) override {}
    void DeleteSynchronizedCalendar(const Core::TEntityId&) override {}
    void QueueDeletionWhenMade(const Core::TEntityId&, const Core::TEntityId&, const std::string&, const std::string&) override {}

    Domain::TMailCalendar Own;
    Domain::TMailCalendar Shared;
};

// The times are stored as given, without conversion. A caller that has local times and needs UTC
// converts them first, as GalleryMeeting does; MakeTimeline passes its values unconverted.
Domain::TAvailabilitySlot GallerySlot(const char* AAddress, TDateTime AStart, TDateTime AEnd, Domain::TAvailabilityState AState,
    const char* ASubject = "")
{
    Domain::TAvailabilitySlot slot;
    slot.Address = AAddress;
    slot.StartUtc = AStart;
    slot.EndUtc = AEnd;
    slot.State = AState;
    slot.Subject = ASubject;
    return slot;
}

// The scene's language: English, or German (the program's own) for the others, so that a
// run of every scene does not carry an English scene's language on.
void GalleryLanguage(bool AEnglish)
{
    try {
        InitializeLocalization(ProgramLanguageFolder(), GalleryScenes::GalleryTag(AEnglish ? "en" : "de"));
    } catch (const std::exception&) {
        // Without the language library the dialogs show their German texts.
    }
}

// A fixed month keeps the pictures the same on whatever day they are rendered. GalleryAt(1, 10,
// 30) is 1 July 2026, a Wednesday, at 10:30.
TDateTime GalleryAt(int ADay, int AHour, int AMinute = 0) { return TDateTime::Encode(2026, 7, ADay, AHour, AMinute); }

std::unique_ptr<QWidget> MakeTimeline(const GalleryScenes::TSceneOptions&)
{
    auto timeline = std::make_unique<TVelSchedulingTimeline>();
    // An explicit resize sets Qt's WA_Resized attribute, so Render keeps 588 x 145 instead of
    // taking the size hint, unless --size asks for another size.
    timeline->resize(588, 145);
    timeline->SetAvailability({ GallerySlot("anna@example.org", GalleryAt(1, 9), GalleryAt(1, 10, 30), Domain::avsBusy, "Planung"),
                                  GallerySlot("bob@example.org", GalleryAt(1, 8, 30), GalleryAt(1, 9, 30), Domain::avsTentative),
                                  GallerySlot("Anna@Example.org", GalleryAt(1, 13), GalleryAt(1, 14), Domain::avsOutOfOffice),
                                  GallerySlot("raum3@example.org", GalleryAt(1, 11), GalleryAt(1, 12), Domain::avsWorkingElsewhere) },
        GalleryAt(1, 8), GalleryAt(1, 16), GalleryAt(1, 11, 30), GalleryAt(1, 12, 30));
    return timeline;
}

std::unique_ptr<QWidget> MakeRecurrence(bool AMonthly, bool AEnglish)
{
    // The language is chosen before the dialog is built and again for each scene, since the scene
    // rendered before may have left the other one.
    GalleryLanguage(AEnglish);
    auto dialog = std::make_unique<TVelRecurrenceDialog>();
    Domain::TAppointment item;
    item.StartUtc = GalleryAt(1, 10);
    // AMonthly switches the whole pattern. True means each month on the second Tuesday, which is
    // 14 July 2026 for the first time; false means every second week on Monday and Wednesday.
    item.Recurrence = AMonthly ? Domain::rkRelativeMonthly : Domain::rkWeekly;
    item.RecurrenceInterval = AMonthly ? 1 : 2;
    item.RecurrenceDaysOfWeek = AMonthly ? "tuesday" : "monday,wednesday";
    item.RecurrenceWeekIndex = AMonthly ? Domain::rwiSecond : Domain::rwiFirst;
    item.RecurrenceRange = AMonthly ? Domain::rrkNumbered : Domain::rrkEndDate;
    // Count and end date are set for both patterns, and RecurrenceRange says which one applies:
    // twelve occurrences for the monthly pattern, the end date for the weekly one. 16 December
    // 2026 is a Wednesday exactly 24 weeks after the start, so it falls on the two-week rhythm.
    item.RecurrenceCount = 12;
    item.RecurrenceEndUtc = TDateTime::Encode(2026, 12, 16);
    // Two ISO dates joined by a semicolon; both patterns get the same list.
    item.RecurrenceExceptions = "2026-08-05;2026-08-12";
    item.StartTimeZone = "W. Europe Standard Time";
    item.EndTimeZone = "";
    // As in the program: the language walk first (it writes the design's interval and count
    // into their edits), then the item.
    LocalizeForm(dialog.get());
    dialog->LoadFromAppointment(item);
    return dialog;
}

// The dialog over the two calendars; the item begun by AStart.
std::unique_ptr<QWidget> MakeAppointment(const std::function<void(TVelAppointmentDialog&)>& AStart, bool AEnglish = false)
{
    GalleryLanguage(AEnglish);
    auto dialog = std::make_unique<TVelAppointmentDialog>();
    // Created on the first call and shared by the later dialogs, which is possible because the
    // repository ignores writes.
    static const auto calendars = std::make_shared<TGalleryCalendars>();
    // Of the five arguments only the calendars are real. The meeting scene therefore hands its
    // availability to the editor itself.
    dialog->Bind(calendars, nullptr, nullptr, nullptr, nullptr);
    LocalizeForm(dialog.get());
    // Runs last, so the item is begun on a dialog that already has its calendars and its language,
    // and the language walk does not pass over the texts the item brings. The call is direct, so
    // the dialog is filled before it is shown.
    AStart(*dialog);
    return dialog;
}

void GalleryMeeting(TVelAppointmentDialog& ADialog)
{
    // The start is passed in local time, whereas the slots and the range given to TakeAvailability
    // below are converted to UTC.
    ADialog.BeginMeeting(GalleryAt(1, 10), "anna@example.org; bob@example.org", {});
    ADialog.Prefill("Projektstart", "Tagesordnung:\n1. Ziele\n2. Termine");
    TVelAppointmentEditor& editor = ADialog.Editor();
    editor.Fields().Location = "Raum 3, Haus A";
    // The room's name contains a comma, so it stands in quotes, as mail address syntax demands;
    // unquoted, the comma could be read as a separator between two addresses.
    editor.Fields().ResourceAttendees = "\"Raum 3, Haus A\" <r3@example.org>";
    const TDateTime start = Domain::LocalTimeToUtc(GalleryAt(1, 10));
    // Converting from local time keeps the intended clock hours whatever the machine's time zone.
    // The meeting lasts from 10:00 to 11:00; Anna is busy from 11:00 to 12:00 and Bob tentative
    // from 13:00 to 15:00, so neither slot overlaps it.
    editor.TakeAvailability({ GallerySlot("anna@example.org", Domain::LocalTimeToUtc(GalleryAt(1, 11)),
                                  Domain::LocalTimeToUtc(GalleryAt(1, 12)), Domain::avsBusy, "Kundentermin"),
                                GallerySlot("bob@example.org", Domain::LocalTimeToUtc(GalleryAt(1, 13)),
                                    Domain::LocalTimeToUtc(GalleryAt(1, 15)), Domain::avsTentative) },
        start, start.AddMinutes(60), 60);
}

// MakeTimeline already has the signature of a scene factory and is passed as it is. The other
// scenes need a lambda to choose their arguments.
const GalleryScenes::Registration kTimeline("scheduling.timeline",
    "Scheduling timeline: three rows (two addresses differing in case share one), bars of four states, a selection 11:30–12:30",
    MakeTimeline);
const GalleryScenes::Registration kRecurrenceWeekly("recurrence.weekly",
    "Recurrence dialog: every second week on Monday and Wednesday until 16.12.2026, two exceptions",
    [](const GalleryScenes::TSceneOptions&) { return MakeRecurrence(false, false); });
const GalleryScenes::Registration kRecurrenceMonthly("recurrence.monthly",
    "Recurrence dialog: monthly on the second Tuesday, twelve times",
    [](const GalleryScenes::TSceneOptions&) { return MakeRecurrence(true, false); });
// Differs from recurrence.weekly in the language flag alone, so the two pictures can be compared
// text by text.
const GalleryScenes::Registration kRecurrenceEnglish("recurrence.weekly-en", "Recurrence dialog: the weekly pattern in English",
    [](const GalleryScenes::TSceneOptions&) { return MakeRecurrence(false, true); });
const GalleryScenes::Registration kAppointment("appointment.new", "Appointment dialog: a new appointment at 09:00 with a subject",
    [](const GalleryScenes::TSceneOptions&) {
        return MakeAppointment([](TVelAppointmentDialog& ADialog) {
            // Passes the day at midnight; the 09:00 named in the description is not set here.
            ADialog.BeginNew(GalleryAt(1, 0), {});
            ADialog.Prefill("Zahnarzt", "Unterlagen mitnehmen");
            ADialog.Editor().Fields().Location = "Praxis am Markt";
            // Location was written straight into the editor's fields after Prefill, so the texts
            // are refreshed once more.
            ADialog.Editor().RefreshTexts();
        });
    });
const GalleryScenes::Registration kMeeting("appointment.meeting-scheduling",
    "Appointment dialog: a meeting with attendees, a room and the scheduling panel open", [](const GalleryScenes::TSceneOptions&) {
        return MakeAppointment(GalleryMeeting);
    });
// Uses the same GalleryMeeting as the German scene. Subject, body and location are data and stay
// German; the flag changes the interface language.
const GalleryScenes::Registration kMeetingEnglish("appointment.meeting-scheduling-en",
    "Appointment dialog: the meeting with the scheduling panel in English",
    [](const GalleryScenes::TSceneOptions&) { return MakeAppointment(GalleryMeeting, true); });
const GalleryScenes::Registration kReadOnly("appointment.readonly",
    "Appointment dialog: an item of a colleague's read-only calendar", [](const GalleryScenes::TSceneOptions&) {
        return MakeAppointment([](TVelAppointmentDialog& ADialog) {
            Domain::TAppointment item;
            item.Id = "00000000-0000-4000-8000-000000000010";
            // The id of TGalleryCalendars' shared calendar. The item carries no read-only mark of
            // its own; that comes from the calendar found under this id, so with the id ending in
            // 1 the scene would show an item of the own calendar.
            item.CalendarId = "00000000-0000-4000-8000-000000000002";
            item.Subject = "Quartalsplanung";
            item.Location = "Großer Saal";
            // From 14:00 to 16:00 local time on 2 July, converted because the item stores UTC.
            item.StartUtc = Domain::LocalTimeToUtc(GalleryAt(2, 14));
            item.EndUtc = Domain::LocalTimeToUtc(GalleryAt(2, 16));
            item.Body = "Nur lesbar: der Kalender gehört chefin@example.org.";
            ADialog.BeginEdit(item);
        });
    });

}
