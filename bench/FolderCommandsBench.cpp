// The folder commands on one folder of 100,000 generated messages (--messages=N sets
// another number), half of them unread, in conversations of one to five messages, in an
// encrypted store file: "Alles als gelesen markieren", "Ordner aufräumen" and the message
// count of the folder properties, each through the folder commands as the window runs
// them, against the sqlite3 command-line tool running the matching UPDATE or
// SELECT count(*) on a plain table of the same rows in the same run. Prints both times and
// their ratio (goal: at most 3), and "Regeln jetzt anwenden" with ten rules over the same
// folder beside them. Each command runs once on its freshly seeded state.
//
//   cmake --preset release && cmake --build build-release --target FolderCommandsBench
//   build-release/bin/FolderCommandsBench [--messages=N]

#include "Application/Rules/RuleEngine.h"
#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "UI/Shell/FolderCommands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

const std::string BenchKey = "folder-commands-benchmark-key-0123456789abcdefghijklmnop";

// Reads the steady clock, which never steps back, so a change of the system time during a run
// cannot distort a result.
double SecondsSince(std::chrono::steady_clock::time_point ASince)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - ASince).count();
}

// The mail frame as the commands see it: one selected folder, nothing to repaint.
class TBenchFolderView : public UI::IVelFolderCommandView {
public:
    // The one piece of state behind this view. Both id getters and TryGetSelectedFolder read it,
    // so the account, the folder id and the folder handed to a command agree; it has to be set
    // before a command runs.
    TMailFolder Folder;
    Core::TEntityId CurrentAccountId() const override { return Folder.AccountId; }
    Core::TEntityId CurrentFolderId() const override { return Folder.Id; }
    bool TryGetSelectedFolder(TMailFolder& AFolder) const override
    {
        AFolder = Folder;
        return true;
    }
    std::string SearchBoxText() const override { return {}; }
    // The refresh hooks from here on do nothing, so a timed command carries no cost of redrawing a
    // list or a folder tree.
    void Refresh() override { }
    void RefreshFolderCounts() override { }
    void RefreshMessageList() override { }
    void ApplyFolderAllRead(const Core::TEntityId&) override { }
    void ApplyOptimisticFolderClear(const Core::TEntityId&, const Core::TEntityId&, bool) override { }
    void CompleteOptimisticFolderClear(const Core::TEntityId&) override { }
    void RefreshAfterSynchronization() override { }
    void ToggleSelectedFolderFavorite() override { }
    void FocusFrame() override { }
};

// Stands in for the dialogs so that commands run unattended: Confirm agrees at once, and Info
// keeps just the latest text, which main reads back after the folder properties command.
class TBenchPrompts : public UI::IVelShellPrompts {
public:
    std::string LastInfo;
    bool Confirm(const std::string&, const std::string&) override { return true; }
    void Info(const std::string&, const std::string& AText) override { LastInfo = AText; }
};

// One message of the seed: its conversation, whether it is read, its time.
struct TBenchRow {
    std::string Id;
    std::string ConversationId;
    bool IsRead;
    Core::TDateTime Received;
};

// Builds the rows that both the stores and the plain file are seeded from, so the two sides hold
// the same ids, conversations, read flags and times. Even indexes are read and odd ones unread.
std::vector<TBenchRow> BenchRows(int ACount)
{
    std::vector<TBenchRow> rows;
    rows.reserve(static_cast<size_t>(ACount));
    // The fixed seed gives the same sequence of conversation lengths on every run, which keeps
    // runs comparable.
    std::mt19937 random(20261218);
    int left = 0;
    std::string conversation;
    for (int i = 0; i < ACount; ++i) {
        // left counts the rows still to join the current conversation. If random() % 5 gives 2,
        // left becomes 3 and this row and the next two share one conversation id. The last
        // conversation can be cut short when ACount is reached.
        if (left == 0) {
            left = 1 + static_cast<int>(random() % 5);
            conversation = Core::NewEntityId();
        }
        --left;
        // Times rise by three minutes per row, so within a conversation the last row is the newest
        // and no two rows tie. With 100,000 rows they run from 1 January to late July 2024. The
        // index is widened to 64 bits before it is multiplied.
        rows.push_back({ Core::NewEntityId(), conversation, i % 2 == 0,
            Core::TDateTime::Encode(2024, 1, 1).AddMinutes(static_cast<int64_t>(i) * 3) });
    }
    return rows;
}

