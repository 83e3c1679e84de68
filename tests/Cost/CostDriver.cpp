// The cost check's program: "CostDriver check ENTRY..." runs each entry's shapes in a
// child of its own under valgrind's callgrind ("CostDriver run ENTRY"), reads the
// instruction count of every run from callgrind's dumps and the peak of live heap bytes
// from the child's figures, and judges them; "CostDriver fuzz-targets FOLDER" fails for
// a fuzz target of FOLDER without shapes in the table. "CostDriver list" names the entries.
//
// The child measures only the runs themselves: callgrind starts with its instrumentation
// off (start-up and Qt run at full speed), turns it on once before the first shape, and
// each run's figure is what every thread executed between a dump of the counts just
// before it and the dump after it. The instrumentation then stays on: switching it off
// and on around each run made valgrind throw away every translated block each time and
// translate the same code again for the next run, which took more than half of the
// check's time. (Switching callgrind's collection instead would keep the blocks but
// counts only the thread that switches it: the runs that work on threads of their own
// would count nearly nothing.) Before a shape's measured runs, one unmeasured run at N
// warms what the entry builds once (fonts, glyphs, tables, caches).

#include "CostCheck.h"
#include "CostRoads.h"
#include "CountingHeap.h"
#include "FuzzReplayTargets.h"

#include "HtmlViewer/Text/QtTextBackend.h"

#include <QtWidgets/QApplication>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace CostCheck {

const char* ShapeKindName(TShapeKind AKind)
{
    switch (AKind) {
    case skRepeat: return "repeat";
    case skNest: return "nest";
    case skWiden: return "widen";
    case skLong: return "long";
    case skUnterminated: return "unterminated";
    case skNames: return "names";
    }
    return "?";
}

namespace {

std::string Numbered(const std::string& AUnit, size_t ANumber)
{
    static const std::string binary = "{#u32}";
    std::string out;
    size_t from = 0;
    for (size_t mark = AUnit.find('#'); mark != std::string::npos; mark = AUnit.find('#', from)) {
        if (mark > 0 && AUnit.compare(mark - 1, binary.size(), binary) == 0) {
            out.append(AUnit, from, mark - 1 - from);
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>((ANumber >> (8 * i)) & 0xFF);
            from = mark - 1 + binary.size();
        } else {
            out.append(AUnit, from, mark - from);
            out += std::to_string(ANumber);
            from = mark + 1;
        }
    }
    out.append(AUnit, from, std::string::npos);
    return out;
}

}

std::string ShapeId(const TShape& AShape) { return std::string(ShapeKindName(AShape.Kind)) + "." + AShape.Name; }

std::string ShapeInput(const TShape& AShape, size_t ABytes)
{
    // The units first, to know their count and bytes; numbers start at 10 so that they
    // never meet the small numbers of the frames.
    std::string units;
    std::string closes;
    std::string thirds;
    size_t count = 0;
    const bool grows = !AShape.Unit.empty() || !AShape.Close.empty() || !AShape.Third.empty();
    while (grows && units.size() + closes.size() + thirds.size() < ABytes) {
        units += Numbered(AShape.Unit, count + 10);
        if (!AShape.Close.empty())
            closes += Numbered(AShape.Close, count + 10);
        if (!AShape.Third.empty())
            thirds += Numbered(AShape.Third, count + 10);
        ++count;
    }
    std::string head = AShape.Head;
    // Binary headers: the count of units and the whole input's size, big-endian.
    const auto bigEndian = [](uint64_t AValue, int ABytes) {
        std::string out;
        for (int i = ABytes - 1; i >= 0; --i)
            out += static_cast<char>((AValue >> (8 * i)) & 0xFF);
        return out;
    };
    if (const size_t at = head.find("{@count16be}"); at != std::string::npos)
        head.replace(at, 12, bigEndian(count, 2));
    std::string rest = units + AShape.Middle + closes + AShape.Between + thirds + AShape.Tail;
    if (const size_t at = head.find("{@size32be}"); at != std::string::npos)
        head.replace(at, 11, bigEndian(head.size() - 11 + 4 + rest.size(), 4));
    else if (const size_t at = head.find('@'); at != std::string::npos)
        head.replace(at, 1, std::to_string(units.size()));
    return head + rest;
}

