// The PIM repositories on an encrypted store file.
//
// - Calendar window query: a calendar of 2,000 appointments, 200 of them series (daily,
//   weekly on two days, monthly by weekday, with excluded dates) in a European zone,
//   queried for one month through GetAppointmentsForCalendar, against a bare SELECT of
//   the same rows on the same file (the floor), the two taking turns: time per query and
//   the ratio (goal: at most 3).
//
// - Contact sync: 5,000 synchronised contacts saved through SaveSynchronizedContact into a
//   store that already holds them (half of them changed, each arriving under a new
//   local id, so every save looks its contact up by server id), against a bare upsert
//   of the same rows by their stored ids on the same file: the ratio (goal: at most 3).
//
//   cmake --preset release && cmake --build --preset release --target PimRepositoryBench
//   build-release/bin/PimRepositoryBench

#include "Core/Ids.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using Core::TDateTime;

namespace {

// Passed to Open for both stores. The files are created and removed within one run, so no other
// program needs this value.
const std::string Key = "pim-benchmark-key-0123456789abcdefghijklmnopqrstuvwxyz01";

// The folder is made on the first call and its path kept in a function-local static, so both store
// files and the cleanup in main refer to the same directory.
std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-pim-bench-XXXXXX").string();
        // mkdtemp replaces the trailing X's in place, so the pattern must be a writable string,
        // and the path returned below is built from it only after the call.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Seconds per run of `work`, the best of `rounds` rounds of `runs` runs each.
double SecondsPerRun(int rounds, int runs, const std::function<void()>& work)
{
    // Larger than any real measurement, so the first round always replaces it.
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            work();
        // The round's total is divided by its runs before the comparison: 20 runs in 60 ms count
        // as 3 ms per run.
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs);
    }
    return best;
}

// Writes the account row directly in SQL, without a repository, and returns its fresh id, which
// the calendar or the contacts then carry as AccountId.
std::string InsertAccount(TSqliteConnection& AConnection, const char* AProvider)
{
    const std::string id = Core::NewEntityId();
    AConnection.Prepare("INSERT INTO accounts(id,display_name,email_address,provider,created_utc,updated_utc) "
                        "VALUES (:id,'Bench','bench@example.org',:provider,'','')")
        .BindText(":id", id)
        .BindText(":provider", AProvider)
        .Execute();
    return id;
}

