// The mail repository on a store with one folder of generated messages (100,000 by
// default; VELMORA_BENCH_MESSAGES sets another number): 2-50 KB bodies, 10% with an
// attachment, German and non-Latin senders and subjects, in encrypted store files.
//
// - Saving every message through SaveMessage, against a bare prepared INSERT of the
//   same rows into a second store file of the same schema (the floor): messages per
//   second and the ratio.
// - A page of 50 rows at offsets 0, 5,000 and N-50, by date and by sender, against a
//   bare "SELECT id ... ORDER BY <the same key>, id LIMIT 50 OFFSET ..." on the same
//   file: the ratio (goal: at most 3). The page is read with a known total, as the
//   message list does while it pages; the first page with its count is listed too.
// - A search for a word in 1% of the messages and for one in none, with the full-text
//   index and with the pattern fall-back (the floor file with its index renamed away).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_BENCH=ON
//   cmake --build build-bench --target MailRepositoryBench && build-bench/bin/MailRepositoryBench

#include "Core/Ids.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

const std::string Key = "mail-benchmark-key-0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view RareWord = "zylinderkopfdichtung";
constexpr std::string_view MissingWord = "qxzvbnonexistent";

int MessageCount()
{
    if (const char* value = std::getenv("VELMORA_BENCH_MESSAGES"))
        return std::max(200, std::atoi(value));
    return 100000;
}

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-mail-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ---- Generated mail

const char* const Senders[][2] = {
    {"J\u00fcrgen M\u00fcller", "juergen.mueller@beispiel.de"},
    {"Bj\u00f6rn Schr\u00f6der", "b.schroeder@firma.de"},
    {"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", "ivan@example.ru"},
    {"\u738b\u4f1f", "wang.wei@example.cn"},
    {"\u0395\u03bb\u03ad\u03bd\u03b7 \u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5", "eleni@example.gr"},
    {"Anna Schmidt", "anna.schmidt@example.com"},
    {"", "noreply@shop.example"},
    {"Zo\u00eb O'Brien", "zoe@example.ie"},
};
const char* const Subjects[] = {
    "Angebot f\u00fcr das n\u00e4chste Quartal", "Re: Besprechung am Donnerstag", "\u0421\u0447\u0451\u0442 \u2116",
    "\u4f1a\u8bae\u8bb0\u5f55", "Ihre Bestellung wurde versandt", "Weekly report", "Urlaubsantrag \u00fcberpr\u00fcfen",
    "Gr\u00fc\u00dfe aus M\u00fcnchen",
};
// Body vocabulary: mostly ASCII words, some German words with umlauts and a few
// non-Latin ones, roughly as in a German business mailbox.
const char* const Words[] = {"der", "die", "und", "Projekt", "Termin", "Rechnung", "bitte", "Zahlung", "Kunde",
    "Lieferung", "report", "meeting", "budget", "customer", "schedule", "Angebot", "freundlichen", "Anhang",
    "Vertrag", "2024", "Nummer", "Auftrag", "wir", "Sie", "heute", "morgen", "Dank", "Frage", "Antwort", "Team",
    "Version", "Kosten", "Preis", "Datum", "Uhr", "Woche", "Monat", "Jahr", "Plan", "Status", "M\u00f6glichkeit",
    "Gr\u00fc\u00dfen", "f\u00fcr", "\u00fcber", "Ma\u00dfnahme", "\u043f\u0440\u0438\u0432\u0435\u0442"};

struct TGenerated {
    TMailMessage Message;
    bool HasAttachment = false;
};

