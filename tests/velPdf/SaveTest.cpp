#include <unistd.h>

#include <gtest/gtest.h>

#include "PdfTestSupport.h"
#include "velPdf/Metadata.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Every output must pass qpdf --check without warnings and open in poppler and mutool.
void ExpectValid(const std::string& AFile, const std::string& APassword = {})
{
    std::string pw = APassword.empty() ? "" : " --password=" + Quote(APassword);
    TCommandResult check = RunCommand("qpdf --check" + pw + " " + Quote(AFile));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    EXPECT_NE(check.Output.find("No syntax or stream encoding errors"), std::string::npos) << check.Output;
    EXPECT_EQ(check.Output.find("WARNING"), std::string::npos) << check.Output;
    std::string upw = APassword.empty() ? "" : " -upw " + Quote(APassword);
    TCommandResult text = RunCommand("pdftotext" + upw + " " + Quote(AFile) + " -");
    EXPECT_EQ(text.ExitCode, 0) << text.Output;
    EXPECT_EQ(text.Output.find("Syntax Error"), std::string::npos) << text.Output;
    std::string mpw = APassword.empty() ? "" : " -p " + Quote(APassword);
    TCommandResult info = RunCommand("mutool info" + mpw + " " + Quote(AFile));
    EXPECT_EQ(info.ExitCode, 0) << info.Output;
    EXPECT_EQ(info.Output.find("error"), std::string::npos) << info.Output;
}

// A revision 3 file (RC4, 128 bits) without /ID: its keys are derived with an empty
// first identifier, as ISO 32000-1 §7.6.3.3 allows (algorithms 2, 3 and 5 by hand).
TBytes EncryptedWithoutId(const std::string& AUser, const std::string& AOwner)
{
    auto rounds = [](TBytes AKey, TBytes AData) {
        AData = PdfRc4(AKey, AData);
        for (int i = 1; i <= 19; ++i) {
            TBytes k = AKey;
            for (auto& b : k)
                b ^= static_cast<uint8_t>(i);
            AData = PdfRc4(k, AData);
        }
        return AData;
    };
    auto md5x50 = [](TBytes AHash) {
        for (int i = 0; i < 50; ++i)
            AHash = PdfMd5(TBytes(AHash.begin(), AHash.begin() + 16));
        return AHash;
    };
    const TBytes user = PdfPadPassword(PdfBytes(AUser));
    const int32_t p = -4;
    TBytes o = rounds(md5x50(PdfMd5(PdfPadPassword(PdfBytes(AOwner)))), user);
    TBytes in = user;
    in.insert(in.end(), o.begin(), o.end());
    for (int i = 0; i < 4; ++i)
        in.push_back(static_cast<uint8_t>(static_cast<uint32_t>(p) >> (8 * i)));
    TBytes key = md5x50(PdfMd5(in));
    TBytes u = rounds(key, PdfMd5(PdfPadPassword({})));
    u.resize(32, 0);
    auto encrypt = std::make_unique<TpdfDict>();
    encrypt->PutName("Filter", "Standard");
    encrypt->PutInt("V", 2);
    encrypt->PutInt("R", 3);
    encrypt->PutInt("Length", 128);
    encrypt->Put("O", std::make_unique<TpdfString>(o, true));
    encrypt->Put("U", std::make_unique<TpdfString>(u, true));
    encrypt->PutInt("P", p);
    TpdfDocument doc;
    doc.InsertPage(0, TpdfRect::Create(0, 0, 200, 200))->SetContentData(PdfBytes("0 0 m 100 100 l S"), true);
    doc.InfoDict(true)->PutText("Title", "Without identifier");
    auto security = TpdfSecurity::CreateWithKey(encrypt.get(), key, p);
    doc.SetCustomEncryption(std::move(security), std::move(encrypt));
    TBytes bytes = doc.SaveToBytes();
    std::string text(bytes.begin(), bytes.end());
    size_t id = text.find("/ID [");
    text.replace(id, text.find(']', id) + 1 - id, std::string(text.find(']', id) + 1 - id, ' '));
    return PdfBytes(text);
}

