/*
 * Lets a test script and check calls to ITaskRepository: each MOCK_METHOD matches its arguments
 * against the test's expectations and runs the action set for it, or returns a default value.
 */
#pragma once

// GoogleMock implementation of ITaskRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockTaskRepository : public ITaskRepository {
public:
    MockTaskRepository();
    ~MockTaskRepository() override;
    MOCK_METHOD(std::vector<TMailTask>, GetTasks, (bool), (override));
    // Without an action this returns false and leaves the TMailTask argument unchanged, so a test
    // that needs a found task must fill it in.
    MOCK_METHOD(bool, TryGetTask, (const TEntityId&, TMailTask&), (override));
    MOCK_METHOD(void, SaveTask, (const TMailTask&), (override));
    MOCK_METHOD(void, SaveSynchronizedTask, (const TMailTask&), (override));
    MOCK_METHOD(void, ReconcileSynchronizedTasks,
        (const TEntityId&, const std::string&, const std::vector<std::string>&), (override));
    MOCK_METHOD(void, PurgeSharedTasks, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, DeleteTask, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteSynchronizedTask, (const TEntityId&), (override));
};

}
