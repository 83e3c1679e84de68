/*
 * Checks which meeting requests can be answered, through which provider the answer goes, and that
 * the mail is marked as read only if that worked. The fixture wires the service to fake accounts,
 * a vault and provider clients, whose Log shows the calls in order. The mail repository is a
 * strict mock, so a store call that a test did not announce makes it fail. Tests that expect a
 * refusal compare the exact message, which tells the different checks in Respond apart.
 */
#include "Application/MeetingResponses/MeetingResponseService.h"

#include "Mocks/MockMailRepository.h"
#include "ProviderFakes.h"

#include <gtest/gtest.h>

namespace Velmora::Application {
namespace {

using namespace Testing;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::NiceMock;
using ::testing::StrictMock;

const std::string ExchangeId = "a0000000-0000-4000-8000-000000000001";
const std::string GraphId = "a0000000-0000-4000-8000-000000000002";
const std::string ImapId = "a0000000-0000-4000-8000-000000000003";
const std::string MessageId = "b0000000-0000-4000-8000-000000000001";

// An answerable request that is still unread, so a successful answer has to call SetReadState
// unless the test sets IsRead.
TMailMessage Request(const std::string& AAccountId)
{
    TMailMessage message;
    message.Id = MessageId;
    message.AccountId = AAccountId;
    message.ServerId = "AAMkRequest=";
    message.MeetingKind = mmkRequest;
    return message;
}

class MeetingResponseServiceTest : public ::testing::Test {
protected:
    MeetingResponseServiceTest()
    {
        // The host is a bare name without an endpoint path, which makes the service ask
        // Autodiscover first. The account is disabled and can answer all the same.
        Accounts->Add(ExchangeId, "Exchange", false).IncomingHost = "mail.example.test";
        // The blanks around the type are deliberate: it has to be trimmed before it is compared.
        Accounts->Add(GraphId, " office365 ");
        Accounts->Add(ImapId, "imap");
    }

    std::shared_ptr<TFakeAccounts> Accounts = std::make_shared<TFakeAccounts>();
    std::shared_ptr<TFakeVault> Vault = std::make_shared<TFakeVault>();
    std::shared_ptr<StrictMock<MockMailRepository>> Mails = std::make_shared<StrictMock<MockMailRepository>>();
    std::shared_ptr<TFakeProviderClients> Clients = std::make_shared<TFakeProviderClients>();
    TMeetingResponseService Service {Accounts, Vault, Mails, Clients};
    // Used as start of a proposal; a pair of empty times in the calls below means that no new time
    // is proposed.
    const Core::TDateTime Start = Core::TDateTime::Encode(2024, 9, 2, 14);
};

TEST_F(MeetingResponseServiceTest, EveryDependencyIsRequired)
{
    // Each round passes nil for one of the four, the mail repository included.
    for (int missing = 0; missing < 4; ++missing)
        EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([&] {
            TMeetingResponseService(missing == 0 ? nullptr : Accounts, missing == 1 ? nullptr : Vault,
                missing == 2 ? nullptr : Mails, missing == 3 ? nullptr : Clients);
        }),
            "Meeting response dependencies must not be nil.")
            << missing;
}

TEST_F(MeetingResponseServiceTest, OnlyServerRequestsOfExchangeAndMicrosoft365CanBeAnswered)
{
    struct TCase {
        const char* Name;
        std::string AccountId;
        TMeetingMessageKind Kind;
        const char* ServerId;
        bool Answerable;
    };
    // Each refused case differs from an answerable one in one point: the kind, the server id, the
    // account type or an unknown account. A server id of blanks counts as missing.
    const TCase cases[] = {
        {"disabled exchange request", ExchangeId, mmkRequest, "AAMk=", true},
        {"microsoft 365 request", GraphId, mmkRequest, "AAMk=", true},
        {"response", ExchangeId, mmkResponse, "AAMk=", false},
        {"cancellation", GraphId, mmkCancellation, "AAMk=", false},
        {"request without server id", ExchangeId, mmkRequest, "  ", false},
        {"imap request", ImapId, mmkRequest, "AAMk=", false},
        {"account deleted since", "a0000000-0000-4000-8000-0000000000ff", mmkRequest, "AAMk=", false},
    };
    for (const TCase& c : cases) {
        TMailMessage message = Request(c.AccountId);
        message.MeetingKind = c.Kind;
        message.ServerId = c.ServerId;
        EXPECT_EQ(Service.CanRespond(message), c.Answerable) << c.Name;
        // Only refused cases go on to Respond. An accepted one would log client calls and reach
        // the strict mail mock.
        if (!c.Answerable) {
            EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.Respond(message, mrkAccept, {}, {}, ""); }),
                "Diese Nachricht ist keine beantwortbare Besprechungsanfrage.")
                << c.Name;
        }
    }
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(MeetingResponseServiceTest, AnInvalidProposalIsRefusedBeforeAnyOtherCheck)
{
    // Refusable for two more reasons, being a response and on an IMAP account, so the message
    // about the period proves that this check runs first.
    TMailMessage notARequest = Request(ImapId);
    notARequest.MeetingKind = mmkResponse;
    // A proposal needs both times, and the end must lie after the start; equal times are refused
    // as well.
    const std::pair<Core::TDateTime, Core::TDateTime> proposals[] = {
        {Start, {}}, // start without end
        {{}, Start}, // end without start
        {Start, Start}, // empty period
        {Start.AddHours(1), Start},
    };
    for (const auto& [start, end] : proposals)
        EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Service.Respond(notARequest, mrkTentative, start, end, ""); }),
            "Der vorgeschlagene Zeitraum ist ungültig.");
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(MeetingResponseServiceTest, AccountWithoutSettingsCannotAnswer)
{
    // The account itself stays, so the request passes the check for answerability and fails one
    // step later, with a message of its own.
    Accounts->Settings.erase(GraphId);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.Respond(Request(GraphId), mrkAccept, {}, {}, ""); }),
        "Für die Besprechungsanfrage fehlen die Kontoeinstellungen.");
}