// Fills the store untimed, then times the repository's month query against a plain SELECT on the
// same connection and prints both.
void CalendarWindow(TVelmoraDatabase& ADatabase)
{
    TSqliteConnection& connection = ADatabase.Connection();
    auto operations = TSqlitePimOperationRepository::Create(&connection);
    TSqliteCalendarRepository calendars(&connection, operations);

    TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = InsertAccount(connection, "imap");
    calendar.DisplayName = "Kalender";
    calendars.SaveCalendar(calendar);

    const TDateTime yearStart = TDateTime::Encode(2024, 1, 1);
    // One transaction around all 2,000 saves keeps the setup from committing row by row. It must
    // be committed before the queries are timed.
    connection.Execute("BEGIN");
    for (int i = 0; i < 2000; ++i) {
        TAppointment a;
        a.Id = Core::NewEntityId();
        a.CalendarId = calendar.Id;
        a.ServerId = "srv-" + std::to_string(i);
        a.Subject = "Besprechung Nr. " + std::to_string(i) + " \u00fcber Pl\u00e4ne";
        a.Location = "Raum " + std::to_string(i % 40);
        a.Body = std::string(400, 'x');
        a.StartTimeZone = "W. Europe Standard Time";
        a.EndTimeZone = a.StartTimeZone;
        // One slot every four hours from 07:00 on 1 January: i = 1 starts at 11:00, i = 1999 on 29
        // November at 11:00. June gets 180 slots (i = 911 to 1090), of which 18 become series
        // below, leaving 162 single appointments.
        a.StartUtc = yearStart.AddHours(static_cast<int64_t>(i) * 4 + 7);
        a.EndUtc = a.StartUtc.AddMinutes(45);
        // Every tenth appointment becomes a series, 200 in all. For these i, i % 60 is 0, 10, 20,
        // 30, 40 or 50, so they start between 1 January and 20 February, well before the queried
        // month.
        if (i % 10 == 0) {
            a.StartUtc = yearStart.AddDays(i % 60).AddHours(8);
            a.EndUtc = a.StartUtc.AddMinutes(30);
            // Rotates the three kinds: i = 0 is daily, 10 weekly, 20 monthly, 30 daily again.
            switch ((i / 10) % 3) {
            case 0:
                a.Recurrence = rkDaily;
                break;
            case 1:
                a.Recurrence = rkWeekly;
                a.RecurrenceDaysOfWeek = "monday,thursday";
                break;
            default:
                a.Recurrence = rkRelativeMonthly;
                // This branch sees i = 20, 50, 80, 110 and so on, where i / 30 is 0, 1, 2, 3, so
                // the series alternate between last and second.
                a.RecurrenceWeekIndex = (i / 30) % 2 == 0 ? rwiLast : rwiSecond;
                break;
            }
            // All three dates fall in the queried month and on days of the weekly series: 3 June
            // 2024 is a Monday, the 13th and 20th are Thursdays.
            a.RecurrenceExceptions = "2024-06-03;2024-06-13;2024-06-20";
        }
        calendars.SaveSynchronizedAppointment(a);
    }
    connection.Execute("COMMIT");

    const TDateTime from = TDateTime::Encode(2024, 6, 1);
    const TDateTime to = TDateTime::Encode(2024, 7, 1);
    size_t listed = 0;
    const auto listMonth = [&] { listed = calendars.GetAppointmentsForCalendar(calendar.Id, from, to).size(); };
    size_t rows = 0;
    const auto selectMonth = [&] {
        // A single appointment must overlap the window, while a series is read whenever it began
        // before the window's end, since its end_utc is that of the first occurrence. With the
        // data above that is 162 + 200 rows. The bounds are compared as stored text, so that form
        // has to sort in time order.
        auto query = connection.Prepare("SELECT * FROM appointments WHERE start_utc<:to_utc AND (recurrence<>0 OR "
                                        "end_utc>=:from_utc) AND calendar_id=:calendar_id ORDER BY start_utc,end_utc");
        query.BindText(":to_utc", DateToStoredText(to))
            .BindText(":from_utc", DateToStoredText(from))
            .BindText(":calendar_id", calendar.Id);
        // Reset on each run, so the printed figure is the count of one query and not the sum over
        // all runs.
        rows = 0;
        while (query.Step()) {
            // Fetching each column makes the floor include the cost of reading the values, not
            // just of stepping over rows.
            for (int c = 0; c < query.ColumnCount(); ++c)
                (void)query.ColumnText(c);
            ++rows;
        }
    };
    // The two take turns, a round of 20 runs each, so that a change in the machine's load
    // meets both alike; the best round of each counts.
    double repository = 1e30;
    double floor = 1e30;
    for (int round = 0; round < 7; ++round) {
        // One round per call, with the minimum kept here. Asking for seven rounds in one call
        // would finish one side before the other began.
        repository = std::min(repository, SecondsPerRun(1, 20, listMonth));
        floor = std::min(floor, SecondsPerRun(1, 20, selectMonth));
    }
    std::printf("calendar window, one month of 2,000 appointments (200 series): %zu rows read, %zu listed\n", rows,
        listed);
    std::printf("  GetAppointmentsForCalendar %.3f ms, bare SELECT %.3f ms, ratio %.2f (goal <= 3)\n",
        repository * 1e3, floor * 1e3, repository / floor);
}

// Builds the contact a server would send for AIndex. The server id depends on the index alone and
// the local id is new on each call. In a round above 0 the even indexes get a changed display
// name, the odd ones keep theirs.
TContact SyncedContact(const std::string& AAccountId, int AIndex, int ARound)
{
    TContact c;
    c.Id = Core::NewEntityId();
    c.AccountId = AAccountId;
    // The prefix is 16 characters long, and the query in ContactSync cuts the index out from
    // position 17; change both together.
    c.ServerId = "AAMkAGI2TG93AAA=" + std::to_string(AIndex);
    c.DisplayName = "M\u00fcller, Hans " + std::to_string(AIndex) + (ARound > 0 && AIndex % 2 == 0 ? " (neu)" : "");
    c.GivenName = "Hans";
    c.Surname = "M\u00fcller";
    c.Company = "Beispiel GmbH";
    c.Email1 = "hans" + std::to_string(AIndex) + "@example.org";
    c.PhoneBusiness = "+49 30 1234567";
    c.PostalAddress = "Hauptstra\u00dfe 1\n10115 Berlin";
    c.Notes = std::string(200, 'n');
    return c;
}