struct TBenchStore {
    // Declared first so that it is destroyed last: the repositories below are created with a
    // pointer to its connection. Holding the database through a unique_ptr also keeps that
    // connection at the same address when the struct is moved.
    std::unique_ptr<TVelmoraDatabase> Database;
    std::shared_ptr<TSqliteMailRepository> Mails;
    std::shared_ptr<TSqliteAutomationRepository> Automation;
    TMailFolder Inbox;
    Core::TEntityId Trash;
};

// Opens a store at AFile, creates one account with its standard folders and saves every row as a
// message in the inbox. All of this happens outside the timed sections.
TBenchStore SeedStore(const std::filesystem::path& AFile, const std::vector<TBenchRow>& ARows)
{
    TBenchStore store;
    store.Database = std::make_unique<TVelmoraDatabase>();
    store.Database->Open(AFile.string(), true, vwpBackground, BenchKey);
    auto& connection = store.Database->Connection();
    store.Mails = TSqliteMailRepository::Create(&connection);
    store.Automation = TSqliteAutomationRepository::Create(&connection);
    auto accounts = TSqliteAccountRepository::Create(&connection);
    TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Bench";
    account.EmailAddress = "user@example.com";
    account.Provider = "imap";
    TMailAccountSettings settings;
    settings.AccountId = account.Id;
    accounts->SaveAccount(account, settings);
    accounts->EnsureStandardFolders(account.Id);
    // Runs after EnsureStandardFolders, because the inbox is found by its kind among the folders
    // the repository returns, and each message below needs its id.
    for (const TMailFolder& folder : store.Mails->GetFolders(account.Id)) {
        if (folder.Kind == mfkInbox)
            store.Inbox = folder;
        if (folder.Kind == mfkDeleted)
            store.Trash = folder.Id;
    }
    std::unique_ptr<Application::IMailWriteBatch> batch;
    for (size_t i = 0; i < ARows.size(); ++i) {
        const TBenchRow& row = ARows[i];
        TMailMessage m;
        m.Id = row.Id;
        m.AccountId = account.Id;
        m.FolderId = store.Inbox.Id;
        m.ConversationId = row.ConversationId;
        m.ServerId = std::to_string(1000 + i);
        m.InternetMessageId = "<" + m.Id + "@example.com>";
        m.FromName = "Anna Schmidt";
        m.FromAddress = "anna.schmidt@example.com";
        m.ToAddresses = "Benutzer <user@example.com>";
        m.Subject = "Nachricht " + std::to_string(i);
        m.BodyText = "Guten Tag, anbei der Bericht Nummer " + std::to_string(i) + ".";
        m.Preview = m.BodyText;
        m.ReceivedUtc = row.Received;
        m.SentUtc = row.Received.AddMinutes(-1);
        m.IsRead = row.IsRead;
        if (i % 500 == 0)
            batch = store.Mails->BeginWriteBatch(account.Id);
        store.Mails->SaveMessage(m);
        // Closes the batch after 500 messages or at the last row, so a partly filled batch is
        // committed too. With 1,200 rows, batches open at 0, 500 and 1,000 and commit at 499, 999
        // and 1,199. The reset ends the old batch before the next one is begun.
        if (i % 500 == 499 || i + 1 == ARows.size()) {
            batch->Commit();
            batch.reset();
        }
    }
    return store;
}