TEST_F(MeetingResponseServiceTest, MicrosoftAnswerGoesThroughGraphThenTheRequestIsRead)
{
    // Has to be set before Respond, as the strict mock would reject the call otherwise.
    EXPECT_CALL(*Mails, SetReadState(MessageId, true));
    Service.Respond(Request(GraphId), mrkDecline, {}, {}, "Leider nicht");
    // The 2 is mrkDecline in the log, followed by the text of the answer.
    EXPECT_THAT(Clients->Log, ElementsAre("graph:token " + GraphId, "graph:create token-1",
                                  "graph:RespondToMeetingRequest AAMkRequest= 2 Leider nicht"));
}

TEST_F(MeetingResponseServiceTest, ExchangeAnswerUsesAutodiscoverAndAReadRequestIsNotWrittenAgain)
{
    TMailMessage message = Request(ExchangeId);
    // No SetReadState is expected here, so marking the message a second time would fail the test.
    message.IsRead = true;
    Service.Respond(message, mrkTentative, Start, Start.AddHours(1), "");
    // The endpoint that Autodiscover returned is used for the answer, not the configured host. 1
    // stands for mrkTentative, and the entry ends in a blank because the text is empty.
    EXPECT_THAT(Clients->Log, ElementsAre("ews:create " + ExchangeId, "ews:Autodiscover",
                                  "ews:RespondToMeeting https://autodiscovered.example.test/EWS/Exchange.asmx AAMkRequest= 1 "));
}

TEST_F(MeetingResponseServiceTest, FailedAnswerLeavesTheRequestUnread)
{
    // The request is valid and unread, so only the failing client call can keep it from being
    // marked as read. The provider's message must reach the caller unchanged.
    Clients->Failures["ews:RespondToMeeting"] = "Der Organisator erlaubt für diese Besprechung keinen neuen Zeitvorschlag.";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>(
                  [&] { Service.Respond(Request(ExchangeId), mrkAccept, Start, Start.AddHours(1), ""); }),
        "Der Organisator erlaubt für diese Besprechung keinen neuen Zeitvorschlag.");
    // The strict mail mock fails the test on any store call.
}

}
}
