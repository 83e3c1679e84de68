#pragma once

// The scripted EWS server (tests/Infrastructure/peers/ews_server.py), started once per
// test program over HTTPS with a certificate of a test authority that the TLS policy
// trusts through cacert.pem in the server's folder.

#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"
#include "../Net/TestPeers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class TFakeEws {
public:
    TFakeEws()
    {
        Pki = std::make_unique<Testing::TTestPki>(Folder.Path());
        Testing::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = {"localhost", "autodiscover.example.test"};
        request.IpAddresses = {"127.0.0.1"};
        Testing::TTestIdentity server = Pki->Issue("ews", request);
        Testing::WriteFile(Folder.File("cacert.pem"), Testing::ReadFile(Pki->CaFile()));
        Port = Testing::FreeLoopbackPort();
        Server = std::make_unique<Testing::TPeerProcess>(
            std::vector<std::string> {"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/ews_server.py", std::to_string(Port), server.CertFile, server.KeyFile},
            Folder.File("ews.log"));
        Started = Server->WaitForPort(Port);
    }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(Port); }
    std::string Url() const { return Base() + "/EWS/Exchange.asmx"; }

    nlohmann::json Control(const std::string& APath, const nlohmann::json& ABody = nlohmann::json::object())
    {
        THttpRequest request;
        request.Method = APath == "/__log" || APath == "/__sent" || APath == "/__drafts" || APath == "/__state" ? "GET" : "POST";
        request.Url = Base() + APath;
        if (request.Method == "POST")
            request.Body = THttpBody::FromBytes(ABody.dump());
        THttpResponse response = ExecuteHttpRequest(request);
        return nlohmann::json::parse(response.Body.empty() ? "{}" : response.Body);
    }
    nlohmann::json Log() { return Control("/__log"); }
    // The mailbox as it stands (another client reads it, changes it and posts it back).
    nlohmann::json Mailbox()
    {
        THttpRequest request;
        request.Url = Base() + "/__mailbox";
        return nlohmann::json::parse(ExecuteHttpRequest(request).Body);
    }
    // The PIM items as they stand, the meeting responses and the deleted items.
    nlohmann::json State() { return Control("/__state"); }
    // The PIM item of that id as the server holds it; null when it has none.
    nlohmann::json PimItem(const std::string& AId)
    {
        nlohmann::json state = State();
        for (const nlohmann::json& item : state["pim"])
            if (item["id"] == AId)
                return item;
        return {};
    }
    // The logged requests of one operation, in order.
    std::vector<nlohmann::json> Requests(const std::string& AOperation)
    {
        std::vector<nlohmann::json> found;
        nlohmann::json log = Log();
        for (const nlohmann::json& entry : log)
            if (entry["operation"] == AOperation)
                found.push_back(entry);
        return found;
    }
    std::vector<std::string> Bodies(const std::string& AOperation)
    {
        std::vector<std::string> bodies;
        for (const nlohmann::json& entry : Requests(AOperation))
            bodies.push_back(entry["body"]);
        return bodies;
    }
    std::vector<std::string> Operations()
    {
        std::vector<std::string> operations;
        for (const nlohmann::json& entry : Log())
            operations.push_back(entry["operation"]);
        return operations;
    }

    Testing::TTempFolder Folder;
    std::unique_ptr<Testing::TTestPki> Pki;
    std::unique_ptr<Testing::TPeerProcess> Server;
    uint16_t Port = 0;
    bool Started = false;
};

// The message of the exception of kind TException that AAction raises; another kind or
// none is reported in the text.
template <typename TException>
std::string ErrorOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const TException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong kind: ") + e.what();
    }
    return "<no exception>";
}

// The one server of the test program; stopped when the program ends.
inline TFakeEws& SharedFakeEws()
{
    static TFakeEws fake;
    return fake;
}

// Tests of one client against the shared server, emptied before each test.
class TFakeEwsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake = &SharedFakeEws();
        ASSERT_TRUE(Fake->Started);
        SetTlsProgramFolder(Fake->Folder.Path());
        Fake->Control("/__reset");
        Client = std::make_unique<TExchangeEwsClient>(MailboxAddress, "anna", "geheim");
    }
    void TearDown() override { SetTlsProgramFolder({}); }

    std::string MailboxAddress = "anna@example.test";
    TFakeEws* Fake = nullptr;
    std::unique_ptr<TExchangeEwsClient> Client;
};

}