// A small file with an /Info dictionary, as written with a classic table and as qpdf
// rewrites it with a cross-reference stream: the originals of the update tests.
std::vector<std::string> InfoOriginals(const TTempDir& ADir)
{
    std::string table = ADir.File("table.pdf");
    WriteText(table, BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 300]>>", "<</Title (old)>>"},
                         "/Info 4 0 R"));
    std::string stream = ADir.File("stream.pdf");
    EXPECT_EQ(RunCommand("qpdf --object-streams=generate " + Quote(table) + " " + Quote(stream)).ExitCode, 0);
    return {table, stream};
}

// Two incremental updates in a row that change only the existing /Info.
std::pair<TBytes, TBytes> TwoTitleUpdates(TpdfDocument& ADoc)
{
    ADoc.InfoDict(false)->PutText("Title", "first");
    TBytes first = ADoc.SaveToBytes(TpdfSaveOptions::Incremental());
    ADoc.InfoDict(false)->PutText("Title", "second");
    return {first, ADoc.SaveToBytes(TpdfSaveOptions::Incremental())};
}

class PdfSave : public ::testing::Test {
protected:
    TTempDir Dir;
    std::string Source;
    void SetUp() override { Source = MakeMutoolPdf(Dir, "src.pdf", 3); }
};

TEST_F(PdfSave, FullSavesPassThePeers)
{
    std::string encrypted = Dir.File("enc.pdf");
    ASSERT_EQ(RunCommand("qpdf --encrypt u o 128 --use-aes=y -- " + Quote(Source) + " " + Quote(encrypted)).ExitCode, 0);
    struct Case {
        const char* Name;
        std::string Input, Args, Password;
    } cases[] = {
        {"plain", Source, "", ""},
        {"compressed", Source, "--compress", ""},
        {"object streams", Source, "--object-streams --compress", ""},
        {"encryption kept", encrypted, "--password u", "u"},
        {"encryption removed", encrypted, "--password u --decrypt", ""},
        {"new AES-256", Source, "--encrypt-aes256 user owner --object-streams", "user"},
    };
    for (const auto& c : cases) {
        std::string out = Dir.File(std::string("out-") + c.Name + ".pdf");
        TCommandResult r = RunCommand(VelPdf() + " save " + c.Args + " " + Quote(c.Input) + " " + Quote(out));
        ASSERT_EQ(r.ExitCode, 0) << c.Name << ": " << r.Output;
        SCOPED_TRACE(c.Name);
        ExpectValid(out, c.Password);
        TCommandResult text = RunCommand("pdftotext" + (c.Password.empty() ? std::string() : " -upw " + Quote(c.Password)) + " " + Quote(out) + " -");
        EXPECT_NE(text.Output.find("Page 3"), std::string::npos);
    }
    TCommandResult enc = RunCommand("qpdf --show-encryption --password=user " + Quote(Dir.File("out-new AES-256.pdf")));
    EXPECT_NE(enc.Output.find("R = 6"), std::string::npos) << enc.Output;
    auto reopened = TpdfDocument::LoadFromBytes(ReadBytes(Dir.File("out-new AES-256.pdf")), "owner");
    EXPECT_TRUE(reopened->Security()->IsOwner());
    EXPECT_GE(reopened->Version(), "1.7");
}