TFuzzEntry FuzzTarget(std::string_view AStem)
{
    for (const VelmoraFuzz::TReplayTarget& target : VelmoraFuzz::ReplayTargets)
        if (AStem == target.Name)
            return target.Run;
    return nullptr;
}

}

using namespace CostCheck;

namespace {

constexpr int Sizes[] = { 0, 1, 2, 4 };

// Whether AShape is among the comma-separated shape ids of AOnly (all when empty).
bool Selected(const std::string& AOnly, const TShape& AShape)
{
    return AOnly.empty() || ("," + AOnly + ",").find("," + ShapeId(AShape) + ",") != std::string::npos;
}

const TEntry* FindEntry(std::string_view AName)
{
    for (const TEntry& entry : Entries())
        if (entry.Name == AName)
            return &entry;
    return nullptr;
}

void RunGuarded(const TEntry& AEntry, const std::string& AInput)
{
    try {
        AEntry.Run(AInput);
    } catch (const std::exception&) {
        // A refusal is an answer; its cost is what counts.
    }
}

// N of the entry times VELMORA_COST_SCALE (a whole number, 1 when unset): the check at
// larger sizes by hand, where CI's sizes keep it short.
size_t EntryBytes(const TEntry& AEntry)
{
    const char* scale = std::getenv("VELMORA_COST_SCALE");
    const long factor = scale != nullptr ? std::strtol(scale, nullptr, 10) : 1;
    return AEntry.Bytes * static_cast<size_t>(std::max(1L, factor));
}

// The child under callgrind: every shape at 0, N, 2N and 4N; one line of figures per run.
int RunEntry(const TEntry& AEntry, const std::string& AShape)
{
    const size_t bytes = EntryBytes(AEntry);
    // Once, after the start-up: from here on every block is translated with callgrind's
    // instrumentation and kept.
    CALLGRIND_START_INSTRUMENTATION;
    for (const TShape& shape : AEntry.Shapes) {
        if (!Selected(AShape, shape))
            continue;
        // One unit more than N: the same roads, and a text of its own, so that no cache
        // of the entry's (layouts and scenes are kept by their text) answers a measured run.
        auto inputOf = [&](size_t ABytes) {
            return AEntry.Prepare ? AEntry.Prepare(ShapeInput(shape, ABytes)) : ShapeInput(shape, ABytes);
        };
        RunGuarded(AEntry, inputOf(bytes + 1));
        // The inputs are made before the runs. What lies between two runs is not counted:
        // the counts start afresh before each run and are written after it.
        std::vector<std::string> inputs;
        for (const int size : Sizes)
            inputs.push_back(inputOf(bytes * size));
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string& input = inputs[i];
            const std::string label = ShapeId(shape) + "/" + std::to_string(Sizes[i]);
            ClearProgramCaches();
            CostHeap::ResetPeak();
            const int64_t base = CostHeap::LiveBytes();
            // A dump starts every thread's count afresh (the zeroing only the calling
            // thread's): what other threads did since the last run (its warm-up, the
            // building of this input) stays out of the figure.
            CALLGRIND_DUMP_STATS_AT("between runs");
            CALLGRIND_ZERO_STATS;
            RunGuarded(AEntry, input);
            CALLGRIND_DUMP_STATS_AT(label.c_str());
            std::printf("figure %s %zu %lld\n", label.c_str(), input.size(),
                static_cast<long long>(CostHeap::PeakBytes() - base));
            std::fflush(stdout);
        }
    }
    return 0;
}

struct TRun {
    size_t Bytes = 0;
    long long Heap = -1;
    long long Instructions = -1;
};

// "desc: Trigger: Client Request: LABEL" and "summary:" of every dump: what all threads
// executed since the dump before it ("totals:" also holds the costs of the calls still
// open when the counts were zeroed).
void ReadDumps(const fs::path& AFolder, std::map<std::string, TRun>& ARuns)
{
    for (const fs::directory_entry& file : fs::directory_iterator(AFolder)) {
        if (file.path().filename().string().rfind("cg.out", 0) != 0)
            continue;
        std::ifstream in(file.path());
        std::string line, label;
        long long total = -1;
        while (std::getline(in, line)) {
            static const std::string trigger = "desc: Trigger: Client Request: ";
            if (line.rfind(trigger, 0) == 0)
                label = line.substr(trigger.size());
            else if (line.rfind("summary:", 0) == 0)
                total = std::atoll(line.c_str() + line.find(':') + 1);
        }
        if (!label.empty() && total >= 0 && ARuns.count(label))
            ARuns[label].Instructions = total;
    }
}

