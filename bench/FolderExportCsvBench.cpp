// "Ordner exportieren" as CSV: the messages of one folder of an encrypted store (100,000
// by default; --messages=N sets another number) exported as the command exports them
// (ExportFolderToCsv: one query of the exported columns, each row written as it is
// read), against the csv module of Debian's python3 writing the same rows
// (every field quoted, ";" between fields, CR LF after each row) in the same run.
// python3 gets the rows from a file written beforehand and times only its writing. Both
// outputs are compared byte for byte (ours without its byte-order mark and its header
// line, which is not quoted). Each side runs five times; the medians are shown. The
// earlier road (the list records read whole, then written) and the read with bodies are
// shown beside it, each with a check that it gives the same file.
// Goal: at most 2x python's time, for the whole command.
//
//   cmake --preset release && cmake --build build-release --target FolderExportCsvBench
//   build-release/bin/FolderExportCsvBench [--messages=N]

#include "Core/Ids.h"
#include "Infrastructure/Files/MessageFiles.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

using Clock = std::chrono::steady_clock;

const std::string StoreKey = "folder-export-bench-key-0123456789abcdefghijklmnopqrstuvwxyz";

double MillisecondsSince(Clock::time_point AStart) { return std::chrono::duration<double, std::milli>(Clock::now() - AStart).count(); }

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

const char* const ExportSenders[][2] = {
    { "J\u00fcrgen M\u00fcller", "juergen.mueller@beispiel.de" },
    { "Bj\u00f6rn Schr\u00f6der", "b.schroeder@firma.de" },
    { "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", "ivan@example.ru" },
    { "\u738b\u4f1f", "wang.wei@example.cn" },
    { "Anna \"Anni\" Schmidt", "anna.schmidt@example.com" },
    { "", "noreply@shop.example" },
};
const char* const ExportSubjects[] = { "Angebot f\u00fcr das n\u00e4chste Quartal", "Re: Besprechung; Donnerstag",
    "\u0421\u0447\u0451\u0442 \u2116", "Ihre Bestellung wurde versandt", "Weekly report", "Gr\u00fc\u00dfe aus M\u00fcnchen" };
const char* const ExportWords[] = { "der", "die", "und", "Projekt", "Termin", "Rechnung", "bitte", "Zahlung", "Kunde",
    "Lieferung", "report", "meeting", "budget", "Angebot", "freundlichen", "Anhang", "Vertrag", "\"Zitat\"", "M\u00f6glichkeit",
    "Gr\u00fc\u00dfen", "f\u00fcr", "\u00fcber", "Ma\u00dfnahme", "\u043f\u0440\u0438\u0432\u0435\u0442" };

TMailMessage GeneratedMessage(int AIndex, const Core::TEntityId& AAccount, const Core::TEntityId& AFolder)
{
    std::mt19937 random(static_cast<unsigned>(AIndex) * 2654435761u);
    TMailMessage m;
    m.Id = Core::NewEntityId();
    m.AccountId = AAccount;
    m.FolderId = AFolder;
    m.ConversationId = Core::NewEntityId();
    m.ServerId = std::to_string(100000 + AIndex);
    m.InternetMessageId = "<" + m.Id + "@example.com>";
    const auto& sender = ExportSenders[random() % std::size(ExportSenders)];
    m.FromName = sender[0];
    m.FromAddress = sender[1];
    m.ToAddresses = "Benutzer <user@example.com>";
    m.Subject = std::string(ExportSubjects[random() % std::size(ExportSubjects)]) + " " + std::to_string(AIndex);
    const size_t bodySize = 2048 + random() % (6 * 1024);
    std::string body;
    while (body.size() < bodySize) {
        body += ExportWords[random() % std::size(ExportWords)];
        body += (random() % 12 == 0) ? ".\r\n" : " ";
    }
    m.BodyText = body;
    m.Preview = body.substr(0, 200);
    m.ReceivedUtc = Core::TDateTime::Encode(2020, 1, 1).AddMinutes(static_cast<int64_t>(AIndex) * 7 + random() % 5);
    m.SentUtc = m.ReceivedUtc.AddMinutes(-1);
    m.IsRead = random() % 3 != 0;
    m.IsFlagged = random() % 20 == 0;
    return m;
}

std::string FileText(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The export's rows after its header line.
std::string CsvRowsOf(const std::string& APath)
{
    const std::string text = FileText(APath);
    const size_t end = text.find("\r\n");
    return end == std::string::npos ? std::string() : text.substr(end + 2);
}

// The rows python3 writes: the fields as the export writes them before quoting (line
// ends already blanks), \x1f between fields and \x1e after each row.
void WritePeerRows(const std::string& ACsv, const std::string& APath)
{
    // Read back from our own output: every field is quoted, so the fields are the
    // quoted runs with doubled quotes undone.
    std::string rows;
    size_t i = 0;
    bool first = true;
    while (i < ACsv.size()) {
        if (ACsv[i] == '\r' && i + 1 < ACsv.size() && ACsv[i + 1] == '\n') {
            rows += '\x1e';
            first = true;
            i += 2;
            continue;
        }
        if (ACsv[i] == ';') {
            ++i;
            continue;
        }
        if (ACsv[i] != '"')
            throw std::runtime_error("unexpected CSV byte");
        if (!first)
            rows += '\x1f';
        first = false;
        ++i;
        while (i < ACsv.size()) {
            if (ACsv[i] == '"' && i + 1 < ACsv.size() && ACsv[i + 1] == '"') {
                rows += '"';
                i += 2;
            } else if (ACsv[i] == '"') {
                ++i;
                break;
            } else
                rows += ACsv[i++];
        }
    }
    std::ofstream(APath, std::ios::binary) << rows;
}

double PythonWriteMs(const std::string& ARows, const std::string& AOutput)
{
    const std::string script = "import csv,sys,time\n"
                               "data=open(sys.argv[1],encoding='utf-8',newline='').read()\n"
                               "rows=[r.split('\\x1f') for r in data.split('\\x1e') if r]\n"
                               "t=time.perf_counter()\n"
                               "with open(sys.argv[2],'w',encoding='utf-8',newline='') as f:\n"
                               "    w=csv.writer(f,delimiter=';',quoting=csv.QUOTE_ALL,lineterminator='\\r\\n')\n"
                               "    w.writerows(rows)\n"
                               "print((time.perf_counter()-t)*1000)\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + ARows + "' '" + AOutput + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double ms = -1;
    if (std::fscanf(pipe, "%lf", &ms) != 1)
        ms = -1;
    pclose(pipe);
    return ms;
}

}