// A full save of an encrypted file without /ID keeps the (empty) identifier the key was
// derived from, so the output opens under the same password (it opened nowhere before).
TEST_F(PdfSave, EncryptedFileWithoutIdKeepsItsKey)
{
    std::string input = Dir.File("noid.pdf");
    WriteBytes(input, EncryptedWithoutId("u", "o"));
    // The input opens in poppler (qpdf warns that the identifier is missing, and reads it).
    ASSERT_NE(RunCommand("pdfinfo -upw u " + Quote(input)).Output.find("Without identifier"), std::string::npos);
    ASSERT_EQ(RunCommand(VelPdf() + " info --password u " + Quote(input)).ExitCode, 0);
    struct Case {
        const char* Name;
        std::string Args;
    } cases[] = {{"plain", ""}, {"object streams", "--object-streams --compress"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string out = Dir.File(std::string("out-") + c.Name + ".pdf");
        TCommandResult r = RunCommand(VelPdf() + " save --password u " + c.Args + " " + Quote(input) + " " + Quote(out));
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
        TCommandResult info = RunCommand(VelPdf() + " info --password u " + Quote(out));
        EXPECT_EQ(info.ExitCode, 0) << info.Output;
        ExpectValid(out, "u");
        EXPECT_NE(RunCommand("pdfinfo -upw u " + Quote(out)).Output.find("Without identifier"), std::string::npos);
        auto back = TpdfDocument::LoadFromBytes(ReadBytes(out), "o");
        EXPECT_TRUE(back->Security()->IsOwner());
        EXPECT_EQ(back->GetPage(0)->ContentData(), PdfBytes("0 0 m 100 100 l S"));
    }
}

TEST_F(PdfSave, FullSaveLayout)
{
    TpdfDocument doc;
    doc.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
    for (int i = 0; i < 250; ++i)
        doc.Catalog()->Put("K" + std::to_string(i), doc.AddRef(TpdfNumber::CreateInt(i)));
    auto small = std::make_unique<TpdfStream>(nullptr, TBytes(64, 'a'));
    auto big = std::make_unique<TpdfStream>(nullptr, TBytes(65, 'a'));
    auto meta = std::make_unique<TpdfStream>(nullptr, TBytes(100, 'a'));
    meta->Dict()->PutName("Type", "Metadata");
    TpdfStream* bigRaw = big.get();
    TpdfStream* smallRaw = small.get();
    TpdfStream* metaRaw = meta.get();
    doc.Catalog()->Put("Small", doc.AddRef(std::move(small)));
    doc.Catalog()->Put("Big", doc.AddRef(std::move(big)));
    doc.Catalog()->Put("Meta", doc.AddRef(std::move(meta)));
    doc.AddObject(TpdfNumber::CreateInt(-1)); // unreachable: not written
    doc.Catalog()->PutRef("Gone", 9999, 0);  // not written: comes out as null
    TpdfSaveOptions o;
    o.ObjectStreams = true;
    o.MinVersion = "1.3";
    TBytes bytes = doc.SaveToBytes(o);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 9), "%PDF-1.7\n");
    EXPECT_FALSE(bigRaw->Dict()->Has("Filter") == false);
    EXPECT_FALSE(smallRaw->Dict()->Has("Filter"));
    EXPECT_FALSE(metaRaw->Dict()->Has("Filter"));
    std::string file = Dir.File("layout.pdf");
    WriteBytes(file, bytes);
    ExpectValid(file);
    TCommandResult xref = RunCommand("qpdf --show-xref " + Quote(file));
    EXPECT_EQ(std::count(xref.Output.begin(), xref.Output.end(), '\n'), 3 + 250 + 3 + 3 + 1) << xref.Output;
    auto back = TpdfDocument::LoadFromBytes(bytes);
    TBytes plainBytes = doc.SaveToBytes();
    std::string plain(plainBytes.begin(), plainBytes.end());
    EXPECT_NE(plain.find("/Gone null"), std::string::npos);
    EXPECT_EQ(plain.find("/Gone 0 0 R"), std::string::npos);
    EXPECT_EQ(back->Trailer()->ToPdfString().find("/Root 1 0 R"), 2u);
    int objStreams = 0;
    for (int32_t n = 1; n <= back->MaxObjectNumber(); ++n)
        if (auto* s = PdfAs<TpdfStream>(back->GetObject(n)); s && s->Dict()->IsType("ObjStm")) {
            ++objStreams;
            EXPECT_EQ(s->Dict()->IntValue("N", 0), objStreams < 3 ? 100 : 53);
        }
    EXPECT_EQ(objStreams, 3);
    TpdfSaveOptions v;
    v.MinVersion = "2.0";
    TBytes high = doc.SaveToBytes(v);
    EXPECT_EQ(std::string(high.begin(), high.begin() + 8), "%PDF-2.0");
    v.MinVersion = "1.10";
    TBytes low = doc.SaveToBytes(v);
    EXPECT_EQ(std::string(low.begin(), low.begin() + 8), "%PDF-1.7");
}

