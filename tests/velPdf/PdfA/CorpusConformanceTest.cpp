// The validator over the published PDF/A conformance files (../shared/corpora/pdfa-conformance):
// every file of a flavour folder is validated for that flavour, in this process, and judged by
// its name. A -pass- file must give no finding at all; a -fail- file must give a finding of the
// clause in its name. Every file the validator disagrees with stands in
// corpus-disagreements.tsv with its reason; the test fails on a disagreement missing there and
// on an entry whose file now agrees, so the table stays true.
//
// VELMORA_PDFA_CORPUS_WRITE=FILE writes the table as it would have to be (the reasons of
// entries that stay are kept, new ones read "open") and prints the figures per flavour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Flavour.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;

namespace {

namespace fs = std::filesystem;

struct TCorpusFile {
    std::string Path; // relative to the corpus folder
    std::string Key;  // the flavour folder and the file name, which name a file once: the tables' key
    TpdfAFlavour Flavour;
    std::string Clause;
    bool Pass = false;
};

struct TVerdict {
    bool Agrees = false;
    std::string What; // "rejected" (a pass file), "accepted" (a fail file) or "error"
    std::string Detail;
};

struct TTableEntry {
    std::string What;
    std::string Reason;
};

std::string CorpusDir() { return VELMORA_PDFA_CORPUS_DIR; }
std::string TablePath() { return VELMORA_TEST_DATA_DIR "/PdfA/corpus-disagreements.tsv"; }

// The flavour of a top folder such as PDF_A-2b or PDF_A-4; PDF/UA and the others have none.
bool FlavourOfFolder(const std::string& AFolder, TpdfAFlavour& AFlavour)
{
    if (AFolder.rfind("PDF_A-", 0) != 0)
        return false;
    return TpdfAFlavour::TryParse(AFolder.substr(6), AFlavour);
}

std::vector<TCorpusFile> CorpusFiles()
{
    static const std::regex name(R"((\d+(?:-\d+)*)-t\d+-(pass|fail)-[A-Za-z0-9]+\.pdf$)");
    std::vector<TCorpusFile> files;
    const fs::path root(CorpusDir());
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), root);
        TCorpusFile file;
        if (!FlavourOfFolder(relative.begin()->string(), file.Flavour))
            continue;
        std::smatch m;
        const std::string leaf = relative.filename().string();
        if (!std::regex_search(leaf, m, name))
            continue;
        file.Path = relative.string();
        file.Key = relative.begin()->string() + "/" + leaf;
        file.Clause = m[1].str();
        std::replace(file.Clause.begin(), file.Clause.end(), '-', '.');
        file.Pass = m[2].str() == "pass";
        files.push_back(file);
    }
    std::sort(files.begin(), files.end(), [](const TCorpusFile& A, const TCorpusFile& B) { return A.Path < B.Path; });
    return files;
}

// The clauses that the rule table names for a part.
std::set<std::string> CoveredClauses(int32_t APart)
{
    std::set<std::string> clauses;
    for (int rule = 0; rule < PdfARuleCount; ++rule) {
        const std::string cell = PdfARuleRow(rule).Cells[APart - 1];
        if (!cell.empty())
            clauses.insert(cell.substr(0, cell.rfind('-')));
    }
    return clauses;
}

TVerdict Judge(const TCorpusFile& AFile)
{
    TVerdict verdict;
    std::vector<TpdfAIssue> issues;
    try {
        auto doc = TpdfDocument::LoadFromFile(CorpusDir() + "/" + AFile.Path);
        issues = PdfAValidateFlavour(doc.get(), AFile.Flavour);
    } catch (const std::exception& e) {
        verdict.What = "error";
        verdict.Detail = e.what();
        return verdict;
    }
    std::string rules;
    bool clauseFound = false;
    for (const TpdfAIssue& issue : issues) {
        rules += (rules.empty() ? "" : " ") + issue.Rule();
        clauseFound = clauseFound || issue.Clause == AFile.Clause;
    }
    verdict.Agrees = AFile.Pass ? issues.empty() : clauseFound;
    verdict.What = AFile.Pass ? "rejected" : "accepted";
    verdict.Detail = rules;
    return verdict;
}

