// The mail repository on a store with one folder of generated messages (100,000 by
// default; --messages=N or VELMORA_BENCH_MESSAGES sets another number): 2-50 KB bodies,
// 10% with an attachment, German and non-Latin senders and subjects, in an encrypted
// store file.
//
// - Saving every message through SaveMessage, in write batches of 50 as the IMAP import
//   saves a fetch batch, against the peer: a plain SQLite file (no encryption) with the
//   same rows in plain UTF-8 and an FTS5 table over their decoded text (external
//   content, no prefix index), filled in transactions of 50 (goal: at most 2 in time).
//   Each batch goes into both files side by side, the order alternating per batch, and
//   each side's times are summed.
//   Messages per second and bytes per message of both, and the ratio of the file sizes
//   (goal: at most 2).
// - A page of 50 rows at offsets 0, 5,000 and N-50, by date and by sender, against the
//   bare indexed "SELECT id ... ORDER BY <the same key>, id LIMIT 50 OFFSET ..." on the
//   same file (goal: at most 2, the first page under 20 ms). The page is read with a
//   known total, as the message list does while it pages; the first page with its
//   count is listed too.
// - Searches, first page with its count: a word in 1% of the messages, a prefix of it,
//   two words together (goal: under 50 ms each); a word in none, which falls back to
//   the substring patterns, against one bare scan "body_text LIKE" of the same file
//   (goal: at most 1); and its parts on their own against the same scan: the full-text
//   count, the substring test over the body alone and over the seven searched columns.
//   These read the same rows and are timed in rounds: each once untimed, then once a
//   round with the order turning, so that none always meets the cache another one
//   left; the least and the median times are shown.
//
// - The same generated mail in four scripts (VELMORA_BENCH_SCRIPT_MESSAGES, 10,000 by
//   default, each; VELMORA_BENCH_SCRIPTS=CJK,Greek picks some of them): Latin (German
//   words), Cyrillic (Russian), Greek, CJK, the words taken from Debian's hunspell-de-de,
//   hunspell-ru and hunspell-el dictionaries (the CJK words are two common characters
//   each). Each script is saved into a store file of the plain text form and, for the
//   figures before it, of the placeholder form (the same build, the file's form
//   switched), and into the peer, each batch into all three side by side, the order
//   turning per batch; bytes per message and save time against the peer (goal: every
//   script at most 1.2 in bytes and 2 in time, plain form), and the search for a missing
//   word against one bare LIKE scan of the bodies (goal: at most 1), timed in
//   alternating rounds as above.
//
//   cmake --preset release && cmake --build --preset release
//   build-release/bin/MailRepositoryBench [--messages=N] [--scripts-only] [--no-peer]

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

int RequestedMessages = 0;
// --no-peer: the store alone, for the page and search figures on a disk without room
// for both files (no save and size ratios then).
bool WithoutPeer = false;

int MessageCount()
{
    if (RequestedMessages > 0)
        return RequestedMessages;
    if (const char* value = std::getenv("VELMORA_BENCH_MESSAGES"))
        return std::max(200, std::atoi(value));
    return 100000;
}

// The messages of one write batch, as the IMAP import saves one fetch batch.
constexpr int BatchSize = 50;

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

// The ids of generated message number `index`.
void SetGeneratedIds(TMailMessage& m, int index, const Core::TEntityId& account, const Core::TEntityId& folder)
{
    m.Id = Core::NewEntityId();
    m.AccountId = account;
    m.FolderId = folder;
    m.ConversationId = Core::NewEntityId();
    m.ServerId = std::to_string(100000 + index);
    m.InternetMessageId = "<" + m.Id + "@example.com>";
}

// The dates, read state and attachment of generated message number `index`.
void SetGeneratedState(TGenerated& g, int index, std::mt19937& random)
{
    TMailMessage& m = g.Message;
    m.ReceivedUtc = Core::TDateTime::Encode(2020, 1, 1).AddMinutes(static_cast<int64_t>(index) * 7 + random() % 5);
    m.SentUtc = m.ReceivedUtc.AddMinutes(-1);
    m.IsRead = random() % 3 != 0;
    g.HasAttachment = index % 10 == 0;
    m.HasAttachments = g.HasAttachment;
}

