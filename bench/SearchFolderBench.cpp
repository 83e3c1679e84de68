// A search folder over one folder of generated messages (100,000 by default;
// --messages=N or VELMORA_BENCH_MESSAGES sets another number) in an encrypted store
// file: the query "from:<sender> received>=<date> received<=<date>" (a sender term and a
// date range), time to its first page of 50 through the search-folder service, against
// the same query written by hand in SQL on the same file ("SELECT ... WHERE folder_id
// AND (from_name LIKE OR from_address LIKE) AND received_utc BETWEEN ... ORDER BY
// received_utc DESC LIMIT 50"), the two taking turns. Prints both times, what each side
// reads, whether both found the same messages in the same order, and their ratio (goal:
// at most 2), and, for comparison, the time of a read of the whole folder's summaries
// (GetMessageSummaries), which the service no longer needs: the store decides the sender
// and date terms and stops at the page. Then the folder list with its unread counts
// (GetFolders) next to the inbox's unread count written by hand. Last, a cold start
// (--cold-runs=N rounds, 3 by default): the file's pages are dropped from the page cache,
// then the store is opened as the program opens it, the folder list with its unread
// counts read and the first page of the inbox with its count; against the same file
// opened without the schema run and the same three reads written by hand (the unread
// count, the page of 50 with the page's columns, the folder's count), the two taking
// turns. Prints the median and the spread of each and their ratio (goal: under 0.5 s).
//
//   cmake --preset release && cmake --build --preset release
//   build-release/bin/SearchFolderBench [--messages=N] [--store=DIR] [--runs=N] [--page-only] [--cold-runs=N]
//
// --store=DIR keeps the seeded file in DIR and reuses it on the next run (for profiling
// without seeding again); without it the file lives in a temporary folder that is removed.
// --runs=N times each side N times (30 by default) and reports the best. --page-only
// leaves out the read of the whole folder (for profiling the page alone).

#include "Application/SearchFolders/SearchFolderService.h"
#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

const std::string Key = "search-folder-benchmark-key-0123456789abcdefghijklmnop";

const char* const Senders[][2] = {
    {"J\u00fcrgen M\u00fcller", "juergen.mueller@beispiel.de"},
    {"Bj\u00f6rn Schr\u00f6der", "b.schroeder@firma.de"},
    {"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", "ivan@example.ru"},
    {"Anna Schmidt", "anna.schmidt@example.com"},
    {"", "noreply@shop.example"},
    {"Zo\u00eb O'Brien", "zoe@example.ie"},
    {"Carl Weber", "carl.weber@example.org"},
    {"Dana Scully", "dana@example.net"},
};
const char* const Words[] = {"der", "die", "und", "Projekt", "Termin", "Rechnung", "bitte", "Zahlung", "Kunde",
    "Lieferung", "report", "meeting", "budget", "customer", "schedule", "Angebot", "freundlichen", "Anhang"};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <typename TWork>
double BestOf(int ARuns, TWork AWork)
{
    double best = 1e30;
    for (int i = 0; i < ARuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        AWork();
        best = std::min(best, Seconds(start));
    }
    return best;
}

// The columns of a page row and the first page of 50 by date, written by hand.
constexpr const char* BareFirstPageColumns
    = "m.id, m.account_id, m.folder_id, m.conversation_id, m.internet_message_id, m.server_id, m.from_name, "
      "m.from_address, m.to_addresses, m.cc_addresses, m.bcc_addresses, m.subject, m.preview, m.body_kind, "
      "m.received_utc, m.sent_utc, m.is_read, m.is_flagged, m.has_attachments, m.priority, m.created_utc, m.updated_utc";
constexpr const char* BareFirstPageFrom
    = "FROM messages m WHERE m.folder_id = :folder ORDER BY (CASE WHEN m.received_utc IS NOT NULL AND m.received_utc <> '' "
      "THEN m.received_utc WHEN m.sent_utc IS NOT NULL AND m.sent_utc <> '' THEN m.sent_utc ELSE m.created_utc END) DESC, "
      "m.id COLLATE NOCASE DESC LIMIT 50";

// Drops the pages of every file of the store's folder from the page cache (written back
// first, so that they are clean and can go), as after a reboot; only these files, so that
// the rest of a shared machine keeps its cache.
void DropCachedPages(const std::filesystem::path& AFolder)
{
    for (const auto& entry : std::filesystem::directory_iterator(AFolder)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues.empty() ? 0.0 : AValues[AValues.size() / 2];
}

double Spread(const std::vector<double>& AValues)
{
    if (AValues.empty())
        return 0.0;
    auto [low, high] = std::minmax_element(AValues.begin(), AValues.end());
    return *high - *low;
}

}