std::string Ratio(double A)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", A);
    return text;
}

struct TGrowth {
    double First = 0;
    double Second = 0;
    double Marginal = 0;
    bool Fails = false;
};

// The growth of a cost AC measured at 0, N, 2N and 4N bytes of units, per doubling of
// what the units add above the frame alone: First = (c2 - c0) / (c1 - c0) and Second =
// (c4 - c0) / (c2 - c0) (2 for linear work, 4 for quadratic). Beside them Marginal =
// (c4 - c2) / (c2 - c1), what the last 2N bytes add against the N before them, which the
// frame's own cost does not reach. A divisor is at least AFloor (per N bytes) and a
// quarter of the frame's cost, so that a run of almost nothing (a shape refused at once)
// makes no ratio of noise; where the cost fell from N to 2N (a limit of the entry cut the
// run short), 4N is judged against N over both doublings. A doubling fails where both of
// its figures pass 2.5: a cost that grows faster than its input raises both, while a
// step of the entry's (a limit reached, a cache filled) or the frame's constant bends
// only one. The first doubling also fails past 2.5 where the later figures stay above
// 2.25, so that growth the frame's constant hides at 4N still shows.
TGrowth Growth(const std::array<double, 4>& AC, double AFloor)
{
    const double floor = std::max(AFloor, AC[0] / 4);
    TGrowth growth;
    growth.First = (AC[2] - AC[0]) / std::max(AC[1] - AC[0], floor);
    growth.Second = (AC[3] - AC[0]) / std::max(AC[2] - AC[0], floor);
    growth.Marginal = (AC[3] - AC[2]) / std::max(AC[2] - AC[1], floor);
    if (AC[2] < AC[1]) {
        growth.Second = std::sqrt(std::max(0.0, AC[3] - AC[0]) / std::max(AC[1] - AC[0], floor));
        growth.Marginal = growth.Second;
    }
    const double later = std::min(growth.Second, growth.Marginal);
    growth.Fails = later > 2.5 || (growth.First > 2.5 && later > 2.25);
    return growth;
}

struct TVerdict {
    std::string Row;
    bool Failed = false;
};

TVerdict Judge(const TEntry& AEntry, const TShape& AShape, const std::map<std::string, TRun>& ARuns)
{
    TRun runs[4];
    for (int i = 0; i < 4; ++i) {
        const auto found = ARuns.find(ShapeId(AShape) + "/" + std::to_string(Sizes[i]));
        if (found != ARuns.end())
            runs[i] = found->second;
    }
    TVerdict verdict;
    std::string why;
    for (const TRun& run : runs)
        if (run.Heap < 0 || run.Instructions < 0)
            why = "no figures (the child ended early)";
    double instructionGrowth[2] = { 0, 0 }, heapGrowth[2] = { 0, 0 };
    double heapPerByte = 0;
    if (why.empty()) {
        const double bytesN = static_cast<double>(runs[1].Bytes - runs[0].Bytes);
        const TGrowth instructions = Growth({ static_cast<double>(runs[0].Instructions),
            static_cast<double>(runs[1].Instructions), static_cast<double>(runs[2].Instructions),
            static_cast<double>(runs[3].Instructions) }, 64 * bytesN);
        const TGrowth heap = Growth({ static_cast<double>(runs[0].Heap), static_cast<double>(runs[1].Heap),
            static_cast<double>(runs[2].Heap), static_cast<double>(runs[3].Heap) }, 4 * bytesN + 65536);
        instructionGrowth[0] = instructions.First;
        instructionGrowth[1] = instructions.Second;
        heapGrowth[0] = heap.First;
        heapGrowth[1] = heap.Second;
        heapPerByte = static_cast<double>(runs[3].Heap - runs[0].Heap) / static_cast<double>(runs[3].Bytes - runs[0].Bytes);
        if (instructions.Fails)
            why += std::string(why.empty() ? "" : "; ") + "instructions grow " + Ratio(instructions.First) + " then "
                + Ratio(instructions.Second) + " per doubling (the last 2N bytes " + Ratio(instructions.Marginal)
                + " times the N before)";
        if (heap.Fails)
            why += std::string(why.empty() ? "" : "; ") + "heap grows " + Ratio(heap.First) + " then " + Ratio(heap.Second)
                + " per doubling (the last 2N bytes " + Ratio(heap.Marginal) + " times the N before)";
        if (heapPerByte > AEntry.HeapPerByte)
            why += std::string(why.empty() ? "" : "; ") + "heap " + Ratio(heapPerByte) + " bytes per input byte (bound "
                + Ratio(AEntry.HeapPerByte) + ")";
    }
    const TKnownFault* known = nullptr;
    for (const TKnownFault& fault : KnownFaults())
        if (AEntry.Name == fault.Entry && ShapeId(AShape) == fault.Shape)
            known = &fault;
    std::string result = why.empty() ? "ok" : "FAILS: " + why;
    if (known != nullptr && why.empty()) {
        result = std::string("PASSES but is listed as a known fault (") + known->Why + "): take it out of KnownFaults";
        verdict.Failed = true;
    } else if (known != nullptr) {
        result = std::string("known fault (") + known->Why + "): " + why;
    } else {
        verdict.Failed = !why.empty();
    }
    std::ostringstream row;
    row << "| " << AEntry.Name << " | " << ShapeId(AShape) << " | "
        << runs[3].Bytes << " | " << Ratio(instructionGrowth[0]) << " " << Ratio(instructionGrowth[1]) << " | "
        << Ratio(heapGrowth[0]) << " " << Ratio(heapGrowth[1]) << " | " << Ratio(heapPerByte) << " | "
        << runs[3].Instructions << " | " << runs[3].Heap << " | " << result << " |";
    verdict.Row = row.str();
    return verdict;
}

