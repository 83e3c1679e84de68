/*
 * Runs the program named by VelPdf() as a separate process and judges its exit code and printed
 * text, with qpdf and fontTools as independent readers. Two tests work in-process instead: one
 * sends objects through writer, parser and writer again, the other runs the ciphers on eight
 * threads. Input PDFs are built in a TTempDir of the test's own, so the tests share no files and
 * need no fixed order. qpdf, Python with fontTools and the fonts named by path must be installed.
 */
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PdfTestSupport.h"
#include "velPdf/Crypt.h"
#include "velPdf/Parser.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Objects of a qpdf-written file parse to the values qpdf's JSON shows.
TEST(PdfTool, ObjectsMatchQpdfJson)
{
    TTempDir dir;
    std::string src = MakeMutoolPdf(dir, "src.pdf", 2, "%%Rotate 90\n");
    std::string file = dir.File("qpdf.pdf");
    // Object streams pack objects into compressed streams, so the program has to unpack those
    // before it can list what they hold.
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate " + Quote(src) + " " + Quote(file)).ExitCode, 0);
    TCommandResult theirs = RunCommand("qpdf --json=2 --json-key=qpdf " + Quote(file));
    TCommandResult ours = RunCommand(VelPdf() + " objects " + Quote(file));
    ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
    // In version 2 of qpdf's JSON, "qpdf" is an array of two: element 0 describes the file,
    // element 1 maps object keys to objects.
    auto q = nlohmann::json::parse(theirs.Output)["qpdf"][1];
    auto v = nlohmann::json::parse(ours.Output)["qpdf"][1];
    int compared = 0;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (it.key() == "trailer")
            continue;
        ASSERT_TRUE(v.contains(it.key())) << it.key();
        const auto& a = it.value();
        const auto& b = v[it.key()];
        // For streams the dictionary alone is compared, not the data.
        if (a.contains("stream"))
            EXPECT_EQ(a["stream"]["dict"], b["stream"]["dict"]) << it.key();
        else
            EXPECT_EQ(a["value"], b["value"]) << it.key();
        ++compared;
    }
    // Without this floor an almost empty object map would pass with hardly anything compared.
    EXPECT_GE(compared, 8);
}

// Every object written, parsed back and written again gives the same bytes.
TEST(PdfTool, ObjectsReserialiseStably)
{
    TTempDir dir;
    std::string file = dir.File("qdf.pdf");
    ASSERT_EQ(RunCommand("qpdf --qdf " + Quote(MakeMutoolPdf(dir, "src.pdf", 2)) + " " + Quote(file)).ExitCode, 0);
    auto doc = TpdfDocument::LoadFromBytes(ReadBytes(file));
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
        TpdfObject* o = doc->GetObject(n);
        // Object numbers may have gaps; these come back null.
        if (!o)
            continue;
        std::string once = o->ToPdfString();
        TBytes bytes(once.begin(), once.end());
        TpdfParser p(bytes);
        // The first text is the reference, so this checks stability, not a particular spelling of
        // the values.
        EXPECT_EQ(p.ParseObject()->ToPdfString(), once) << n;
    }
}

TEST(PdfTool, VerbsOnGoodAndBadFiles)
{
    TTempDir dir;
    std::string src = MakeMutoolPdf(dir, "src.pdf", 2, "%%Rotate 90\n");
    TCommandResult info = RunCommand(VelPdf() + " info " + Quote(src));
    EXPECT_NE(info.Output.find("pages: 2"), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("repaired: no"), std::string::npos);
    TCommandResult pages = RunCommand(VelPdf() + " pages " + Quote(src));
    EXPECT_NE(pages.Output.find("page 2: media [0 0 595 842] crop [0 0 595 842] rotate 90"), std::string::npos) << pages.Output;
    TBytes data = ReadBytes(src);
    std::string damaged = dir.File("damaged.pdf");
    // The end of a PDF holds startxref and %%EOF; with 40 bytes gone the reader must rebuild the
    // object positions itself.
    WriteBytes(damaged, TBytes(data.begin(), data.end() - 40));
    TCommandResult repaired = RunCommand(VelPdf() + " info " + Quote(damaged));
    EXPECT_EQ(repaired.ExitCode, 0);
    EXPECT_NE(repaired.Output.find("repaired: yes"), std::string::npos) << repaired.Output;
    std::string junk = dir.File("junk.pdf");
    WriteText(junk, "this is not a PDF at all");
    TCommandResult bad = RunCommand(VelPdf() + " info " + Quote(junk));
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_NE(bad.Output.find("Kein PDF"), std::string::npos) << bad.Output;
    std::string enc = dir.File("enc.pdf");
    ASSERT_EQ(RunCommand("qpdf --encrypt u o 256 -- " + Quote(src) + " " + Quote(enc)).ExitCode, 0);
    // A missing password has its own exit code, 3, distinct from the 1 for a file that is no PDF.
    EXPECT_EQ(RunCommand(VelPdf() + " info " + Quote(enc)).ExitCode, 3);
    EXPECT_EQ(RunCommand(VelPdf() + " objects --password u " + Quote(enc)).ExitCode, 0);
}

