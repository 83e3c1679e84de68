// The PIM passes of an Exchange account's own mailbox: the working-hours profile (asked
// from the server at most once a day), the calendars with their appointments, and the
// contacts, tasks and notes. Each stage has its own error guard, so a failing stage
// leaves the others running; a stage that fails removes nothing locally.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

// Trimmed and lower-cased, because this address is the owner key handed to the calendars and to
// the reconcile calls.
std::string OwnerAddressOf(const TExchangeSyncRun& ARun)
{
    return Core::AsciiLowerCase(Core::Trim(ARun.Account.EmailAddress));
}

std::string OwnerNameOf(const TExchangeSyncRun& ARun)
{
    return PreferSpecificName(ARun.Account.DisplayName, ARun.Account.EmailAddress);
}

}

TWorkingHoursProfile DefaultWorkingHoursProfile(const Core::TEntityId& AAccountId)
{
    TWorkingHoursProfile profile;
    profile.AccountId = AAccountId;
    profile.TimeZone = LocalTimeZoneId();
    profile.DaysOfWeek = "monday,tuesday,wednesday,thursday,friday";
    profile.StartMinutes = 480;
    profile.EndMinutes = 1020;
    profile.Source = "exchange-default";
    return profile;
}

// Throws EAbort while the cancel flag is set, which is the one combination RunGuarded passes on.
// Calling it inside a guarded stage therefore ends the whole run, not just the stage.
void TExchangePimSynchronizer::EndRunWhenCancelled()
{
    if (IsCancellationRequested())
        throw Core::EAbort("Die Exchange-Anfrage wurde abgebrochen.");
}

void TExchangePimSynchronizer::RunGuarded(const std::string& AStage, const std::function<void()>& AStep)
{
    // Returns normally after a recorded failure, so the caller goes on with the next stage and
    // cannot see from the call that this one failed.
    try {
        AStep();
    } catch (const Core::EAbort& e) {
        // A request cancelled by Cancel ends the run; any other abort is the stage's failure.
        if (IsCancellationRequested())
            throw;
        RecordSyncError(AStage, e.what());
    } catch (const std::exception& e) {
        RecordSyncError(AStage, e.what());
    }
}

void TExchangePimSynchronizer::SynchronizeWorkingHours(TExchangeSyncRun& ARun)
{
    if (!FOutlookFeatures)
        return;
    TWorkingHoursProfile storedProfile;
    bool stored = false;
    // A failed local read is recorded and then treated as no stored profile, which makes the
    // server request due.
    try {
        stored = FOutlookFeatures->GetWorkingHours(ARun.AccountId(), storedProfile);
    } catch (const std::exception& e) {
        RecordSyncError("Exchange-Arbeitszeiten lokal lesen", e.what());
        stored = false;
    }
    const Core::TDateTime now = Core::TDateTime::Now();
    // Due without a stored profile, with a time that was never set, or after more than 24 hours: a
    // profile read 23 hours ago is left alone, one read 25 hours ago is asked for again.
    const bool due = !stored || storedProfile.LastSynchronizedUtc.MillisecondsSinceEpoch() <= 0
        || now.AddHours(-24) > storedProfile.LastSynchronizedUtc;
    if (!due)
        return;
    TWorkingHoursProfile profile;
    std::string serverError;
    try {
        profile = ARun.Client->GetWorkingHours(ARun.EwsUrl, ARun.AccountId());
    } catch (const std::exception& e) {
        // Only an abort during a cancelled run goes on to the caller; every other error leads to
        // the fallback profile.
        if (IsCancellationRequested() && dynamic_cast<const Core::EAbort*>(&e))
            throw;
        serverError = e.what();
        // An empty serverError means success below, so an exception without a message needs a text
        // of its own.
        if (serverError.empty())
            serverError = "Fehler";
    }
    if (!serverError.empty()) {
        // A server that offers no working hours is asked again a day later; meanwhile the
        // stored profile (or the local default) stands with the new time.
        profile = stored ? storedProfile : DefaultWorkingHoursProfile(ARun.AccountId());
        profile.LastSynchronizedUtc = Core::TDateTime::Now();
        ReportProgress("Exchange stellt keine Arbeitszeiten bereit; Velmora verwendet gespeicherte beziehungsweise lokale Standardzeiten.", 0, 0);
    }
    try {
        FOutlookFeatures->SaveWorkingHours(profile);
    } catch (const std::exception& e) {
        RecordSyncError("Exchange-Arbeitszeiten lokal speichern", e.what());
    }
}