int CheckEntries(const char* ASelf, const std::vector<std::string>& ANames, const std::string& ATable)
{
    bool failed = false;
    std::ofstream table;
    if (!ATable.empty())
        table.open(ATable, std::ios::app);
    std::printf("| entry | shape | bytes at 4N | instructions growth (2N/N, 4N/2N) | heap growth (2N/N, 4N/2N) | heap "
                "bytes per byte | instructions at 4N | heap at 4N | result |\n");
    for (const std::string& given : ANames) {
        // "ENTRY" or "ENTRY/kind.shape[,kind.shape...]".
        const std::string name = given.substr(0, given.find('/'));
        const std::string only = given.find('/') == std::string::npos ? "" : given.substr(given.find('/') + 1);
        const TEntry* entry = FindEntry(name);
        if (entry == nullptr) {
            std::printf("%s: no such entry\n", name.c_str());
            failed = true;
            continue;
        }
        char pattern[] = "/tmp/velmora-cost-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            std::printf("%s: no temporary folder\n", name.c_str());
            return 1;
        }
        const fs::path folder(made);
        const std::string command = "valgrind --tool=callgrind --instr-atstart=no --dump-instr=no --dump-line=no "
                                    "--compress-strings=no --compress-pos=no --callgrind-out-file='"
            + (folder / "cg.out").string() + "' --log-file='" + (folder / "valgrind.log").string() + "' '" + ASelf
            + "' run '" + name + "' '" + only + "' > '" + (folder / "figures").string() + "'";
        const int status = std::system(command.c_str());
        std::map<std::string, TRun> runs;
        {
            std::ifstream in(folder / "figures");
            std::string word, label;
            TRun run;
            while (in >> word >> label >> run.Bytes >> run.Heap)
                if (word == "figure")
                    runs[label] = run;
        }
        ReadDumps(folder, runs);
        if (status != 0) {
            std::printf("%s: the child under valgrind ended with status %d; its log:\n", name.c_str(), status);
            std::ifstream log(folder / "valgrind.log");
            std::string line;
            while (std::getline(log, line))
                std::printf("  %s\n", line.c_str());
            failed = true;
        }
        for (const TShape& shape : entry->Shapes) {
            if (!Selected(only, shape))
                continue;
            const TVerdict verdict = Judge(*entry, shape, runs);
            std::printf("%s\n", verdict.Row.c_str());
            if (table.is_open())
                table << verdict.Row << "\n";
            failed = failed || verdict.Failed;
        }
        std::fflush(stdout);
        fs::remove_all(folder);
    }
    return failed ? 1 : 0;
}

