#include <gtest/gtest.h>

#include "MemoryProbe.h"
#include "PdfTestSupport.h"
#include "velPdf/Filters.h"
#include "velPdf/Parser.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

TpdfStream MakeStream(const std::string& dict, TBytes data)
{
    TBytes text = PdfBytes(dict);
    TpdfParser p(text);
    TpdfObjectPtr o = p.ParseObject();
    return TpdfStream(std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(o.release())), std::move(data));
}

TEST(PdfFilters, ChainPairsParametersAndStopsAtImageFilters)
{
    TBytes hello = PdfBytes("Hello, hello, hello");
    TBytes deflated = PdfDeflate(hello);
    // No filter, or a filter that is no name: data unchanged.
    TpdfStream plain = MakeStream("<<>>", hello);
    EXPECT_EQ(PdfDecodeStreamData(&plain, nullptr), hello);
    TpdfStream number = MakeStream("<</Filter 5>>", hello);
    EXPECT_EQ(PdfDecodeStreamData(&number, nullptr), hello);
    // A single parameter dictionary belongs to the first filter only.
    TBytes a85 = PdfBytes("<~");
    {
        // ASCII85 of the deflated bytes, written by hand with the encoder below.
        std::string enc;
        for (size_t i = 0; i < deflated.size(); i += 4) {
            uint32_t v = 0;
            size_t n = std::min<size_t>(4, deflated.size() - i);
            for (size_t k = 0; k < 4; ++k)
                v = v << 8 | (k < n ? deflated[i + k] : 0);
            char digits[5];
            for (int k = 4; k >= 0; --k) {
                digits[k] = static_cast<char>('!' + v % 85);
                v /= 85;
            }
            enc.append(digits, n + 1);
        }
        a85.insert(a85.end(), enc.begin(), enc.end());
        a85.push_back('~');
        a85.push_back('>');
    }
    TpdfStream chain = MakeStream("<</Filter [/ASCII85Decode /FlateDecode] /DecodeParms <</Predictor 12 /Columns 3>>>>", a85);
    EXPECT_EQ(PdfDecodeStreamData(&chain, nullptr), hello);
    TpdfStream image = MakeStream("<</Filter [/FlateDecode /DCTDecode] /DecodeParms [null <</Q 1>>]>>", deflated);
    TpdfDecodeResult r = PdfDecodeFilters(&image, nullptr);
    EXPECT_EQ(r.Data, hello);
    EXPECT_EQ(r.ImageFilter, "DCTDecode");
    ASSERT_TRUE(r.ImageParams);
    EXPECT_EQ(r.ImageParams->IntValue("Q", 0), 1);
    TpdfStream crypt = MakeStream("<</Filter [/Crypt /Fl]>>", deflated);
    EXPECT_EQ(PdfDecodeStreamData(&crypt, nullptr), hello);
}

TEST(PdfFilters, FlateIsTolerantOfRawAndTruncatedData)
{
    TBytes text(5000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint8_t>("lorem ipsum dolor "[i % 18] + (i / 900));
    TBytes z = PdfDeflate(text, 9);
    EXPECT_EQ(PdfInflate(z), text);
    TBytes raw(z.begin() + 2, z.end() - 4); // no zlib header, no checksum
    EXPECT_EQ(PdfInflate(raw), text);
    TBytes cut(z.begin(), z.begin() + z.size() / 2);
    TBytes part = PdfInflate(cut);
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), text.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), text.begin()));
    EXPECT_TRUE(PdfInflate({}).empty());
    // The size cap cuts the output and says so.
    TBytes zeros(1 << 20, 0);
    bool truncated = false;
    TBytes capped = PdfInflate(PdfDeflate(zeros), 1000, &truncated);
    EXPECT_EQ(capped.size(), 1000u);
    EXPECT_TRUE(truncated);
}

