/*
 * Checks the application contracts at two levels. At compile time, assertions pair an interface
 * with its mock, so a changed interface breaks the build until the mock follows. At run time,
 * small tests call the callback types directly and call the repositories through a pointer to the
 * interface, with gMock supplying the answers. They pin down what a signature alone leaves open:
 * the order of arguments, which ones are outputs, and what the caller sees after a negative
 * answer.
 */
#include "Application/Contracts.h"

#include "ContractMocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <type_traits>

using namespace Velmora::Application;
using namespace Velmora::Application::Testing;
using namespace Velmora::Domain;
using Velmora::Core::TDateTime;
using Velmora::Core::TEntityId;
using testing::_;
using testing::DoAll;
using testing::Return;
using testing::SetArgReferee;

namespace {

// Every interface is abstract and destroyed through its own pointer type, and its mock
// overrides every operation.
template <typename Interface, typename Mock>
constexpr bool IsWellFormedContract = std::is_abstract_v<Interface> && std::has_virtual_destructor_v<Interface>
    && std::is_base_of_v<Interface, Mock> && !std::is_abstract_v<Mock>;

// A mock that misses one pure virtual operation is itself abstract, so adding an operation to the
// interface stops the build here and not in some later test.
static_assert(IsWellFormedContract<IAccountRepository, MockAccountRepository>);
static_assert(IsWellFormedContract<ICredentialVault, MockCredentialVault>);
static_assert(IsWellFormedContract<IMailRepository, MockMailRepository>);
static_assert(IsWellFormedContract<IContactRepository, MockContactRepository>);
static_assert(IsWellFormedContract<ICalendarRepository, MockCalendarRepository>);
static_assert(IsWellFormedContract<ITaskRepository, MockTaskRepository>);
static_assert(IsWellFormedContract<INoteRepository, MockNoteRepository>);
static_assert(IsWellFormedContract<IRecipientHistoryRepository, MockRecipientHistoryRepository>);
static_assert(IsWellFormedContract<IPimOperationRepository, MockPimOperationRepository>);
static_assert(IsWellFormedContract<ICategoryRepository, MockCategoryRepository>);
static_assert(IsWellFormedContract<IRuleRepository, MockRuleRepository>);
static_assert(IsWellFormedContract<IQuickStepRepository, MockQuickStepRepository>);
static_assert(IsWellFormedContract<ISignatureRepository, MockSignatureRepository>);
static_assert(IsWellFormedContract<IWritingTemplateRepository, MockWritingTemplateRepository>);
static_assert(IsWellFormedContract<IReminderRepository, MockReminderRepository>);
static_assert(IsWellFormedContract<IMailTransport, MockMailTransport>);
static_assert(IsWellFormedContract<IMailSynchronizer, MockMailSynchronizer>);

// Two different ids are enough for these tests. FolderId also stands in as the id of a second or
// unknown account where a test needs one that differs from ContractAccountId.
const TEntityId ContractAccountId = "0fe93a85-5103-4b52-973e-a615e6487517";
const TEntityId FolderId = "31c3aa7f-ba9a-a054-8596-f1e271d9da82";

}

TEST(Callbacks, ProgressCarriesStepTextPositionAndTotal)
{
    // The callback captures this list by reference, so it must outlive the callback.
    std::vector<std::tuple<std::string, int32_t, int32_t>> reported;
    TMailProgressCallback progress = [&](const std::string& text, int32_t position, int32_t total) {
        reported.emplace_back(text, position, total);
    };
    progress("Posteingang", 3, 250);
    // Zero of zero is passed on like other values; a receiver that computes a percentage has to
    // expect a total of 0.
    progress("Gesendet", 0, 0);
    // ASSERT rather than EXPECT, because the lines below index the list and must not run if it is
    // too short.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], std::make_tuple(std::string("Posteingang"), 3, 250));
    EXPECT_EQ(reported[1], std::make_tuple(std::string("Gesendet"), 0, 0));
}

TEST(Callbacks, ImportedReceivesTheStoredMessage)
{
    TMailMessage message;
    message.Id = "7fc3df1c-d73a-7952-8766-cd10475469e0";
    message.Subject = "Angebot";
    std::vector<TMailMessage> imported;
    // push_back stores a copy, so the comparison below is between two separate objects and relies
    // on the message type's own equality.
    TMailImportedCallback onImported = [&](const TMailMessage& m) { imported.push_back(m); };
    onImported(message);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0], message);
}

