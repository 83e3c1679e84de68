#pragma once

// Appointments dragged to a new time in a calendar frame: each move goes to the
// appointment service on a worker thread (a calendar of Exchange or Microsoft 365 is
// written on its server first), one after another in the order they were made, so that the
// window never waits for a server.

#include "Domain/PimEntities.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace Velmora::UI {

class TVelWorkerJob;

// Stores the appointment's new times through the appointment service of a context of the
// worker's own on the profile file; raises what the service raises.
using TAppointmentRescheduler = std::function<void(const std::string& ADatabaseFile, const Domain::TAppointment& AAppointment)>;

class TVelAppointmentMoves {
public:
    // AFinished of each move runs on AReceiver's thread with the error's text (empty on
    // success), unless AReceiver is gone or the moves were released.
    using TFinished = std::function<void(const std::string& AErrorText)>;

    TVelAppointmentMoves(QObject* AReceiver, std::string ADatabaseFile);
    ~TVelAppointmentMoves();
    TVelAppointmentMoves(const TVelAppointmentMoves&) = delete;
    TVelAppointmentMoves& operator=(const TVelAppointmentMoves&) = delete;

    // Queues the appointment with its new times.
    void Move(const Domain::TAppointment& AAppointment, TFinished AFinished);
    // A move is being stored or waits for its turn.
    bool Running() const;
    // Waits for the move being stored; the waiting ones and every completion are dropped.
    void Release();

    // The worker's body (tests replace it); the default opens a context on the profile.
    TAppointmentRescheduler FReschedule;

private:
    struct TPendingMove {
        Domain::TAppointment Appointment;
        TFinished Finished;
    };
    void StartNext();
    void JobFinished(TVelWorkerJob* AJob, const std::string& AErrorText);

    QObject* FReceiver;
    std::string FDatabaseFile;
    std::deque<TPendingMove> FPending;
    std::unique_ptr<TVelWorkerJob> FJob;
    TFinished FRunningFinished;
    bool FReleased = false;
};

}