void TExchangePimSynchronizer::ReadCalendarFolder(TExchangeSyncRun& ARun, const TMailCalendar& ACalendar, const std::string& AFolderServerId)
{
    SynchronizeCalendarWindow(ARun, ACalendar, ARun.PimWindowStart, ARun.PimWindowEnd, AFolderServerId);
    EndRunWhenCancelled();
}

void TExchangePimSynchronizer::SynchronizePrimaryCalendars(TExchangeSyncRun& ARun)
{
    ReportProgress("Kalender wird synchronisiert ...", 5, 9);
    const Core::TEntityId defaultId = FCalendar->GetDefaultCalendarIdForAccount(ARun.AccountId());
    TEwsFolderSummary defaultSummary;
    // Throws before any calendar is saved; RunGuarded records it as the failure of the calendar
    // stage.
    if (!ARun.Client->TryGetFolderSummary(ARun.EwsUrl, "calendar", "", defaultSummary))
        throw Core::EInvalidOperation("Der Exchange-Standardkalender wurde nicht gefunden.");
    std::vector<TEwsFolderSummary> folders = ARun.Client->GetCalendarFolderHierarchy(ARun.EwsUrl, "");
    bool listed = false;
    for (const TEwsFolderSummary& folder : folders)
        listed = listed || folder.ServerId == defaultSummary.ServerId;
    // The hierarchy may leave out the default calendar itself. It then goes to the front, so it is
    // read first and, if new, gets the first palette colour.
    if (!listed) {
        defaultSummary.DistinguishedId = "calendar";
        folders.insert(folders.begin(), defaultSummary);
    }
    const std::string owner = OwnerAddressOf(ARun);
    for (size_t i = 0; i < folders.size(); ++i) {
        EndRunWhenCancelled();
        const TEwsFolderSummary& folder = folders[i];
        const bool isDefault = folder.ServerId == defaultSummary.ServerId;
        // The default calendar keeps the id the local store already uses. Every other id is
        // derived from the account and the folder's server id, so a later run finds the same
        // calendar again, even after a rename.
        const Core::TEntityId id = isDefault ? defaultId : Core::StableEntityId("exchange-calendar-folder:" + ARun.AccountId(), folder.ServerId);
        TMailCalendar calendar;
        // A known calendar keeps its colour and whatever is not set below. A new one takes its
        // colour by position, wrapping at the end of the palette: with 8 colours, index 9 would
        // get entry 1.
        if (!FCalendar->TryGetCalendar(id, calendar)) {
            calendar = {};
            calendar.Id = id;
            calendar.Color = ExchangeCalendarPalette[i % ExchangeCalendarPalette.size()];
        }
        calendar.AccountId = ARun.AccountId();
        calendar.IsDefault = isDefault;
        calendar.DisplayName = CalendarDisplayName(ARun.Account.DisplayName, ARun.Account.EmailAddress, folder.DisplayName, isDefault);
        calendar.ServerId = folder.ServerId;
        calendar.OwnerAddress = owner;
        calendar.IsShared = false;
        calendar.IsReadOnly = false;
        // The calendar is saved before its appointments are read, so it exists locally when they
        // arrive.
        FCalendar->SaveCalendar(calendar);

        ReadCalendarFolder(ARun, calendar, folder.ServerId);
    }
}