TGenerated Generate(int index, const Core::TEntityId& account, const Core::TEntityId& folder)
{
    std::mt19937 random(static_cast<unsigned>(index) * 2654435761u);
    TGenerated g;
    TMailMessage& m = g.Message;
    SetGeneratedIds(m, index, account, folder);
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
    SetGeneratedState(g, index, random);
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
std::map<std::string, double> Measured;

// The peer: a plain SQLite file, no encryption, the same rows in plain UTF-8, and an
// FTS5 table over their text kept in step by the usual external-content triggers.
constexpr std::string_view PeerSchema
    = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=10000; PRAGMA foreign_keys=ON;"
      "CREATE TABLE messages (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, folder_id TEXT NOT NULL, "
      "conversation_id TEXT NOT NULL, internet_message_id TEXT NOT NULL, server_id TEXT NOT NULL, from_name TEXT NOT NULL, "
      "from_address TEXT NOT NULL, to_addresses TEXT NOT NULL, cc_addresses TEXT NOT NULL DEFAULT '', subject TEXT NOT NULL, "
      "preview TEXT NOT NULL, body_text TEXT NOT NULL, body_html TEXT NOT NULL, body_kind INTEGER NOT NULL, received_utc TEXT, "
      "sent_utc TEXT, is_read INTEGER NOT NULL, has_attachments INTEGER NOT NULL, created_utc TEXT NOT NULL, "
      "updated_utc TEXT NOT NULL);"
      "CREATE INDEX messages_folder_date ON messages(folder_id, received_utc DESC);"
      "CREATE TABLE attachments (id TEXT PRIMARY KEY, message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE, "
      "file_name TEXT NOT NULL, content_type TEXT NOT NULL, size_bytes INTEGER NOT NULL, local_path TEXT NOT NULL);"
      "CREATE VIRTUAL TABLE messages_fts USING fts5(subject, from_name, from_address, to_addresses, cc_addresses, preview, "
      "body_text, content='messages', content_rowid='rowid', tokenize='unicode61 remove_diacritics 2');"
      "CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN INSERT INTO messages_fts(rowid, subject, from_name, "
      "from_address, to_addresses, cc_addresses, preview, body_text) VALUES (new.rowid, new.subject, new.from_name, "
      "new.from_address, new.to_addresses, new.cc_addresses, new.preview, new.body_text); END;";

constexpr std::string_view PeerMessageInsertSql
    = "INSERT INTO messages (id, account_id, folder_id, conversation_id, internet_message_id, server_id, from_name, "
      "from_address, to_addresses, subject, preview, body_text, body_html, body_kind, received_utc, sent_utc, is_read, "
      "has_attachments, created_utc, updated_utc) VALUES (:id, :account_id, :folder_id, :conversation_id, "
      ":internet_message_id, :server_id, :from_name, :from_address, :to_addresses, :subject, :preview, :body_text, "
      ":body_html, :body_kind, :received_utc, :sent_utc, :is_read, :has_attachments, :now, :now)";
constexpr std::string_view PeerAttachmentInsertSql
    = "INSERT INTO attachments (id, message_id, file_name, content_type, size_bytes, local_path) "
      "VALUES (:id, :message_id, :file_name, :content_type, :size_bytes, :local_path)";

struct TPeer {
    TSqliteConnection Connection;
    std::string File;
};
TPeer Peer;

void PeerInsert(const TMailMessage& m, TSqliteStatement& insert, TSqliteStatement& attachment, const TGenerated& g, int index)
{
    const std::string now = DateToStoredText(Core::TDateTime::Now());
    insert.Reset();
    insert.BindText(":id", m.Id).BindText(":account_id", m.AccountId).BindText(":folder_id", m.FolderId);
    insert.BindText(":conversation_id", m.ConversationId).BindText(":internet_message_id", m.InternetMessageId);
    insert.BindText(":server_id", m.ServerId).BindText(":from_name", m.FromName).BindText(":from_address", m.FromAddress);
    insert.BindText(":to_addresses", m.ToAddresses).BindText(":subject", m.Subject).BindText(":preview", m.Preview);
    insert.BindText(":body_text", m.BodyText).BindText(":body_html", m.BodyHtml).BindInteger(":body_kind", m.BodyKind);
    insert.BindText(":received_utc", DateToStoredText(m.ReceivedUtc)).BindText(":sent_utc", DateToStoredText(m.SentUtc));
    insert.BindInteger(":is_read", m.IsRead ? 1 : 0).BindInteger(":has_attachments", m.HasAttachments ? 1 : 0);
    insert.BindText(":now", now);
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

// The bytes of a store file with its write-ahead log, after a checkpoint.
double FileBytes(TSqliteConnection& connection, const std::filesystem::path& file)
{
    connection.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    double bytes = static_cast<double>(std::filesystem::file_size(file));
    const std::filesystem::path wal = file.string() + "-wal";
    if (std::filesystem::exists(wal))
        bytes += static_cast<double>(std::filesystem::file_size(wal));
    return bytes;
}

// One write batch through SaveMessage and SaveAttachment, as the IMAP import saves a
// fetch batch; `first` is the number of the batch's first message.
void SaveBatchIntoStore(TStore& store, const std::vector<TGenerated>& batchMessages, int first)
{
    auto batch = store.Repository->BeginWriteBatch(store.AccountId);
    for (size_t j = 0; j < batchMessages.size(); ++j) {
        store.Repository->SaveMessage(batchMessages[j].Message);
        if (batchMessages[j].HasAttachment)
            store.Repository->SaveAttachment(AttachmentOf(batchMessages[j].Message, first + static_cast<int>(j)));
    }
    batch->Commit();
}

// The same batch into the peer, in one transaction.
void SaveBatchIntoPeer(TSqliteConnection& connection, TSqliteStatement& insert, TSqliteStatement& attachment,
    const std::vector<TGenerated>& batchMessages, int first)
{
    connection.Execute("BEGIN IMMEDIATE");
    for (size_t j = 0; j < batchMessages.size(); ++j)
        PeerInsert(batchMessages[j].Message, insert, attachment, batchMessages[j], first + static_cast<int>(j));
    connection.Execute("COMMIT");
}

void BuildStores()
{
    const int count = MessageCount();
    std::printf("Generating %d messages per store under %s\n", count, Folder().c_str());
    OpenStore(Repo, "repository.db", true);
    Peer.File = (Folder() / "peer.db").string();
    TSqliteOpenOptions options;
    options.Create = true;
    Peer.Connection.Open(WithoutPeer ? ":memory:" : Peer.File, options);
    Peer.Connection.Execute(PeerSchema);

    // Each batch is generated once, untimed, and saved into both files side by side, the
    // order alternating from batch to batch, so that a change of the machine's load falls
    // on both sides alike.
    auto insert = Peer.Connection.Prepare(PeerMessageInsertSql);
    auto attachment = Peer.Connection.Prepare(PeerAttachmentInsertSql);
    double saveSeconds = 0;
    double peerSeconds = 0;
    std::vector<TGenerated> batchMessages;
    for (int first = 0, batchIndex = 0; first < count; first += BatchSize, ++batchIndex) {
        batchMessages.clear();
        for (int i = first; i < std::min(count, first + BatchSize); ++i)
            batchMessages.push_back(Generate(i, Repo.AccountId, Repo.FolderId));
        const auto saveIntoStore = [&] {
            const auto start = std::chrono::steady_clock::now();
            SaveBatchIntoStore(Repo, batchMessages, first);
            saveSeconds += Seconds(start);
        };
        const auto saveIntoPeer = [&] {
            const auto start = std::chrono::steady_clock::now();
            SaveBatchIntoPeer(Peer.Connection, insert, attachment, batchMessages, first);
            peerSeconds += Seconds(start);
        };
        if (WithoutPeer) {
            saveIntoStore();
        } else if (batchIndex % 2 == 0) {
            saveIntoStore();
            saveIntoPeer();
        } else {
            saveIntoPeer();
            saveIntoStore();
        }
    }
    insert = TSqliteStatement();
    attachment = TSqliteStatement();
    const double storeBytes = FileBytes(Repo.Connection(), Folder() / "repository.db");
    if (WithoutPeer) {
        std::printf("SaveMessage (batches of %d, encrypted):  %7.0f messages/s (%.1f s), %8.0f bytes/message; no peer\n\n",
            BatchSize, count / saveSeconds, saveSeconds, storeBytes / count);
        return;
    }
    const double peerBytes = FileBytes(Peer.Connection, Peer.File);
    std::printf("SaveMessage (batches of %d, encrypted):  %7.0f messages/s (%.1f s), %8.0f bytes/message\n", BatchSize,
        count / saveSeconds, saveSeconds, storeBytes / count);
    std::printf("plain SQLite + FTS5 peer (batches of %d): %7.0f messages/s (%.1f s), %8.0f bytes/message\n", BatchSize,
        count / peerSeconds, peerSeconds, peerBytes / count);
    std::printf("ratio SaveMessage / peer (time): %.2f (goal: at most 2)\n", saveSeconds / peerSeconds);
    std::printf("store file %.0f MB, peer file %.0f MB: ratio %.2f (goal: at most 2)\n\n", storeBytes / (1024.0 * 1024.0),
        peerBytes / (1024.0 * 1024.0), storeBytes / peerBytes);
    std::fflush(stdout);
}

// ---- The same mail in four scripts

struct TScript {
    std::string Name;
    std::vector<std::string> Words;
    std::string MissingWord;
};

// Every step-th stem of a hunspell dictionary whose characters are all letters of the
// script (ISO 8859-7 files are read as Greek), lower-cased as the file has them.
std::vector<std::string> HunspellWords(const std::string& file, bool greekBytes, bool (*isLetter)(char32_t), size_t want)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("missing dictionary " + file + " (Debian hunspell-de-de, hunspell-ru, hunspell-el)");
    std::vector<std::string> stems;
    std::string line;
    std::getline(in, line); // the count
    while (std::getline(in, line)) {
        std::string stem = line.substr(0, line.find_first_of("/\t "));
        if (greekBytes) {
            std::string utf8;
            for (unsigned char c : stem)
                Core::AppendUtf8(utf8, c < 0x80 ? char32_t(c) : char32_t(0x384 + (c - 0xB4)));
            stem = utf8;
        }
        size_t offset = 0;
        char32_t cp = 0;
        size_t letters = 0;
        bool ok = !stem.empty();
        while (ok && Core::NextCodePoint(stem, offset, cp)) {
            ok = isLetter(cp);
            ++letters;
        }
        if (ok && letters >= 3)
            stems.push_back(stem);
    }
    std::vector<std::string> words;
    const size_t step = std::max<size_t>(1, stems.size() / want);
    for (size_t i = 0; i < stems.size() && words.size() < want; i += step)
        words.push_back(stems[i]);
    return words;
}

bool IsLatinLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == U'\u00e4' || c == U'\u00f6' || c == U'\u00fc' || c == U'\u00df'
        || c == U'\u00c4' || c == U'\u00d6' || c == U'\u00dc';
}
bool IsCyrillicLetter(char32_t c) { return c >= 0x410 && c <= 0x44F; }
bool IsGreekLetter(char32_t c) { return (c >= 0x386 && c <= 0x3CE) && c != 0x387 && c != 0x38B && c != 0x38D && c != 0x3A2; }

