// The calendar views with a week of a small engineering office: the week and work-week
// grids with overlapping meetings and all-day items, the month grid with overflowing
// cells, the schedule, a drag in progress, and the sidebar's compact calendar and
// calendar list; light and dark.

#include "../GalleryScene.h"

#include "UI/Calendar/CalendarSurface.h"
#include "UI/Calendar/CompactCalendar.h"
#include "UI/Views/CollectionCaptions.h"

#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

using namespace Velmora;
using Core::TDateTime;

// The scenes show the week of Monday, 4 March 2024; "now" is Wednesday at 10:40.
TDateTime SceneAt(int ADay, int AHour = 0, int AMinute = 0) { return TDateTime::Encode(2024, 3, ADay, AHour, AMinute); }

// The times go into the UTC fields exactly as SceneAt gives them, with no conversion. All-day
// items run from midnight to midnight, with the end on the day after the last one: "Messe
// Hannover" on Wednesday the 6th is SceneAt(6) to SceneAt(7).
Domain::TAppointment SceneAppointment(const char* AId, const char* ACalendar, const char* ASubject, TDateTime AStart,
    TDateTime AEnd, const char* ALocation = "", bool AAllDay = false, Domain::TCalendarShowAs AShowAs = Domain::csaBusy)
{
    Domain::TAppointment appointment;
    appointment.Id = AId;
    appointment.CalendarId = ACalendar;
    appointment.Subject = ASubject;
    appointment.Location = ALocation;
    appointment.StartUtc = AStart;
    appointment.EndUtc = AEnd;
    appointment.IsAllDay = AAllDay;
    appointment.ShowAs = AShowAs;
    return appointment;
}

// The three calendars cover three forms of colour value: 0, RGB without an alpha byte, and full
// ARGB. Their ids are what the appointments refer to, and "team" and "own" are also named by the
// board and frame scenes. The order counts too, because the frame scene changes entries 0 and 2 by
// position.
std::vector<Domain::TMailCalendar> SceneCalendars()
{
    Domain::TMailCalendar own;
    own.Id = "own";
    own.DisplayName = GalleryScenes::GalleryText("Kalender");
    own.Color = 0; // coloured by show-as state
    Domain::TMailCalendar team;
    team.Id = "team";
    team.DisplayName = "Team Nord";
    team.Color = 0x2E8B57; // stored without alpha byte
    Domain::TMailCalendar shared;
    shared.Id = "shared";
    shared.DisplayName = "Anna Berger";
    shared.Color = 0xFFB05A2C;
    shared.IsReadOnly = true;
    return { own, team, shared };
}

// The order is part of the contract: the week and drag scenes address appointments by their
// position from 0, not by id. Position 5 is "Angebot prüfen" (id 6) and position 11 is "Lieferung
// Verdichter" (id 12), so add new items at the end. The data also holds the awkward cases: on
// Wednesday "Lieferung Verdichter" overlaps both "Jour fixe" and "Telefonkonferenz", the night
// shift crosses midnight, and two all-day items meet on the 6th.
std::vector<Domain::TAppointment> SceneAppointments()
{
    return {
        SceneAppointment("1", "own", "Wochenplanung", SceneAt(4, 8, 30), SceneAt(4, 9, 30), "Besprechungsraum 2"),
        SceneAppointment("2", "team", "Baustellentermin Kühlhaus", SceneAt(4, 9), SceneAt(4, 11, 30), "Hafenstraße 12"),
        SceneAppointment("3", "own", "Rückruf Statiker", SceneAt(4, 10), SceneAt(4, 10, 10)),
        SceneAppointment("4", "shared", "Urlaub Anna", SceneAt(5), SceneAt(8), "", true, Domain::csaOutOfOffice),
        SceneAppointment("5", "own", "Messe Hannover", SceneAt(6), SceneAt(7), "", true),
        SceneAppointment("6", "own", "Angebot prüfen", SceneAt(6, 13), SceneAt(6, 15), "", false, Domain::csaTentative),
        SceneAppointment("7", "team", "Nachtschicht Inbetriebnahme", SceneAt(6, 22), SceneAt(7, 2), "Halle 3"),
        SceneAppointment("8", "own", "Mittag mit Kunde", SceneAt(7, 12), SceneAt(7, 13, 30), "Ratskeller", false,
            Domain::csaFree),
        SceneAppointment("9", "team", "Abnahme Lüftung", SceneAt(8, 14), SceneAt(8, 16)),
        SceneAppointment("10", "own", "Homeoffice", SceneAt(8, 8), SceneAt(8, 12), "", false, Domain::csaWorkingElsewhere),
        SceneAppointment("11", "own", "Jour fixe", SceneAt(6, 9), SceneAt(6, 9, 30)),
        SceneAppointment("12", "team", "Lieferung Verdichter", SceneAt(6, 9, 15), SceneAt(6, 10, 15)),
        SceneAppointment("13", "own", "Telefonkonferenz", SceneAt(6, 9, 30), SceneAt(6, 10, 30)),
    };
}

