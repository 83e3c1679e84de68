#pragma once

// Shared set-up of the Graph client tests: the fake Graph under the host names graph.test
// (API), outlook.test and exchange.test (upload hosts), and a client that records its
// retry waits instead of sleeping them.

#include "FakeGraph.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace Velmora::Infrastructure::Testing {

class TRecordingGraphClient : public TMicrosoftGraphClient {
public:
    using TMicrosoftGraphClient::TMicrosoftGraphClient;
    std::vector<uint32_t> Waits;
    bool SleepForReal = false;

protected:
    void WaitRetryDelay(uint32_t AMilliseconds) override
    {
        Waits.push_back(AMilliseconds);
        if (SleepForReal)
            TMicrosoftGraphClient::WaitRetryDelay(AMilliseconds);
    }
};

class GraphFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FGraph = TFakeGraph::Instance();
        if (!FGraph)
            GTEST_SKIP() << "python3 is not installed";
        FGraph->Reset();
        TMicrosoftGraphHosts hosts;
        hosts.ApiHost = "graph.test";
        hosts.OutlookHost = "outlook.test";
        hosts.ExchangeOnlineHost = "exchange.test";
        SetMicrosoftGraphHosts(hosts);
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
