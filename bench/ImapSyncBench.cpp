// IMAP synchronisation against Debian's isync (mbsync) on the same Dovecot mailbox of
// 10,000 messages of mixed sizes (--messages=N sets another number): a first full
// synchronisation into a fresh store and a second run without changes, each timed once.
// The peer of the first run is mbsync (FSync no) followed by "notmuch new" over the mail
// it wrote: a copy of the mail plus a full-text index of it, as the store keeps. Prints
// the ratios of the wall times, the synchronizer's thread CPU time, the number of IMAP
// commands it sent and a digest of what the first run stored (the messages without the
// ids the store makes up, their folders, conversations and attachments), which must not
// change when the synchronizer gets faster.
//
//   cmake --preset release && cmake --build --preset release
//   build-release/bin/ImapSyncBench [--messages=N]
//
// Needs root (Dovecot's mail processes run as nobody) and dovecot-imapd, isync, notmuch.

#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include "BenchAccounts.h"
#include "StoredRowsDigest.h"
#include "../tests/Infrastructure/Imap/DovecotPeer.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>
#include <iostream>
#include <map>
#include <random>
#include <time.h>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::Infrastructure;

namespace {

// Setup builds one Dovecot mailbox and one local store inside the object returned by Bench(), the
// registered benchmarks run against them in turn, and main prints ratios from the figures they
// leave behind. The runs depend on each other: the first synchronisation needs the store empty,
// notmuch needs the mail mbsync wrote, and the two no-change runs need what the first ones left.
// Figures are filed in maps under a run name such as "first-velmora", and main reads them back
// with the same string. TCountingTransport sits between the IMAP client and its socket and feeds
// the command count, the server wait and the command start times while a run is going on.
int MessageCount = 10'000;

using TAccounts = BenchSupport::TSingleAccountRepository;

// Answers any key with the test server's password, so the CredentialKey set in Setup is never
// looked up. Storing and deleting do nothing.
class TVault : public Application::ICredentialVault {
public:
    bool TryGetSecret(const std::string&, std::string& ASecret) override
    {
        ASecret = Testing::TDovecotPeer::Password;
        return true;
    }
    void StoreSecret(const std::string&, const std::string&) override {}
    void DeleteSecret(const std::string&) override {}
};

// Counts the tagged command lines the client writes, and the time spent blocked on the
// server's answers (reads and waits), which is the server's share of a run.
class TCountingTransport : public IImapTransport {
public:
    // Takes over the inner transport but only refers to the two totals, which therefore have to
    // outlive it. That way several connections of one run add to the same figures.
    TCountingTransport(std::unique_ptr<IImapTransport> AInner, int& ACount, double& AWaitSeconds)
        : FInner(std::move(AInner))
        , FCount(ACount)
        , FWaitSeconds(AWaitSeconds)
    {
    }
    void Write(std::string_view AData) override
    {
        // A write counts when it starts with "A" and a digit, so "A12 SELECT INBOX" counts, while
        // "DONE" or the text of a message normally does not. The test looks at the start of the
        // data, so two commands sent in one write would count as one.
        if (AData.size() > 1 && AData[0] == 'A' && AData[1] >= '0' && AData[1] <= '9') {
            ++FCount;
            // The command without its tag and at most 48 characters of it (no secrets:
            // the log-in line is named only).
            std::string_view line = AData.substr(0, AData.find_first_of("\r\n"));
            // Drops the tag: in "A12 SELECT INBOX" the space is at 3, so the text starts at 4.
            // Without a space, find returns npos, adding 1 wraps round to 0 and the line stays
            // whole.
            line = line.substr(std::min(line.size(), line.find(' ') + 1));
            std::string text(line.substr(0, 48));
            if (text.starts_with("LOGIN") || text.starts_with("AUTHENTICATE"))
                text = text.substr(0, text.find(' '));
            CommandStarts().emplace_back(std::move(text), std::chrono::steady_clock::now());
        }
        // Sent on after the start time is taken, so the time spent writing belongs to this
        // command's span but not to the server wait.
        FInner->Write(AData);
    }
    // One list shared by all transports, in the order the commands were written. RunVelmora clears
    // it before a run and relies on that order when it takes the gap between neighbouring entries.
    static std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>>& CommandStarts()
    {
        static std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> starts;
        return starts;
    }
    std::string Receive() override
    {
        const auto started = std::chrono::steady_clock::now();
        std::string data = FInner->Receive();
        // Adds to the same total as WaitReadable. Both call the inner transport directly, so
        // neither measures the other's time a second time.
        FWaitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return data;
    }
    bool WaitReadable(int ATimeoutMs) override
    {
        const auto started = std::chrono::steady_clock::now();
        const bool readable = FInner->WaitReadable(ATimeoutMs);
        // A wait that ends by its timeout is added in full, as is one that ends with data.
        FWaitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return readable;
    }
    // Not timed, so a TLS handshake started here stays out of the server wait.
    void StartTls(const std::string& AHost) override { FInner->StartTls(AHost); }
    bool IsTls() const override { return FInner->IsTls(); }
    void Shutdown() override { FInner->Shutdown(); }

private:
    std::unique_ptr<IImapTransport> FInner;
    int& FCount;
    double& FWaitSeconds;
};

// State shared by Setup, the benchmarks and main. Members are destroyed in reverse order, so the
// synchronizer goes before the database it stores into, and the database before the temporary
// folder that holds its file. Keep that order when adding members.
struct TBench {
    std::unique_ptr<Testing::TDovecotPeer> Peer;
    std::string Base;
    std::unique_ptr<Testing::TTempFolder> Work;
    std::unique_ptr<TVelmoraDatabase> Database;
    std::shared_ptr<TSqliteMailRepository> Mails;
    std::shared_ptr<TAccounts> Accounts = std::make_shared<TAccounts>();
    std::unique_ptr<TIndyImapSynchronizer> Sync;
    // Running totals of the current run, which the counting transports refer to. RunVelmora sets
    // them to zero at the start and copies them into the maps below at the end.
    int Commands = 0;
    double ServerWait = 0;
    // Wall time by run name. Reading a name that never ran yields 0, which main checks for before
    // it divides.
    std::map<std::string, double> Seconds;
    std::map<std::string, double> CpuSeconds;
    std::string StoredDigest;
    std::map<std::string, double> ServerWaits;
    std::map<std::string, std::string> LongestCommands;
    std::map<std::string, int> CommandCounts;
};

// Created on first use. The benchmark functions and the client factory have no parameter to
// receive it through, so they fetch it here.
TBench& Bench()
{
    static TBench bench;
    return bench;
}

// CPU time of the calling thread alone; work done on other threads or in child processes is not in
// it. Only the difference between two readings on the same thread has a meaning.
double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Builds one message from its index and the shared generator. It draws from the generator once or
// twice, so a message's size depends on the messages made before it, and they have to be made in
// the same order to come out the same.
std::string MakeMessage(int AIndex, std::mt19937& ARandom)
{
    // Sizes of everyday mail: mostly a few KB, some with a 20-200 KB attachment.
    std::uniform_int_distribution<int> lines(5, 120);
    // The remainder gives 97 different senders, so message 100 comes from sender 3, as message 3
    // does. The index keeps the subject and the Message-ID unique.
    std::string text = "From: Sender " + std::to_string(AIndex % 97) + " <sender" + std::to_string(AIndex % 97)
        + "@example.test>\r\nTo: testuser@example.test\r\nSubject: Nachricht " + std::to_string(AIndex)
        + "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0100\r\nMessage-ID: <bench-" + std::to_string(AIndex)
        + "@example.test>\r\nMIME-Version: 1.0\r\n";
    std::string body;
    // The line count is drawn once, in the initialiser. A line has 79 bytes with its line end, so
    // the body is between 395 and 9,480 bytes long.
    for (int i = lines(ARandom); i > 0; --i)
        body += "Dies ist eine Zeile des Textes mit etwas Inhalt, wie er in Nachrichten steht.\r\n";
    // Indexes divisible by ten go on to get an attachment, which makes 1,000 of 10,000 messages.
    // The others end here as plain text.
    if (AIndex % 10 != 0)
        return text + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
    std::uniform_int_distribution<int> kilobytes(20, 200);
    std::string attachment;
    // A draw of 20 gives 20 * 1024 / 77 = 265 lines of 78 bytes, about 20 KB. The 76 characters of
    // a line are 19 full groups of four, so the base64 needs no padding.
    for (int i = kilobytes(ARandom) * 1024 / 77; i > 0; --i)
        attachment += std::string(76, 'Q') + "\r\n";
    // The short boundary works because no line of the body or the attachment starts with "--b".
    // Both end with a line break, which puts the next delimiter at the start of a line.
    return text + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n" + body
        + "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"datei.bin\"\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\n"
        + attachment + "--b--\r\n";
}

// Prepares both sides before anything is timed. False makes main leave without running a
// benchmark.
bool Setup()
{
    TBench& bench = Bench();
    bench.Peer = std::make_unique<Testing::TDovecotPeer>();
    if (!bench.Peer->Problem().empty()) {
        std::cerr << "skipped: " << bench.Peer->Problem() << "\n";
        return false;
    }
    bench.Base = std::filesystem::path(bench.Peer->CaFolder()).parent_path().string();
    SetTlsProgramFolder(bench.Peer->CaFolder());
    // Let Dovecot create the maildir as its mail user, then put the messages into it.
    bench.Peer->Doveadm({"mailbox", "status", "-u", Testing::TDovecotPeer::User, "messages", "INBOX"});
    const std::string cur = bench.Base + "/mail/" + Testing::TDovecotPeer::User + "/Maildir/cur";
    std::filesystem::create_directories(cur);
    // The fixed seed repeats the same mailbox from run to run, without which the digest of the
    // stored rows could not be compared. It also depends on the message count and on the standard
    // library's distributions.
    std::mt19937 random(42);
    for (int i = 0; i < MessageCount; ++i) {
        // Maildir naming: message 5 becomes "1700000005.bench5:2,". No letters follow the ":2,",
        // so the message carries no flags and counts as unread.
        const std::string file = cur + "/" + std::to_string(1'700'000'000 + i) + ".bench" + std::to_string(i) + ":2,";
        Testing::WriteFile(file, MakeMessage(i, random));
        // The bench writes the files as root, while Dovecot's mail processes run as nobody, so
        // ownership is handed over to that user.
        if (chown(file.c_str(), 65534, 65534) != 0)
            return false;
    }
    std::string output;
    // Asked again now that the files are in place, so the log shows how many messages Dovecot
    // itself counts.
    bench.Peer->Doveadm({"mailbox", "status", "-u", Testing::TDovecotPeer::User, "messages", "INBOX"}, &output);
    std::cerr << "mailbox: " << output;

    bench.Work = std::make_unique<Testing::TTempFolder>();
    bench.Database = std::make_unique<TVelmoraDatabase>();
    bench.Database->Open(bench.Work->File("mailbox.db"), true, vwpBackground, "");
    // Works on the database's connection through a plain pointer, so the database has to outlive
    // the repository.
    bench.Mails = TSqliteMailRepository::Create(&bench.Database->Connection());
    // A reference into the account repository: what is set here, and in the settings further down,
    // is what the synchronizer finds there.
    Domain::TMailAccount& account = bench.Accounts->Account;
    account.Id = Core::NewEntityId();
    account.Provider = "imap";
    // The account repository is the bench's own and separate from the database, so the row in the
    // store is inserted by hand under the same id.
    auto insert = bench.Database->Connection().Prepare(
        "INSERT INTO accounts (id, display_name, email_address, provider, is_default, is_enabled, sort_order, "
        "created_utc, updated_utc) VALUES (:id, :name, 'testuser@example.test', 'imap', 1, 1, 1, '', '')");
    insert.BindText(":id", account.Id).BindText(":name", EncodeStoredText("Bench"));
    insert.Execute();
    for (auto [name, kind] : {std::pair {"Posteingang", Domain::mfkInbox}, {"Entwürfe", Domain::mfkDrafts},
             {"Gesendet", Domain::mfkSent}, {"Gelöscht", Domain::mfkDeleted}, {"Junk-E-Mail", Domain::mfkJunk},
             {"Archiv", Domain::mfkArchive}}) {
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = account.Id;
        folder.DisplayName = name;
        folder.Kind = kind;
        bench.Mails->SaveFolder(folder);
    }
    Domain::TMailAccountSettings& settings = bench.Accounts->Settings;
    settings.AccountId = account.Id;
    settings.IncomingHost = "localhost";
    settings.IncomingPort = bench.Peer->ImapsPort();
    settings.IncomingSecurity = "tls";
    settings.IncomingUser = Testing::TDovecotPeer::User;
    settings.CredentialKey = "bench";
    settings.SyncDays = 0;
    settings.SyncLimit = MessageCount; // the whole mailbox in one run, as mbsync takes it
    bench.Sync = std::make_unique<TIndyImapSynchronizer>(
        bench.Accounts, std::make_shared<TVault>(), bench.Mails, bench.Work->File("attachments"));
    // The socket connects before it is wrapped, so connecting is not part of the server wait; it
    // shows in the "(connect)" span instead. What Open reads already goes through the counting
    // transport.
    bench.Sync->SetClientFactory([](const TImapConnectOptions& AOptions) {
        auto socket = std::make_unique<TImapSocketTransport>();
        socket->Connect(AOptions.Host, AOptions.Port, AOptions.Security, AOptions.ConnectTimeoutMs, AOptions.ReadTimeoutMs);
        auto client = std::make_unique<TVelImapClient>(std::make_unique<TCountingTransport>(std::move(socket), Bench().Commands, Bench().ServerWait));
        client->Open(AOptions.Security, AOptions.Host);
        return client;
    });

    // mbsync: every folder of the account (INBOX, Drafts, Sent, Trash), as the
    // synchronizer visits every folder the server lists, into a maildir of its own.
    Testing::WriteFile(bench.Work->File("password"), Testing::TDovecotPeer::Password);
    std::filesystem::create_directories(bench.Work->File("maildir"));
    // "Sync Pull" only copies from the server, so mbsync leaves the mailbox unchanged for the
    // later runs. "SyncState *" keeps the state beside the local mail, where the second run finds
    // it.
    Testing::WriteFile(bench.Work->File("mbsyncrc"),
        "FSync no\n\nIMAPAccount bench\nHost localhost\nPort " + std::to_string(bench.Peer->ImapsPort())
            + "\nUser " + Testing::TDovecotPeer::User + "\nPassCmd \"cat " + bench.Work->File("password")
            + "\"\nSSLType IMAPS\nCertificateFile " + bench.Peer->CaFolder() + "/cacert.pem\n\n"
            + "IMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " + bench.Work->File("maildir")
            + "/\nInbox " + bench.Work->File("maildir") + "/INBOX\nSubFolders Verbatim\n\nChannel bench\nFar :remote:\n"
            + "Near :local:\nPatterns *\nCreate Near\nSync Pull\nSyncState *\n");
    Testing::WriteFile(bench.Work->File("notmuch-config"),
        "[database]\npath=" + bench.Work->File("maildir") + "\n\n[new]\ntags=unread;inbox;\n\n[maildir]\nsynchronize_flags=true\n");
    return true;
}

// Runs the synchronizer once per iteration and files the figures under AName. With more than one
// iteration the last would overwrite the earlier ones.
void RunVelmora(benchmark::State& AState, const std::string& AName)
{
    TBench& bench = Bench();
    for (auto _ : AState) {
        bench.Commands = 0;
        bench.ServerWait = 0;
        TCountingTransport::CommandStarts().clear();
        auto started = std::chrono::steady_clock::now();
        const double cpuStarted = ThreadCpuSeconds();
        bench.Sync->SynchronizeAccount(bench.Accounts->Account.Id);
        bench.CpuSeconds[AName] = ThreadCpuSeconds() - cpuStarted;
        const auto ended = std::chrono::steady_clock::now();
        // Computed after both clocks are read, so it is not in the printed seconds. It is still
        // inside the benchmark loop, so the library's own table includes it.
        if (AName == "first-velmora")
            bench.StoredDigest = BenchSupport::StoredRowsDigest(bench.Database->Connection());
        bench.Seconds[AName] = std::chrono::duration<double>(ended - started).count();
        // Each command's time up to the next one, the longest first (a few of them).
        auto& starts = TCountingTransport::CommandStarts();
        std::vector<std::pair<double, std::string>> spans;
        // The time before the first command. With commands at 30 and 50 ms and the end at 400 ms,
        // the spans are 30 for "(connect)", 20 for the first command and 350 for the second. A
        // connection opened later falls into the span of the command before it.
        if (!starts.empty())
            spans.emplace_back(std::chrono::duration<double>(starts.front().second - started).count() * 1000, "(connect)");
        for (size_t i = 0; i < starts.size(); ++i)
            spans.emplace_back(std::chrono::duration<double>((i + 1 < starts.size() ? starts[i + 1].second : ended)
                                                             - starts[i].second).count() * 1000,
                starts[i].first);
        // Sorted by length, so the order of the run is lost here; only the six longest are kept,
        // cut to whole milliseconds.
        std::sort(spans.begin(), spans.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
        std::string longest;
        for (size_t i = 0; i < spans.size() && i < 6; ++i)
            longest += "  " + std::to_string(static_cast<int>(spans[i].first)) + " ms " + spans[i].second + "\n";
        bench.LongestCommands[AName] = longest;
    }
    bench.CommandCounts[AName] = bench.Commands;
    bench.ServerWaits[AName] = bench.ServerWait;
    AState.counters["commands"] = bench.Commands;
    AState.counters["imported"] = bench.Sync->LastImportedCount();
}

// The time includes starting the mbsync process, a cost the synchronizer does not have, as it runs
// inside the bench.
void RunMbsync(benchmark::State& AState, const std::string& AName)
{
    TBench& bench = Bench();
    for (auto _ : AState) {
        auto started = std::chrono::steady_clock::now();
        std::string output;
        int status = Testing::RunProgram({"mbsync", "-q", "-c", bench.Work->File("mbsyncrc"), "bench"}, &output);
        bench.Seconds[AName] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (status != 0)
            AState.SkipWithError(("mbsync failed: " + output).c_str());
    }
}

// notmuch indexing what mbsync wrote; its time is added to mbsync's.
void RunNotmuch(benchmark::State& AState, const std::string& AName)
{
    // Has to come after FirstMbsync, whose maildir it indexes.
    TBench& bench = Bench();
    for (auto _ : AState) {
        auto started = std::chrono::steady_clock::now();
        std::string output;
        int status = Testing::RunProgram({"notmuch", "--config=" + bench.Work->File("notmuch-config"), "new", "--quiet"}, &output);
        bench.Seconds[AName] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (status != 0)
            AState.SkipWithError(("notmuch failed: " + output).c_str());
    }
}

void FirstVelmora(benchmark::State& AState) { RunVelmora(AState, "first-velmora"); }
void FirstMbsync(benchmark::State& AState) { RunMbsync(AState, "first-mbsync"); }
void FirstNotmuch(benchmark::State& AState) { RunNotmuch(AState, "first-notmuch"); }
void NoChangeVelmora(benchmark::State& AState) { RunVelmora(AState, "again-velmora"); }
void NoChangeMbsync(benchmark::State& AState) { RunMbsync(AState, "again-mbsync"); }

}

// Benchmarks run in the order they are registered. One iteration is fixed because a second would
// find the mail already there and measure a no-change run. Real time is used because the work is
// largely waiting for the server or a child process, which this thread's CPU time would miss.
BENCHMARK(FirstVelmora)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstMbsync)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstNotmuch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NoChangeVelmora)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NoChangeMbsync)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Runs after the library has taken its own flags out of argv. The prefix is 11 characters
    // long, so the number starts there; text that is no number reads as 0 and, like 50, is raised
    // to 100.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--messages="))
            MessageCount = std::max(100, std::atoi(argv[i] + 11));
    // Exit status 0, so a machine without the needed programs counts as skipped and not as failed.
    if (!Setup())
        return 0;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TBench& bench = Bench();
    // Gives 0 when the peer has no time, as when a benchmark filter left it out.
    auto ratio = [&](const char* AOurs, const char* ATheirs) {
        return bench.Seconds[ATheirs] > 0 ? bench.Seconds[AOurs] / bench.Seconds[ATheirs] : 0.0;
    };
    const double peer = bench.Seconds["first-mbsync"] + bench.Seconds["first-notmuch"];
    std::cout << MessageCount << " messages\n"
              << "first sync: velmora " << bench.Seconds["first-velmora"] << " s, mbsync (FSync no) "
              << bench.Seconds["first-mbsync"] << " s, notmuch new " << bench.Seconds["first-notmuch"] << " s\n"
              << "first sync: velmora/(mbsync + notmuch) wall time " << (peer > 0 ? bench.Seconds["first-velmora"] / peer : 0.0)
              << " (goal: at most 1)\n"
              << "first sync: velmora " << bench.Seconds["first-velmora"] << " s, of it " << bench.ServerWaits["first-velmora"]
              << " s blocked on the server's answers\n"
              << "first sync: synchronizer thread CPU " << bench.CpuSeconds["first-velmora"] << " s; no-change run "
              << bench.CpuSeconds["again-velmora"] << " s\n"
              << "first sync stored: " << bench.StoredDigest << "\n"
              << "first sync: velmora/mbsync wall time " << ratio("first-velmora", "first-mbsync") << " (goal: at most 4; "
              << bench.CommandCounts["first-velmora"] << " commands)\n"
              << "no-change run: velmora/mbsync wall time " << ratio("again-velmora", "again-mbsync") << " ("
              << bench.CommandCounts["again-velmora"] << " commands)\n"
              << "no-change run: velmora " << bench.Seconds["again-velmora"] * 1000 << " ms, of it "
              << bench.ServerWaits["again-velmora"] * 1000 << " ms waiting on the server's answers; mbsync "
              << bench.Seconds["again-mbsync"] * 1000 << " ms\n"
              << "no-change run, the longest steps (to the next command):\n" << bench.LongestCommands["again-velmora"];
    SetTlsProgramFolder("");
    // The synchronizer shares ownership of the repository, so it goes first; otherwise the
    // repository would live on after its database is closed. The server goes last.
    bench.Sync.reset();
    bench.Mails.reset();
    bench.Database.reset();
    bench.Peer.reset();
    return 0;
}
