#pragma once

// GoogleMock implementation of IReminderRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockReminderRepository : public IReminderRepository {
public:
    MockReminderRepository();
    ~MockReminderRepository() override;
    MOCK_METHOD(std::vector<TReminderItem>, GetDueReminders, (TDateTime), (override));
    MOCK_METHOD(void, Snooze, (const TEntityId&, TReminderKind, TDateTime), (override));
    MOCK_METHOD(void, Dismiss, (const TEntityId&, TReminderKind), (override));
};

}
