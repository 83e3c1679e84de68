// The reminder window's minute tick (CheckAndShow) on an encrypted store of 1,000 items:
// 700 open-ended series (daily, weekly on two days, monthly on a day), 100 numbered daily
// series begun 10,000 days ago (their expansion walks every day from the start, about
// 10,000 steps each) and 200 tasks with passed reminders. The peer is python3-dateutil's
// rrule computing the same due occurrences (a start inside the window, the reminder 15
// minutes before it passed) from the same series, timed inside python3 in the same run;
// both sides must find the same occurrences. Printed: the tick and its store query per
// run, the peer's time and the ratio tick / peer (goal: at most 0.5). The tick runs all on
// the main thread, so its time is the main thread's.
//
//   cmake --preset release && cmake --build --preset release --target ReminderTickBench
//   build-release/bin/ReminderTickBench

#include "Core/Ids.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/ReminderRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "UI/Dialogs/Reminder/ReminderDialog.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using Core::TDateTime;

namespace {

const std::string Key = "reminder-benchmark-key-0123456789abcdefghijklmnopqrstuvwxyz";
const TDateTime Now = TDateTime::Encode(2026, 6, 15, 12, 0);

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-reminder-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Seconds per run of `work`, the best of `rounds` rounds of `runs` runs each.
double SecondsPerRun(int rounds, int runs, const std::function<void()>& work)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs);
    }
    return best;
}

std::string IsoMinute(TDateTime AUtc)
{
    const Core::TDateTimeParts p = AUtc.Decode();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute);
    return text;
}

// One line per series for the peer: kind, interval, count (0: open-ended), start, and
// the day of the month of a monthly series.
struct TPeerSeries {
    std::string Kind;
    int Interval = 1;
    int Count = 0;
    TDateTime Start;
};

// The peer's program: reads the series, then times the rrule expansion and the due test.
const char* const PeerScript = R"PY(
import sys, time, datetime
from dateutil.rrule import rrule, DAILY, WEEKLY, MONTHLY, MO, WE
rows = [l.split() for l in open(sys.argv[1])]
now = datetime.datetime.fromisoformat(sys.argv[2])
lead = datetime.timedelta(minutes=15)
window_start = now - datetime.timedelta(hours=24)
window_end = now + datetime.timedelta(hours=720)
best = None
for _ in range(int(sys.argv[3])):
    t = time.perf_counter()
    due = []
    for kind, interval, count, start in rows:
        start = datetime.datetime.fromisoformat(start)
        interval = int(interval)
        count = int(count) or None
        if kind == 'daily':
            rule = rrule(DAILY, dtstart=start, interval=interval, count=count)
        elif kind == 'weekly':
            rule = rrule(WEEKLY, dtstart=start, interval=interval, byweekday=(MO, WE), wkst=MO, count=count)
        else:
            rule = rrule(MONTHLY, dtstart=start, interval=interval, bymonthday=start.day, count=count)
        for occurrence in rule.between(window_start, window_end, inc=True):
            if occurrence - lead <= now:
                due.append(occurrence)
    elapsed = time.perf_counter() - t
    best = elapsed if best is None else min(best, elapsed)
print(len(due), best)
)PY";

}

