// One calendar window of an Exchange account brought into the store, with appointments
// deleted on the server removed once the window was read completely.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Domain/PimEntities.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

namespace Velmora::Infrastructure {

int32_t TExchangePimSynchronizer::SynchronizeCalendarWindow(TExchangeSyncRun& ARun, const Domain::TMailCalendar& ACalendar,
    Core::TDateTime AFromUtc, Core::TDateTime AToUtc, const std::string& AFolderId)
{
    bool complete = false;
    std::vector<Domain::TAppointment> appointments = ARun.Client->GetAppointments(ARun.EwsUrl, ARun.AccountId(), ACalendar.Id, AFromUtc,
        AToUtc, ACalendar.IsShared ? ACalendar.OwnerAddress : std::string(), AFolderId, &complete);
    std::vector<std::string> serverIds;
    serverIds.reserve(appointments.size());
    for (const Domain::TAppointment& appointment : appointments) {
        if (IsCancellationRequested())
            return static_cast<int32_t>(serverIds.size());
        FCalendar->SaveSynchronizedAppointment(appointment);
        SynchronizePimAttachments(
            *ARun.Client, ARun.EwsUrl, ARun.AccountId(), appointment.Id, "appointment", appointment.ServerId, appointment.HasAttachments);
        serverIds.push_back(appointment.ServerId);
        ++FLastPimImportedCount;
        WorkerYieldPoint();
    }
    // A window the server could not list completely says nothing about what it lacks; the
    // repository keeps the appointments with queued local changes.
    if (complete && !IsCancellationRequested())
        FCalendar->ReconcileSynchronizedAppointments(ACalendar.Id, AFromUtc, AToUtc, serverIds);
    return static_cast<int32_t>(serverIds.size());
}
}
