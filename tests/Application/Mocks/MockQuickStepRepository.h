#pragma once

// GoogleMock implementation of IQuickStepRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockQuickStepRepository : public IQuickStepRepository {
public:
    MockQuickStepRepository();
    ~MockQuickStepRepository() override;
    MOCK_METHOD(std::vector<TQuickStep>, GetQuickSteps, (), (override));
    MOCK_METHOD(void, SaveQuickStep, (const TQuickStep&), (override));
    MOCK_METHOD(void, DeleteQuickStep, (const TEntityId&), (override));
};

}