// A plain store file of the same rows for the sqlite3 tool, written by the tool itself.
void SeedPlainFile(const std::filesystem::path& AFile, const std::vector<TBenchRow>& ARows)
{
    const std::filesystem::path script = AFile.string() + ".sql";
    {
        // The inner block destroys the stream at its end, which flushes and closes the script
        // before sqlite3 reads it.
        std::ofstream out(script);
        // The trailing BEGIN, matched by the COMMIT after the loop, puts all inserts into one
        // transaction; otherwise sqlite3 would commit each row on its own.
        out << "CREATE TABLE messages (id TEXT PRIMARY KEY, folder_id TEXT NOT NULL, conversation_id TEXT, "
               "is_read INTEGER NOT NULL, received_utc TEXT);\n"
               "CREATE INDEX messages_folder ON messages(folder_id, is_read);\n"
               "CREATE INDEX messages_conversation ON messages(conversation_id, received_utc);\nBEGIN;\n";
        for (const TBenchRow& row : ARows)
            out << "INSERT INTO messages VALUES ('" << row.Id << "','inbox','" << row.ConversationId << "',"
                << (row.IsRead ? 1 : 0) << ",'" << row.Received.ToIso8601() << "');\n";
        out << "COMMIT;\n";
    }
    const std::string command = "sqlite3 '" + AFile.string() + "' < '" + script.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("sqlite3 could not write the plain file");
    std::filesystem::remove(script);
}

// Runs one statement in a new sqlite3 process and returns the wall time, which includes starting
// the shell and the tool and opening the file. ASql is placed inside double quotes on the command
// line, so its string literals must use single quotes and it must hold no double quote, dollar
// sign or backtick.
double RunTool(const std::filesystem::path& AFile, const std::string& ASql)
{
    const std::string command = "sqlite3 '" + AFile.string() + "' \"" + ASql + "\" > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("sqlite3 failed: " + ASql);
    return SecondsSince(start);
}

// The ratio is our time over the tool's, so 0.6 s against 0.2 s prints 3.00. The goal is only
// printed: a larger ratio does not change the exit code.
void PrintRow(const char* AName, double AOurs, double ATool, const std::string& AStatus)
{
    std::printf("%-32s %9.3f s   sqlite3 %8.3f s   ratio %6.2f   (goal <= 3)   %s\n", AName, AOurs, ATool, AOurs / ATool,
        AStatus.c_str());
}

}

