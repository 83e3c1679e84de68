/*
 * Replaces category storage in tests with scripted, checked calls; assigning a category is
 * recorded but changes nothing that the lookups return.
 */
#pragma once

// GoogleMock implementation of ICategoryRepository. Its constructor and destructor are defined
// once in ContractMocks.cpp (see MockSupport.h).

#include "Application/Contracts.h"
#include "MockSupport.h"

namespace Velmora::Application::Testing {

class MockCategoryRepository : public ICategoryRepository {
public:
    MockCategoryRepository();
    ~MockCategoryRepository() override;
    MOCK_METHOD(std::vector<TCategory>, GetCategories, (), (override));
    MOCK_METHOD(std::vector<TCategory>, GetMessageCategories, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<std::string>, GetMessageCategoryTexts, (const std::vector<TEntityId>&), (override));
    MOCK_METHOD(void, SaveCategory, (const TCategory&), (override));
    MOCK_METHOD(void, DeleteCategory, (const TEntityId&), (override));
    // Both identifiers have the same type, so a reversed pair still compiles. An expectation needs
    // a matcher for each argument to catch it, here and in RemoveFromMessage.
    MOCK_METHOD(void, AssignToMessage, (const TEntityId&, const TEntityId&), (override));
    MOCK_METHOD(void, RemoveFromMessage, (const TEntityId&, const TEntityId&), (override));
};

}