int main(int argc, char** argv)
{
    try {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The offscreen platform's notes on raising a window would bury the figures.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QApplication application(argc, argv);
        TVelmoraDatabase store;
        store.Open((Folder() / "reminders.vms").string(), true, vwpBackground, Key);
        TSqliteConnection& connection = store.Connection();
        auto operations = TSqlitePimOperationRepository::Create(&connection);
        TSqliteCalendarRepository calendars(&connection, operations);
        auto tasks = TSqliteTaskRepository::Create(&connection, operations);

        TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = Core::NewEntityId();
        connection.Prepare("INSERT INTO accounts(id,display_name,email_address,provider,created_utc,updated_utc) "
                           "VALUES (:id,'Bench','bench@example.org','imap','','')")
            .BindText(":id", calendar.AccountId)
            .Execute();
        calendar.DisplayName = "Kalender";
        calendars.SaveCalendar(calendar);

        std::vector<TPeerSeries> peer;
        connection.Execute("BEGIN");
        for (int i = 0; i < 800; ++i) {
            TAppointment a;
            a.Id = Core::NewEntityId();
            a.CalendarId = calendar.Id;
            a.Subject = "Termin " + std::to_string(i);
            a.Location = "Raum " + std::to_string(i % 30);
            a.StartTimeZone = "UTC";
            a.ReminderMinutes = 15;
            TPeerSeries series;
            if (i < 700) {
                // Begun within the last two years, at whole quarter hours of the day.
                a.StartUtc = TDateTime::Encode(2024, 7, 1).AddDays(i % 600).AddMinutes(int64_t { (i * 15) % 1440 });
                switch (i % 3) {
                case 0:
                    a.Recurrence = rkDaily;
                    series.Kind = "daily";
                    break;
                case 1:
                    a.Recurrence = rkWeekly;
                    a.RecurrenceDaysOfWeek = "monday,wednesday";
                    series.Kind = "weekly";
                    break;
                default:
                    a.Recurrence = rkMonthly;
                    series.Kind = "monthly";
                    break;
                }
                a.RecurrenceInterval = 1 + i % 2;
            } else {
                // Counted from a start 10,000 days back: every day from there is examined.
                a.StartUtc = Now.AddDays(-10000).AddMinutes(int64_t { 600 + (i % 96) * 15 });
                a.Recurrence = rkDaily;
                a.RecurrenceRange = rrkNumbered;
                a.RecurrenceCount = 20000;
                series.Kind = "daily";
                series.Count = 20000;
            }
            a.EndUtc = a.StartUtc.AddMinutes(30);
            series.Interval = a.RecurrenceInterval < 1 ? 1 : a.RecurrenceInterval;
            series.Start = a.StartUtc;
            peer.push_back(series);
            calendars.SaveAppointment(a);
        }
        for (int i = 0; i < 200; ++i) {
            TMailTask task;
            task.Id = Core::NewEntityId();
            task.Subject = "Aufgabe " + std::to_string(i);
            task.DueUtc = Now.AddDays(1 + i % 10);
            task.ReminderUtc = Now.AddMinutes(-5 - i);
            tasks->SaveTask(task);
        }
        connection.Execute("COMMIT");

        auto reminders = TSqliteReminderRepository::Create(&connection);
        UI::TVelReminderDialog window;
        window.Bind(reminders);
        window.Presenter().FNowUtc = [] { return Now; };

        size_t found = 0;
        const double query = SecondsPerRun(3, 5, [&] { found = reminders->GetDueReminders(Now).size(); });
        const double tick = SecondsPerRun(3, 5, [&] { window.CheckAndShow(); });
        const int listed = window.ReminderList()->count();
        size_t appointmentsDue = 0;
        for (const TReminderItem& item : window.Presenter().Items())
            appointmentsDue += item.Kind == rmkAppointment ? 1 : 0;

        const std::filesystem::path rows = Folder() / "series.txt";
        {
            std::ofstream out(rows);
            for (const TPeerSeries& series : peer)
                out << series.Kind << ' ' << series.Interval << ' ' << series.Count << ' ' << IsoMinute(series.Start) << '\n';
        }
        const std::filesystem::path script = Folder() / "peer.py";
        std::ofstream(script) << PeerScript;
        const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + rows.string() + "' " + IsoMinute(Now) + " 3";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            throw std::runtime_error("python3 cannot be started");
        size_t peerDue = 0;
        double peerSeconds = 0;
        const int read = std::fscanf(pipe, "%zu %lf", &peerDue, &peerSeconds);
        if (pclose(pipe) != 0 || read != 2)
            throw std::runtime_error("the dateutil peer failed (package python3-dateutil)");

        std::printf("Reminder tick over 800 series and 200 tasks (%zu due, %d listed; %zu appointment occurrences, "
                    "dateutil %zu)\n",
            found, listed, appointmentsDue, peerDue);
        if (appointmentsDue != peerDue)
            std::printf("  MISMATCH: the two sides found different occurrences\n");
        std::printf("  CheckAndShow %.2f ms per tick (main thread), of it GetDueReminders %.2f ms\n", tick * 1e3, query * 1e3);
        std::printf("  python3-dateutil rrule %.2f ms\n", peerSeconds * 1e3);
        std::printf("  ratio tick / dateutil %.2f (goal: at most 0.5)\n", tick / peerSeconds);
        store.Close();
        std::filesystem::remove_all(Folder());
        return appointmentsDue == peerDue ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ReminderTickBench: %s\n", error.what());
        std::filesystem::remove_all(Folder());
        return 1;
    }
}