TEST_F(PdfSave, OffsetsAreRightWhenTheTargetDoesNotStartEmpty)
{
    auto doc = TpdfDocument::LoadFromBytes(ReadBytes(Source));
    TBytes target = PdfBytes("prefix bytes of another writer\n");
    size_t start = target.size();
    doc->SaveToStream(target);
    TBytes own(target.begin() + static_cast<std::ptrdiff_t>(start), target.end());
    auto back = TpdfDocument::LoadFromBytes(own);
    EXPECT_FALSE(back->Repaired());
    EXPECT_EQ(back->PageCount(), 3);
}

TEST_F(PdfSave, DirectRootInTheTrailerIsWrittenAsACatalogObject)
{
    std::string pdf = BuildPdf({"<</Type /Pages /Kids [2 0 R] /Count 1>>", "<</Type /Page /Parent 1 0 R /MediaBox [0 0 10 10]>>"});
    pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root <</Type /Catalog /Pages 1 0 R>>");
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    std::string file = Dir.File("direct.pdf");
    doc->SaveToFile(file);
    ExpectValid(file);
    EXPECT_TRUE(TpdfDocument::LoadFromBytes(ReadBytes(file))->Catalog()->IsType("Catalog"));
}

TEST_F(PdfSave, IncrementalSaves)
{
    TBytes original = ReadBytes(Source);
    auto doc = TpdfDocument::LoadFromBytes(original);
    doc->InfoDict(true)->PutText("Title", "First");
    TBytes first = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    ASSERT_GT(first.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), first.begin()));
    // A second incremental save keeps the first one's changes.
    doc->InfoDict(false)->PutText("Author", "Second");
    TBytes second = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
    std::string file = Dir.File("incremental.pdf");
    WriteBytes(file, second);
    ExpectValid(file);
    TCommandResult info = RunCommand("pdfinfo " + Quote(file));
    EXPECT_NE(info.Output.find("First"), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("Second"), std::string::npos) << info.Output;
    // Nothing changed: the loaded bytes, an empty section and the trailer.
    auto same = TpdfDocument::LoadFromBytes(original);
    TBytes unchanged = same->SaveToBytes(TpdfSaveOptions::Incremental());
    std::string tail(unchanged.begin() + static_cast<std::ptrdiff_t>(original.size()), unchanged.end());
    EXPECT_EQ(tail.substr(0, 29), "xref\n0 1\n0000000000 65535 f\r\n") << tail;
    // Object-stream input: the update is a cross-reference stream and qpdf accepts it.
    std::string packed = Dir.File("packed.pdf");
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate " + Quote(Source) + " " + Quote(packed)).ExitCode, 0);
    std::string appended = Dir.File("appended.pdf");
    ASSERT_EQ(RunCommand(VelPdf() + " append " + Quote(packed) + " " + Quote(appended)).ExitCode, 0);
    ExpectValid(appended);
    TBytes packedBytes = ReadBytes(packed);
    TBytes appendedBytes = ReadBytes(appended);
    EXPECT_TRUE(std::equal(packedBytes.begin(), packedBytes.end(), appendedBytes.begin()));
    // An encrypted input stays encrypted with the same key.
    std::string enc = Dir.File("enc.pdf");
    ASSERT_EQ(RunCommand("qpdf --encrypt u o 256 -- " + Quote(Source) + " " + Quote(enc)).ExitCode, 0);
    auto encDoc = TpdfDocument::LoadFromBytes(ReadBytes(enc), "u");
    encDoc->InfoDict(true)->PutText("Title", "Secret title");
    std::string encOut = Dir.File("enc-append.pdf");
    encDoc->SaveToFile(encOut, TpdfSaveOptions::Incremental());
    ExpectValid(encOut, "u");
    EXPECT_NE(RunCommand("pdfinfo -upw u " + Quote(encOut)).Output.find("Secret title"), std::string::npos);
}