int main(int argc, char** argv)
{
    int count = 100000;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--messages="))
            count = std::max(100, std::atoi(argv[i] + 11));
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-folder-export-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path folder(pattern);

    TVelmoraDatabase database;
    database.Open((folder / "profil.vdb").string(), true, vwpBackground, StoreKey);
    auto repository = TSqliteMailRepository::Create(&database.Connection());
    const Core::TEntityId account = Core::NewEntityId();
    auto insert = database.Connection().Prepare("INSERT INTO accounts (id, display_name, email_address, provider, created_utc, "
                                                "updated_utc) VALUES (:id, 'Bench', 'user@example.com', 'imap', '', '')");
    insert.BindText(":id", account);
    insert.Execute();
    TMailFolder inbox;
    inbox.Id = Core::NewEntityId();
    inbox.AccountId = account;
    inbox.DisplayName = "Posteingang";
    inbox.Kind = mfkInbox;
    inbox.ServerId = "INBOX";
    repository->SaveFolder(inbox);
    const Clock::time_point filling = Clock::now();
    for (int first = 0; first < count; first += 500) {
        auto batch = repository->BeginWriteBatch(account);
        for (int i = first; i < std::min(count, first + 500); ++i)
            repository->SaveMessage(GeneratedMessage(i, account, inbox.Id));
        batch->Commit();
    }
    std::printf("store: %d messages in one folder, encrypted, filled in %.1f s\n", count, MillisecondsSince(filling) / 1000);

    const std::string ours = (folder / "ordner.csv").string();
    const std::string rows = (folder / "rows.bin").string();
    const std::string theirs = (folder / "python.csv").string();
    std::vector<double> command, python;
    for (int run = 0; run < 5; ++run) {
        const Clock::time_point start = Clock::now();
        ExportFolderToCsv(*repository, inbox.Id, ours);
        command.push_back(MillisecondsSince(start));
        if (run == 0) {
            WritePeerRows(CsvRowsOf(ours), rows);
        }
        python.push_back(PythonWriteMs(rows, theirs));
    }
    const std::string text = CsvRowsOf(ours);
    const bool same = text == FileText(theirs);
    const size_t exported = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // The earlier road: the list records read whole, then written.
    std::vector<double> read, write, records;
    bool recordsSame = true;
    for (int run = 0; run < 3; ++run) {
        const Clock::time_point start = Clock::now();
        const std::vector<TMailMessage> messages = repository->GetMessageSummaries(inbox.Id, "");
        read.push_back(MillisecondsSince(start));
        const Clock::time_point writing = Clock::now();
        const std::string byRecords = (folder / "liste.csv").string();
        ExportMessagesToCsv(messages, byRecords);
        write.push_back(MillisecondsSince(writing));
        records.push_back(MillisecondsSince(start));
        recordsSame = recordsSame && CsvRowsOf(byRecords) == text;
    }
    // The same rows read with their bodies, which the export does not write.
    std::vector<double> full;
    bool fullSame = true;
    for (int run = 0; run < 3; ++run) {
        const Clock::time_point start = Clock::now();
        const std::vector<TMailMessage> messages = repository->GetMessages(inbox.Id, "");
        full.push_back(MillisecondsSince(start));
        const std::string bodies = (folder / "mit-inhalt.csv").string();
        ExportMessagesToCsv(messages, bodies);
        fullSame = fullSame && CsvRowsOf(bodies) == text;
    }
    std::printf("csv: %zu rows, %.1f MB; python3's file %s\n", exported, static_cast<double>(text.size()) / 1e6,
        same ? "is byte for byte the same" : "DIFFERS");
    std::printf("  command %.1f ms, python3 csv.writer %.1f ms\n", Median(command), Median(python));
    std::printf("  ratio command / python csv: %.2f (goal: at most 2.00)\n", Median(command) / Median(python));
    std::printf("  the list records read whole, then written: %.1f ms (read %.1f ms + write %.1f ms), the same CSV: %s\n",
        Median(records), Median(read), Median(write), recordsSame ? "yes" : "NO");
    std::printf("  reading the messages with their bodies instead: %.1f ms (%.1fx the summaries), the same CSV: %s\n",
        Median(full), Median(full) / Median(read), fullSame ? "yes" : "NO");
    std::filesystem::remove_all(folder);
    return same && recordsSame && fullSame ? 0 : 2;
}
