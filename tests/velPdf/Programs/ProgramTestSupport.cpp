/*
 * Turns short charstring text into bytes, wraps charstrings into small CFF and Type 1 fonts in
 * memory, and writes outlines in one text form so that they can be compared as strings. The CFF
 * builder works out the sizes of its parts before it writes their offsets, so the sums and the
 * order of writing must agree. The Type 1 builder encrypts twice, first the single charstrings and
 * then the whole private part. The peer functions run a Python script through the shell and hand
 * back its JSON, or a null value where it printed nothing.
 */
#include "ProgramTestSupport.h"

#include <cmath>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace velPdf::Test {

namespace {

// Two-byte operators start with the escape byte 12, so add is written as 12, 10.
const std::map<std::string, std::vector<uint8_t>>& Type2Operators()
{
    static const std::map<std::string, std::vector<uint8_t>> ops = {
        {"hstem", {1}}, {"vstem", {3}}, {"vmoveto", {4}}, {"rlineto", {5}}, {"hlineto", {6}}, {"vlineto", {7}},
        {"rrcurveto", {8}}, {"callsubr", {10}}, {"return", {11}}, {"endchar", {14}}, {"hstemhm", {18}},
        {"hintmask", {19}}, {"cntrmask", {20}}, {"rmoveto", {21}}, {"hmoveto", {22}}, {"vstemhm", {23}},
        {"rcurveline", {24}}, {"rlinecurve", {25}}, {"vvcurveto", {26}}, {"hhcurveto", {27}}, {"callgsubr", {29}},
        {"vhcurveto", {30}}, {"hvcurveto", {31}}, {"and", {12, 3}}, {"or", {12, 4}}, {"not", {12, 5}},
        {"abs", {12, 9}}, {"add", {12, 10}}, {"sub", {12, 11}}, {"div", {12, 12}}, {"neg", {12, 14}},
        {"eq", {12, 15}}, {"drop", {12, 18}}, {"put", {12, 20}}, {"get", {12, 21}}, {"ifelse", {12, 22}},
        {"random", {12, 23}}, {"mul", {12, 24}}, {"sqrt", {12, 26}}, {"dup", {12, 27}}, {"exch", {12, 28}},
        {"index", {12, 29}}, {"roll", {12, 30}}, {"hflex", {12, 34}}, {"flex", {12, 35}}, {"hflex1", {12, 36}},
        {"flex1", {12, 37}},
    };
    return ops;
}

// The two formats need separate tables: closepath, hsbw and seac exist here alone, hintmask and
// the flex operators in Type 2 alone. A name from the wrong table falls through to std::stod,
// which throws std::invalid_argument.
const std::map<std::string, std::vector<uint8_t>>& Type1Operators()
{
    static const std::map<std::string, std::vector<uint8_t>> ops = {
        {"hstem", {1}}, {"vstem", {3}}, {"vmoveto", {4}}, {"rlineto", {5}}, {"hlineto", {6}}, {"vlineto", {7}},
        {"rrcurveto", {8}}, {"closepath", {9}}, {"callsubr", {10}}, {"return", {11}}, {"hsbw", {13}},
        {"endchar", {14}}, {"rmoveto", {21}}, {"hmoveto", {22}}, {"vhcurveto", {30}}, {"hvcurveto", {31}},
        {"dotsection", {12, 0}}, {"vstem3", {12, 1}}, {"hstem3", {12, 2}}, {"seac", {12, 6}}, {"sbw", {12, 7}},
        {"div", {12, 12}}, {"callothersubr", {12, 16}}, {"pop", {12, 17}}, {"setcurrentpoint", {12, 33}},
    };
    return ops;
}

// V must lie between -1131 and 1131, which the caller checks; the two-byte forms reach no further.
void SmallInteger(TBytes& AOut, int32_t V)
{
    if (V >= -107 && V <= 107) {
        AOut.push_back(static_cast<uint8_t>(V + 139));
    } else if (V >= 108 && V <= 1131) {
        // 500 leaves 392, which is 1 * 256 + 136, and gives the bytes 248 and 136.
        V -= 108;
        AOut.push_back(static_cast<uint8_t>(247 + V / 256));
        AOut.push_back(static_cast<uint8_t>(V % 256));
    } else {
        // The magnitude is stored and the first byte, from 251 on, carries the sign: -500 also
        // leaves 392 and gives 252 and 136.
        V = -V - 108;
        AOut.push_back(static_cast<uint8_t>(251 + V / 256));
        AOut.push_back(static_cast<uint8_t>(V % 256));
    }
}

void Big32(TBytes& AOut, uint32_t V)
{
    // The high byte goes first; s is signed so that the loop can end at -8.
    for (int s = 24; s >= 0; s -= 8)
        AOut.push_back(static_cast<uint8_t>(V >> s));
}

TBytes AssembleProgram(const std::string& AText, bool AType2)
{
    TBytes out;
    std::istringstream in(AText);
    for (std::string token; in >> token;) {
        const auto& ops = AType2 ? Type2Operators() : Type1Operators();
        if (auto it = ops.find(token); it != ops.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
        } else if (token.rfind("0x", 0) == 0) {
            // This has to come before the number branch: std::stod reads 0xFF as 255, which would
            // be written as the number 247, 147 in place of one raw byte.
            out.push_back(static_cast<uint8_t>(std::stoi(token.substr(2), nullptr, 16)));
        } else {
            const double v = std::stod(token);
            if (v == std::floor(v) && std::fabs(v) <= 1131) {
                SmallInteger(out, static_cast<int32_t>(v));
            } else if (AType2 && v == std::floor(v) && std::fabs(v) <= 32767) {
                // Two's complement in 16 bits, high byte first: 2000 becomes 28, 7, 208.
                out.push_back(28);
                out.push_back(static_cast<uint8_t>(static_cast<int32_t>(v) >> 8));
                out.push_back(static_cast<uint8_t>(static_cast<int32_t>(v)));
            } else if (AType2) {
                // The value is scaled by 65536 and rounded, so 0.5 becomes 32768 and the bytes
                // 255, 0, 0, 128, 0.
                out.push_back(255);
                Big32(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536))));
            } else {
                // Type 1 charstrings hold no reals and the cast cuts off a fraction, so 2.5 is
                // written as 2; a program gets fractions through div.
                out.push_back(255);
                Big32(out, static_cast<uint32_t>(static_cast<int32_t>(v)));
            }
        }
    }
    return out;
}