// /Size is one above the highest object number, also when an update only changes an
// object the file already has (qpdf warns on anything else).
TEST_F(PdfSave, IncrementalSizeIsOneAboveTheHighestNumber)
{
    const std::vector<std::string> originals = InfoOriginals(Dir);
    for (const std::string& source : originals) {
        SCOPED_TRACE(source);
        auto doc = TpdfDocument::LoadFromBytes(ReadBytes(source));
        const int32_t highest = doc->MaxObjectNumber();
        auto [first, second] = TwoTitleUpdates(*doc);
        for (const TBytes* bytes : {&first, &second}) {
            std::string file = Dir.File(bytes == &first ? "first.pdf" : "second.pdf");
            WriteBytes(file, *bytes);
            ExpectValid(file);
        }
        std::string tail(second.begin() + static_cast<std::ptrdiff_t>(first.size()), second.end());
        if (source == originals[0]) {
            EXPECT_EQ(highest, 4);
            EXPECT_NE(tail.find("/Size 5"), std::string::npos) << tail;
        } else {
            // Each update's cross-reference stream takes the next number.
            EXPECT_NE(tail.find("/Size " + std::to_string(highest + 3)), std::string::npos) << tail;
        }
    }
}

// A file with bytes before its header whose offsets count from the header: the update's
// offsets count from there too, so readers need no reconstruction.
TEST_F(PdfSave, IncrementalUpdateKeepsTheOffsetBaseOfAShiftedFile)
{
    const TBytes junk = PdfBytes("JUNK BEFORE THE HEADER\n");
    // mutool refuses bytes before the header outright; qpdf reads such files with
    // offsets counted from the header, and reconstructs the table when they do not fit.
    auto expectClean = [](const std::string& AFile) {
        TCommandResult check = RunCommand("qpdf --check " + Quote(AFile));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        EXPECT_EQ(check.Output.find("WARNING"), std::string::npos) << check.Output;
    };
    for (const std::string& source : InfoOriginals(Dir)) {
        SCOPED_TRACE(source);
        TBytes shifted = junk;
        TBytes original = ReadBytes(source);
        shifted.insert(shifted.end(), original.begin(), original.end());
        std::string input = Dir.File("shifted.pdf");
        WriteBytes(input, shifted);
        expectClean(input);
        auto doc = TpdfDocument::LoadFromBytes(shifted);
        ASSERT_FALSE(doc->Repaired());
        auto [first, second] = TwoTitleUpdates(*doc);
        for (const TBytes* bytes : {&first, &second}) {
            std::string file = Dir.File(bytes == &first ? "first.pdf" : "second.pdf");
            WriteBytes(file, *bytes);
            expectClean(file);
            auto back = TpdfDocument::LoadFromBytes(*bytes);
            EXPECT_FALSE(back->Repaired());
            EXPECT_EQ(PdfAs<TpdfString>(back->InfoDict(false)->Get("Title"))->AsText(), bytes == &first ? "first" : "second");
        }
    }
}