// Saves 5,000 contacts untimed, times saving them again through the repository, then times the
// same data written by plain upserts.
void ContactSync(TVelmoraDatabase& ADatabase)
{
    TSqliteConnection& connection = ADatabase.Connection();
    auto operations = TSqlitePimOperationRepository::Create(&connection);
    TSqliteContactRepository contacts(&connection, operations);
    const std::string account = InsertAccount(connection, "exchange");
    constexpr int Count = 5000;
    for (int i = 0; i < Count; ++i)
        contacts.SaveSynchronizedContact(SyncedContact(account, i, 0));

    // Built before the clock starts, so creating ids and strings is not measured, and both sides
    // write the same values.
    std::vector<TContact> incoming;
    for (int i = 0; i < Count; ++i)
        incoming.push_back(SyncedContact(account, i, 1));
    auto start = std::chrono::steady_clock::now();
    for (const TContact& contact : incoming)
        contacts.SaveSynchronizedContact(contact);
    const double repository = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The same rows under their stored ids, upserted by a bare prepared statement.
    std::vector<std::string> storedIds;
    {
        // The cast sorts by number, where text order would put 10 before 2. Entry i of storedIds
        // therefore belongs to incoming[i], provided the store holds exactly one row per server
        // id.
        auto query = connection.Prepare("SELECT id FROM contacts ORDER BY CAST(substr(server_id,17) AS INTEGER)");
        while (query.Step())
            storedIds.push_back(query.ColumnText(0));
    }
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < Count; ++i) {
        const TContact& c = incoming[static_cast<size_t>(i)];
        // Each id is already stored, so the conflict branch runs and updates the row; created_utc
        // is absent from its SET list and keeps its value. Like the repository loop, this one has
        // no surrounding BEGIN.
        connection
            .Prepare("INSERT INTO contacts(id,account_id,server_id,display_name,given_name,surname,company,email1,"
                     "phone_business,postal_address,notes,created_utc,updated_utc) VALUES (:id,:account_id,:server_id,"
                     ":display_name,:given_name,:surname,:company,:email1,:phone_business,:postal_address,:notes,:now,"
                     ":now) ON CONFLICT(id) DO UPDATE SET account_id=excluded.account_id,server_id=excluded.server_id,"
                     "display_name=excluded.display_name,given_name=excluded.given_name,surname=excluded.surname,"
                     "company=excluded.company,email1=excluded.email1,phone_business=excluded.phone_business,"
                     "postal_address=excluded.postal_address,notes=excluded.notes,updated_utc=excluded.updated_utc")
            .BindText(":id", storedIds.at(static_cast<size_t>(i)))
            .BindText(":account_id", c.AccountId)
            .BindText(":server_id", c.ServerId)
            .BindText(":display_name", c.DisplayName)
            .BindText(":given_name", c.GivenName)
            .BindText(":surname", c.Surname)
            .BindText(":company", c.Company)
            .BindText(":email1", c.Email1)
            .BindText(":phone_business", c.PhoneBusiness)
            .BindText(":postal_address", c.PostalAddress)
            .BindText(":notes", c.Notes)
            .BindText(":now", DateToStoredText(TDateTime::Now()))
            .Execute();
    }
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The count shows whether saves found their contacts: 5,000 means each was matched by server
    // id, more means some were inserted again.
    std::printf("contact sync, 5,000 contacts into a store holding 5,000 (half changed): %lld rows\n",
        static_cast<long long>(connection.QueryInteger("SELECT COUNT(*) FROM contacts")));
    std::printf("  SaveSynchronizedContact %.1f ms, bare upsert %.1f ms, ratio %.2f (goal <= 3)\n", repository * 1e3,
        floor * 1e3, repository / floor);
}

}

// Each benchmark gets its own store file, so neither measures over the other's rows. The exit code
// is 1 when an exception ends the run; a ratio above the goal is only printed.
int main()
{
    try {
        TVelmoraDatabase calendarStore;
        calendarStore.Open((Folder() / "calendar.vms").string(), true, vwpBackground, Key);
        CalendarWindow(calendarStore);
        calendarStore.Close();
        TVelmoraDatabase contactStore;
        contactStore.Open((Folder() / "contacts.vms").string(), true, vwpBackground, Key);
        ContactSync(contactStore);
        contactStore.Close();
        // Comes after both Close calls, since it deletes the store files themselves.
        std::filesystem::remove_all(Folder());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        // By now both database objects have been destroyed by unwinding, so the folder is removed
        // after a failed run too.
        std::filesystem::remove_all(Folder());
        return 1;
    }
}
