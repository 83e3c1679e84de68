#pragma once

// Every contract mock at once, for the test that checks them all against their
// interfaces. Other tests include the single headers under Mocks/ they use.

#include "Mocks/MockAccountRepository.h"
#include "Mocks/MockCredentialVault.h"
#include "Mocks/MockMailRepository.h"
#include "Mocks/MockContactRepository.h"
#include "Mocks/MockCalendarRepository.h"
#include "Mocks/MockTaskRepository.h"
#include "Mocks/MockNoteRepository.h"
#include "Mocks/MockRecipientHistoryRepository.h"
#include "Mocks/MockPimOperationRepository.h"
#include "Mocks/MockCategoryRepository.h"
#include "Mocks/MockOutlookFeatureRepository.h"
#include "Mocks/MockRuleRepository.h"
#include "Mocks/MockQuickStepRepository.h"
#include "Mocks/MockSignatureRepository.h"
#include "Mocks/MockWritingTemplateRepository.h"
#include "Mocks/MockReminderRepository.h"
#include "Mocks/MockMailTransport.h"
#include "Mocks/MockMailSynchronizer.h"
#include "Mocks/MockOutlookProviderSession.h"
