#pragma once

// GoogleMock implementation of IWritingTemplateRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockWritingTemplateRepository : public IWritingTemplateRepository {
public:
    MockWritingTemplateRepository();
    ~MockWritingTemplateRepository() override;
    MOCK_METHOD(std::vector<TWritingTemplate>, GetTemplates, (const TEntityId&, TWritingTemplateKind), (override));
    MOCK_METHOD(void, SaveTemplate, (const TWritingTemplate&), (override));
    MOCK_METHOD(void, DeleteTemplate, (const TEntityId&), (override));
    MOCK_METHOD(void, ReplaceTemplates, (const TEntityId&, const std::vector<TWritingTemplate>&), (override));
};

}