// The decode result tells Flate data broken before its end (what is given is the start) and
// raw deflate data without the zlib header (other readers decode neither); data that only
// ends early, a wrong check value after the whole data and bytes after the end are neither.
TEST(PdfFilters, DecodeResultTellsDamagedAndUnframedFlate)
{
    TBytes text;
    for (int i = 0; i < 400; ++i)
        for (char c : "0 0 m " + std::to_string(i) + " " + std::to_string(i * 7 % 500) + " l S\n")
            text.push_back(static_cast<uint8_t>(c));
    const TBytes z = PdfDeflate(text, 9);
    TBytes broken = z;
    for (size_t i = 10; i < 16; ++i)
        broken[i] = 0xFF;
    TBytes badCheck = z;
    badCheck.back() ^= 0x55;
    TBytes junk = z;
    junk.insert(junk.end(), {'j', 'u', 'n', 'k'});
    struct TCase {
        const char* Name;
        TBytes Data;
        bool Damaged, Unframed, Whole;
    } cases[] = {{"clean", z, false, false, true},
        {"raw deflate", TBytes(z.begin() + 2, z.end() - 4), false, true, true},
        {"no deflate data", PdfBytes("this is not zlib data at all"), true, true, false},
        {"broken inside", broken, true, false, false},
        {"ends early", TBytes(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2)), false, false, false},
        {"wrong check value", badCheck, false, false, true},
        {"bytes after the end", junk, false, false, true}};
    for (const TCase& c : cases) {
        TpdfStream s = MakeStream("<</Filter /FlateDecode>>", c.Data);
        const TpdfDecodeResult r = PdfDecodeFilters(&s, nullptr);
        EXPECT_EQ(r.Damaged, c.Damaged) << c.Name;
        EXPECT_EQ(r.Unframed, c.Unframed) << c.Name;
        EXPECT_EQ(r.Data == text, c.Whole) << c.Name;
        EXPECT_TRUE(std::equal(r.Data.begin(), r.Data.end(), text.begin())) << c.Name;
    }
}