int main(int argc, char** argv)
{
    int count = 100000;
    // The 11 skipped characters are the length of "--messages=". Text that is not a number parses
    // as 0, and anything below 100 is raised to 100, so there are always rows to seed.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--messages="))
            count = std::max(100, std::atoi(argv[i] + 11));
    // Must be a writable string: mkdtemp replaces the six X characters in place, and the path is
    // taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-folder-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path folder = pattern;
    const std::vector<TBenchRow> rows = BenchRows(count);
    const auto seedStart = std::chrono::steady_clock::now();
    const std::filesystem::path plain = folder / "plain.db";
    SeedPlainFile(plain, rows);
    // Unread rows are the odd indexes, so count / 2 is exact for odd counts too: 101 rows have 50.
    // The time covers writing the plain file only, as the stores are seeded later.
    std::printf("%d messages, %d unread; seeded in %.1f s\n", count, count / 2, SecondsSince(seedStart));

    // Each command on a store of its own, seeded the same way.
    int storeNumber = 0;
    const auto freshStore = [&] { return SeedStore(folder / ("profile-" + std::to_string(++storeNumber) + ".db"), rows); };
    // The context keeps raw pointers to the view, the prompts, the repository and the rule engine,
    // and a reference to the status text. Each block below therefore declares these before the
    // commands object, so that they outlive it.
    const auto commandsOver = [](TBenchStore& AStore, TBenchFolderView& AView, TBenchPrompts& APrompts, std::string& AStatus,
                                  Application::TMailRuleEngine* ARules) {
        AView.Folder = AStore.Inbox;
        UI::TVelFolderCommandContext context;
        context.View = &AView;
        context.Prompts = &APrompts;
        context.Mails = AStore.Mails.get();
        context.Rules = ARules;
        context.RequestPreferredFolderSync = [] { };
        context.SetStatusText = [&AStatus](const std::string& AText) { AStatus = AText; };
        return UI::TVelFolderCommands(std::move(context));
    };

    {
        TBenchStore store = freshStore();
        TBenchFolderView view;
        TBenchPrompts prompts;
        std::string status;
        UI::TVelFolderCommands commands = commandsOver(store, view, prompts, status, nullptr);
        const auto start = std::chrono::steady_clock::now();
        commands.MarkAllReadButtonClick();
        const double ours = SecondsSince(start);
        const double tool = RunTool(plain, "UPDATE messages SET is_read = 1 WHERE folder_id = 'inbox' AND is_read = 0;");
        PrintRow("Alles als gelesen markieren", ours, tool, status);
        // Restores the seeded read flags for the next commands. Rows were inserted in order into
        // an empty table, so index i has rowid i + 1, and the read rows with even indexes are
        // those with odd rowids.
        RunTool(plain, "UPDATE messages SET is_read = (rowid % 2 = 1);");
    }
    {
        TBenchStore store = freshStore();
        TBenchFolderView view;
        TBenchPrompts prompts;
        std::string status;
        UI::TVelFolderCommands commands = commandsOver(store, view, prompts, status, nullptr);
        const auto start = std::chrono::steady_clock::now();
        commands.CleanFolderButtonClick();
        const double ours = SecondsSince(start);
        // Moves every message older than the newest of its conversation: of three messages two go
        // to 'trash', and a conversation of one stays as it is.
        const double tool = RunTool(plain,
            "UPDATE messages SET folder_id = 'trash' WHERE folder_id = 'inbox' AND received_utc < "
            "(SELECT max(n.received_utc) FROM messages n WHERE n.conversation_id = messages.conversation_id);");
        PrintRow("Ordner aufräumen", ours, tool, status);
        // Puts all rows back under 'inbox', where the seed had them; the tool's count below runs
        // on that state.
        RunTool(plain, "UPDATE messages SET folder_id = 'inbox';");

        // The properties' count on the folder as clean-up left it, and the rules beside.
        const auto countStart = std::chrono::steady_clock::now();
        commands.FolderPropertiesButtonClick();
        const double countOurs = SecondsSince(countStart);
        const double countTool = RunTool(plain, "SELECT count(*) FROM messages WHERE folder_id = 'inbox';");
        // Cuts the captured text before the line starting with "Ungelesen"; the next statement
        // keeps the last line of what remains. When a marker is not found, substr takes the whole
        // text, and rfind's npos plus 1 wraps to 0, so neither step can go out of range.
        const std::string firstLines = prompts.LastInfo.substr(0, prompts.LastInfo.find("\r\nUngelesen"));
        PrintRow("Ordnereigenschaften (Anzahl)", countOurs, countTool, firstLines.substr(firstLines.rfind('\n') + 1));
    }
    {
        TBenchStore store = freshStore();
        // Ten rules whose words no message holds: every message goes through all ten.
        for (int i = 0; i < 10; ++i) {
            TMailRule rule;
            rule.Id = Core::NewEntityId();
            rule.Name = "Regel " + std::to_string(i);
            rule.SortOrder = i;
            // Alternates between subject and sender conditions, so both kinds are evaluated five
            // times per message. As none matches, the mark-read action is not part of the time.
            rule.ConditionKind = i % 2 == 0 ? rckSubjectContains : rckFromContains;
            rule.ConditionValue = "kein-treffer-" + std::to_string(i);
            rule.ActionKind = rakMarkRead;
            store.Automation->SaveRule(rule);
        }
        Application::TMailRuleEngine engine(store.Automation, store.Automation, store.Mails);
        TBenchFolderView view;
        TBenchPrompts prompts;
        std::string status;
        UI::TVelFolderCommands commands = commandsOver(store, view, prompts, status, &engine);
        const auto start = std::chrono::steady_clock::now();
        commands.RunRulesNowButtonClick();
        std::printf("%-32s %9.3f s   (ten rules, beside)   %s\n", "Regeln jetzt anwenden", SecondsSince(start), status.c_str());
    }
    // Runs after the blocks above have ended and destroyed their stores, so no database in the
    // folder is still open when it is deleted.
    std::filesystem::remove_all(folder);
    return 0;
}