TGenerated Generate(int index, const Core::TEntityId& account, const Core::TEntityId& folder)
{
    std::mt19937 random(static_cast<unsigned>(index) * 2654435761u);
    TGenerated g;
    TMailMessage& m = g.Message;
    m.Id = Core::NewEntityId();
    m.AccountId = account;
    m.FolderId = folder;
    m.ConversationId = Core::NewEntityId();
    m.ServerId = std::to_string(100000 + index);
    m.InternetMessageId = "<" + m.Id + "@example.com>";
    const auto& sender = Senders[random() % std::size(Senders)];
    m.FromName = sender[0];
    m.FromAddress = sender[1];
    m.ToAddresses = "Benutzer <user@example.com>";
    m.Subject = std::string(Subjects[random() % std::size(Subjects)]) + " " + std::to_string(index);
    const size_t bodySize = 2048 + random() % (48 * 1024);
    std::string body;
    body.reserve(bodySize + 32);
    if (index % 100 == 0)
        body += std::string(RareWord) + " ";
    while (body.size() < bodySize) {
        body += Words[random() % std::size(Words)];
        body += (random() % 12 == 0) ? ".\r\n" : " ";
    }
    m.BodyText = body;
    if (index % 5 == 0) {
        m.BodyKind = mbkHtml;
        m.BodyHtml = "<html><body><p>" + body.substr(0, body.size() / 2) + "</p></body></html>";
    }
    m.Preview = body.substr(0, 200);
    m.ReceivedUtc = Core::TDateTime::Encode(2020, 1, 1).AddMinutes(static_cast<int64_t>(index) * 7 + random() % 5);
    m.SentUtc = m.ReceivedUtc.AddMinutes(-1);
    m.IsRead = random() % 3 != 0;
    g.HasAttachment = index % 10 == 0;
    m.HasAttachments = g.HasAttachment;
    return g;
}

TMailAttachment AttachmentOf(const TMailMessage& m, int index)
{
    TMailAttachment a;
    a.Id = Core::NewEntityId();
    a.MessageId = m.Id;
    a.FileName = "Rechnung-" + std::to_string(index) + ".pdf";
    a.ContentType = "application/pdf";
    a.SizeBytes = 100000 + index;
    a.LocalPath = "attachments/" + a.Id + ".bin";
    return a;
}

// ---- Store files

struct TStore {
    std::unique_ptr<TVelmoraDatabase> Database;
    std::shared_ptr<TSqliteMailRepository> Repository;
    Core::TEntityId AccountId;
    Core::TEntityId FolderId;

    TSqliteConnection& Connection() { return Database->Connection(); }
};

void OpenStore(TStore& store, const std::string& name, bool createFolder)
{
    store.Database = std::make_unique<TVelmoraDatabase>();
    store.Database->Open((Folder() / name).string(), true, vwpBackground, Key);
    store.Repository = TSqliteMailRepository::Create(&store.Connection());
    if (!createFolder)
        return;
    store.AccountId = Core::NewEntityId();
    auto q = store.Connection().Prepare(
        "INSERT INTO accounts (id, display_name, email_address, provider, created_utc, updated_utc) "
        "VALUES (:id, 'Bench', 'user@example.com', 'imap', '', '')");
    q.BindText(":id", store.AccountId);
    q.Execute();
    TMailFolder folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = store.AccountId;
    folder.DisplayName = "Inbox";
    folder.Kind = mfkInbox;
    folder.ServerId = "INBOX";
    store.Repository->SaveFolder(folder);
    store.FolderId = folder.Id;
}

TStore Repo;
TStore Floor;
std::map<std::string, double> Measured;

// The rows of SaveMessage written by one plain INSERT each, with the same encoding, in
// autocommit mode like SaveMessage: what a store without the repository's rules costs.
void BareInsert(TStore& store, const TMailMessage& m, TSqliteStatement& insert, TSqliteStatement& attachment,
    const TGenerated& g, int index)
{
    const std::string now = DateToStoredText(Core::TDateTime::Now());
    insert.Reset();
    insert.BindText(":id", m.Id).BindText(":account_id", store.AccountId).BindText(":folder_id", store.FolderId);
    insert.BindText(":conversation_id", m.ConversationId).BindText(":internet_message_id", EncodeStoredText(m.InternetMessageId));
    insert.BindText(":server_id", m.ServerId).BindText(":from_name", EncodeStoredText(m.FromName));
    insert.BindText(":from_address", EncodeStoredText(m.FromAddress)).BindText(":to_addresses", EncodeStoredText(m.ToAddresses));
    insert.BindText(":subject", EncodeStoredText(m.Subject)).BindText(":preview", EncodeStoredText(m.Preview));
    insert.BindText(":body_text", EncodeStoredText(m.BodyText)).BindText(":body_html", EncodeStoredText(m.BodyHtml));
    insert.BindInteger(":body_kind", m.BodyKind).BindText(":received_utc", DateToStoredText(m.ReceivedUtc));
    insert.BindText(":sent_utc", DateToStoredText(m.SentUtc)).BindInteger(":is_read", m.IsRead ? 1 : 0);
    insert.BindInteger(":has_attachments", m.HasAttachments ? 1 : 0).BindText(":now", now);
    insert.Execute();
    if (g.HasAttachment) {
        const TMailAttachment a = AttachmentOf(m, index);
        attachment.Reset();
        attachment.BindText(":id", a.Id).BindText(":message_id", a.MessageId).BindText(":file_name", a.FileName);
        attachment.BindText(":content_type", a.ContentType).BindInteger(":size_bytes", a.SizeBytes);
        attachment.BindText(":local_path", a.LocalPath);
        attachment.Execute();
    }
}

