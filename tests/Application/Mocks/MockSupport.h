#pragma once

// What every contract mock header shares. Each mock overrides every operation of its
// interface (MOCK_METHOD with override), so a signature that drifts from the interface
// fails to compile. A test file includes only the mocks it uses: every MOCK_METHOD costs
// compile time in each file that sees it. Constructors and destructors (and so the
// virtual tables) and the FunctionMocker of every signature listed in MockSignatures.h
// are compiled once, in the ApplicationMocks library (ContractMocks.cpp and the generated
// ContractMockSignatures<n>.cpp).

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"
#include "Core/DateTime.h"
#include "Core/Ids.h"

#include <gmock/gmock.h>

namespace Velmora::Application::Testing {

using Core::TDateTime;
using Core::TEntityId;
using namespace Domain;

}

// Each listed signature gets a name of its own in Velmora::Application::Testing (after
// the line it stands on), where its types are spelled as in the mocks, and the
// FunctionMocker of that signature is declared explicitly instantiated elsewhere.
#define VELMORA_MOCK_CONCAT_(a, b) a##b
#define VELMORA_MOCK_CONCAT(a, b) VELMORA_MOCK_CONCAT_(a, b)
#define VELMORA_MOCK_SIGNATURE_NAME VELMORA_MOCK_CONCAT(MockSignature, __LINE__)
#define VELMORA_MOCK_SIGNATURE(...)                                                                                   \
    namespace Velmora::Application::Testing {                                                                         \
    using VELMORA_MOCK_SIGNATURE_NAME = __VA_ARGS__;                                                                  \
    }                                                                                                                 \
    extern template class ::testing::internal::FunctionMocker<                                                        \
        ::Velmora::Application::Testing::VELMORA_MOCK_SIGNATURE_NAME>;
#include "MockSignatures.h"
#undef VELMORA_MOCK_SIGNATURE
