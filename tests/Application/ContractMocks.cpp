/*
 * Gives the contract mocks their constructors and destructors in one translation unit. Because
 * these members are defined here and not inside the class, code that includes a mock header only
 * refers to them, and the work of building and tearing down the mocked methods is compiled once.
 * There is no logic of its own: a test creates a mock, the default constructor here builds its
 * members, and the destructor here runs when the last owner lets go.
 */
#include "ContractMocks.h"

// The one instantiation of every listed signature's FunctionMocker is in the generated
// ContractMockSignatures<n>.cpp (see CMakeLists.txt and Mocks/MockSignatures.h).

namespace Velmora::Application::Testing {

// Defaulting a constructor outside its class still makes the compiler write the body at this
// point, so the full types of the mock's members are needed here. A mock that declares this pair
// without a definition would fail at link time.
MockAccountRepository::MockAccountRepository() = default;
// Destroying a mock also destroys its mocked methods, and that is when gMock checks that the
// expectations set on them were met.
MockAccountRepository::~MockAccountRepository() = default;
MockCredentialVault::MockCredentialVault() = default;
MockCredentialVault::~MockCredentialVault() = default;
MockMailRepository::MockMailRepository() = default;
MockMailRepository::~MockMailRepository() = default;
MockContactRepository::MockContactRepository() = default;
MockContactRepository::~MockContactRepository() = default;
MockCalendarRepository::MockCalendarRepository() = default;
MockCalendarRepository::~MockCalendarRepository() = default;
MockTaskRepository::MockTaskRepository() = default;
MockTaskRepository::~MockTaskRepository() = default;
MockNoteRepository::MockNoteRepository() = default;
MockNoteRepository::~MockNoteRepository() = default;
MockRecipientHistoryRepository::MockRecipientHistoryRepository() = default;
MockRecipientHistoryRepository::~MockRecipientHistoryRepository() = default;
MockPimOperationRepository::MockPimOperationRepository() = default;
MockPimOperationRepository::~MockPimOperationRepository() = default;
MockCategoryRepository::MockCategoryRepository() = default;
MockCategoryRepository::~MockCategoryRepository() = default;
MockOutlookFeatureRepository::MockOutlookFeatureRepository() = default;
MockOutlookFeatureRepository::~MockOutlookFeatureRepository() = default;
MockRuleRepository::MockRuleRepository() = default;
MockRuleRepository::~MockRuleRepository() = default;
MockQuickStepRepository::MockQuickStepRepository() = default;
MockQuickStepRepository::~MockQuickStepRepository() = default;
MockSignatureRepository::MockSignatureRepository() = default;
MockSignatureRepository::~MockSignatureRepository() = default;
MockWritingTemplateRepository::MockWritingTemplateRepository() = default;
MockWritingTemplateRepository::~MockWritingTemplateRepository() = default;
MockReminderRepository::MockReminderRepository() = default;
MockReminderRepository::~MockReminderRepository() = default;
MockMailTransport::MockMailTransport() = default;
MockMailTransport::~MockMailTransport() = default;
MockMailSynchronizer::MockMailSynchronizer() = default;
MockMailSynchronizer::~MockMailSynchronizer() = default;
MockOutlookProviderSession::MockOutlookProviderSession() = default;
MockOutlookProviderSession::~MockOutlookProviderSession() = default;

}
