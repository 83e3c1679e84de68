#pragma once

// Shared set-up of the Graph client tests: the fake Graph under the host names graph.test
// (API), outlook.test and exchange.test (upload hosts), and a client that records its
// retry waits instead of sleeping them.

#include "FakeGraph.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Net/OAuth2.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <atomic>
#include <string>
#include <vector>

namespace Velmora::Infrastructure::Testing {

class TRecordingGraphClient : public TMicrosoftGraphClient {
public:
    using TMicrosoftGraphClient::TMicrosoftGraphClient;
    std::vector<uint32_t> Waits;
    // How many retry waits have begun (read from any thread).
    std::atomic<int> WaitsBegun {0};
    bool SleepForReal = false;

protected:
    void WaitRetryDelay(uint32_t AMilliseconds) override
    {
        Waits.push_back(AMilliseconds);
        ++WaitsBegun;
        if (SleepForReal)
            TMicrosoftGraphClient::WaitRetryDelay(AMilliseconds);
    }
};

// Points the client's host settings at the fake's names.
inline void UseTestGraphHosts()
{
    TMicrosoftGraphHosts hosts;
    hosts.ApiHost = "graph.test";
    hosts.OutlookHost = "outlook.test";
    hosts.ExchangeOnlineHost = "exchange.test";
    SetMicrosoftGraphHosts(hosts);
}

// Settings of an OAuth account whose current access token AToken (valid for a day) lies
// in AVault, as the Graph transport reads it.
inline Domain::TMailAccountSettings StoreGraphToken(const std::shared_ptr<Application::ICredentialVault>& AVault, const std::string& AKey,
    const std::string& AToken)
{
    Domain::TMailAccountSettings settings;
    settings.CredentialKey = AKey;
    settings.AuthMode = "oauth2";
    settings.OAuthProvider = "microsoft";
    settings.OAuthClientId = "client";
    TOAuth2Token token;
    token.AccessToken = AToken;
    token.RefreshToken = "refresh";
    token.ExpiresUtc = Core::TDateTime::Now().AddDays(1);
    TOAuth2TokenService(AVault).SaveToken(settings, token);
    return settings;
}

class GraphFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FGraph = TFakeGraph::Instance();
        if (!FGraph)
            GTEST_SKIP() << "python3 is not installed";
        FGraph->Reset();
        UseTestGraphHosts();
    }
    void TearDown() override { SetMicrosoftGraphHosts({}); }

    void Script(const char* AEntries) { FGraph->Script(std::string(AEntries)); }
    void Script(const std::string& AEntries) { FGraph->Script(AEntries); }
    void Script(const nlohmann::json& AEntries) { FGraph->Script(AEntries); }
    nlohmann::json Requests() { return FGraph->Requests(); }
    // Waits (at most 30 s) until the fake has recorded ACount requests, so a test can act
    // while a request is known to be in flight.
    void WaitForRequests(size_t ACount) { FGraph->WaitForRequests(ACount); }

    // The message of the exception AAction raises, empty when it raises none.
    template <typename TException = Core::Exception>
    static std::string ErrorOf(const std::function<void()>& AAction)
    {
        try {
            AAction();
        } catch (const TException& e) {
            return e.what();
        }
        return {};
    }

    TFakeGraph* FGraph = nullptr;
};

}