// A repair started while the full save collects objects (a fuzzer case; the save used
// to write a null object): what was collected from the old table is dropped and the
// save works on the rebuilt one.
TEST_F(PdfSave, RepairWhileCollectingKeepsTheSaveConsistent)
{
    std::string pdf = "%PDF-1.7\n";
    size_t stm = pdf.size();
    const std::string members = "3 0 <</Note (in an object stream)>>";
    pdf += "1 0 obj\n<</Type /ObjStm /N 1 /First 4 /Length " + std::to_string(members.size()) + ">>\nstream\n" + members
        + "\nendstream\nendobj\n";
    size_t catalog = pdf.size();
    pdf += "2 0 obj\n<</Type /Catalog /Pages 6 0 R /Extra 3 0 R>>\nendobj\n";
    // For the repair the later object 1 wins, so it no longer sees the object stream.
    pdf += "1 0 obj\n(a later object 1)\nendobj\n";
    pdf += "4 0 obj\n<</Type /Page /Parent 6 0 R /MediaBox [0 0 10 10]>>\nendobj\n";
    size_t pages = pdf.size();
    pdf += "6 0 obj\n<</Type /Pages /Kids [4 0 R] /Count 1>>\nendobj\n";
    size_t xref = pdf.size();
    auto row = [](int AType, size_t AField2, int AField3) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X%04zX%02X", AType, AField2, AField3);
        return std::string(text);
    };
    // Object 4's entry points at object 2's header: reading it, after object 3 was
    // collected from the object stream, starts the repair.
    std::string rows = row(0, 0, 255) + row(1, stm, 0) + row(1, catalog, 0) + row(2, 1, 0) + row(1, catalog, 0) + row(1, xref, 0)
        + row(1, pages, 0) + ">";
    pdf += "5 0 obj\n<</Type /XRef /Size 7 /Root 2 0 R /W [1 2 1] /Filter /ASCIIHexDecode /Length " + std::to_string(rows.size())
        + ">>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    ASSERT_FALSE(doc->Repaired());
    TBytes out = doc->SaveToBytes();
    EXPECT_TRUE(doc->Repaired());
    std::string file = Dir.File("collected.pdf");
    WriteBytes(file, out);
    ExpectValid(file);
    auto back = TpdfDocument::LoadFromBytes(out);
    EXPECT_FALSE(back->Repaired());
    EXPECT_EQ(back->PageCount(), 1);
    TpdfObject* extra = back->Catalog()->Get("Extra"); // gone with the object stream
    EXPECT_TRUE(!extra || extra->Kind() == okNull);
    // With the catalog itself in that object stream, the rebuilt table has none: the save
    // refuses instead of writing a file that opens nowhere.
    std::string inStream = pdf;
    inStream.replace(inStream.find("/Extra 3 0 R"), 12, "/Extra 6 0 R");
    inStream.replace(inStream.find("/Root 2 0 R"), 11, "/Root 3 0 R");
    inStream.replace(inStream.find("<</Note (in an object stream)>>"), 31, "<</Type /Catalog /Pages 6 0 R>>");
    auto lost = TpdfDocument::LoadFromBytes(PdfBytes(inStream));
    ASSERT_FALSE(lost->Repaired());
    ASSERT_TRUE(lost->Catalog());
    TBytes target;
    try {
        lost->SaveToStream(target);
        FAIL() << "saved without a catalog";
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "PDF-Katalog fehlt.");
    }
    EXPECT_TRUE(lost->Repaired());
    EXPECT_TRUE(target.empty());
}

// A file with two versions of its page tree, whose table points at the older one (two
// pages) and holds an entry that points at the wrong object: showing the file repairs
// the table, and the later version (one page) is what it shows. A save straight after
// loading, before any page was asked for, must write that one page too, in full and
// incremental saves alike.
TEST_F(PdfSave, ASaveAfterLoadingWritesThePagesTheDocumentShows)
{
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets(7, 0);
    const auto add = [&](int ANum, const std::string& ABody) {
        offsets[static_cast<size_t>(ANum)] = pdf.size();
        pdf += std::to_string(ANum) + " 0 obj\n" + ABody + "\nendobj\n";
    };
    add(1, "<</Type /Catalog /Pages 3 0 R>>");
    add(3, "<</Type /Pages /Kids [4 0 R 5 0 R] /Count 2>>");
    add(4, "<</Type /Page /Parent 3 0 R /MediaBox [0 0 100 100]>>");
    add(5, "<</Type /Page /Parent 3 0 R /MediaBox [0 0 200 200]>>");
    const size_t older = offsets[3];
    add(3, "<</Type /Pages /Kids [4 0 R] /Count 1>>");
    offsets[3] = older;
    offsets[6] = offsets[4]; // object 6 is referred to by nothing; its entry is wrong
    const size_t xref = pdf.size();
    pdf += "xref\n0 7\n0000000000 65535 f\r\n";
    for (int num = 1; num <= 6; ++num) {
        if (num == 2) {
            pdf += "0000000000 00000 f\r\n";
            continue;
        }
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", offsets[static_cast<size_t>(num)]);
        pdf += row;
    }
    pdf += "trailer\n<</Size 7 /Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const TBytes data = PdfBytes(pdf);
    ASSERT_EQ(TpdfDocument::LoadFromBytes(data)->PageCount(), 1);
    for (const TpdfSaveOptions& options : {TpdfSaveOptions::Default(), TpdfSaveOptions::Incremental()}) {
        auto doc = TpdfDocument::LoadFromBytes(data);
        const TBytes saved = doc->SaveToBytes(options);
        EXPECT_EQ(doc->PageCount(), 1);
        auto back = TpdfDocument::LoadFromBytes(saved);
        EXPECT_EQ(back->PageCount(), 1);
        EXPECT_FALSE(back->Repaired());
        EXPECT_EQ(back->GetPage(0)->MediaBox().Right, 100);
    }
}

