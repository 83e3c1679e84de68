// A first Microsoft Graph synchronisation of 10,000 inbox messages (--messages=N sets
// another number) from the fake Graph service (tests/Infrastructure/peers/graph_server.py)
// into a fresh store file, against the time the same fake takes to serve the same
// requests to a plain loop of curl processes whose pages are written into a plain SQLite
// table (no encryption; each message's fields as one row, one transaction per page),
// measured side by side in one run. The inbox arrives in delta pages of 1000, the largest
// page of a full run; every message has an HTML body of about 2 KB. Prints both wall
// times and their ratio (goal: at most 2).
//
//   cmake --preset release && cmake --build --preset release
//   build-release/bin/GraphSyncBench [--messages=N]
//
// Needs python3 and curl.

#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include "BenchAccounts.h"
#include "StoredRowsDigest.h"
#include "../tests/Infrastructure/Graph/FakeGraph.h"
#include "../tests/Infrastructure/Net/MemoryVault.h"
#include "../tests/Infrastructure/Net/TestPeers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <time.h>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using nlohmann::json;

namespace {

// The script keys the first inbox page on "$top=" with this number, and main sets the account's
// SyncLimit to it, so script and sync settings move together when it changes.
constexpr int PageSize = 1000;

using TAccounts = BenchSupport::TSingleAccountRepository;

// Each name serves as a path segment and, with "wk-" before it, as a folder id. BuildScript picks
// out "inbox" by its spelling, since that folder alone gets message pages. The kinds that main
// stores are listed in the same order.
const char* const WellKnown[] = {"inbox", "drafts", "sentitems", "deleteditems", "junkemail", "archive"};

// Everything follows from the index and the given time, so two runs build the same messages. Index
// 0 is the newest and each next one is a minute older. Index 5, for example, is received five
// minutes before ANow, sent six minutes before it, belongs to "conv-1" (5 / 4) and is unread (5 %
// 3 is 2).
json MessageJson(int AIndex, const Core::TDateTime& ANow)
{
    const std::string id = "AAMkAGI2TG93AAA-" + std::to_string(AIndex);
    std::string html = "<html><body><p>Hallo Kim,</p>";
    for (int line = 0; line < 12; ++line)
        html += "<p>Zeile " + std::to_string(line) + " der Nachricht " + std::to_string(AIndex)
            + ": Bitte pr&uuml;fe den Entwurf bis Freitag und gib mir Bescheid.</p>";
    html += "</body></html>";
    // In a braced list nlohmann::json turns pairs that start with a string into an object. The
    // recipients are therefore wrapped in json::array, which keeps them an array even with a
    // single entry.
    return {{"id", id}, {"subject", "Bericht " + std::to_string(AIndex)}, {"bodyPreview", "Hallo Kim, Zeile 0 der Nachricht"},
        {"body", {{"contentType", "html"}, {"content", html}}}, {"receivedDateTime", ANow.AddMinutes(-AIndex).ToIso8601()},
        {"sentDateTime", ANow.AddMinutes(-AIndex - 1).ToIso8601()}, {"isRead", AIndex % 3 == 0}, {"hasAttachments", false},
        {"conversationId", "conv-" + std::to_string(AIndex / 4)}, {"internetMessageId", "<m" + std::to_string(AIndex) + "@contoso.test>"},
        {"importance", "normal"}, {"from", {{"emailAddress", {{"name", "Anna Berg"}, {"address", "anna@contoso.test"}}}}},
        {"toRecipients", json::array({{{"emailAddress", {{"name", "Kim"}, {"address", "kim@contoso.test"}}}}})},
        {"flag", {{"flagStatus", "notFlagged"}}}};
}

// The script of one first run: folder summaries, an empty hierarchy, empty deltas for the
// other standard folders and the inbox in pages linked by skip tokens.
json BuildScript(int AMessages)
{
    // main sends the scripted requests three times: by the synchronizer, by curl and by the bare
    // client. Each entry therefore has to give the same answer again on a later request.
    json entries = json::array();
    for (const char* name : WellKnown)
        entries.push_back({{"path", std::string("/v1.0/me/mailFolders/") + name}, {"times", 0},
            {"json", {{"id", std::string("wk-") + name}, {"displayName", name}, {"totalItemCount", 0}, {"unreadItemCount", 0}}}});
    entries.push_back({{"path", "/v1.0/me/mailFolders"}, {"times", 0}, {"json", {{"value", json::array()}}}});
    // The links inside the answers are absolute and must name the host that main sets as ApiHost,
    // because the sync follows them as they stand.
    const std::string base = "https://graph.test/v1.0/me/mailFolders/";
    for (const char* name : WellKnown)
        if (std::string_view(name) != "inbox")
            entries.push_back({{"path", std::string("/v1.0/me/mailFolders/") + name + "/messages/delta"}, {"times", 0},
                {"json", {{"value", json::array()}, {"@odata.deltaLink", base + name + "/messages/delta?$deltatoken=d"}}}});
    // A fixed time (7 Dec 2026 09:00 UTC), so that the stored rows, and their digest, are
    // the same in every run; the run has no window.
    const Core::TDateTime now = Core::TDateTime::FromUnixSeconds(1'796'634'000);
    // Rounds up, so a remainder gets a page of its own: 2500 messages give (2500 + 999) / 1000 = 3
    // pages, the last with indexes 2000 to 2499, and 100 messages give one page.
    const int pages = (AMessages + PageSize - 1) / PageSize;
    for (int page = 0; page < pages; ++page) {
        json value = json::array();
        for (int i = page * PageSize; i < std::min(AMessages, (page + 1) * PageSize); ++i)
            value.push_back(MessageJson(i, now));
        json answer = {{"value", value}};
        // A next link tells the reader that more pages follow; the delta link ends the round and
        // is what a later sync would start from. Exactly one of the two is set on each page.
        if (page + 1 < pages)
            answer["@odata.nextLink"] = base + "inbox/messages/delta?$skiptoken=page" + std::to_string(page + 1);
        else
            answer["@odata.deltaLink"] = base + "inbox/messages/delta?$deltatoken=done";
        // All inbox pages share one path and differ only in the query. Page 0 is asked for with
        // "$top=1000"; its next link carries "skiptoken=page1", which is the query of the entry
        // for page 1.
        entries.push_back({{"path", "/v1.0/me/mailFolders/inbox/messages/delta"}, {"times", 0},
            {"query", page == 0 ? std::string("$top=") + std::to_string(PageSize) : "skiptoken=page" + std::to_string(page)},
            {"json", answer}});
    }
    return entries;
}

double ThreadCpuSeconds()
{
    // This clock counts only the calling thread. Work on other threads and in the fake's own
    // process is left out, and only the difference of two readings means anything.
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

}

int main(int argc, char** argv)
{
    int messages = 10'000;
    // The 11 is the length of "--messages=". Text that is not a number makes atoi return 0, which
    // the lower bound lifts to 100.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--messages="))
            messages = std::max(100, std::atoi(argv[i] + 11));
    // A missing tool ends the run with exit code 0, so a machine without curl or python3 counts as
    // skipped and not as failed.
    if (!Testing::ProgramExists("/usr/bin/curl")) {
        std::cout << "curl is not installed\n";
        return 0;
    }
    Testing::TFakeGraph* graph = Testing::TFakeGraph::Instance();
    if (!graph) {
        std::cout << "python3 is not installed\n";
        return 0;
    }
    // These hosts apply to the whole process, so they are set before any Graph request and put
    // back at the end of main.
    TMicrosoftGraphHosts hosts;
    hosts.ApiHost = "graph.test";
    hosts.OutlookHost = "outlook.test";
    hosts.ExchangeOnlineHost = "exchange.test";
    SetMicrosoftGraphHosts(hosts);

    // From here until the targets are read, only the sync may talk to the fake: the requests it
    // records become the peer's workload.
    graph->Reset();
    graph->Script(BuildScript(messages));

    // A fresh store file with the six standard folders of one Microsoft 365 account.
    Testing::TTempFolder work;
    // The repository works on a pointer to this database's connection, so the database has to
    // outlive it. Being declared after the temporary folder, it is also destroyed before that
    // folder.
    TVelmoraDatabase database;
    database.Open(work.File("mailbox.db"), true, vwpBackground, "bench-key");
    auto mails = TSqliteMailRepository::Create(&database.Connection());
    // The account exists twice, as this object for the synchronizer and as a row in the store.
    // Both, and the folders saved below, must carry the same id.
    auto accounts = std::make_shared<TAccounts>();
    accounts->Account.Id = Core::NewEntityId();
    accounts->Account.EmailAddress = "kim@contoso.test";
    accounts->Account.Provider = "office365";
    auto insert = database.Connection().Prepare(
        "INSERT INTO accounts (id, display_name, email_address, provider, is_default, is_enabled, sort_order, created_utc, updated_utc) "
        "VALUES (:id, :name, 'kim@contoso.test', 'office365', 1, 1, 1, '', '')");
    insert.BindText(":id", accounts->Account.Id).BindText(":name", EncodeStoredText("Kim"));
    insert.Execute();
    const Domain::TMailFolderKind kinds[] = {Domain::mfkInbox, Domain::mfkDrafts, Domain::mfkSent, Domain::mfkDeleted, Domain::mfkJunk,
        Domain::mfkArchive};
    for (auto kind : kinds) {
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = accounts->Account.Id;
        folder.DisplayName = "Folder " + std::to_string(kind);
        folder.Kind = kind;
        mails->SaveFolder(folder);
    }
    auto vault = std::make_shared<Testing::TMemoryVault>();
    // A reference into the shared account object: the values set here are the ones the
    // synchronizer gets.
    Domain::TMailAccountSettings& settings = accounts->Settings;
    settings.AccountId = accounts->Account.Id;
    settings.CredentialKey = "graph-bench";
    settings.AuthMode = "oauth2";
    settings.OAuthProvider = "microsoft";
    settings.OAuthClientId = "client";
    // No time window, as the messages carry fixed dates; a window counted from today would make
    // the imported set depend on the day of the run.
    settings.SyncDays = 0;
    settings.SyncLimit = PageSize;
    TOAuth2Token token;
    token.AccessToken = "bench-token";
    token.RefreshToken = "refresh";
    // A day is far longer than the run, so the token does not expire midway; the script has no
    // answer for a token refresh.
    token.ExpiresUtc = Core::TDateTime::Now().AddDays(1);
    TOAuth2TokenService(vault).SaveToken(settings, token);

    TMicrosoftGraphSynchronizer sync(accounts, vault, mails, work.File("attachments"));
    // The wall clock starts before the CPU clock and is read after it, so the CPU figure covers a
    // span inside the wall time. The digest below is computed after both readings and costs
    // neither.
    auto started = std::chrono::steady_clock::now();
    const double cpuStarted = ThreadCpuSeconds();
    sync.SynchronizeAccount(accounts->Account.Id);
    const double oursCpu = ThreadCpuSeconds() - cpuStarted;
    const double ours = Seconds(started);
    const int imported = sync.LastImportedCount();
    const std::string stored = BenchSupport::StoredRowsDigest(database.Connection());
    // The folders' sync state: the delta link of each.
    std::string links;
    {
        // Sorting by kind and then token fixes the order of the joined text, so its hash does not
        // depend on the order of the rows in the table.
        auto folders = database.Connection().Prepare("SELECT folder_kind, sync_token FROM folders ORDER BY folder_kind, sync_token");
        while (folders.Step())
            links += folders.ColumnText(0) + "=" + folders.ColumnText(1) + ";";
    }

    // The same requests, in the same order, fetched by curl processes; the messages of
    // each delta page go into a plain table of a plain SQLite file, one transaction per
    // page.
    std::vector<std::string> targets;
    // Copied before the curl loop starts, because that loop sends its requests to the same fake.
    for (const json& record : graph->Requests())
        targets.push_back(record["target"].get<std::string>());
    // The form curl expects for --connect-to: host and port asked for, then host and port to use.
    // The connection goes to the local port while the URL and the certificate check keep the name
    // graph.test.
    const std::string route = "graph.test:443:127.0.0.1:" + std::to_string(graph->Port());
    TSqliteConnection peerFile;
    TSqliteOpenOptions peerOptions;
    peerOptions.Create = true;
    // SQLite's stock file layer on Unix, which writes pages unencrypted.
    peerOptions.Vfs = "unix";
    peerFile.Open(work.File("peer.db"), peerOptions);
    // In WAL mode, NORMAL leaves out the disk sync at each commit and syncs at checkpoints.
    peerFile.Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE messages(id TEXT PRIMARY KEY, folder TEXT, conversation_id TEXT, internet_message_id TEXT, "
                     "subject TEXT, from_name TEXT, from_address TEXT, to_addresses TEXT, preview TEXT, body_html TEXT, "
                     "received_utc TEXT, sent_utc TEXT, is_read INTEGER, is_flagged INTEGER, has_attachments INTEGER, importance TEXT)");
    auto peerInsert = peerFile.Prepare("INSERT OR REPLACE INTO messages VALUES (:id, 'inbox', :conversation, :internet_id, :subject, "
                                       ":from_name, :from_address, :to, :preview, :body, :received, :sent, :read, :flagged, "
                                       ":attachments, :importance)");
    int peerRows = 0;
    // The peer's time takes in starting one curl process per request, parsing the JSON and writing
    // the rows; creating the table is already done.
    started = std::chrono::steady_clock::now();
    for (const std::string& target : targets) {
        std::string body;
        // With -f an HTTP error gives a non-zero exit status, so an error page never reaches the
        // JSON parser.
        int status = Testing::RunProgram({"/usr/bin/curl", "-s", "-f", "-o", "-", "--connect-to", route, "--cacert", graph->CaFile(),
                                             "-H", "Authorization: Bearer bench-token", "https://graph.test" + target},
            &body);
        if (status != 0) {
            std::cout << "curl failed for " << target << "\n";
            return 1;
        }
        // Folder requests are fetched because they belong to the measured traffic, but hold no
        // messages to store. The empty deltas of the other folders pass this test and commit a
        // transaction without rows.
        if (target.find("/messages/delta") == std::string::npos)
            continue;
        const json page = json::parse(body);
        peerFile.Execute("BEGIN IMMEDIATE");
        for (const json& m : page.value("value", json::array())) {
            // On a const json, operator[] needs the key to exist, which MessageJson ensures for
            // from, toRecipients, body and flag. The value() calls fall back to a default instead.
            const json& from = m["from"]["emailAddress"];
            std::string to;
            for (const json& recipient : m["toRecipients"])
                to += (to.empty() ? "" : ", ") + recipient["emailAddress"].value("address", std::string());
            peerInsert.BindText(":id", m.value("id", std::string()))
                .BindText(":conversation", m.value("conversationId", std::string()))
                .BindText(":internet_id", m.value("internetMessageId", std::string()))
                .BindText(":subject", m.value("subject", std::string()))
                .BindText(":from_name", from.value("name", std::string()))
                .BindText(":from_address", from.value("address", std::string()))
                .BindText(":to", to)
                .BindText(":preview", m.value("bodyPreview", std::string()))
                .BindText(":body", m["body"].value("content", std::string()))
                .BindText(":received", m.value("receivedDateTime", std::string()))
                .BindText(":sent", m.value("sentDateTime", std::string()))
                .BindInteger(":read", m.value("isRead", false) ? 1 : 0)
                .BindInteger(":flagged", m["flag"].value("flagStatus", std::string()) == "flagged" ? 1 : 0)
                .BindInteger(":attachments", m.value("hasAttachments", false) ? 1 : 0)
                .BindText(":importance", m.value("importance", std::string()));
            peerInsert.Execute();
            // One prepared statement serves every row; it has to be reset before it can be bound
            // and run again.
            peerInsert.Reset();
            ++peerRows;
        }
        peerFile.Execute("COMMIT");
    }
    const double peer = Seconds(started);
    // Assigning an empty statement releases the prepared one first, since SQLite does not fully
    // close a connection that still has statements.
    peerInsert = TSqliteStatement();
    peerFile.Close();

    // Where the time goes: the same requests through the Graph client alone, then the
    // parsing of the pages into message records; the rest of the sync is the store.
    TMicrosoftGraphClient client("bench-token", "");
    // The answers are kept in the order of the targets, so that parsing can be timed without the
    // network and bodies[i] belongs to targets[i].
    std::vector<std::string> bodies;
    started = std::chrono::steady_clock::now();
    for (const std::string& target : targets)
        bodies.push_back(client.ExecuteJson("GET", "https://graph.test" + target, {}));
    const double fetch = Seconds(started);
    started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < bodies.size(); ++i)
        if (targets[i].find("/messages/delta") != std::string::npos) {
            const std::string& body = bodies[i];
            std::string next, delta;
            // The records and both links are thrown away, as only the time counts; the account id
            // simply fills both id arguments.
            TMicrosoftGraphClient::ParseMessageDeltaPageJson(body, accounts->Account.Id, accounts->Account.Id, "inbox", next, delta);
        }
    const double parse = Seconds(started);

    // The last figure is an estimate, because fetch and parse come from a separate pass: 6 s for
    // the sync, 2 s to fetch and 1 s to parse would leave 3 s.
    std::cout << messages << " messages in pages of " << PageSize << ", " << targets.size() << " requests, " << imported << " imported, "
              << sync.LastErrorCount() << " errors\n"
              << "first sync: velmora " << ours << " s, curl loop over the same requests writing " << peerRows
              << " rows into plain SQLite " << peer << " s\n"
              << "first sync: velmora/peer wall time " << (peer > 0 ? ours / peer : 0.0) << " (goal: at most 2)\n"
              << "first sync: synchronizer thread CPU " << oursCpu << " s\n"
              << "first sync stored: " << stored << "; folder links sha256 " << BenchSupport::Sha256Hex(links) << "\n"
              << "apart: Graph client fetch alone " << fetch << " s, parsing the pages " << parse << " s; velmora minus both "
              << ours - fetch - parse << " s\n";
    SetMicrosoftGraphHosts({});
    SetTlsProgramFolder("");
    // A missed goal or sync errors show only in the printed text; the exit code does not reflect
    // them.
    return 0;
}