std::map<std::string, TTableEntry> ReadTable()
{
    std::map<std::string, TTableEntry> table;
    std::ifstream in(TablePath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream cells(line);
        std::string path;
        TTableEntry entry;
        std::getline(cells, path, '\t');
        std::getline(cells, entry.What, '\t');
        std::getline(cells, entry.Reason);
        table[path] = entry;
    }
    return table;
}

struct TFigures {
    int Files = 0, Agree = 0, Covered = 0, CoveredAgree = 0, ValidRejected = 0, InvalidAccepted = 0, CoveredInvalidAccepted = 0;
};

TEST(PdfACorpus, ValidatorAgreesWithTheConformanceFilesSaveTheListedDisagreements)
{
    if (!fs::is_directory(CorpusDir()))
        GTEST_SKIP() << "no conformance files at " << CorpusDir();
    const std::vector<TCorpusFile> files = CorpusFiles();
    ASSERT_GT(files.size(), 1000u) << "the conformance files are not all there";
    const std::map<std::string, TTableEntry> table = ReadTable();
    std::map<int32_t, std::set<std::string>> covered;
    std::map<std::string, TFigures> figures;
    std::ostringstream written;
    written << "# Conformance files the validator disagrees with: flavour folder/file name, verdict (accepted: a fail file\n"
               "# without a finding of its clause; rejected: a pass file with findings; error: not read),\n"
               "# reason (\"scope:\" where the validator leaves the test out on purpose, such files do not\n"
               "# count as covered; \"open:\" for a fault not yet mended).\n";
    std::set<std::string> seen;
    for (const TCorpusFile& file : files) {
        if (!covered.count(file.Flavour.Part))
            covered[file.Flavour.Part] = CoveredClauses(file.Flavour.Part);
        // A file counts as covered when the rule table names its clause and the table does not
        // leave it out of the validator's scope.
        const auto entry = table.find(file.Key);
        const bool inScope = entry == table.end() || entry->second.Reason.rfind("scope:", 0) != 0;
        const bool isCovered = inScope && covered[file.Flavour.Part].count(file.Clause) > 0;
        const TVerdict verdict = Judge(file);
        TFigures& f = figures[file.Flavour.Code()];
        ++f.Files;
        f.Agree += verdict.Agrees;
        f.Covered += isCovered;
        f.CoveredAgree += isCovered && verdict.Agrees;
        if (!verdict.Agrees) {
            f.ValidRejected += file.Pass;
            f.InvalidAccepted += !file.Pass;
            f.CoveredInvalidAccepted += !file.Pass && isCovered;
        }
        seen.insert(file.Key);
        if (verdict.Agrees) {
            EXPECT_TRUE(entry == table.end()) << file.Path << " agrees now: remove its entry from the table";
            continue;
        }
        if (entry == table.end()) {
            ADD_FAILURE() << file.Path << " " << verdict.What << " (" << verdict.Detail << ") is not in the table";
            written << file.Key << '\t' << verdict.What << '\t' << "open: " << verdict.Detail << "\n";
            continue;
        }
        EXPECT_EQ(entry->second.What, verdict.What) << file.Path << " (" << verdict.Detail << ")";
        written << file.Key << '\t' << verdict.What << '\t' << entry->second.Reason << "\n";
    }
    for (const auto& [path, entry] : table) {
        EXPECT_TRUE(seen.count(path)) << path << " stands in the table but is no conformance file";
        // A valid file may be refused only where the validator's stated scope says so.
        EXPECT_FALSE(entry.What == "rejected" && entry.Reason.rfind("scope:", 0) != 0) << path << ": a valid file is rejected";
    }
    if (const char* out = std::getenv("VELMORA_PDFA_CORPUS_WRITE")) {
        std::ofstream(out) << written.str();
        for (const auto& [code, f] : figures)
            std::cout << code << ": " << f.Agree << "/" << f.Files << " agree, covered " << f.CoveredAgree << "/" << f.Covered
                      << ", valid rejected " << f.ValidRejected << ", invalid accepted " << f.InvalidAccepted << " (covered "
                      << f.CoveredInvalidAccepted << ")\n";
    }
}

}