TEST_F(PdfSave, RepairedDocumentsSaveInFull)
{
    TBytes data = ReadBytes(Source);
    std::string text(data.begin(), data.end());
    text.replace(text.rfind("startxref"), 9, "startxrex");
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(text));
    ASSERT_TRUE(doc->Repaired());
    TBytes out = doc->SaveToBytes(TpdfSaveOptions::Incremental());
    EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "%PDF-");
    EXPECT_LT(out.size(), data.size() + 2000);
    std::string file = Dir.File("repaired.pdf");
    WriteBytes(file, out);
    ExpectValid(file);
    EXPECT_EQ(RunCommand("qpdf --show-npages " + Quote(file)).Output, "3\n");
}

// A stream whose filter chain starts with /Crypt was never decrypted; it must not be
// encrypted a second time when the file keeps its encryption.
TEST_F(PdfSave, CryptFilterStreamsAreNotEncryptedTwice)
{
    std::unique_ptr<TpdfDict> encrypt;
    auto security = TpdfSecurity::CreateAes256("", "owner", PdfAllPermissions, encrypt);
    TpdfDocument doc;
    auto s = std::make_unique<TpdfStream>(nullptr, PdfBytes("identity filtered data"));
    auto filters = std::make_unique<TpdfArray>();
    filters->AddName("Crypt");
    s->Dict()->Put("Filter", std::move(filters));
    doc.Catalog()->Put("Raw", doc.AddRef(std::move(s)));
    doc.SetCustomEncryption(std::move(security), std::move(encrypt));
    TBytes bytes = doc.SaveToBytes();
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("identity filtered data"), std::string::npos);
    auto back = TpdfDocument::LoadFromBytes(bytes, "");
    auto* raw = back->ResolveStream(back->Catalog()->Get("Raw"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->Data(), PdfBytes("identity filtered data"));
}

TEST_F(PdfSave, SaveToFileReplacesAtomically)
{
    std::string target = Dir.File("target.pdf");
    WriteText(target, "old content");
    auto doc = TpdfDocument::LoadFromBytes(ReadBytes(Source));
    doc->SaveToFile(target);
    EXPECT_EQ(TpdfDocument::LoadFromBytes(ReadBytes(target))->PageCount(), 3);
    // A target in a folder that does not exist fails and leaves nothing behind.
    EXPECT_THROW(doc->SaveToFile(Dir.File("missing/target.pdf")), std::system_error);
    // A failed write keeps the old file: the folder is read-only, so no temporary file
    // can be made beside the target.
    if (geteuid() != 0) {
        RunCommand("chmod a-w " + Quote(Dir.Path()));
        EXPECT_THROW(doc->SaveToFile(target), std::system_error);
        RunCommand("chmod u+w " + Quote(Dir.Path()));
        EXPECT_EQ(TpdfDocument::LoadFromBytes(ReadBytes(target))->PageCount(), 3);
    }
    TCommandResult listing = RunCommand("ls " + Quote(Dir.Path()));
    EXPECT_EQ(listing.Output.find("target.pdf."), std::string::npos) << listing.Output;
}

}
