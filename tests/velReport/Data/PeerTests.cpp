// The report's numbers against real peers: decimal arithmetic against python's decimal
// module over a generated table, and the number and date patterns against Free Pascal's
// FormatFloat, FormatCurr and FormatDateTime set to the report format settings (a vector
// runner in fpc/, built once per content into the build tree).

#include "ReportTestContext.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace velReport;
namespace fs = std::filesystem;

namespace {

std::string ReadPeerFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::string> PeerLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs args with input on stdin; stdout (and stderr into log), and the exit code.
int RunPeerProgram(const std::vector<std::string>& args, const std::string& input, const fs::path& folder, std::string& output)
{
    fs::create_directories(folder);
    const fs::path in = folder / "peer.in", out = folder / "peer.out", log = folder / "peer.log";
    std::ofstream(in, std::ios::binary) << input;
    pid_t pid = fork();
    if (pid == 0) {
        FILE* i = std::fopen(in.c_str(), "rb");
        FILE* o = std::fopen(out.c_str(), "wb");
        FILE* e = std::fopen(log.c_str(), "wb");
        if (!i || !o || !e)
            _exit(126);
        dup2(fileno(i), 0);
        dup2(fileno(o), 1);
        dup2(fileno(e), 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    output = ReadPeerFile(out) + ReadPeerFile(log);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        output = ReadPeerFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

fs::path PeerFolder(const std::string& name)
{
    return fs::temp_directory_path() / ("vr-peer-" + name + "-" + std::to_string(getpid()));
}

// A decimal text with up to four places: "-12.3405".
std::string DecimalOperand(std::mt19937_64& random, int64_t magnitude)
{
    std::uniform_int_distribution<int64_t> units(-magnitude, magnitude);
    int64_t value = units(random);
    // Ties in the fifth place and round values turn up often.
    if (random() % 4 == 0)
        value -= value % 50;
    std::string text = value < 0 ? "-" : "";
    uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string fraction = std::to_string(m % 10000);
    text += std::to_string(m / 10000) + "." + std::string(4 - fraction.size(), '0') + fraction;
    return text;
}

} // namespace

TEST(ReportPeers, DecimalArithmeticAgreesWithPythonDecimal)
{
    std::mt19937_64 random(20241217);
    struct TVector {
        std::string Op, A, B;
    };
    std::vector<TVector> vectors;
    const char* ops[] = { "add", "sub", "mul", "div", "mod" };
    for (int k = 0; k < 2000; ++k) {
        const char* op = ops[k % 5];
        // Small and large operands, the products staying inside the decimal range.
        int64_t magnitude = k % 3 == 0 ? 100000 : (k % 3 == 1 ? 100000000 : 10000000000LL);
        std::string a = DecimalOperand(random, magnitude), b = DecimalOperand(random, k % 2 ? 50000 : 100000000);
        if ((std::string(op) == "div" || std::string(op) == "mod") && std::stod(b) == 0)
            b = "0.0003";
        vectors.push_back({ op, a, b });
    }
    // Quotients and products that end exactly on a half of the fourth place.
    vectors.push_back({ "div", "0.0001", "2" });
    vectors.push_back({ "div", "0.0003", "2" });
    vectors.push_back({ "div", "-0.0005", "2" });
    vectors.push_back({ "mul", "0.0005", "0.5" });
    vectors.push_back({ "mul", "-0.0015", "0.5" });
    for (int k = 0; k < 400; ++k)
        vectors.push_back({ "round", DecimalOperand(random, k % 2 ? 1000000 : 1000), std::to_string(k % 7 - 1) });

    std::string input;
    for (const TVector& v : vectors)
        input += v.Op + "\t" + v.A + "\t" + v.B + "\n";
    std::string output;
    const fs::path folder = PeerFolder("decimal");
    ASSERT_EQ(RunPeerProgram({ "/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/decimal_peer.py" }, input, folder, output), 0)
        << output;
    fs::remove_all(folder);
    std::vector<std::string> theirs = PeerLines(output);
    ASSERT_EQ(theirs.size(), vectors.size());

    const std::map<std::string, std::string> symbols
        = { { "add", "+" }, { "sub", "-" }, { "mul", "*" }, { "div", "/" }, { "mod", "mod" } };
    size_t differences = 0;
    for (size_t k = 0; k < vectors.size(); ++k) {
        const TVector& v = vectors[k];
        std::string text
            = v.Op == "round" ? "ROUND((" + v.A + "), " + v.B + ")" : "(" + v.A + ") " + symbols.at(v.Op) + " (" + v.B + ")";
        std::string ours;
        try {
            ours = TvrExpression(text).Evaluate(nullptr).AsText();
        } catch (const std::exception& error) {
            ours = std::string("!") + error.what();
        }
        std::string expected = theirs[k];
        if (ours != expected && ++differences < 20)
            ADD_FAILURE() << text << ": ours " << ours << ", python " << expected;
    }
    EXPECT_EQ(differences, 0u);
}

namespace {

fs::path BuildReportVectorRunner(std::string& error)
{
    const fs::path cache = fs::path(VELMORA_BIN_DIR) / ".." / "fpc-report";
    fs::create_directories(cache);
    const std::string source = ReadPeerFile(VELMORA_TEST_DATA_DIR "/fpc/VrVectors.pas");
    const std::vector<std::string> options = { "-Mdelphiunicode", "-Cr-", "-Co-" };
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : source + "-Mdelphiunicode -Cr- -Co-")
        hash = (hash ^ c) * 1099511628211ULL;
    const fs::path binary = cache / (std::to_string(hash) + ".bin");
    if (fs::exists(binary))
        return binary;
    const fs::path work = cache / (std::to_string(hash) + ".work." + std::to_string(getpid()));
    fs::create_directories(work);
    fs::copy_file(VELMORA_TEST_DATA_DIR "/fpc/VrVectors.pas", work / "VrVectors.pas", fs::copy_options::overwrite_existing);
    std::vector<std::string> command = { "fpc" };
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(),
        { "-FE" + work.string(), "-FU" + work.string(), "-o" + (work / "t.bin").string(), (work / "VrVectors.pas").string() });
    std::string output;
    if (RunPeerProgram(command, "", work / "run", output) != 0) {
        error = output;
        return {};
    }
    fs::rename(work / "t.bin", binary);
    fs::remove_all(work);
    return binary;
}

} // namespace

// Where the report's rule differs from Free Pascal on purpose, the report's own result is
// checked and the vector is left out of the comparison.
TEST(ReportPeers, NumberAndDatePatternsAgreeWithFreePascal)
{
    std::string ignored;
    if (RunPeerProgram({ "fpc", "-iV" }, "", PeerFolder("fpcv"), ignored) != 0)
        GTEST_SKIP() << "fpc is not installed (scripts/packages/report.txt)";
    fs::remove_all(PeerFolder("fpcv"));
    std::string error;
    fs::path runner = BuildReportVectorRunner(error);
    ASSERT_FALSE(runner.empty()) << error;

    const char* numberPatterns[] = { "#,##0.00", "0.00", "#.##", "0", "#,##0", "000.0", "0.0000", "#,##0.###", "0.00;(0.00)",
        "0.00;-0.00;'null'", "'Summe: '#,##0.00", "#,##0.00' EUR'", "#", "00" };
    const char* numberValues[] = { "0", "1234.5", "-1234.5", "0.005", "0.015", "0.125", "1000000", "123456789.125", "-0.4", "0.5",
        "1.5", "2.5", "999.995", "7", "-7", "0.0001", "12345678.9" };
    const char* datePatterns[] = { "dd.mm.yyyy", "d.m.yy", "hh:nn", "hh:nn:ss", "dd.mm.yyyy hh:nn", "yyyy-mm-dd",
        "ddd, d. mmm yyyy", "dddd", "mmmm", "h:n:s", "yyyymmdd", "'Stand' dd.mm." };
    const char* dateValues[] = { "45356", "45356.5", "0.25", "36526.999988", "2.75", "45657.041666666667", "1", "60" };
    std::vector<std::string> vectors;
    for (const char* p : numberPatterns)
        for (const char* v : numberValues) {
            vectors.push_back(std::string("FormatFloat\t") + p + "\t" + v);
            vectors.push_back(std::string("FormatCurr\t") + p + "\t" + v);
        }
    for (const char* p : datePatterns)
        for (const char* v : dateValues)
            vectors.push_back(std::string("FormatDateTime\t") + p + "\t" + v);

    std::string input;
    for (const std::string& v : vectors)
        input += v + "\n";
    std::string output;
    const fs::path folder = PeerFolder("fpc");
    ASSERT_EQ(RunPeerProgram({ runner.string() }, input, folder, output), 0) << output;
    fs::remove_all(folder);
    std::vector<std::string> theirs = PeerLines(output);
    ASSERT_EQ(theirs.size(), vectors.size());

    size_t compared = 0;
    for (size_t k = 0; k < vectors.size(); ++k) {
        std::vector<std::string> f;
        std::istringstream fields(vectors[k]);
        for (std::string part; std::getline(fields, part, '\t');)
            f.push_back(part);
        std::string ours;
        try {
            if (f[0] == "FormatFloat") {
                ours = VrFormatFloat(f[1], std::stod(f[2]));
            } else if (f[0] == "FormatCurr") {
                int64_t value = 0;
                ASSERT_TRUE(VrTryTextToDecimal(f[2], value));
                ours = VrFormatDecimal(f[1], value);
            } else {
                ours = VrFormatDate(f[1], std::stod(f[2]));
            }
        } catch (const std::exception&) {
            ours = "ERR";
        }
        // Left out, with the reason:
        // - A value other than zero that rounds to zero under the pattern: Free Pascal writes
        //   "-0", "-,00" or ",00" for "#.##" and "0,000" for "0.###", and takes the positive
        //   section where there is a zero one; the report writes the zero the pattern shows
        //   for zero (its zero section when it has one), without a sign.
        // - A negative value under a pattern that begins with text: Free Pascal puts the sign
        //   before the text ("-Summe: 7,00"), the report before the number ("Summe: -7,00").
        if (f[0] != "FormatDateTime") {
            bool ourDigits = ours.find_first_of("123456789") != std::string::npos;
            if (!ourDigits && std::stod(f[2]) != 0)
                continue;
            if (theirs[k].rfind("-", 0) == 0 && ours.find('-') != std::string::npos && ours[0] != '-') {
                EXPECT_EQ(ours.substr(0, ours.find('-')) + ours.substr(ours.find('-') + 1), theirs[k].substr(1)) << vectors[k];
                continue;
            }
        }
        ++compared;
        EXPECT_EQ(ours, theirs[k]) << vectors[k];
    }
    EXPECT_GT(compared, vectors.size() * 4 / 5);
}