TEST(PdfFilters, SmallDecoders)
{
    // LZW codes 256, 65, 66, 258, 257 at 9 bits each.
    TBytes lzw;
    uint64_t bits = 0;
    int count = 0;
    for (int code : {256, 65, 66, 258, 257}) {
        bits = bits << 9 | static_cast<unsigned>(code);
        count += 9;
    }
    bits <<= (48 - count);
    for (int i = 5; i >= 0; --i)
        lzw.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    EXPECT_EQ(PdfDecodeLzw(lzw, 1), PdfBytes("ABAB"));
    EXPECT_EQ(PdfDecodeLzw(lzw, 0), PdfBytes("ABAB"));
    EXPECT_EQ(PdfDecodeAscii85(PdfBytes("z")), TBytes(4, 0));
    EXPECT_EQ(PdfDecodeAscii85(PdfBytes("!!")), TBytes(1, 0));
    EXPECT_EQ(PdfDecodeAscii85(PdfBytes("<~87cURD]i,\"Ebo80~>")), PdfBytes("Hello World!"));
    EXPECT_TRUE(PdfDecodeAscii85(PdfBytes("<~!~>")).empty());
    EXPECT_EQ(PdfDecodeAsciiHex(PdfBytes("48 65 6c6C 6f7>ff")), (TBytes{0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x70}));
    EXPECT_EQ(PdfDecodeRunLength({2, 'A', 'B', 'C', 253, 'D', 128, 'X'}), PdfBytes("ABCDDDD"));
    EXPECT_EQ(PdfDecodeRunLength({5, 'A'}), PdfBytes("A"));
    EXPECT_EQ(PdfDecodePredictor({2, 1, 1, 1, 2, 1, 1, 1}, 12, 1, 8, 3), (TBytes{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(PdfDecodePredictor({7, 1, 2, 3}, 12, 1, 8, 3), (TBytes{1, 2, 3}));
    EXPECT_EQ(PdfDecodePredictor({2, 5}, 12, 1, 8, 3), (TBytes{5, 0, 0})); // a short last row comes out whole
    EXPECT_EQ(PdfDecodePredictor({0x10, 0x20, 0x30, 1, 2, 3}, 2, 3, 8, 2), (TBytes{0x10, 0x20, 0x30, 0x11, 0x22, 0x33}));
    EXPECT_EQ(PdfDecodePredictor({0x10, 0x20, 0x30, 1, 2, 3}, 2, 3, 12, 2), (TBytes{0x10, 0x20, 0x30, 1, 2, 3}));
    EXPECT_EQ(PdfDecodePredictor({0x11}, 2, 1, 4, 2), (TBytes{0x12}));
}

TEST(PdfFilters, SetStreamDataReplacesTheFilterEntries)
{
    TpdfStream s = MakeStream("<</Filter /LZWDecode /DecodeParms <<>> /DL 5 /Type /X>>", PdfBytes("junk"));
    TBytes data(200, 'a');
    PdfSetStreamData(&s, data, true);
    EXPECT_EQ(s.Dict()->ToPdfString(), "<</Type /X/Filter /FlateDecode/Length " + std::to_string(s.Data().size()) + ">>");
    EXPECT_EQ(PdfInflate(s.Data()), data);
}

// Predictor rows count against the limit: /Colors 536870913 asks for rows of 512 MiB
// from a few bytes (a 531-byte file held 1.9 GB before). Only whole rows within the
// limit are made.
TEST(PdfFilters, PredictorRowsCountAgainstTheLimit)
{
    bool cut = false;
    EXPECT_TRUE(PdfDecodePredictor(TBytes(520, 2), 12, 536870913, 8, 1, size_t(1) << 20, &cut).empty());
    EXPECT_TRUE(cut);
    // Columns 4: rows of 4 bytes; three rows in, a limit of 9 bytes gives the first two.
    cut = false;
    TBytes rows = {2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1};
    EXPECT_EQ(PdfDecodePredictor(rows, 12, 1, 8, 4, 9, &cut), TBytes({1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_TRUE(cut);
    cut = false;
    EXPECT_EQ(PdfDecodePredictor(rows, 12, 1, 8, 4, 12, &cut).size(), 12u);
    EXPECT_FALSE(cut);
    // Through the chain, with the per-stream cap: the call holds little memory.
    TpdfStream s = MakeStream("<</Filter /FlateDecode /DecodeParms <</Predictor 12 /Colors 536870913>>>>", PdfDeflate(TBytes(500, 2)));
    TMemoryProbe probe;
    TpdfDecodeResult r = PdfDecodeFilters(&s, nullptr);
    EXPECT_TRUE(r.Truncated);
    EXPECT_TRUE(r.Data.empty());
    EXPECT_LT(probe.Peak(), size_t(1) << 20);
}

// A budget bounds what all filters of a chain produce together, and is lowered by it.
TEST(PdfFilters, BudgetBoundsTheWholeChain)
{
    const TBytes plain(size_t(1) << 20, ' ');
    const TBytes inner = PdfDeflate(plain);
    TpdfStream s = MakeStream("<</Filter [/FlateDecode /FlateDecode]>>", PdfDeflate(inner));
    size_t budget = size_t(4) << 20;
    TpdfDecodeResult whole = PdfDecodeFilters(&s, nullptr, &budget);
    EXPECT_EQ(whole.Data, plain);
    EXPECT_FALSE(whole.Truncated);
    EXPECT_EQ(budget, (size_t(4) << 20) - inner.size() - plain.size());
    budget = size_t(600) << 10;
    TpdfDecodeResult cut = PdfDecodeFilters(&s, nullptr, &budget);
    EXPECT_TRUE(cut.Truncated);
    EXPECT_EQ(cut.Data.size(), (size_t(600) << 10) - inner.size());
    EXPECT_EQ(budget, 0u);
    // An exhausted budget decodes nothing more; filters that add nothing still pass.
    TpdfStream hex = MakeStream("<</Filter /ASCIIHexDecode>>", PdfBytes("414243>"));
    TpdfDecodeResult none = PdfDecodeFilters(&hex, nullptr, &budget);
    EXPECT_TRUE(none.Truncated);
    EXPECT_TRUE(none.Data.empty());
    TpdfStream raw = MakeStream("<<>>", PdfBytes("as stored"));
    EXPECT_EQ(PdfDecodeFilters(&raw, nullptr, &budget).Data, PdfBytes("as stored"));
}

// Streams of a file written by qpdf with object streams (PNG-predicted cross-reference
// stream) decode to what qpdf itself decodes.
TEST(PdfFilters, DecodedStreamsMatchQpdf)
{
    TTempDir dir;
    std::string src = MakeMutoolPdf(dir, "src.pdf", 3);
    std::string packed = dir.File("packed.pdf");
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate --compress-streams=y " + Quote(src) + " " + Quote(packed)).ExitCode, 0);
    auto doc = TpdfDocument::LoadFromBytes(ReadBytes(packed));
    EXPECT_FALSE(doc->Repaired());
    int streams = 0;
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
        auto* s = PdfAs<TpdfStream>(doc->GetObject(n));
        if (!s)
            continue;
        ++streams;
        std::string file = dir.File("obj" + std::to_string(n));
        ASSERT_EQ(RunCommand("qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " + Quote(packed) + " > " + Quote(file)).ExitCode, 0);
        EXPECT_EQ(doc->StreamData(s), ReadBytes(file)) << "object " << n;
    }
    EXPECT_GE(streams, 3);
}

}
