/*
 * Stores moved appointments one at a time: Move appends to FPending, StartNext hands the front
 * entry to a worker job, and JobFinished retires that job, reports to the caller and starts the
 * next. The job's body gets copies of all it needs and touches no member, so the queue, FJob and
 * FRunningFinished need no lock. Once Release has run, Move, StartNext and JobFinished do nothing
 * more.
 */
#include "UI/Shell/AppointmentMoves.h"

#include "Application/Appointments/AppointmentService.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Mail/WorkerJob.h"

#include <exception>
#include <utility>

namespace Velmora::UI {

TVelAppointmentMoves::TVelAppointmentMoves(QObject* AReceiver, std::string ADatabaseFile)
    : FReschedule([](const std::string& AFile, const Domain::TAppointment& AAppointment) {
        // A context of the thread's own, on the existing profile, writing at interactive priority.
        Infrastructure::TVelmoraContext context(AFile, false, Infrastructure::vwpInteractive, nullptr);
        Domain::TAppointment moved = AAppointment;
        context.FAppointmentService->RescheduleAppointment(moved);
    })
    , FReceiver(AReceiver)
    , FDatabaseFile(std::move(ADatabaseFile))
{
}

TVelAppointmentMoves::~TVelAppointmentMoves() { Release(); }

void TVelAppointmentMoves::Move(const Domain::TAppointment& AAppointment, TFinished AFinished)
{
    if (FReleased)
        return;
    FPending.push_back({ AAppointment, std::move(AFinished) });
    if (!FJob)
        StartNext();
}

bool TVelAppointmentMoves::Running() const { return FJob != nullptr || !FPending.empty(); }

void TVelAppointmentMoves::Release()
{
    FReleased = true;
    FPending.clear();
    if (!FJob)
        return;
    // The order matters: after the wait the worker can queue no further call, so dropping the
    // queued ones also catches the completion of a move that has just ended.
    FJob->Wait();
    FJob->DropQueuedCalls();
    FJob.reset();
    FRunningFinished = nullptr;
}

void TVelAppointmentMoves::StartNext()
{
    if (FPending.empty() || FReleased)
        return;
    TPendingMove next = std::move(FPending.front());
    FPending.pop_front();
    FRunningFinished = std::move(next.Finished);
    auto error = std::make_shared<std::string>();
    // The job works with its own copy, so replacing FReschedule later affects the next move and
    // not the running one.
    TAppointmentRescheduler reschedule = FReschedule;
    FJob = std::make_unique<TVelWorkerJob>(
        FReceiver,
        [reschedule, file = FDatabaseFile, appointment = std::move(next.Appointment), error](TVelWorkerJob&) {
            try {
                reschedule(file, appointment);
            } catch (const std::exception& AFailure) {
                // An error without words still counts as one.
                *error = *AFailure.what() != '\0' ? AFailure.what() : "?";
            } catch (...) {
                *error = "?";
            }
        },
        [this, error](TVelWorkerJob* AJob) { JobFinished(AJob, *error); });
    FJob->Start();
}

void TVelAppointmentMoves::JobFinished(TVelWorkerJob* AJob, const std::string& AErrorText)
{
    if (FReleased || FJob.get() != AJob)
        return;
    FJob->Wait();
    FJob.reset();
    // Job and completion are cleared before the call so that a Move made inside it finds FJob
    // empty and starts at once. With B waiting and C queued by A's completion, B starts first.
    TFinished finished = std::move(FRunningFinished);
    FRunningFinished = nullptr;
    if (finished)
        finished(AErrorText);
    // The completion may have queued a move of its own, which then runs already.
    if (!FJob)
        StartNext();
}

}