// Frequent Chinese characters; a word is two of them.
const char* const HanCharacters = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对"
                                  "可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三"
                                  "已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力"
                                  "机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产"
                                  "入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感";

std::vector<std::string> HanWords(size_t want)
{
    std::vector<char32_t> characters;
    const std::string text = HanCharacters;
    size_t offset = 0;
    char32_t cp = 0;
    while (Core::NextCodePoint(text, offset, cp))
        characters.push_back(cp);
    std::vector<std::string> words;
    for (size_t i = 0; words.size() < want; ++i) {
        std::string word;
        Core::AppendUtf8(word, characters[(i * 7) % characters.size()]);
        Core::AppendUtf8(word, characters[(i * 13 + i / characters.size()) % characters.size()]);
        words.push_back(word);
    }
    return words;
}

std::vector<TScript> Scripts()
{
    constexpr size_t Want = 4000;
    std::vector<TScript> scripts;
    scripts.push_back({"Latin", HunspellWords("/usr/share/hunspell/de_DE.dic", false, IsLatinLetter, Want), "quelltextzeilenfehlt"});
    scripts.push_back({"Cyrillic", HunspellWords("/usr/share/hunspell/ru_RU.dic", false, IsCyrillicLetter, Want),
        "\u043d\u0435\u0441\u0443\u0449\u0435\u0441\u0442\u0432\u0443\u044e\u0449\u0435\u0435"});
    scripts.push_back({"Greek", HunspellWords("/usr/share/hunspell/el_GR.dic", true, IsGreekLetter, Want),
        "\u03b1\u03bd\u03cd\u03c0\u03b1\u03c1\u03ba\u03c4\u03bf\u03c2\u03bb\u03ad\u03be\u03b7"});
    scripts.push_back({"CJK", HanWords(Want), "\u9f98\u9f8d\u9f96"});
    return scripts;
}