// A DICT integer in the five-byte form, so that offsets can be written before they are known.
void DictInt(TBytes& AOut, int32_t V)
{
    AOut.push_back(29);
    Big32(AOut, static_cast<uint32_t>(V));
}

}

TBytes Type2Program(const std::string& AText) { return AssembleProgram(AText, true); }
TBytes Type1Program(const std::string& AText) { return AssembleProgram(AText, false); }

TBytes CffIndexBytes(const std::vector<TBytes>& AEntries)
{
    TBytes out;
    // The count takes two bytes, and an empty INDEX ends right after it, with neither offset size
    // nor offsets.
    out.push_back(static_cast<uint8_t>(AEntries.size() >> 8));
    out.push_back(static_cast<uint8_t>(AEntries.size()));
    if (AEntries.empty())
        return out;
    out.push_back(4);
    // Offsets count from the byte before the data, so the first is 1, and a last one marks the end
    // of the data. Entries of 3 and 2 bytes give 1, 4 and 6.
    uint32_t offset = 1;
    Big32(out, offset);
    for (const auto& e : AEntries) {
        offset += static_cast<uint32_t>(e.size());
        Big32(out, offset);
    }
    for (const auto& e : AEntries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

TBytes BuildCff(const TCffSpec& ASpec)
{
    const TBytes header = {1, 0, 4, 4};
    const TBytes names = CffIndexBytes({TBytes{'T'}});
    const TBytes strings = CffIndexBytes({});
    const TBytes gsubrs = CffIndexBytes(ASpec.GSubrs);
    const TBytes charStrings = CffIndexBytes(ASpec.Glyphs);
    TBytes privateDict;
    // The casts drop a fraction of either width.
    DictInt(privateDict, static_cast<int32_t>(ASpec.DefaultWidth));
    privateDict.push_back(20);
    DictInt(privateDict, static_cast<int32_t>(ASpec.NominalWidth));
    privateDict.push_back(21);
    privateDict.insert(privateDict.end(), ASpec.PrivateExtra.begin(), ASpec.PrivateExtra.end());
    // The Subrs offset counts from the start of the Private DICT. This entry takes 6 bytes, five
    // for the number and one for the operator, and has to stay last so that the INDEX begins right
    // behind the DICT. Without PrivateExtra the offset is 12 + 6 = 18.
    const int32_t subrsAt = static_cast<int32_t>(privateDict.size()) + 6;
    DictInt(privateDict, subrsAt);
    privateDict.push_back(19);
    const TBytes subrs = CffIndexBytes(ASpec.Subrs);

    // The Top DICT's size does not depend on the offsets it holds.
    const size_t topSize = 6 + 11 + ASpec.TopExtra.size();
    // Count, offset size and two four-byte offsets precede the data. Without extra entries the
    // DICT has 17 bytes and its INDEX 28; without global subroutines the CharStrings then begin at
    // 4 + 12 + 28 + 2 + 2 = 48.
    const size_t topIndexSize = 2 + 1 + 8 + topSize;
    const size_t charStringsAt = header.size() + names.size() + topIndexSize + strings.size() + gsubrs.size();
    const size_t privateAt = charStringsAt + charStrings.size();
    TBytes top;
    DictInt(top, static_cast<int32_t>(charStringsAt));
    top.push_back(17);
    DictInt(top, static_cast<int32_t>(privateDict.size()));
    DictInt(top, static_cast<int32_t>(privateAt));
    top.push_back(18);
    top.insert(top.end(), ASpec.TopExtra.begin(), ASpec.TopExtra.end());

    TBytes out = header;
    out.insert(out.end(), names.begin(), names.end());
    const TBytes topIndex = CffIndexBytes({top});
    out.insert(out.end(), topIndex.begin(), topIndex.end());
    // The offsets above hold for this order alone: the charstrings follow the global subroutines,
    // the Private DICT follows them, and the local subroutines come directly behind it.
    for (const TBytes* part : std::initializer_list<const TBytes*>{&strings, &gsubrs, &charStrings, &privateDict, &subrs})
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

TBytes Type1Encrypt(const TBytes& APlain, uint16_t AKey, int ASkip)
{
    TBytes out;
    uint32_t r = AKey;
    TBytes plain(static_cast<size_t>(std::max(ASkip, 0)), 0);
    plain.insert(plain.end(), APlain.begin(), APlain.end());
    for (uint8_t p : plain) {
        // The next key depends on the cipher byte just made, so a reader can follow the keys from
        // the encrypted bytes. The largest product, 65790 * 52845, still fits in 32 bits before
        // the mask.
        const auto c = static_cast<uint8_t>(p ^ (r >> 8));
        r = ((c + r) * 52845u + 22719u) & 0xFFFFu;
        out.push_back(c);
    }
    return out;
}

TBytes BuildType1(const TType1Spec& ASpec)
{
    // Readers assume 4 leading bytes when there is no /lenIV entry. A negative value is written
    // into the font as it stands, but adds no leading bytes, and the charstrings are still
    // encrypted.
    const int skip = ASpec.LenIV.empty() ? 4 : std::max(std::stoi(ASpec.LenIV), 0);
    std::string clear = "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n" +
                        ASpec.Encoding + "\ncurrentdict end\ncurrentfile eexec\r\n";
    TBytes priv;
    auto text = [&](const std::string& s) { priv.insert(priv.end(), s.begin(), s.end()); };
    text("dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n");
    if (!ASpec.LenIV.empty())
        text("/lenIV " + ASpec.LenIV + " def\n");
    // SubrsCount changes the declared size and nothing else; the loop below still writes all the
    // subroutines, so a test can make the two disagree.
    text("/Subrs " + (ASpec.SubrsCount.empty() ? std::to_string(ASpec.Subrs.size()) : ASpec.SubrsCount) + " array\n");
    for (size_t i = 0; i < ASpec.Subrs.size(); ++i) {
        const TBytes e = Type1Encrypt(ASpec.Subrs[i], 4330, skip);
        // The length counts the encrypted bytes, leading ones included. Exactly one space may
        // follow RD, because the binary data begins right after it.
        text("dup " + std::to_string(i) + " " + std::to_string(e.size()) + " RD ");
        priv.insert(priv.end(), e.begin(), e.end());
        text(" NP\n");
    }
    text("ND\n2 index /CharStrings " + std::to_string(ASpec.Glyphs.size()) + " dict dup begin\n");
    // A repeated name is written again, and the position in the list is the glyph number the tests
    // expect.
    for (const auto& [name, program] : ASpec.Glyphs) {
        const TBytes e = Type1Encrypt(program, 4330, skip);
        text("/" + name + " " + std::to_string(e.size()) + " RD ");
        priv.insert(priv.end(), e.begin(), e.end());
        text(" ND\n");
    }
    text("end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\nmark currentfile closefile\n");
    TBytes out(clear.begin(), clear.end());
    // The eexec layer has its own key and four leading bytes whatever /lenIV says. Its first byte
    // comes out as 217, neither white space nor a hexadecimal digit, which marks the part as
    // binary.
    const TBytes e = Type1Encrypt(priv, 55665, 4);
    out.insert(out.end(), e.begin(), e.end());
    return out;
}

std::string PathText(const TpdfPath& APath)
{
    std::string s;
    int32_t p = 0;
    for (int32_t i = 0; i < APath.VerbCount; ++i) {
        const TpdfPathVerb v = APath.Verbs[static_cast<size_t>(i)];
        // Verbs and points lie in separate arrays, so p moves on by what the verb uses: three
        // points for a curve, none for a close, one otherwise.
        const int n = v == pvCurve ? 3 : v == pvClose ? 0 : 1;
        s += "MLCZ"[v];
        for (int k = 0; k < n; ++k, ++p) {
            char buf[64];
            // Adding 0.0 turns -0 into 0, which %g would print as "-0". Six significant digits are
            // kept, so smaller differences do not show in a comparison.
            std::snprintf(buf, sizeof buf, " %g %g", APath.Points[static_cast<size_t>(p)].X + 0.0, APath.Points[static_cast<size_t>(p)].Y + 0.0);
            s += buf;
        }
        s += ';';
    }
    return s;
}

std::string PeerPathText(const nlohmann::json& AOps)
{
    std::string s;
    for (const auto& op : AOps) {
        s += op[0].get<std::string>();
        for (size_t k = 1; k < op.size(); ++k) {
            char buf[32];
            // The number format has to stay that of PathText, since the tests compare the two
            // results as strings.
            std::snprintf(buf, sizeof buf, " %g", op[k].get<double>() + 0.0);
            s += buf;
        }
        s += ';';
    }
    return s;
}

nlohmann::json OutlinePeer(const std::vector<std::string>& AArguments)
{
    TTempDir dir;
    std::string command = "/usr/bin/python3 " + Quote(std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/Programs/outline_peer.py");
    for (const auto& a : AArguments)
        command += " " + Quote(a);
    const std::string out = dir.File("out.json");
    // The script's standard output goes to a file of its own, so that the JSON is read back
    // without other messages in it.
    TCommandResult r = RunCommand(command + " > " + Quote(out));
    if (r.ExitCode != 0) {
        // The failure is not fatal, so the caller goes on with a null value and has to check for
        // an object before it indexes the result.
        ADD_FAILURE() << command << "\n" << r.Output;
        return nullptr;
    }
    TBytes bytes = ReadBytes(out);
    if (bytes.empty())
        return nullptr;
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

}

namespace velPdf::Test {

std::vector<nlohmann::json> OutlinePeerEach(const std::string& ACommand, const std::vector<std::string>& AFiles)
{
    TTempDir dir;
    std::string list;
    // xargs hands the two words of a line to sh as $0 and $1, so the index names the result file.
    // The file names must therefore hold no blanks, and they must be absolute because the command
    // runs inside the temporary folder.
    for (size_t i = 0; i < AFiles.size(); ++i)
        list += std::to_string(i) + " " + AFiles[i] + "\n";
    WriteText(dir.File("list"), list);
    const std::string script = Quote(std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/Programs/outline_peer.py");
    const TCommandResult r = RunCommand("cd " + Quote(dir.Path()) + " && xargs -P 4 -L 1 sh -c '/usr/bin/python3 " + script + " " + ACommand +
                                        " \"$1\" > \"$0.json\"' < list");
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<nlohmann::json> out;
    for (size_t i = 0; i < AFiles.size(); ++i) {
        // Reading by index restores the order, whichever process ended first. The shell creates
        // the result file before the script starts, so a script that prints nothing leaves an
        // empty one, which becomes a null value in its place.
        const TBytes bytes = ReadBytes(dir.File(std::to_string(i) + ".json"));
        out.push_back(bytes.empty() ? nlohmann::json() : nlohmann::json::parse(bytes.begin(), bytes.end()));
    }
    return out;
}

}