// Without the dark option the surface keeps the colours it was built with. The board scene passes
// the same eight values, so change them together.
void Darken(UI::TVelCalendarSurface& ASurface, bool ADark)
{
    if (ADark)
        ASurface.ApplyPalette(0xFF1F2329, 0xFF262B32, 0xFFE6EAF0, 0xFF9AA5B1, 0xFF3A414B, 0xFF264F78, 0xFF2A3A4A,
            0xFF4C9BE8);
}

// Common base of the surface scenes. The base date is set to Wednesday the 6th; a scene that
// should start on another day sets it again on the returned surface. The scroll offsets passed in
// follow a scale of 48 px per hour, so 336 starts at 07:00, 384 at 08:00 and 480 at 10:00.
std::unique_ptr<UI::TVelCalendarSurface> MakeSurface(const GalleryScenes::TSceneOptions& AOptions,
    UI::TVelCalendarViewMode AView, int AWidth, int AHeight, float AScroll)
{
    auto surface = std::make_unique<UI::TVelCalendarSurface>();
    // A fixed clock keeps the picture the same on every run. At 48 px per hour 10:40 lies 512 px
    // below midnight, which is 176 px below the top edge of a view scrolled to 336.
    surface->SetClock([] { return SceneAt(6, 10, 40); });
    // A size from the options wins only when it is above 0; otherwise the scene's own default
    // applies, for width and height separately.
    surface->resize(AOptions.Width > 0 ? AOptions.Width : AWidth, AOptions.Height > 0 ? AOptions.Height : AHeight);
    Darken(*surface, AOptions.Dark);
    surface->ApplyLocalization(GalleryScenes::GalleryCatalog());
    surface->SetCalendars(SceneCalendars());
    surface->SetAppointments(SceneAppointments());
    surface->SetBaseDate(SceneAt(6));
    surface->SetViewMode(AView);
    surface->SetScrollOffset(AScroll);
    surface->SetSelectedDateTime(SceneAt(6, 9));
    return surface;
}

const GalleryScenes::Registration week("calendarsurface.week",
    "week view 980 x 640 from 07:00: overlaps in three columns, all-day band of two, the now line on Wednesday",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // 336 px is 7 hours of 48 px, which puts 07:00 at the top.
        auto surface = MakeSurface(AOptions, UI::vcvmWeek, 980, 640, 336);
        // The item bounds are asked for before the widget is shown, so the layout has to be
        // brought up to date by hand first.
        surface->UpdateLayout();
        // Select "Lieferung Verdichter" so its outline shows.
        QRectF bounds;
        // 11 is the position in SceneAppointments. Selecting through the centre of the found
        // bounds keeps the scene independent of pixel positions; if the item has no bounds, the
        // view is returned without this selection.
        if (surface->TryGetHitBounds(11, bounds))
            surface->SelectAt(static_cast<float>(bounds.center().x()), static_cast<float>(bounds.center().y()));
        return surface;
    });

// Same data and scroll offset as the full week, so only the smaller default size makes the
// difference.
const GalleryScenes::Registration narrowWeek("calendarsurface.week-narrow",
    "week view 600 px wide: two-letter weekdays and d.m. dates",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        return MakeSurface(AOptions, UI::vcvmWeek, 600, 520, 336);
    });

// At 48 px per hour the ten minutes of "Rückruf Statiker" would be only 8 px high, which is why
// this scene checks the 20 px named in its description.
const GalleryScenes::Registration day("calendarsurface.day",
    "day view of Monday from 08:00: three overlapping items, the 10-minute call drawn 20 px high",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto surface = MakeSurface(AOptions, UI::vcvmDay, 520, 480, 384);
        // Replaces the Wednesday that MakeSurface set; a day view would otherwise show the 6th.
        surface->SetBaseDate(SceneAt(4));
        return surface;
    });

// 1 March 2024 is a Friday, so a grid of Monday weeks has to begin on 26 February. The base date
// stays on the 6th, as any day in March gives this month.
const GalleryScenes::Registration month("calendarsurface.month",
    "month grid March 2024 (from 26 Feb), small cells overflowing with \"+n weitere\"",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        return MakeSurface(AOptions, UI::vcvmMonth, 840, 460, 0);
    });

const GalleryScenes::Registration schedule("calendarsurface.schedule",
    "schedule of fourteen days from Monday 4 March, empty days showing \"Keine Termine\"",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto surface = MakeSurface(AOptions, UI::vcvmSchedule, 720, 620, 0);
        // Fourteen days from the 4th reach to the 17th. The last appointment is on the 8th, so the
        // nine days from the 9th on are the empty ones.
        surface->SetBaseDate(SceneAt(4));
        return surface;
    });