// Rounds of the missing-word search against the LIKE scan (script corpora, main corpus).
constexpr int ScriptSearchRounds = 5;
constexpr int MissingSearchRounds = 5;

int ScriptMessageCount()
{
    if (const char* value = std::getenv("VELMORA_BENCH_SCRIPT_MESSAGES"))
        return std::max(200, std::atoi(value));
    return 10000;
}

// One message of the corpus: the same shape (word counts, sizes, attachment) whatever
// the script; only the words differ. CJK text has no spaces between words.
TGenerated GenerateInScript(const TScript& script, int index, const Core::TEntityId& account, const Core::TEntityId& folder)
{
    std::mt19937 random(static_cast<unsigned>(index) * 2654435761u);
    const bool spaced = script.Name != "CJK";
    const auto word = [&] { return script.Words[random() % script.Words.size()]; };
    const auto words = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            if (i > 0 && spaced)
                text += ' ';
            text += word();
        }
        return text;
    };
    TGenerated g;
    TMailMessage& m = g.Message;
    SetGeneratedIds(m, index, account, folder);
    m.FromName = words(2);
    m.FromAddress = "sender" + std::to_string(random() % 500) + "@example.com";
    m.ToAddresses = words(1) + " <user@example.com>";
    m.Subject = words(3 + static_cast<int>(random() % 5)) + " " + std::to_string(index);
    const int bodyWords = 300 + static_cast<int>(random() % 1200);
    std::string body;
    for (int i = 0; i < bodyWords; ++i) {
        body += word();
        if (random() % 12 == 0)
            body += spaced ? ".\r\n" : "\u3002\r\n";
        else if (spaced)
            body += ' ';
    }
    m.BodyText = body;
    if (index % 5 == 0) {
        m.BodyKind = mbkHtml;
        m.BodyHtml = "<html><body><p>" + std::string(Core::LeftCodePoints(body, Core::CodePointCount(body) / 2)) + "</p></body></html>";
    }
    m.Preview = std::string(Core::LeftCodePoints(body, 200));
    SetGeneratedState(g, index, random);
    return g;
}

