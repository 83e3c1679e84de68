/*
 * Lets tests script calendar and appointment storage and check the calls made on it. The methods
 * share no state: a saved appointment is not found by a later lookup unless the test stubs that
 * lookup as well. Without a stub, lists come back empty and the TryGet calls return false.
 */
#pragma once

// GoogleMock implementation of ICalendarRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockCalendarRepository : public ICalendarRepository {
public:
    MockCalendarRepository();
    // The override compiles only because the interface's destructor is virtual. Deleting the mock
    // through an ICalendarRepository pointer therefore runs this one, and that is when unmet
    // expectations are reported.
    ~MockCalendarRepository() override;
    MOCK_METHOD(std::vector<TMailCalendar>, GetCalendars, (), (override));
    MOCK_METHOD(TEntityId, GetDefaultCalendarId, (), (override));
    MOCK_METHOD(TEntityId, GetDefaultCalendarIdForAccount, (const TEntityId&), (override));
    MOCK_METHOD(TEntityId, GetAccountIdForCalendar, (const TEntityId&), (override));
    MOCK_METHOD(bool, TryGetCalendar, (const TEntityId&, TMailCalendar&), (override));
    MOCK_METHOD(std::vector<TAppointment>, GetAppointments, (TDateTime, TDateTime), (override));
    MOCK_METHOD(std::vector<TAppointment>, GetAppointmentsForCalendar, (const TEntityId&, TDateTime, TDateTime),
        (override));
    MOCK_METHOD(bool, TryGetAppointment, (const TEntityId&, TAppointment&), (override));
    MOCK_METHOD(void, SaveCalendar, (const TMailCalendar&), (override));
    MOCK_METHOD(void, SaveAppointment, (const TAppointment&), (override));
    // Same signature as SaveAppointment, yet a call here does not satisfy an expectation on that
    // one, so a test can tell which of the two the code chose.
    MOCK_METHOD(void, SaveSynchronizedAppointment, (const TAppointment&), (override));
    MOCK_METHOD(void, ReconcileSynchronizedAppointments,
        (const TEntityId&, TDateTime, TDateTime, const std::vector<std::string>&), (override));
    MOCK_METHOD(void, PurgeSharedCalendars, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, DeleteAppointment, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteSynchronizedAppointment, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteSynchronizedCalendar, (const TEntityId&), (override));
    MOCK_METHOD(void, QueueDeletionWhenMade,
        (const TEntityId&, const TEntityId&, const std::string&, const std::string&), (override));
};

}