void TExchangePimSynchronizer::SynchronizePrimaryContacts(TExchangeSyncRun& ARun)
{
    ReportProgress("Kontakte werden synchronisiert ...", 6, 9);
    std::vector<TContact> contacts = ARun.Client->GetContacts(ARun.EwsUrl, ARun.AccountId(), 0, "", "", "");
    EndRunWhenCancelled();
    // Collects the id of each contact the server returned. An exception or a cancel in the loop
    // skips the reconcile call at the end, so a half-finished list is never taken for the full
    // one.
    std::vector<std::string> serverIds;
    serverIds.reserve(contacts.size());
    for (TContact& contact : contacts) {
        EndRunWhenCancelled();
        serverIds.push_back(contact.ServerId);
        // Must run before the save, because it writes the photo path and photo id into the
        // contact.
        SynchronizeContactPhoto(*ARun.Client, ARun.EwsUrl, ARun.AccountId(), contact);
        FContacts->SaveSynchronizedContact(contact);
        ++FLastPimImportedCount;
        WorkerYieldPoint();
    }
    FContacts->ReconcileSynchronizedContacts(ARun.AccountId(), OwnerAddressOf(ARun), serverIds);
}

void TExchangePimSynchronizer::SynchronizePrimaryTasks(TExchangeSyncRun& ARun)
{
    ReportProgress("Aufgaben werden synchronisiert ...", 7, 9);
    std::vector<TMailTask> tasks = ARun.Client->GetTasks(ARun.EwsUrl, ARun.AccountId(), 0, "", OwnerNameOf(ARun), "");
    EndRunWhenCancelled();
    std::vector<std::string> serverIds;
    serverIds.reserve(tasks.size());
    for (const TMailTask& task : tasks) {
        EndRunWhenCancelled();
        serverIds.push_back(task.ServerId);
        // Unlike contacts, the task is saved first: its attachments are kept as separate records
        // under the task id, and reading them does not change the task.
        FTasks->SaveSynchronizedTask(task);
        SynchronizePimAttachments(*ARun.Client, ARun.EwsUrl, ARun.AccountId(), task.Id, "task", task.ServerId, task.HasAttachments);
        ++FLastPimImportedCount;
        WorkerYieldPoint();
    }
    FTasks->ReconcileSynchronizedTasks(ARun.AccountId(), OwnerAddressOf(ARun), serverIds);
}

void TExchangePimSynchronizer::SynchronizePrimaryNotes(TExchangeSyncRun& ARun)
{
    ReportProgress("Notizen werden synchronisiert ...", 8, 9);
    std::vector<TNote> notes = ARun.Client->GetNotes(ARun.EwsUrl, ARun.AccountId(), 0, "", OwnerNameOf(ARun), "");
    EndRunWhenCancelled();
    std::vector<std::string> serverIds;
    serverIds.reserve(notes.size());
    // Same order as for tasks. If the attachments of one note throw, that note is already saved,
    // but the remaining notes and the reconcile step wait for the next run.
    for (const TNote& note : notes) {
        EndRunWhenCancelled();
        serverIds.push_back(note.ServerId);
        FNotes->SaveSynchronizedNote(note);
        SynchronizePimAttachments(*ARun.Client, ARun.EwsUrl, ARun.AccountId(), note.Id, "note", note.ServerId, note.HasAttachments);
        ++FLastPimImportedCount;
        WorkerYieldPoint();
    }
    FNotes->ReconcileSynchronizedNotes(ARun.AccountId(), OwnerAddressOf(ARun), serverIds);
}

void TExchangePimSynchronizer::SynchronizePrimaryPim(TExchangeSyncRun& ARun)
{
    // Runs without RunGuarded because it records its own errors and lets only a cancel through.
    SynchronizeWorkingHours(ARun);
    RunGuarded("Exchange-Kalender", [&] { SynchronizePrimaryCalendars(ARun); });
    // Repeated after each stage, because RunGuarded merely records a non-abort error even while a
    // cancel is pending. Without this check the next stage would still start.
    EndRunWhenCancelled();
    RunGuarded("Exchange-Kontakte", [&] { SynchronizePrimaryContacts(ARun); });
    EndRunWhenCancelled();
    RunGuarded("Exchange-Aufgaben", [&] { SynchronizePrimaryTasks(ARun); });
    EndRunWhenCancelled();
    RunGuarded("Exchange-Notizen", [&] { SynchronizePrimaryNotes(ARun); });
    EndRunWhenCancelled();
}

}