// The cipher state is per object: handlers work on several threads at once.
TEST(PdfTool, CiphersRunOnSeveralThreads)
{
    std::unique_ptr<TpdfDict> dict;
    auto security = TpdfSecurity::CreateAes256("u", "o", PdfAllPermissions, dict);
    TBytes plain(4096, 'p');
    std::vector<std::thread> threads;
    // One int per thread needs no lock; a vector<bool> would pack the flags into shared bytes and
    // race.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                TpdfSecurity reader(dict.get(), {});
                TBytes cipher = security->EncryptStream(plain, t, 0);
                // RC4 with the same key undoes itself, so applying it twice must return the plain
                // bytes.
                ok[t] += security->DecryptStream(cipher, t, 0) == plain && PdfRc4(PdfBytes("k"), PdfRc4(PdfBytes("k"), plain)) == plain;
            }
        });
    // All threads must have ended before the counts are read and the locals captured by reference
    // go out of scope.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(ok[t], 50);
}

}

namespace {

// velpdf font and subset on an installed face; fontTools reads the subset back.
TEST(PdfTool, FontAndSubsetVerbs)
{
    const std::string face = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    TCommandResult info = RunCommand(VelPdf() + " font " + Quote(face));
    ASSERT_EQ(info.ExitCode, 0) << info.Output;
    for (const char* line : {"family: Liberation Sans\n", "postscript name: LiberationSans\n", "outlines: TrueType\n",
                             "units per em: 2048\n", "cmap: 3,1, "})
        EXPECT_NE(info.Output.find(line), std::string::npos) << line << "\n" << info.Output;
    TTempDir dir;
    const std::string out = dir.File("sub.ttf");
    TCommandResult sub = RunCommand(VelPdf() + " subset " + Quote(face) + " 36,37,38 " + Quote(out));
    ASSERT_EQ(sub.ExitCode, 0) << sub.Output;
    // The script lists glyph ids whose contour count is not 0; composites have -1 and are
    // therefore listed too.
    TCommandResult back = RunCommand("/usr/bin/python3 -c " +
                                     Quote("import sys\nfrom fontTools.ttLib import TTFont\n"
                                           "f = TTFont(sys.argv[1]); g = f['glyf']; o = f.getGlyphOrder()\n"
                                           "print(sorted(i for i, n in enumerate(o) if g[n].numberOfContours != 0))") +
                                     " " + Quote(out));
    ASSERT_EQ(back.ExitCode, 0) << back.Output;
    // Glyph 0 was not asked for but is kept, and the others stay at their old ids.
    EXPECT_EQ(back.Output, "[0, 36, 37, 38]\n");
    TCommandResult subInfo = RunCommand(VelPdf() + " font " + Quote(out));
    EXPECT_NE(subInfo.Output.find("cmap: none"), std::string::npos) << subInfo.Output;
    // A face with CFF outlines cannot be subset, which ends in exit code 1.
    EXPECT_EQ(RunCommand(VelPdf() + " subset /usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf 1 " + Quote(out)).ExitCode, 1);
    EXPECT_EQ(RunCommand(VelPdf() + " font " + Quote(dir.File("missing.ttf"))).ExitCode, 1);
}

}
