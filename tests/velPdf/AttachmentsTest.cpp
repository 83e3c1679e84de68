/*
 * Adds, lists, extracts and removes files embedded in a PDF, and checks what that leaves in the
 * document's catalog. The first test works on a new document in memory and is one long sequence,
 * so its later expectations depend on the adds and removes before them. The second loads a
 * hand-written PDF whose attachments are reached in different ways. The last goes through the
 * command-line program, pdfdetach and qpdf, so those tools must be installed for it to pass.
 */
#include <gtest/gtest.h>

#include "PdfTestSupport.h"
#include "velPdf/Attachments.h"
#include "velPdf/Crypt.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

TEST(PdfAttachments, AddListRemove)
{
    TpdfDocument doc;
    doc.SetVersion("1.4");
    TBytes data(1000);
    // The cast keeps the low byte. As 7 is odd, the first 256 elements take every byte value once,
    // zero included.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    PdfAddAttachment(&doc, "report.xml", data, "text/xml", "Rechnung als XML (EN 16931)", afrAlternative, true);
    // Adding under a key that exists replaces the entry: the list below has one element carrying
    // the description and relationship of this second call, and /AF holds one reference, not two.
    PdfAddAttachment(&doc, "report.xml", data, "text/xml", "again", afrData, true);
    auto list = PdfListAttachments(&doc);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Key, "report.xml");
    EXPECT_EQ(list[0].Size, 1000);
    EXPECT_EQ(list[0].Checksum, PdfMd5(data));
    EXPECT_EQ(list[0].MimeType, "text/xml");
    EXPECT_EQ(list[0].Description, "again");
    EXPECT_EQ(list[0].Relationship, afrData);
    EXPECT_TRUE(list[0].InAF);
    EXPECT_GT(list[0].ModDate, 0);
    EXPECT_EQ(doc.DictArray(doc.Catalog(), "AF")->Count(), 1);
    // Attaching raised the version from 1.4. The 2.0 document at the end of the test keeps its
    // version, so a higher one is not lowered.
    EXPECT_EQ(doc.Version(), "1.7");
    TBytes out;
    // The key was stored in lower case; ASCII letters are matched without regard to case.
    EXPECT_TRUE(PdfExtractAttachment(&doc, "REPORT.XML", out));
    EXPECT_EQ(out, data);
    PdfAddAttachment(&doc, "Ärger.txt", PdfBytes("x"), "", "", afrUnspecified, false);
    PdfAddAttachment(&doc, "a.txt", PdfBytes("y"), "", "", afrUnspecified, false);
    list = PdfListAttachments(&doc);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Key, "a.txt"); // one node, keys in byte order
    EXPECT_FALSE(PdfRemoveAttachment(&doc, "ärger.txt")); // non-ASCII letters keep their case
    EXPECT_TRUE(PdfRemoveAttachment(&doc, "Ärger.txt"));
    EXPECT_TRUE(PdfRemoveAttachment(&doc, "A.TXT"));
    EXPECT_TRUE(PdfRemoveAttachment(&doc, "report.xml"));
    EXPECT_FALSE(PdfRemoveAttachment(&doc, "report.xml"));
    // Removing the last attachment takes the emptied EmbeddedFiles entry and the /AF array away,
    // but the Names dictionary itself must remain, since its pointer is dereferenced here.
    EXPECT_FALSE(doc.DictDict(doc.Catalog(), "Names")->Has("EmbeddedFiles"));
    EXPECT_FALSE(doc.Catalog()->Has("AF"));
    // A file name outside PDFDocEncoding: F, UF and the key are all UTF-16BE.
    PdfAddAttachment(&doc, "\xCE\xB1.txt", PdfBytes("z"), "", "", afrUnspecified, false);
    // The list is a temporary that dies at the end of this statement, so FileSpec has to point at
    // a dictionary that does not belong to the list.
    TpdfDict* fs = PdfListAttachments(&doc)[0].FileSpec;
    // 0xFE is the first byte of the UTF-16BE byte order mark FE FF.
    EXPECT_EQ(static_cast<TpdfString*>(fs->Get("F"))->Bytes()[0], 0xFE);
    EXPECT_EQ(static_cast<TpdfString*>(fs->Get("UF"))->Bytes()[0], 0xFE);
    TpdfDocument v20;
    v20.SetVersion("2.0");
    PdfAddAttachment(&v20, "a", {}, "", "", afrUnspecified, false);
    EXPECT_EQ(v20.Version(), "2.0");
}

