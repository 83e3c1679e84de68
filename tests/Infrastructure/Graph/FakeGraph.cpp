/*
 * Runs a Python server as a child process on a loopback port, with a certificate from a test
 * authority, and steers it over HTTPS. Instance() builds authority, certificate, process and
 * object as one state that lives until the program ends, and on later calls just sets the TLS
 * folder and the routes again. Scripting, mailbox, faults and records go through Control, which
 * uses a curl handle of its own and JSON under /_control. The server is shared between tests, so
 * scripts and records carry over until Reset.
 */
#include "FakeGraph.h"

#include "../Net/TestPeers.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <thread>
#include <stdexcept>
#include "TestDeadline.h"

namespace Velmora::Infrastructure::Testing {

// Members are destroyed in reverse order, so the process object goes before the folder that holds
// its log.
struct TFakeGraph::TState {
    TTempFolder Folder;
    std::unique_ptr<TTestPki> Pki;
    std::unique_ptr<TPeerProcess> Process;
    std::unique_ptr<TFakeGraph> Graph;
};

namespace {

// curl may deliver a body in several pieces, hence the append. Returning less than the full byte
// count would make curl abort the transfer.
size_t Collect(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
    return ASize * ACount;
}

std::vector<std::string> Routes(uint16_t APort)
{
    std::vector<std::string> routes;
    for (const char* host : {"graph.test", "outlook.test", "exchange.test", "other.test", "wrong.test"})
        routes.push_back(std::string(host) + ":443:127.0.0.1:" + std::to_string(APort));
    return routes;
}

}

TFakeGraph* TFakeGraph::Instance()
{
    static std::unique_ptr<TState> state;
    static bool tried = false;
    if (!tried) {
        // Set before the work, so a start is attempted once. If it throws, later calls return null
        // instead of trying again.
        tried = true;
        if (!ProgramExists("/usr/bin/python3"))
            return nullptr;
        // Built in a local and moved into the static only once the server answers; a throw on the
        // way cleans up what was made so far.
        auto created = std::make_unique<TState>();
        created->Pki = std::make_unique<TTestPki>(created->Folder.Path());
        TCertificateRequest request;
        request.CommonName = "graph.test";
        request.DnsNames = {"graph.test", "outlook.test", "exchange.test", "other.test", "localhost"};
        TTestIdentity server = created->Pki->Issue("graph", request);
        // The folder later handed to SetTlsProgramFolder carries the test authority under the name
        // cacert.pem.
        WriteFile(created->Folder.File("cacert.pem"), ReadFile(created->Pki->CaFile()));
        uint16_t port = FreeLoopbackPort();
        created->Process = std::make_unique<TPeerProcess>(
            std::vector<std::string> {"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/graph_server.py", std::to_string(port), server.CertFile,
                server.KeyFile, VELMORA_TEST_DATA_DIR "/Graph/fixtures"},
            created->Folder.File("graph.log"));
        if (!created->Process->WaitForPort(port))
            throw std::runtime_error("fake Graph did not start: " + ReadFile(created->Folder.File("graph.log")));
        // The constructor is private, so make_unique cannot call it.
        created->Graph.reset(new TFakeGraph());
        created->Graph->FPort = port;
        created->Graph->FCaFile = created->Pki->CaFile();
        created->Graph->FFolder = created->Folder.Path();
        state = std::move(created);
    }
    if (!state)
        return nullptr;
    SetTlsProgramFolder(state->Graph->FFolder);
    SetHttpConnectTo(Routes(state->Graph->FPort));
    return state->Graph.get();
}

std::string TFakeGraph::Control(const std::string& AMethod, const std::string& APath, const std::string& ABody)
{
    CURL* curl = curl_easy_init();
    std::string url = "https://graph.test" + APath;
    std::string route = "graph.test:443:127.0.0.1:" + std::to_string(FPort);
    curl_slist* connectTo = curl_slist_append(nullptr, route.c_str());
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(curl, CURLOPT_CAINFO, FCaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (AMethod == "POST") {
        // curl keeps the pointer without copying, so ABody has to outlive the transfer. The
        // explicit size keeps it from measuring the text with strlen.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ABody.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ABody.size()));
    }
    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The handle refers to the list, so it is cleaned up before the list is freed.
    curl_easy_cleanup(curl);
    curl_slist_free_all(connectTo);
    if (result != CURLE_OK || status != 200)
        throw std::runtime_error("fake Graph control " + APath + " failed: " + curl_easy_strerror(result));
    return body;
}

void TFakeGraph::Reset() { Control("POST", "/_control/reset", "{}"); }

void TFakeGraph::Script(const std::string& AEntriesJson) { Control("POST", "/_control/script", AEntriesJson); }

void TFakeGraph::Script(const nlohmann::json& AEntries) { Script(AEntries.dump()); }

nlohmann::json TFakeGraph::Requests() { return nlohmann::json::parse(Control("GET", "/_control/requests", {})); }

void TFakeGraph::SetMailbox(const nlohmann::json& AMailbox) { Control("POST", "/_control/mailbox", AMailbox.dump()); }

nlohmann::json TFakeGraph::Mailbox() { return nlohmann::json::parse(Control("GET", "/_control/mailbox", {})); }

void TFakeGraph::Fault(const nlohmann::json& AFault) { Control("POST", "/_control/fault", AFault.dump()); }

void TFakeGraph::Release() { Control("POST", "/_control/release", "{}"); }

void TFakeGraph::WaitForRequests(size_t ACount)
{
    // Each poll fetches and parses the complete record list, with a pause of 20 ms between polls.
    Velmora::TestWait::WaitUntil("the fake Graph server's requests", [&] { return Requests().size() >= ACount; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
}

}