void BuildStores()
{
    const int count = MessageCount();
    std::printf("Generating %d messages per store under %s\n", count, Folder().c_str());
    OpenStore(Repo, "repository.db", true);
    OpenStore(Floor, "floor.db", true);

    double generateSeconds = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const auto generateStart = std::chrono::steady_clock::now();
        const TGenerated g = Generate(i, Repo.AccountId, Repo.FolderId);
        generateSeconds += Seconds(generateStart);
        Repo.Repository->SaveMessage(g.Message);
        if (g.HasAttachment)
            Repo.Repository->SaveAttachment(AttachmentOf(g.Message, i));
    }
    const double saveSeconds = Seconds(start) - generateSeconds;

    auto insert = Floor.Connection().Prepare(
        "INSERT INTO messages (id, account_id, folder_id, conversation_id, internet_message_id, server_id, from_name, "
        "from_address, to_addresses, subject, preview, body_text, body_html, body_kind, received_utc, sent_utc, is_read, "
        "has_attachments, created_utc, updated_utc) VALUES (:id, :account_id, :folder_id, :conversation_id, "
        ":internet_message_id, :server_id, :from_name, :from_address, :to_addresses, :subject, :preview, :body_text, "
        ":body_html, :body_kind, :received_utc, :sent_utc, :is_read, :has_attachments, :now, :now)");
    auto attachment = Floor.Connection().Prepare(
        "INSERT INTO attachments (id, message_id, file_name, content_type, size_bytes, local_path) "
        "VALUES (:id, :message_id, :file_name, :content_type, :size_bytes, :local_path)");
    generateSeconds = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const auto generateStart = std::chrono::steady_clock::now();
        const TGenerated g = Generate(i, Floor.AccountId, Floor.FolderId);
        generateSeconds += Seconds(generateStart);
        BareInsert(Floor, g.Message, insert, attachment, g, i);
    }
    const double floorSeconds = Seconds(start) - generateSeconds;
    std::printf("SaveMessage:   %9.0f messages/s (%.1f s)\n", count / saveSeconds, saveSeconds);
    std::printf("bare INSERT:   %9.0f messages/s (%.1f s)\n", count / floorSeconds, floorSeconds);
    std::printf("ratio SaveMessage / bare INSERT (time): %.2f\n\n", saveSeconds / floorSeconds);
    std::printf("store file: %.0f MB\n\n",
        static_cast<double>(std::filesystem::file_size(Folder() / "repository.db")) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

// The sort keys of the page query, for the bare floor query.
std::string BareOrderBy(TMailMessageSortField field)
{
    if (field == mmsSender)
        return "ORDER BY (CASE WHEN TRIM(m.from_name) <> '' THEN TRIM(m.from_name) ELSE m.from_address END) "
               "COLLATE NOCASE ASC, m.id COLLATE NOCASE ASC";
    return "ORDER BY (CASE WHEN m.received_utc IS NOT NULL AND m.received_utc <> '' THEN m.received_utc "
           "WHEN m.sent_utc IS NOT NULL AND m.sent_utc <> '' THEN m.sent_utc ELSE m.created_utc END) DESC, "
           "m.id COLLATE NOCASE DESC";
}

void PageBench(benchmark::State& state, TMailMessageSortField field, int offset, bool knownTotal)
{
    const int count = MessageCount();
    for (auto _ : state) {
        int32_t total = 0;
        auto page = Repo.Repository->GetMessageSummaryPageForFolders({Repo.FolderId}, "", offset, 50, total, false,
            field, field == mmsReceived, knownTotal ? count : -1, false);
        if (page.size() != 50)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
}

void BarePageBench(benchmark::State& state, TMailMessageSortField field, int offset)
{
    for (auto _ : state) {
        auto q = Repo.Connection().Prepare(
            "SELECT m.id AS id FROM messages m WHERE m.folder_id = :folder_id " + BareOrderBy(field) + " LIMIT 50 OFFSET :offset");
        q.BindText(":folder_id", Repo.FolderId).BindInteger(":offset", offset);
        int rows = 0;
        while (q.Step())
            ++rows;
        if (rows != 50)
            state.SkipWithError("short page");
    }
}

void SearchBench(benchmark::State& state, TStore& store, std::string_view word)
{
    for (auto _ : state) {
        int32_t total = 0;
        auto page = store.Repository->GetMessageSummaryPageForFolders(
            {store.FolderId}, std::string(word), 0, 50, total, false, mmsReceived, true, -1, false);
        benchmark::DoNotOptimize(page);
        state.counters["hits"] = total;
    }
}

class TCollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::string name = run.benchmark_name();
                name = name.substr(0, name.find("/iterations:"));
                Measured[name] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BuildStores();
    const int count = MessageCount();
    // The floor file turns into the store of a build without FTS5: with its full-text
    // table renamed away, a new repository on it searches with patterns.
    Floor.Repository.reset();
    Floor.Connection().Execute("ALTER TABLE message_fts RENAME TO message_fts_hidden");
    Floor.Repository = TSqliteMailRepository::Create(&Floor.Connection());

    const std::vector<int> offsets {0, 5000 < count ? 5000 : count / 2, count - 50};
    for (TMailMessageSortField field : {mmsReceived, mmsSender}) {
        const std::string fieldName = field == mmsReceived ? "date" : "sender";
        for (int offset : offsets) {
            const std::string suffix = fieldName + "/" + std::to_string(offset);
            benchmark::RegisterBenchmark(("page/" + suffix).c_str(),
                [=](benchmark::State& s) { PageBench(s, field, offset, true); })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("bare/" + suffix).c_str(),
                [=](benchmark::State& s) { BarePageBench(s, field, offset); })->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("page_with_count/date/0",
        [](benchmark::State& s) { PageBench(s, mmsReceived, 0, false); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/fts/rare",
        [](benchmark::State& s) { SearchBench(s, Repo, RareWord); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/fts/missing",
        [](benchmark::State& s) { SearchBench(s, Repo, MissingWord); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/pattern/rare",
        [](benchmark::State& s) { SearchBench(s, Floor, RareWord); })->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("search/pattern/missing",
        [](benchmark::State& s) { SearchBench(s, Floor, MissingWord); })->Unit(benchmark::kMillisecond)->Iterations(1);

    // One untimed pass over every page query first, so that the first benchmark does not
    // pay alone for reading the folder's rows from disk.
    for (TMailMessageSortField field : {mmsReceived, mmsSender})
        for (int offset : offsets) {
            int32_t total = 0;
            Repo.Repository->GetMessageSummaryPageForFolders(
                {Repo.FolderId}, "", offset, 50, total, false, field, field == mmsReceived, count, false);
        }

    TCollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nPage of 50 against the bare id query (goal: at most 3):\n");
    for (const std::string field : {"date", "sender"})
        for (int offset : offsets) {
            const std::string suffix = field + "/" + std::to_string(offset);
            if (Measured.count("page/" + suffix) && Measured.count("bare/" + suffix))
                std::printf("  %-14s %8.2f ms vs %8.2f ms  ratio %.2f\n", suffix.c_str(), Measured["page/" + suffix],
                    Measured["bare/" + suffix], Measured["page/" + suffix] / Measured["bare/" + suffix]);
        }
    std::printf("Search, first page with its count: full text %.2f ms (1%% word), %.2f ms (no hit, then patterns); "
                "patterns only %.2f ms, %.2f ms\n",
        Measured["search/fts/rare"], Measured["search/fts/missing"], Measured["search/pattern/rare"],
        Measured["search/pattern/missing"]);

    Repo.Repository.reset();
    Floor.Repository.reset();
    Repo.Database.reset();
    Floor.Database.reset();
    std::filesystem::remove_all(Folder());
    benchmark::Shutdown();
    return 0;
}