// The times of one query over several rounds, in milliseconds.
struct TRoundTimes {
    std::vector<double> Ms;

    double Min() const { return Ms.empty() ? 0 : *std::min_element(Ms.begin(), Ms.end()); }
    double Median() const
    {
        if (Ms.empty())
            return 0;
        std::vector<double> sorted = Ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// Queries that read the same rows, timed fairly against each other: each runs once
// untimed first, so that none meets a colder cache than the others, then once per
// round, the order turning by one place each round (with two queries: alternating).
std::vector<TRoundTimes> TimeInRounds(const std::vector<std::function<void()>>& queries, int rounds)
{
    for (const auto& query : queries)
        query();
    std::vector<TRoundTimes> times(queries.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < queries.size(); ++k) {
            const size_t which = (k + static_cast<size_t>(round)) % queries.size();
            const auto start = std::chrono::steady_clock::now();
            queries[which]();
            times[which].Ms.push_back(Seconds(start) * 1000.0);
        }
    return times;
}

struct TScriptFigures {
    double SaveSeconds = 0;
    double Bytes = 0;
    TRoundTimes MissingSearch;
    TRoundTimes BareScan;
};

// One script store file of the given form, opened empty.
std::string ScriptStoreName(const TScript& script, TStoredTextForm form)
{
    return "script-" + script.Name + (form == stfPlain ? "-plain.db" : "-placeholders.db");
}

void OpenScriptStore(TStore& store, const TScript& script, TStoredTextForm form)
{
    OpenStore(store, ScriptStoreName(script, form), true);
    if (form == stfPlaceholders) {
        // The file as builds before the plain form wrote it.
        store.Connection().Execute("DELETE FROM schema_info WHERE key = 'stored_text_form'");
        store.Connection().SetStoredTextForm(stfPlaceholders);
    }
}

// After the saves: the file's bytes, the missing-word search of the message list and one
// bare LIKE scan of the bodies on the same file; then the file is removed.
void FinishScriptStore(TStore& store, const TScript& script, TStoredTextForm form, TScriptFigures& figures)
{
    const std::string name = ScriptStoreName(script, form);
    figures.Bytes = FileBytes(store.Connection(), Folder() / name);
    const auto times = TimeInRounds(
        {[&] {
             int32_t total = 0;
             store.Repository->GetMessageSummaryPageForFolders(
                 {store.FolderId}, script.MissingWord, 0, 50, total, false, mmsReceived, true, -1, false);
             if (total != 0)
                 throw std::runtime_error("the missing word was found");
         },
            [&] {
                auto q = store.Connection().Prepare(
                    "SELECT count(*) FROM messages m WHERE m.folder_id = :folder_id AND m.body_text LIKE :pattern");
                q.BindText(":folder_id", store.FolderId).BindText(":pattern", "%" + script.MissingWord + "%");
                q.Step();
                if (q.ColumnInteger(0) != 0)
                    throw std::runtime_error("the missing word was found");
            }},
        ScriptSearchRounds);
    figures.MissingSearch = times[0];
    figures.BareScan = times[1];
    store.Repository.reset();
    store.Database.reset();
    std::filesystem::remove(Folder() / name);
}

// The figures of one script: the peer and the store in both forms.
struct TScriptRun {
    TScriptFigures Peer;
    TScriptFigures Placeholders;
    TScriptFigures Plain;
};

// One script saved into the peer and into a store file of each form side by side: each
// batch is generated once, untimed, and saved into all three, the order turning by one
// place from batch to batch, so that a change of the machine's load falls on all alike.
TScriptRun SaveScriptSideBySide(const TScript& script, int count)
{
    TScriptRun run;
    TPeer peer;
    peer.File = (Folder() / ("script-" + script.Name + "-peer.db")).string();
    TSqliteOpenOptions options;
    options.Create = true;
    peer.Connection.Open(peer.File, options);
    peer.Connection.Execute(PeerSchema);
    auto insert = peer.Connection.Prepare(PeerMessageInsertSql);
    auto attachment = peer.Connection.Prepare(PeerAttachmentInsertSql);
    TStore placeholders;
    OpenScriptStore(placeholders, script, stfPlaceholders);
    TStore plain;
    OpenScriptStore(plain, script, stfPlain);

    std::vector<TGenerated> batchMessages;
    std::vector<TGenerated> plainMessages;
    for (int first = 0, batchIndex = 0; first < count; first += BatchSize, ++batchIndex) {
        batchMessages.clear();
        for (int i = first; i < std::min(count, first + BatchSize); ++i)
            batchMessages.push_back(GenerateInScript(script, i, placeholders.AccountId, placeholders.FolderId));
        // The same messages in the other store's account and folder.
        plainMessages = batchMessages;
        for (TGenerated& g : plainMessages) {
            g.Message.AccountId = plain.AccountId;
            g.Message.FolderId = plain.FolderId;
        }
        const std::function<void()> saves[] = {
            [&] {
                const auto start = std::chrono::steady_clock::now();
                SaveBatchIntoPeer(peer.Connection, insert, attachment, batchMessages, first);
                run.Peer.SaveSeconds += Seconds(start);
            },
            [&] {
                const auto start = std::chrono::steady_clock::now();
                SaveBatchIntoStore(placeholders, batchMessages, first);
                run.Placeholders.SaveSeconds += Seconds(start);
            },
            [&] {
                const auto start = std::chrono::steady_clock::now();
                SaveBatchIntoStore(plain, plainMessages, first);
                run.Plain.SaveSeconds += Seconds(start);
            },
        };
        for (int k = 0; k < 3; ++k)
            saves[(k + batchIndex) % 3]();
    }
    insert = TSqliteStatement();
    attachment = TSqliteStatement();
    run.Peer.Bytes = FileBytes(peer.Connection, peer.File);
    peer.Connection.Close();
    std::filesystem::remove(peer.File);
    FinishScriptStore(placeholders, script, stfPlaceholders, run.Placeholders);
    FinishScriptStore(plain, script, stfPlain, run.Plain);
    return run;
}

void ScriptCorpusBench()
{
    const int count = ScriptMessageCount();
    std::printf("The same %d messages in four scripts, in write batches of %d; store (encrypted) against the plain SQLite + "
                "FTS5 peer.\nGoal (plain form): bytes at most 1.2, save time at most 2, missing-word search at most 1 bare "
                "body_text LIKE scan.\n",
        count, BatchSize);
    std::printf("The missing-word search and the LIKE scan: each once untimed, then %d rounds alternating which goes first; "
                "the least time of each and the ratios of the least and of the median times.\n",
        ScriptSearchRounds);
    std::printf("%-9s %-13s %10s %8s %9s %7s %12s %10s %7s %7s\n", "script", "form", "bytes/msg", "x peer", "save s", "x peer",
        "missing ms", "LIKE ms", "x LIKE", "median");
    const char* only = std::getenv("VELMORA_BENCH_SCRIPTS");
    for (const TScript& script : Scripts()) {
        if (only && ("," + std::string(only) + ",").find("," + script.Name + ",") == std::string::npos)
            continue;
        const TScriptRun run = SaveScriptSideBySide(script, count);
        const TScriptFigures& peer = run.Peer;
        std::printf("%-9s %-13s %10.0f %8s %9.2f %7s %12s %10s %7s %7s\n", script.Name.c_str(), "peer", peer.Bytes / count, "",
            peer.SaveSeconds, "", "", "", "", "");
        for (TStoredTextForm form : {stfPlaceholders, stfPlain}) {
            const TScriptFigures& ours = form == stfPlain ? run.Plain : run.Placeholders;
            std::printf("%-9s %-13s %10.0f %8.2f %9.2f %7.2f %12.1f %10.1f %7.2f %7.2f\n", script.Name.c_str(),
                form == stfPlain ? "plain (after)" : "placeholders", ours.Bytes / count, ours.Bytes / peer.Bytes, ours.SaveSeconds,
                ours.SaveSeconds / peer.SaveSeconds, ours.MissingSearch.Min(), ours.BareScan.Min(),
                ours.MissingSearch.Min() / ours.BareScan.Min(), ours.MissingSearch.Median() / ours.BareScan.Median());
            std::fflush(stdout);
        }
    }
    std::printf("\n");
}

// The sort keys of the page query, for the bare query.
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

// What a page row carries beside the message columns: the size from the body lengths,
// the categories, the effective date.
constexpr std::string_view BareSummaryColumns
    = "m.id, m.account_id, m.folder_id, m.conversation_id, m.internet_message_id, m.server_id, m.from_name, m.from_address, "
      "m.to_addresses, m.cc_addresses, m.bcc_addresses, m.subject, m.preview, m.body_kind, m.received_utc, m.sent_utc, "
      "m.is_read, m.is_flagged, m.has_attachments, m.priority, m.created_utc, m.updated_utc, "
      "MAX(1024, COALESCE(2 * (length(m.body_text) + length(m.body_html)), 0)), "
      "COALESCE((SELECT group_concat(name, ', ') FROM (SELECT c.name AS name FROM message_categories mc "
      "JOIN categories c ON c.id = mc.category_id WHERE mc.message_id = m.id ORDER BY c.name COLLATE NOCASE)), ''), "
      "COALESCE((SELECT c.color FROM message_categories mc JOIN categories c ON c.id = mc.category_id "
      "WHERE mc.message_id = m.id ORDER BY c.name COLLATE NOCASE LIMIT 1), 0), "
      "(CASE WHEN m.received_utc IS NOT NULL AND m.received_utc <> '' THEN m.received_utc "
      "WHEN m.sent_utc IS NOT NULL AND m.sent_utc <> '' THEN m.sent_utc ELSE m.created_utc END)";

// The bare indexed query: the ids alone, or the same columns as a page row.
void BarePageBench(benchmark::State& state, TMailMessageSortField field, int offset, bool summaryColumns)
{
    const std::string columns = summaryColumns ? std::string(BareSummaryColumns) : std::string("m.id AS id");
    for (auto _ : state) {
        auto q = Repo.Connection().Prepare(
            "SELECT " + columns + " FROM messages m WHERE m.folder_id = :folder_id " + BareOrderBy(field) + " LIMIT 50 OFFSET :offset");
        q.BindText(":folder_id", Repo.FolderId).BindInteger(":offset", offset);
        int rows = 0;
        while (q.Step())
            ++rows;
        if (rows != 50)
            state.SkipWithError("short page");
    }
}

void SearchBench(benchmark::State& state, std::string_view text)
{
    for (auto _ : state) {
        int32_t total = 0;
        auto page = Repo.Repository->GetMessageSummaryPageForFolders(
            {Repo.FolderId}, std::string(text), 0, 50, total, false, mmsReceived, true, -1, false);
        benchmark::DoNotOptimize(page);
        state.counters["hits"] = total;
    }
}

// The missing-word search of the message list: the first page with its count.
void MissingSearch()
{
    int32_t total = 0;
    auto page = Repo.Repository->GetMessageSummaryPageForFolders(
        {Repo.FolderId}, std::string(MissingWord), 0, 50, total, false, mmsReceived, true, -1, false);
    if (total != 0 || !page.empty())
        throw std::runtime_error("the missing word was found");
}

// One bare scan of the bodies for the missing word, on the same file.
void BareScan()
{
    auto q = Repo.Connection().Prepare("SELECT count(*) FROM messages m WHERE m.folder_id = :folder_id AND m.body_text LIKE :pattern");
    q.BindText(":folder_id", Repo.FolderId).BindText(":pattern", "%" + std::string(MissingWord) + "%");
    q.Step();
    if (q.ColumnInteger(0) != 0)
        throw std::runtime_error("the missing word was found");
}

// The parts of the missing-word search on their own, on the same file: the full-text
// count that finds nothing, and the substring pass over the body alone and over the
// seven searched columns, as plain counts.
void SearchPart(int part)
{
    static const char* const Sql[] = {
        "SELECT count(*) FROM messages m WHERE m.folder_id = :folder_id AND m.rowid IN "
        "(SELECT rowid FROM message_fts WHERE message_fts MATCH :search)",
        "SELECT count(*) FROM messages m WHERE m.folder_id = :folder_id AND velmora_text_contains(:search, m.body_text)",
        "SELECT count(*) FROM messages m WHERE m.folder_id = :folder_id AND velmora_text_contains(:search, m.subject, "
        "m.from_name, m.from_address, m.to_addresses, m.cc_addresses, m.preview, m.body_text)",
    };
    auto q = Repo.Connection().Prepare(Sql[part]);
    q.BindText(":folder_id", Repo.FolderId)
        .BindText(":search", part == 0 ? "\"" + std::string(MissingWord) + "\"*" : std::string(MissingWord));
    q.Step();
    if (q.ColumnInteger(0) != 0)
        throw std::runtime_error("the missing word was found");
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
    bool scriptsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("--messages="))
            RequestedMessages = std::max(200, std::atoi(argv[i] + 11));
        if (std::string_view(argv[i]) == "--scripts-only")
            scriptsOnly = true;
        if (std::string_view(argv[i]) == "--no-peer")
            WithoutPeer = true;
    }
    ScriptCorpusBench();
    if (scriptsOnly) {
        std::filesystem::remove_all(Folder());
        return 0;
    }
    BuildStores();
    const int count = MessageCount();