// Every fuzz target of AFolder has an entry with shapes, and every fuzz entry a target.
int CheckFuzzTargets(const fs::path& AFolder)
{
    std::set<std::string> stems;
    for (const fs::directory_entry& file : fs::directory_iterator(AFolder)) {
        const std::string name = file.path().filename().string();
        const std::string suffix = "_fuzzer.cpp";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            stems.insert(name.substr(0, name.size() - suffix.size()));
    }
    bool failed = stems.empty();
    if (stems.empty())
        std::printf("%s: no fuzz targets found\n", AFolder.c_str());
    for (const std::string& stem : stems) {
        const TEntry* entry = FindEntry("Fuzz." + stem);
        if (entry == nullptr || entry->Shapes.empty()) {
            std::printf("fuzz target %s has no shapes in the cost table (tests/Cost/CostEntries.cpp)\n", stem.c_str());
            failed = true;
        }
    }
    for (const TEntry& entry : Entries()) {
        if (entry.Name.rfind("Fuzz.", 0) == 0 && !stems.count(entry.Name.substr(5))) {
            std::printf("cost entry %s names no fuzz target of %s\n", entry.Name.c_str(), AFolder.c_str());
            failed = true;
        } else if (entry.Name.rfind("Fuzz.", 0) == 0 && FuzzTarget(entry.Name.substr(5)) == nullptr) {
            std::printf("cost entry %s: the program holds no such target\n", entry.Name.c_str());
            failed = true;
        }
        std::set<std::string> names;
        for (const TShape& shape : entry.Shapes) {
            if (shape.Unit.empty() && shape.Close.empty() && shape.Third.empty()) {
                std::printf("cost entry %s: the shape %s has no unit to repeat\n", entry.Name.c_str(), ShapeId(shape).c_str());
                failed = true;
            }
            if (!names.insert(ShapeId(shape)).second) {
                std::printf("cost entry %s names the shape %s twice\n", entry.Name.c_str(), ShapeId(shape).c_str());
                failed = true;
            }
        }
    }
    for (const TKnownFault& fault : KnownFaults()) {
        const TEntry* entry = FindEntry(fault.Entry);
        const bool found = entry != nullptr
            && std::any_of(entry->Shapes.begin(), entry->Shapes.end(), [&](const TShape& s) { return ShapeId(s) == fault.Shape; });
        if (!found) {
            std::printf("known fault %s %s names no shape of the table\n", fault.Entry, fault.Shape);
            failed = true;
        }
    }
    if (!failed)
        std::printf("%zu fuzz targets, %zu entries with shapes\n", stems.size(), Entries().size());
    return failed ? 1 : 0;
}

}

int main(int argc, char** argv)
{
    const std::string verb = argc >= 2 ? argv[1] : "";
    if (verb == "list") {
        for (const TEntry& entry : Entries())
            std::printf("%s\n", entry.Name.c_str());
        return 0;
    }
    if (verb == "fuzz-targets" && argc == 3)
        return CheckFuzzTargets(argv[2]);
    if (verb == "check" && argc >= 3) {
        std::vector<std::string> names;
        std::string table;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc)
                table = argv[++i];
            else if (std::strcmp(argv[i], "--all") == 0)
                for (const TEntry& entry : Entries())
                    names.push_back(entry.Name);
            else
                names.emplace_back(argv[i]);
        }
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        return CheckEntries(self.c_str(), names, table);
    }
    if (verb == "run" && (argc == 3 || argc == 4)) {
        const TEntry* entry = FindEntry(argv[2]);
        if (entry == nullptr)
            return 2;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        HtmlViewer::UsePinnedFontConfiguration();
        static int qtArgc = 1;
        static char qtName[] = "CostDriver";
        static char* qtArgv[] = { qtName, nullptr };
        QApplication application(qtArgc, qtArgv);
        HtmlViewer::InstallQtTextBackend();
        const int status = RunEntry(*entry, argc == 4 ? argv[3] : "");
        std::fflush(stdout);
        // The caches of the program are not torn down one block at a time.
        std::_Exit(status);
    }
    std::fprintf(stderr, "usage: CostDriver list | fuzz-targets FOLDER | check [--table FILE] [--all | ENTRY[/kind.shape,...]...] | run ENTRY [kind.shape,...]\n");
    return 2;
}