// The drag is begun and moved but not ended, which leaves the preview standing in the returned
// surface.
const GalleryScenes::Registration dragging("calendarsurface.drag",
    "work week with \"Angebot prüfen\" being dragged one day later and an hour earlier (live preview)",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto surface = MakeSurface(AOptions, UI::vcvmWorkWeek, 820, 600, 480);
        surface->UpdateLayout();
        QRectF bounds;
        // 5 is the position of "Angebot prüfen" in SceneAppointments. Without bounds there is no
        // point to drag from, and the plain work week is returned.
        if (surface->TryGetHitBounds(5, bounds)) {
            const QPointF from = bounds.center();
            // The width of one of the five day columns: (820 - 58) / 5 = 152.4 px. The 820 repeats
            // the default width given to MakeSurface above, so the two must change together.
            const float w = (820.0f - 58) / 5;
            surface->BeginAppointmentDrag(5, from, false);
            // One column to the right and 48 px up means one day later and one hour earlier:
            // Wednesday 13:00 to 15:00 becomes Thursday 12:00 to 14:00.
            surface->UpdateAppointmentDrag(static_cast<float>(from.x()) + w, static_cast<float>(from.y()) - 48);
        }
        return surface;
    });

const GalleryScenes::Registration sidebar("calendarsidebar.calendars",
    "compact calendar of March 2024 over the calendar list with three swatches (one stored without alpha)",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // The host is the parent of the layout and of both widgets, so Qt deletes them with it and
        // the raw pointers need no clean-up.
        auto host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        auto* calendar = new UI::TVelCompactCalendar(host.get());
        calendar->setCurrentPage(2024, 3);
        calendar->setSelectedDate(QDate(2024, 3, 6));
        calendar->SetCompactFontSize(11);
        if (AOptions.Dark)
            calendar->ApplyPalette(0xFFE6EAF0);
        auto* list = new UI::TVelCalendarListBox(host.get());
        for (const auto& item : SceneCalendars()) {
            // The colour is handed over as stored, including the 0 and the value without alpha, so
            // the list itself has to turn it into a swatch.
            QListWidgetItem* entry = list->AddCalendar(item.DisplayName, item.Color);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            // The check state is derived from the read-only flag just to show both states: "Anna
            // Berger" is unchecked, the other two are checked.
            entry->setCheckState(item.IsReadOnly ? Qt::Unchecked : Qt::Checked);
        }
        layout->addWidget(calendar);
        layout->addWidget(list);
        host->resize(AOptions.Width > 0 ? AOptions.Width : 260, AOptions.Height > 0 ? AOptions.Height : 380);
        return host;
    });

// Calendars of three accounts that share their names, captioned as the sidebar captions
// them: a name more than one account uses carries its account, in the one order of every list.
const GalleryScenes::Registration sameNames("calendarsidebar.samenames",
    "calendar list of three accounts with \"Arbeit\" and \"Privat\" each, the account beside each shared name",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // "Arbeit" occurs in all three accounts, "Privat" in two and "Familie" in one, so shared
        // and unshared names stand side by side. The third account has an empty display name,
        // which leaves its address as the only readable thing to tell it by.
        std::vector<Domain::TMailAccount> accounts(3);
        const char* names[] = { "Max Muster", "Erika Muster", "" };
        const char* addresses[] = { "max@example.test", "erika@example.test", "team@example.test" };
        for (size_t i = 0; i < accounts.size(); ++i) {
            accounts[i].Id = "gallery-account-" + std::to_string(i);
            accounts[i].DisplayName = names[i];
            accounts[i].EmailAddress = addresses[i];
        }
        std::vector<UI::TListedCollection> collections;
        // The second string is the account's position as a single digit; subtracting '0' turns "2"
        // into 2. It must stay below the number of accounts, since it indexes the vector without a
        // check.
        const char* calendars[][2] = { { "Arbeit", "0" }, { "Privat", "0" }, { "Arbeit", "1" }, { "Familie", "1" },
            { "Privat", "2" }, { "Arbeit", "2" } };
        for (size_t i = 0; i < std::size(calendars); ++i)
            collections.push_back({ calendars[i][0], accounts[static_cast<size_t>(calendars[i][1][0] - '0')].Id,
                "calendar-" + std::to_string(i), i });
        // The captions read in the loop below come from this call, so it has to run once the list
        // is complete.
        UI::DistinguishCollections(collections, accounts);
        const uint32_t colors[] = { 0xFF2B78C5, 0xFF00796B, 0xFF7B5DB6, 0xFFC05A28, 0xFF39796B, 0xFF9A4D76 };
        auto list = std::make_unique<UI::TVelCalendarListBox>();
        for (const UI::TListedCollection& calendar : collections) {
            // The colour is looked up by the index stored with the calendar, not by its place in
            // the list, so each calendar keeps its colour if the list was reordered. There must be
            // as many colours as calendars.
            QListWidgetItem* entry = list->AddCalendar(calendar.Caption, colors[calendar.Index]);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            entry->setCheckState(Qt::Checked);
        }
        list->resize(AOptions.Width > 0 ? AOptions.Width : 300, AOptions.Height > 0 ? AOptions.Height : 200);
        return list;
    });

}