    const std::vector<int> offsets {0, 5000 < count ? 5000 : count / 2, count - 50};
    for (TMailMessageSortField field : {mmsReceived, mmsSender}) {
        const std::string fieldName = field == mmsReceived ? "date" : "sender";
        for (int offset : offsets) {
            const std::string suffix = fieldName + "/" + std::to_string(offset);
            benchmark::RegisterBenchmark(("page/" + suffix).c_str(),
                [=](benchmark::State& s) { PageBench(s, field, offset, true); })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("bare/" + suffix).c_str(),
                [=](benchmark::State& s) { BarePageBench(s, field, offset, true); })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("bare-ids/" + suffix).c_str(),
                [=](benchmark::State& s) { BarePageBench(s, field, offset, false); })->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("page_with_count/date/0",
        [](benchmark::State& s) { PageBench(s, mmsReceived, 0, false); })->Unit(benchmark::kMillisecond);
    const std::string prefix(RareWord.substr(0, 8));
    const std::string twoWords = std::string(RareWord) + " Projekt";
    benchmark::RegisterBenchmark("search/word", [](benchmark::State& s) { SearchBench(s, RareWord); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/prefix", [=](benchmark::State& s) { SearchBench(s, prefix); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/two-words", [=](benchmark::State& s) { SearchBench(s, twoWords); })->Unit(benchmark::kMillisecond);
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

    std::printf("\nPage of 50 against the bare indexed query with the same columns (goal: at most 2, first page under "
                "20 ms), and against the bare indexed id query:\n");
    for (const std::string field : {"date", "sender"})
        for (int offset : offsets) {
            const std::string suffix = field + "/" + std::to_string(offset);
            if (Measured.count("page/" + suffix) && Measured.count("bare/" + suffix) && Measured.count("bare-ids/" + suffix))
                std::printf("  %-14s %8.2f ms vs %8.2f ms  ratio %.2f;  ids only %8.3f ms  ratio %.1f\n", suffix.c_str(),
                    Measured["page/" + suffix], Measured["bare/" + suffix], Measured["page/" + suffix] / Measured["bare/" + suffix],
                    Measured["bare-ids/" + suffix], Measured["page/" + suffix] / Measured["bare-ids/" + suffix]);
        }
    std::printf("  first page with its count: %.2f ms\n", Measured["page_with_count/date/0"]);
    std::printf("Search, first page with its count (goal: under 50 ms): word in 1%% %.2f ms, prefix %.2f ms, two words %.2f ms\n",
        Measured["search/word"], Measured["search/prefix"], Measured["search/two-words"]);

    // The missing word, against one bare LIKE scan of the same rows, in rounds (see
    // TimeInRounds), with the parts of the search on their own.
    const auto times = TimeInRounds({MissingSearch, BareScan, [] { SearchPart(0); }, [] { SearchPart(1); },
                                        [] { SearchPart(2); }},
        MissingSearchRounds);
    const TRoundTimes& search = times[0];
    const TRoundTimes& bare = times[1];
    std::printf("Missing word (full text, then one substring pass) against one bare body_text LIKE scan; each once untimed, "
                "then %d rounds, the order turning each round (least and median ms):\n",
        MissingSearchRounds);
    std::printf("  search %.2f / %.2f ms vs bare scan %.2f / %.2f ms: ratio %.2f least, %.2f median (goal: at most 1)\n",
        search.Min(), search.Median(), bare.Min(), bare.Median(), search.Min() / bare.Min(), search.Median() / bare.Median());
    const char* const partNames[] = {"full-text count", "substring count over the body", "over the seven searched columns"};
    std::printf("  its parts, against the same bare scan (least / median ms, ratio of the medians):");
    for (int part = 0; part < 3; ++part) {
        const TRoundTimes& t = times[2 + static_cast<size_t>(part)];
        std::printf("%s %s %.2f / %.2f ms (%.2f)", part == 0 ? "" : ",", partNames[part], t.Min(), t.Median(), t.Median() / bare.Median());
    }
    std::printf("\n");

    Repo.Repository.reset();
    Repo.Database.reset();
    Peer.Connection.Close();
    std::filesystem::remove_all(Folder());
    benchmark::Shutdown();
    return 0;
}