int main(int argc, char** argv)
{
    int count = 100000;
    if (const char* value = std::getenv("VELMORA_BENCH_MESSAGES"))
        count = std::max(200, std::atoi(value));
    std::string kept;
    // The best of many runs: a first page takes about a millisecond, and a machine shared
    // with other work shows its load in single runs.
    int runs = 30;
    bool pageOnly = false;
    int coldRuns = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--messages="))
            count = std::max(200, std::atoi(argv[i] + 11));
        else if (std::string_view(argv[i]).starts_with("--store="))
            kept = argv[i] + 8;
        else if (std::string_view(argv[i]).starts_with("--runs="))
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::string_view(argv[i]) == "--page-only")
            pageOnly = true;
        else if (std::string_view(argv[i]).starts_with("--cold-runs="))
            coldRuns = std::max(0, std::atoi(argv[i] + 12));
    }

    std::filesystem::path folder;
    if (kept.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-search-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    } else {
        folder = kept;
        std::filesystem::create_directories(folder);
    }
    const bool reuse = !kept.empty() && std::filesystem::exists(folder / "profile.db");

    TVelmoraDatabase database;
    database.Open((folder / "profile.db").string(), true, vwpBackground, Key);
    auto& connection = database.Connection();
    auto mails = TSqliteMailRepository::Create(&connection);
    auto accounts = TSqliteAccountRepository::Create(&connection);
    auto automation = TSqliteAutomationRepository::Create(&connection);
    auto outlook = TSqliteOutlookFeatureRepository::Create(&connection);

    TMailAccount account;
    TMailFolder inbox;
    if (reuse) {
        account = accounts->GetAccounts().at(0);
        if (!mails->TryGetFolderByKind(account.Id, mfkInbox, inbox))
            throw std::runtime_error("the kept store has no inbox");
        count = static_cast<int>(connection.QueryInteger("SELECT COUNT(*) FROM messages"));
        std::printf("reused %d messages in %s\n", count, folder.c_str());
    } else {
        account.Id = Core::NewEntityId();
        account.DisplayName = "Bench";
        account.EmailAddress = "user@example.com";
        account.Provider = "imap";
        TMailAccountSettings settings;
        settings.AccountId = account.Id;
        accounts->SaveAccount(account, settings);
        inbox.Id = Core::NewEntityId();
        inbox.AccountId = account.Id;
        inbox.DisplayName = "Inbox";
        inbox.Kind = mfkInbox;
        inbox.ServerId = "INBOX";
        mails->SaveFolder(inbox);

        auto seedStart = std::chrono::steady_clock::now();
        std::unique_ptr<Application::IMailWriteBatch> batch;
        for (int i = 0; i < count; ++i) {
            std::mt19937 random(static_cast<unsigned>(i) * 2654435761u);
            TMailMessage m;
            m.Id = Core::NewEntityId();
            m.AccountId = account.Id;
            m.FolderId = inbox.Id;
            m.ConversationId = Core::NewEntityId();
            m.ServerId = std::to_string(100000 + i);
            m.InternetMessageId = "<" + m.Id + "@example.com>";
            const auto& sender = Senders[random() % std::size(Senders)];
            m.FromName = sender[0];
            m.FromAddress = sender[1];
            m.ToAddresses = "Benutzer <user@example.com>";
            m.Subject = "Nachricht " + std::to_string(i);
            std::string body;
            const size_t size = 2048 + random() % 8192;
            while (body.size() < size)
                body += std::string(Words[random() % std::size(Words)]) + " ";
            m.BodyText = body;
            m.Preview = body.substr(0, 200);
            m.ReceivedUtc = Core::TDateTime::Encode(2020, 1, 1).AddMinutes(static_cast<int64_t>(i) * 7);
            m.SentUtc = m.ReceivedUtc.AddMinutes(-1);
            if (i % 50 == 0)
                batch = mails->BeginWriteBatch(account.Id);
            mails->SaveMessage(m);
            if (i % 50 == 49 || i == count - 1) {
                batch->Commit();
                batch.reset();
            }
        }
        std::printf("seeded %d messages in %.1f s\n", count, Seconds(seedStart));
    }

    // The sender is one of eight; the range covers the second quarter of the folder's time.
    // The hand query's upper bound is inclusive; the query language's "received<=" admits
    // the 24 hours after its date. The bench's bound lies between two messages (they come
    // every 7 minutes) and the service is given the date 24 hours before it, so that both
    // sides select exactly the same messages.
    const Core::TDateTime first = Core::TDateTime::Encode(2020, 1, 1);
    const int64_t spanMinutes = static_cast<int64_t>(count) * 7;
    const Core::TDateTime from = first.AddMinutes(spanMinutes / 4);
    const Core::TDateTime to = first.AddMinutes(spanMinutes / 2 + 3);
    Domain::TOutlookSearchFolder definition;
    definition.Id = Core::NewEntityId();
    definition.AccountId = account.Id;
    definition.Name = "Anna";
    definition.Scope = sfsCurrentMailbox;
    definition.QueryText
        = "from:anna.schmidt received>=" + from.ToIso8601() + " received<=" + to.AddMinutes(-24 * 60).ToIso8601();
    std::printf("query: %s\n", definition.QueryText.c_str());

    Application::TSearchFolderService service(accounts, mails, automation, outlook);
    auto query = connection.Prepare(
        "SELECT m.id, m.subject, m.from_name, m.from_address, m.received_utc, m.preview, m.is_read FROM messages m "
        "WHERE m.folder_id = :folder AND (m.from_name LIKE :sender OR m.from_address LIKE :sender) "
        "AND m.received_utc >= :from AND m.received_utc <= :to ORDER BY m.received_utc DESC LIMIT 50");
    const auto runQuery = [&](std::vector<std::string>* AIds) {
        query.Reset();
        query.BindText(":folder", inbox.Id).BindText(":sender", "%anna.schmidt%");
        query.BindText(":from", DateToStoredText(from)).BindText(":to", DateToStoredText(to));
        size_t rows = 0;
        while (query.Step()) {
            ++rows;
            if (AIds)
                AIds->push_back(query.ColumnText("id"));
        }
        return rows;
    };

    // Both sides take turns, so that a change in the machine's load meets both alike.
    size_t serviceRows = 0;
    size_t sqlRows = 0;
    double serviceSeconds = 1e30;
    double sqlSeconds = 1e30;
    std::vector<Domain::TMailMessage> page;
    for (int i = 0; i < runs; ++i) {
        serviceSeconds = std::min(serviceSeconds, BestOf(1, [&] {
            page = service.Execute(definition, 50, mmsReceived, true);
            serviceRows = page.size();
        }));
        sqlSeconds = std::min(sqlSeconds, BestOf(1, [&] { sqlRows = runQuery(nullptr); }));
    }
    std::vector<std::string> serviceIds;
    for (const auto& message : page)
        serviceIds.push_back(message.Id);
    std::vector<std::string> sqlIds;
    runQuery(&sqlIds);
    // The folder list with its unread counts (every message of the bench is unread),
    // against the count of the folder's unread messages written by hand.
    int32_t listedUnread = 0;
    const double foldersSeconds = BestOf(runs, [&] {
        for (const auto& listed : mails->GetFolders(account.Id))
            if (listed.Id == inbox.Id)
                listedUnread = listed.UnreadCount;
    });
    auto countQuery = connection.Prepare("SELECT COUNT(*) FROM messages WHERE folder_id = :folder AND is_read = 0");
    int64_t countedUnread = 0;
    const double countSeconds = BestOf(runs, [&] {
        countQuery.Reset();
        countQuery.BindText(":folder", inbox.Id);
        countedUnread = countQuery.Step() ? countQuery.ColumnInteger(0) : -1;
    });
    // The inbox's first page of 50 by date with its count, as the message list first
    // shows it, against the bare page and count by hand (warm).
    int32_t pageTotal = 0;
    const double firstPageSeconds = BestOf(runs, [&] {
        mails->GetMessageSummaryPageForFolders({inbox.Id}, "", 0, 50, pageTotal, false, mmsReceived, true, -1, false);
    });
    const double bareFirstPageSeconds = BestOf(runs, [&] {
        auto pageQuery = connection.Prepare(std::string("SELECT ") + BareFirstPageColumns + " " + BareFirstPageFrom);
        pageQuery.BindText(":folder", inbox.Id);
        while (pageQuery.Step()) {
        }
        auto total = connection.Prepare("SELECT COUNT(*) FROM messages WHERE folder_id = :folder");
        total.BindText(":folder", inbox.Id);
        total.Step();
    });
    const double readSeconds = pageOnly ? 0.0 : BestOf(3, [&] { mails->GetMessageSummaries(inbox.Id, ""); });

    std::printf("search-folder service, first page: %8.3f ms (%zu rows): the accounts and folders of the scope, the\n"
                "    store's filtered read in list order stopping at the page, every summary column of each message\n"
                "    (ids, addresses, subject, preview, dates, states, size, category text and colour) decoded into\n"
                "    its record, the whole query tested in memory, the page sorted\n",
        serviceSeconds * 1000, serviceRows);
    std::printf("hand-written SQL, first page:      %8.3f ms (%zu rows): one prepared statement, 7 raw columns\n"
                "    (id, subject, from_name, from_address, received_utc, preview, is_read) stepped, not read\n",
        sqlSeconds * 1000, sqlRows);
    std::printf("same messages in the same order: %s\n", serviceIds == sqlIds ? "yes" : "NO");
    std::printf("ratio service / SQL: %.2f (goal: at most 2)\n", serviceSeconds / sqlSeconds);
    std::printf("folder list with unread counts (GetFolders): %8.3f ms (inbox %d unread)\n", foldersSeconds * 1000,
        listedUnread);
    std::printf("hand-written unread count of the inbox:      %8.3f ms (%lld unread)\n", countSeconds * 1000,
        static_cast<long long>(countedUnread));
    std::printf("first page of the inbox with its count: %8.3f ms (%d in all); bare page and count by hand %8.3f ms: "
                "ratio %.2f (goal: under 20 ms)\n",
        firstPageSeconds * 1000, pageTotal, bareFirstPageSeconds * 1000, firstPageSeconds / bareFirstPageSeconds);
    if (!pageOnly)
        std::printf("for comparison, a read of the whole folder's summaries (GetMessageSummaries, %d rows): %8.2f ms\n",
            count, readSeconds * 1000);

    // Cold start: the program's open, folder list and first page with its count, against
    // the bare open and the same reads by hand, on the same file with its pages dropped.
    query = TSqliteStatement();
    countQuery = TSqliteStatement();
    std::vector<double> oursOpen, oursFolders, oursPage, oursTotal, bareTotal;
    int32_t coldTotal = 0;
    int64_t bareCount = 0;
    size_t coldRows = 0, bareRows = 0;
    const std::string file = (folder / "profile.db").string();
    for (int round = 0; round < coldRuns; ++round) {
        database.Close();
        DropCachedPages(folder);
        auto start = std::chrono::steady_clock::now();
        database.Open(file, true, vwpBackground, Key);
        auto coldMails = TSqliteMailRepository::Create(&database.Connection());
        oursOpen.push_back(Seconds(start));
        auto step = std::chrono::steady_clock::now();
        for (const auto& listed : coldMails->GetFolders(account.Id))
            if (listed.Id == inbox.Id)
                listedUnread = listed.UnreadCount;
        oursFolders.push_back(Seconds(step));
        step = std::chrono::steady_clock::now();
        auto firstPage = coldMails->GetMessageSummaryPageForFolders(
            {inbox.Id}, "", 0, 50, coldTotal, false, mmsReceived, true, -1, false);
        oursPage.push_back(Seconds(step));
        oursTotal.push_back(Seconds(start));
        coldRows = firstPage.size();
        coldMails.reset();

        database.Close();
        DropCachedPages(folder);
        start = std::chrono::steady_clock::now();
        database.Open(file, false, vwpBackground, Key);
        {
            auto& bare = database.Connection();
            auto unread = bare.Prepare("SELECT COUNT(*) FROM messages WHERE folder_id = :folder AND is_read = 0");
            unread.BindText(":folder", inbox.Id);
            countedUnread = unread.Step() ? unread.ColumnInteger(0) : -1;
            auto pageQuery = bare.Prepare(std::string("SELECT ") + BareFirstPageColumns + " " + BareFirstPageFrom);
            pageQuery.BindText(":folder", inbox.Id);
            bareRows = 0;
            while (pageQuery.Step())
                ++bareRows;
            auto total = bare.Prepare("SELECT COUNT(*) FROM messages WHERE folder_id = :folder");
            total.BindText(":folder", inbox.Id);
            bareCount = total.Step() ? total.ColumnInteger(0) : -1;
        }
        bareTotal.push_back(Seconds(start));
    }
    if (coldRuns > 0) {
        std::printf("cold start, %d rounds, median (spread) in ms; the store's pages dropped from the page cache before each:\n",
            coldRuns);
        std::printf("  program: open %.1f (%.1f), folder list with unread counts %.1f (%.1f), first page with its count "
                    "%.1f (%.1f): %.1f (%.1f) in all (inbox %d unread, %zu rows of %d)\n",
            Median(oursOpen) * 1000, Spread(oursOpen) * 1000, Median(oursFolders) * 1000, Spread(oursFolders) * 1000,
            Median(oursPage) * 1000, Spread(oursPage) * 1000, Median(oursTotal) * 1000, Spread(oursTotal) * 1000,
            listedUnread, coldRows, coldTotal);
        std::printf("  by hand: bare open, unread count, page of 50, folder count: %.1f (%.1f) (%lld unread, %zu rows of "
                    "%lld)\n",
            Median(bareTotal) * 1000, Spread(bareTotal) * 1000, static_cast<long long>(countedUnread), bareRows,
            static_cast<long long>(bareCount));
        std::printf("  ratio program / by hand: %.2f; program under 0.5 s: %s\n", Median(oursTotal) / Median(bareTotal),
            Median(oursTotal) < 0.5 ? "yes" : "NO");
    }
    database.Close();
    if (kept.empty())
        std::filesystem::remove_all(folder);
    return 0;
}