#include "UI/Calendar/CalendarBoard.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Modules/ModuleNavigationFrame.h"

namespace {

const GalleryScenes::Registration board("calendarboard.overlay",
    "calendar board 1100 x 560, week view: \"Team Nord\" overlaid on \"Kalender\" (two tabs), \"Anna Berger\" alone",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto result = std::make_unique<UI::TVelCalendarBoard>();
        result->SetClock([] { return SceneAt(6, 10, 40); });
        result->resize(AOptions.Width > 0 ? AOptions.Width : 1100, AOptions.Height > 0 ? AOptions.Height : 560);
        if (AOptions.Dark)
            result->ApplyPalette(0xFF1F2329, 0xFF262B32, 0xFFE6EAF0, 0xFF9AA5B1, 0xFF3A414B, 0xFF264F78, 0xFF2A3A4A,
                0xFF4C9BE8);
        result->SetBaseDate(SceneAt(6));
        result->SetViewMode(UI::vcvmWorkWeek);
        result->SetCalendars(SceneCalendars());
        result->SetAppointments(SceneAppointments());
        // Both ids come from SceneCalendars, so the calendars are set first. "shared" is not named
        // here and keeps a column of its own.
        result->OverlayCalendar("team", "own");
        return result;
    });

const GalleryScenes::Registration switcherRow("modulenavigation.row-overflow",
    "module switcher 200 px wide: mail, calendar, contacts and the overflow button; notes active (overflow pressed)",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto result = std::make_unique<UI::TVelModuleNavigationFrame>();
        if (AOptions.Dark)
            result->ApplyPalette(0xFF1F2329, 0xFF3A414B, 0xFF264F78, 0xFF2A3A4A, 0xFF4C9BE8, 0xFF9AA5B1);
        // Only the width can be changed from the options; the row is always 38 px high.
        result->resize(AOptions.Width > 0 ? AOptions.Width : 200, 38);
        result->SetActiveModule(UI::vmmNotes);
        return result;
    });

// The counterpart to the overflow scene: 40 px more width is enough for all five modules, so this
// pair shows both sides of the limit.
const GalleryScenes::Registration switcherFull("modulenavigation.row",
    "module switcher 240 px wide with all five modules, calendar active",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto result = std::make_unique<UI::TVelModuleNavigationFrame>();
        if (AOptions.Dark)
            result->ApplyPalette(0xFF1F2329, 0xFF3A414B, 0xFF264F78, 0xFF2A3A4A, 0xFF4C9BE8, 0xFF9AA5B1);
        result->resize(AOptions.Width > 0 ? AOptions.Width : 240, 38);
        result->SetActiveModule(UI::vmmCalendar);
        return result;
    });

const GalleryScenes::Registration frame("calendarframe.workspace",
    "calendar frame 1300 x 700 on its first start: sidebar groups (own, personally shared) beside the week",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto result = std::make_unique<UI::TVelCalendarFrame>();
        result->resize(AOptions.Width > 0 ? AOptions.Width : 1300, AOptions.Height > 0 ? AOptions.Height : 700);
        result->SetClock([] { return SceneAt(6, 10, 40); });
        // Both conversions return their argument, so the appointment times appear as written in
        // SceneAt, whatever time zone the machine uses.
        result->SetTimeConversion([](TDateTime A) { return A; }, [](TDateTime A) { return A; });
        // The frame is bound without any data source; its calendars and appointments come from the
        // snapshot applied below.
        result->Bind(nullptr, nullptr, nullptr, false, std::string());
        result->SwitchViewMode(UI::vcvmWeek);
        // SceneCalendars builds a new vector on each call, so the changes made here do not reach
        // other scenes. Position 0 is "Kalender" and position 2 is "Anna Berger".
        std::vector<Domain::TMailCalendar> calendars = SceneCalendars();
        calendars[0].IsDefault = true;
        calendars[2].IsShared = true;
        calendars[2].OwnerAddress = "anna.berger@example.org";
        result->ApplyCalendarSnapshot(calendars, SceneAppointments());
        // "Team Nord" is marked neither as default nor as shared, so it is switched on explicitly,
        // after the snapshot that brings in its id.
        result->SetCalendarVisible("team", true);
        return result;
    });

}
