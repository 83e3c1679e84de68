#pragma once

// The fake Microsoft Graph (tests/Infrastructure/peers/graph_server.py), started once per
// test program on a free loopback port with a certificate of a test authority for the
// names graph.test, outlook.test, exchange.test and other.test (wrong.test is routed there
// too but not named by the certificate). Instance() points the TLS
// policy at the test authority and routes those names (port 443) to the fake; tests script
// answers and read back what was sent.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace Velmora::Infrastructure::Testing {

class TFakeGraph {
public:
    // The shared fake, started on first use; also re-applies the TLS folder and the
    // connect-to routes (other tests may have reset them). Null when python3 is missing.
    static TFakeGraph* Instance();

    // Forgets the script and the records.
    void Reset();
    // Appends script entries (a JSON array text or value; see graph_server.py).
    void Script(const std::string& AEntriesJson);
    void Script(const char* AEntriesJson) { Script(std::string(AEntriesJson)); }
    void Script(const nlohmann::json& AEntries);
    // The records of every request since the last Reset, as a JSON array.
    nlohmann::json Requests();
    // The live mailbox (see graph_live.py): set it (another client's change is a new text),
    // read it back, queue a fault for a request, let held requests go.
    void SetMailbox(const nlohmann::json& AMailbox);
    nlohmann::json Mailbox();
    void Fault(const nlohmann::json& AFault);
    void Release();
    // Waits (at most 30 s) until at least ACount requests are recorded.
    void WaitForRequests(size_t ACount);

    uint16_t Port() const { return FPort; }
    const std::string& CaFile() const { return FCaFile; }

    struct TState;

private:
    TFakeGraph() = default;
    uint16_t FPort = 0;
    std::string FCaFile;
    std::string FFolder;
    std::string Control(const std::string& AMethod, const std::string& APath, const std::string& ABody);
};

}