TEST(Callbacks, AttachmentRootResolverAnswersPerAccount)
{
    TAttachmentRootResolver resolve = [](const TEntityId& accountId) {
        return "mailboxes/" + accountId + "/attachments";
    };
    EXPECT_EQ(resolve(ContractAccountId), "mailboxes/" + ContractAccountId + "/attachments");
    // A resolver that ignored its argument would give both ids the same folder and fail here.
    EXPECT_NE(resolve(ContractAccountId), resolve(FolderId));
}

TEST(RecipientSuggestion, DefaultsToUnusedWithoutDate)
{
    // A const object without an initializer only compiles when the type supplies its own defaults,
    // so this declaration is already part of the check.
    const TRecipientSuggestion suggestion;
    EXPECT_EQ(suggestion.UseCount, 0);
    EXPECT_TRUE(suggestion.LastUsedUtc.IsNone());
}

TEST(MailRepositoryContract, PageReportsTheTotalThroughTheOutArgument)
{
    auto mock = std::make_shared<MockMailRepository>();
    TMailMessage first;
    first.Subject = "Erste";
    // Argument positions count from 0, so SetArgReferee<4> writes the fifth one, the total. It is
    // matched with _ because its incoming value carries no meaning. DoAll runs the actions in
    // order and the last one supplies the return value.
    EXPECT_CALL(*mock, GetMessageSummaryPage(FolderId, "rechnung", 0, 50, _, true, mmsSize, false))
        .WillOnce(DoAll(SetArgReferee<4>(123), Return(std::vector<TMailMessage> { first })));

    std::shared_ptr<IMailRepository> repository = mock;
    // Starting at -1 shows that the 123 below was written by the call. The total is independent of
    // the page: one message comes back out of 123.
    int32_t total = -1;
    auto page = repository->GetMessageSummaryPage(FolderId, "rechnung", 0, 50, total, true, mmsSize, false);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].Subject, "Erste");
    EXPECT_EQ(total, 123);
}

TEST(MailRepositoryContract, EmptyTrashReportsBothCounts)
{
    auto mock = std::make_shared<MockMailRepository>();
    // The different values 7 and 2 reveal swapped outputs: position 1 is the message count,
    // position 2 the folder count.
    EXPECT_CALL(*mock, EmptyTrash(FolderId, _, _)).WillOnce(DoAll(SetArgReferee<1>(7), SetArgReferee<2>(2)));
    std::shared_ptr<IMailRepository> repository = mock;
    int32_t messages = 0;
    int32_t folders = 0;
    repository->EmptyTrash(FolderId, messages, folders);
    EXPECT_EQ(messages, 7);
    EXPECT_EQ(folders, 2);
}

TEST(AccountRepositoryContract, TryGetSettingsFillsTheOutRecord)
{
    auto mock = std::make_shared<MockAccountRepository>();
    TMailAccountSettings stored;
    stored.AccountId = ContractAccountId;
    stored.IncomingHost = "imap.example.org";
    EXPECT_CALL(*mock, TryGetSettings(ContractAccountId, _)).WillOnce(DoAll(SetArgReferee<1>(stored), Return(true)));
    // The two expectations differ in the account id, so a call can match only one of them. This
    // one merely returns false and leaves the out record alone, which is why the missing settings
    // still equal a default record below.
    EXPECT_CALL(*mock, TryGetSettings(FolderId, _)).WillOnce(Return(false));

    std::shared_ptr<IAccountRepository> repository = mock;
    TMailAccountSettings settings;
    EXPECT_TRUE(repository->TryGetSettings(ContractAccountId, settings));
    EXPECT_EQ(settings, stored);
    TMailAccountSettings missing;
    EXPECT_FALSE(repository->TryGetSettings(FolderId, missing));
    EXPECT_EQ(missing, TMailAccountSettings {});
}

TEST(CalendarRepositoryContract, PassesThePeriodAsDateTimes)
{
    auto mock = std::make_shared<MockCalendarRepository>();
    const TDateTime from = TDateTime::Encode(2024, 3, 1);
    const TDateTime to = TDateTime::Encode(2024, 4, 1);
    TAppointment occurrence;
    occurrence.IsOccurrence = true;
    // Both dates are matched by equality and in this order; a call with the limits swapped would
    // match nothing and fail the test.
    EXPECT_CALL(*mock, GetAppointments(from, to)).WillOnce(Return(std::vector<TAppointment> { occurrence }));
    std::shared_ptr<ICalendarRepository> repository = mock;
    auto appointments = repository->GetAppointments(from, to);
    ASSERT_EQ(appointments.size(), 1u);
    EXPECT_TRUE(appointments[0].IsOccurrence);
}