TEST(PdfAttachments, AfOnlyParamsAndKidTrees)
{
    // Objects are numbered in list order from 1. Object 3 is named by /AF alone, with its data in
    // 4. The two leaves 6 and 7 lead to file specifications 5 (b.txt, data in 8) and 9 (c.txt,
    // which has no /EF).
    std::string pdf = BuildPdf({"<</Type /Catalog /Pages 2 0 R /AF [3 0 R] /Names <</EmbeddedFiles <</Kids [6 0 R 7 0 R]>>>>>>",
        "<</Type /Pages /Kids [] /Count 0>>", "<</Type /Filespec /F (only-af.txt) /EF <</F 4 0 R>>>>",
        "<</Length 3 /Params <</ModDate (D:20240305140709Z)>>>>stream\nabc\nendstream",
        "<</Type /Filespec /F (b.txt) /EF <</F 8 0 R>>>>", "<</Names [(b.txt) 5 0 R]>>", "<</Names [(c.txt) 9 0 R]>>",
        "<</Length 1>>stream\nb\nendstream", "<</Type /Filespec /UF (c.txt)>>"});
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    auto list = PdfListAttachments(doc.get());
    ASSERT_EQ(list.size(), 3u);
    // Files found through /AF alone come after those of the name tree and take their key from the
    // file name.
    EXPECT_EQ(list[2].Key, "only-af.txt");
    // Here /Params exists but lacks /Size, which gives -1; without /Params the size is 0.
    EXPECT_EQ(list[2].Size, -1);
    EXPECT_GT(list[2].ModDate, 0);
    EXPECT_EQ(list[0].Size, 0); // no /Params
    TBytes data;
    EXPECT_TRUE(PdfExtractAttachment(doc.get(), "only-af.txt", data));
    EXPECT_EQ(data, PdfBytes("abc"));
    EXPECT_FALSE(PdfExtractAttachment(doc.get(), "c.txt", data)); // no stream
    PdfAddAttachment(doc.get(), "a.txt", PdfBytes("a"), "", "", afrSource, false);
    TpdfDict* tree = doc->DictDict(doc->DictDict(doc->Catalog(), "Names"), "EmbeddedFiles");
    EXPECT_FALSE(tree->Has("Kids"));
    // Adding merges the two leaves into one node: three files, a key and a value each, make 6
    // elements. The file known from /AF alone is not moved into the tree.
    EXPECT_EQ(doc->DictArray(tree, "Names")->Count(), 6);
}

// Attachments round-trip through poppler and qpdf byte for byte, both ways.
TEST(PdfAttachments, RoundTripWithPeers)
{
    TTempDir dir;
    std::string src = MakeMutoolPdf(dir, "src.pdf", 1);
    TBytes payload;
    // i * 31 alone would repeat every 256 bytes; the shifted term varies the pattern, so misplaced
    // blocks show up in the comparison.
    for (int i = 0; i < 5000; ++i)
        payload.push_back(static_cast<uint8_t>((i * 31) ^ (i >> 3)));
    std::string payloadFile = dir.File("payload.bin");
    WriteBytes(payloadFile, payload);
    std::string withOurs = dir.File("ours.pdf");
    ASSERT_EQ(RunCommand(VelPdf() + " attach " + Quote(src) + " " + Quote(payloadFile) + " " + Quote(withOurs)).ExitCode, 0);
    TCommandResult list = RunCommand("pdfdetach -list " + Quote(withOurs));
    EXPECT_NE(list.Output.find("payload.bin"), std::string::npos) << list.Output;
    std::string saved = dir.File("saved.bin");
    ASSERT_EQ(RunCommand("pdfdetach -save 1 -o " + Quote(saved) + " " + Quote(withOurs)).ExitCode, 0);
    EXPECT_EQ(ReadBytes(saved), payload);
    TCommandResult qlist = RunCommand("qpdf --list-attachments --verbose " + Quote(withOurs));
    EXPECT_NE(qlist.Output.find("payload.bin"), std::string::npos) << qlist.Output;
    std::string qsaved = dir.File("qsaved.bin");
    ASSERT_EQ(RunCommand("qpdf --show-attachment=payload.bin " + Quote(withOurs) + " > " + Quote(qsaved)).ExitCode, 0);
    EXPECT_EQ(ReadBytes(qsaved), payload);
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(withOurs)).ExitCode, 0);
    // The other way: qpdf embeds, we read.
    std::string withQpdf = dir.File("qpdf.pdf");
    // The lone -- ends the options of --add-attachment. No key is given, so qpdf uses the file's
    // base name, which the extraction below asks for.
    ASSERT_EQ(RunCommand("qpdf " + Quote(src) + " --add-attachment " + Quote(payloadFile) + " --mimetype=application/x-test -- " + Quote(withQpdf)).ExitCode, 0);
    auto doc = TpdfDocument::LoadFromBytes(ReadBytes(withQpdf));
    auto atts = PdfListAttachments(doc.get());
    ASSERT_EQ(atts.size(), 1u);
    EXPECT_EQ(atts[0].MimeType, "application/x-test");
    TBytes data;
    EXPECT_TRUE(PdfExtractAttachment(doc.get(), "payload.bin", data));
    EXPECT_EQ(data, payload);
}

}