namespace {

// The page text as pdftotext gives it, without white space.
std::string CorpusText(const std::string& AFile)
{
    const velPdf::Test::TCommandResult r = velPdf::Test::RunCommand("pdftotext " + velPdf::Test::Quote(AFile) + " - 2>/dev/null");
    std::string text;
    for (char c : r.Output)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            text += c;
    return text;
}

}

// The converter over the same files, each to the flavour of its folder: what it writes is read
// back and validated. A file it cannot make valid stands in converter-failures.tsv ("invalid"
// and the reason; the tool then exits 4 with the findings); every other output must have no
// finding. Every 25th output also passes qpdf --check and keeps its page text (pdftotext: the
// text before is contained in the text after, white space aside) unless the table says why
// not ("text" and the reason). The files are taken in six slices, so that the test program's
// shards share the work.
class PdfACorpusConverter : public testing::TestWithParam<int> {};

TEST_P(PdfACorpusConverter, OutputValidates)
{
    constexpr int Slices = 6;
    if (!fs::is_directory(CorpusDir()))
        GTEST_SKIP() << "no conformance files at " << CorpusDir();
    const std::vector<TCorpusFile> files = CorpusFiles();
    std::map<std::pair<std::string, std::string>, std::string> table; // (path, kind) to reason
    {
        std::ifstream in(VELMORA_TEST_DATA_DIR "/PdfA/converter-failures.tsv");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream cells(line);
            std::string path, kind, reason;
            std::getline(cells, path, '\t');
            std::getline(cells, kind, '\t');
            std::getline(cells, reason);
            table[{path, kind}] = reason;
        }
    }
    if (GetParam() == 0) {
        for (const auto& [key, reason] : table)
            EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&key = key](const TCorpusFile& AFile) { return AFile.Key == key.first; }))
                << key.first << " stands in the table but is no conformance file";
    }
    velPdf::Test::TTempDir dir;
    std::ostringstream written;
    for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += Slices) {
        const TCorpusFile& file = files[i];
        const std::string out = dir.File("out.pdf");
        std::string findings;
        try {
            auto doc = TpdfDocument::LoadFromFile(CorpusDir() + "/" + file.Path);
            PdfAConvertDocument(doc.get(), TpdfAConvertOptions::Create(file.Flavour));
            doc->SaveToFile(out);
            auto back = TpdfDocument::LoadFromFile(out);
            for (const TpdfAIssue& issue : PdfAValidateFlavour(back.get(), file.Flavour))
                findings += (findings.empty() ? "" : " ") + issue.Rule();
        } catch (const std::exception& e) {
            findings = std::string("error: ") + e.what();
        }
        const auto invalid = table.find({file.Key, "invalid"});
        if (!findings.empty()) {
            EXPECT_TRUE(invalid != table.end()) << file.Path << ": the output has findings " << findings;
            written << file.Key << "\tinvalid\t" << (invalid != table.end() ? invalid->second : "open: " + findings) << "\n";
            continue;
        }
        EXPECT_TRUE(invalid == table.end()) << file.Path << " converts to valid PDF/A now: remove its entry";
        if (i % 25 != 0)
            continue;
        EXPECT_EQ(velPdf::Test::RunCommand("qpdf --check " + velPdf::Test::Quote(out)).ExitCode, 0) << file.Path;
        const std::string before = CorpusText(CorpusDir() + "/" + file.Path), after = CorpusText(out);
        const auto text = table.find({file.Key, "text"});
        const bool kept = after.find(before) != std::string::npos;
        EXPECT_EQ(kept, text == table.end()) << file.Path << ": " << before << " became " << after;
        if (!kept)
            written << file.Key << "\ttext\t" << (text != table.end() ? text->second : "open: " + before + " became " + after) << "\n";
    }
    if (const char* path = std::getenv("VELMORA_PDFA_CONVERTER_WRITE"))
        std::ofstream(std::string(path) + "." + std::to_string(GetParam())) << written.str();
}

INSTANTIATE_TEST_SUITE_P(Slices, PdfACorpusConverter, testing::Range(0, 6));
