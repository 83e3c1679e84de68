#pragma once

// GoogleMock implementation of IRuleRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockRuleRepository : public IRuleRepository {
public:
    MockRuleRepository();
    ~MockRuleRepository() override;
    MOCK_METHOD(std::vector<TMailRule>, GetRules, (), (override));
    MOCK_METHOD(void, SaveRule, (const TMailRule&), (override));
    MOCK_METHOD(void, DeleteRule, (const TEntityId&), (override));
};

}
