/*
 * Exercises the conversion of HTML mail signatures against a throwaway Signatures folder. The
 * fixture points APPDATA at a temporary tree, so NormalizeSignatureHtml finds just the files a
 * test wrote there with WriteSignature. PrepareSignatureContent turns data URLs into cid
 * references plus a list of images, and its results stay in a cache shared by the whole process.
 * The fixture therefore empties that cache on both sides of a test; otherwise the expected entry
 * counts would depend on which tests ran before.
 */
#include "Application/Signatures/SignatureContent.h"

#include "Core/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

namespace {

using namespace Velmora;
using namespace Velmora::Application;
namespace fs = std::filesystem;

const std::string LogoPngBytes = std::string("\x89PNG\r\n\x1A\n", 8) + "pixels-of-a-logo";
const std::string GifBytes = "GIF89a-tiny";

// The type goes into the URL exactly as given, so "GIF" and "JPG" let a test check letter case and
// the short spelling of jpeg.
std::string DataUrl(const char* AType, const std::string& ABytes)
{
    return std::string("data:image/") + AType + ";base64," + Core::Base64Encode(ABytes);
}

class SignatureContent : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearSignatureCache();
        // Process id and test name together keep test processes that run side by side out of each
        // other's folders. A process id can recur, hence the removal of leftovers before the
        // folders are created.
        FRoot = fs::temp_directory_path()
            / ("velmora-signature-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FRoot);
        fs::create_directories(Signatures());
        const char* old = std::getenv("APPDATA");
        // The value is copied before setenv runs, because the pointer from getenv need not survive
        // a change of the variable. An unset variable is kept as nullopt, so that TearDown can
        // unset it again instead of leaving it set but empty.
        FOldAppData = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("APPDATA", (FRoot / "AppData").c_str(), 1);
    }
    void TearDown() override
    {
        if (FOldAppData)
            ::setenv("APPDATA", FOldAppData->c_str(), 1);
        else
            ::unsetenv("APPDATA");
        fs::remove_all(FRoot);
        ClearSignatureCache();
    }
    fs::path Signatures() const { return FRoot / "AppData" / "Microsoft" / "Signatures"; }
    void WriteSignature(const std::string& AName, const std::string& AHtml) const
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the code under test opens it. The folder must exist already; SetUp
        // creates it.
        std::ofstream(Signatures() / AName, std::ios::binary) << AHtml;
    }

    fs::path FRoot;
    std::optional<std::string> FOldAppData;
};

TEST_F(SignatureContent, DataImagesBecomeCidPartsInDocumentOrder)
{
    const std::string html = "<p>Gruß</p><img src=\"" + DataUrl("png", LogoPngBytes) + "\"><img src='" + DataUrl("GIF", GifBytes)
        + "'><img src=\"" + DataUrl("JPG", "\xFF\xD8\xFF jpeg") + "\">";
    std::vector<TSignatureEmbeddedImage> images;
    const std::string prepared = PrepareSignatureContent(html, images, "Firma");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].ContentType, "image/png");
    EXPECT_EQ(images[0].Extension, ".png");
    EXPECT_EQ(images[0].Data, LogoPngBytes);
    EXPECT_EQ(images[1].ContentType, "image/gif");
    EXPECT_EQ(images[2].ContentType, "image/jpeg");
    EXPECT_EQ(images[2].Extension, ".jpg");
    std::set<std::string> ids;
    size_t at = 0;
    for (const auto& image : images) {
        EXPECT_NE(image.ContentId.find("@velmora.local"), std::string::npos) << image.ContentId;
        ids.insert(image.ContentId);
        // Searching on from the previous hit proves the order: an id that stood earlier in the
        // text than its predecessor would not be found.
        size_t found = prepared.find("cid:" + image.ContentId, at);
        ASSERT_NE(found, std::string::npos) << "references follow the order of the images";
        at = found;
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(prepared.find("data:image"), std::string::npos);
    // This image came with its source in single quotes; the rewritten reference has double quotes.
    EXPECT_NE(prepared.find("<img src=\"cid:" + images[1].ContentId + "\">"), std::string::npos) << prepared;

    // From the cache: the same ids again.
    std::vector<TSignatureEmbeddedImage> again;
    EXPECT_EQ(PrepareSignatureContent(html, again, "Firma"), prepared);
    EXPECT_EQ(again, images);
}

TEST_F(SignatureContent, ImagesAboveTenMebibytesStayDataUrls)
{
    // The prefix is four bytes long, so the filler of MaxSignatureImageBytes - 4 brings the image
    // to the limit exactly. The limit is inclusive, and the "y" added below makes the first size
    // that is refused.
    const std::string exact = "\x89PNG" + std::string(MaxSignatureImageBytes - 4, 'x');
    std::vector<TSignatureEmbeddedImage> images;
    PrepareSignatureContent("<img src=\"" + DataUrl("png", exact) + "\">", images, "");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Data.size(), MaxSignatureImageBytes);
    const std::string over = "<img src=\"" + DataUrl("png", exact + "y") + "\">";
    // The list still holds the image of the previous call here, so finding it empty afterwards
    // shows that a call replaces the old contents.
    EXPECT_EQ(PrepareSignatureContent(over, images, ""), over);
    EXPECT_TRUE(images.empty());
}

TEST_F(SignatureContent, CacheHoldsThirtyTwoAndEmptiesAtTheThirtyThird)
{
    std::vector<TSignatureEmbeddedImage> images;
    EXPECT_EQ(PrepareSignatureContent("  \r\n", images, "x"), "  \r\n");
    EXPECT_EQ(SignatureCacheSize(), 0u) << "a blank signature is not cached";
    PrepareSignatureContent("<p>same</p>", images, "one");
    PrepareSignatureContent("<p>same</p>", images, "two");
    EXPECT_EQ(SignatureCacheSize(), 2u) << "the name is part of the key";
    PreloadSignatureContent("<p>same</p>");
    EXPECT_EQ(SignatureCacheSize(), 3u);
    // Three entries exist already and i runs from 3 to 31, which adds 29 and fills the cache to
    // 32.
    for (int i = 3; i < 32; ++i)
        PrepareSignatureContent("<p>" + std::to_string(i) + "</p>", images, "");
    EXPECT_EQ(SignatureCacheSize(), 32u);
    PrepareSignatureContent("<p>same</p>", images, "one");
    EXPECT_EQ(SignatureCacheSize(), 32u) << "a hit stores nothing";
    // The new text finds the cache full: the 32 old entries go and this one is stored, which
    // leaves 1.
    PrepareSignatureContent("<p>33</p>", images, "");
    EXPECT_EQ(SignatureCacheSize(), 1u);
}

TEST_F(SignatureContent, LostPictureIsRestoredFromOutlooksSignatureFile)
{
    WriteSignature("Andere.htm", "<p>Viele Gruesse aus Berlin</p><img src=\"" + DataUrl("gif", GifBytes) + "\">");
    WriteSignature("Firma.htm", "<p>Hans</p><img width=20 src=\"" + DataUrl("png", LogoPngBytes) + "\">");
    // The name is matched without its outer blanks and without regard to case, so "  firma " finds
    // Firma.htm and the picture in Andere.htm is ignored. The bytes EF BF BC are U+FFFC, the
    // object replacement character, which is removed from the text.
    std::string normalized = NormalizeSignatureHtml("<p>Hans\xEF\xBF\xBC</p><img width=20>", "  firma ");
    EXPECT_EQ(normalized, "<p>Hans</p><img width=20 src=\"" + DataUrl("png", LogoPngBytes) + "\">");
    // A signature that mentions cid: already gets nothing restored (its image without a
    // source is then dropped as an unresolvable local image).
    EXPECT_EQ(NormalizeSignatureHtml("<p>cid: Hans</p><img width=20>", "Firma"), "<p>cid: Hans</p>");
}

TEST_F(SignatureContent, WithoutANameMatchSharedWordsChooseOrTie)
{
    // Five words are shared with the files, one more than the four that are needed when no file
    // name matches.
    const std::string words = "<p>Mustermann Softwareentwicklung Hauptstrasse Telefon Berlin</p>";
    WriteSignature("A.htm", words + "<img src=\"" + DataUrl("png", LogoPngBytes) + "\">");
    const std::string signature = words + "<img alt=logo>";
    EXPECT_NE(NormalizeSignatureHtml(signature, "Unbekannt").find(DataUrl("png", LogoPngBytes)), std::string::npos);
    // A second file with as many shared words: a tie, nothing is restored.
    WriteSignature("B.htm", words + "<img src=\"" + DataUrl("gif", GifBytes) + "\">");
    EXPECT_EQ(NormalizeSignatureHtml(signature, "Unbekannt"), words);
    // Fewer than four shared words are not enough.
    fs::remove(Signatures() / "B.htm");
    const std::string few = "<p>Mustermann Softwareentwicklung Hauptstrasse</p><img alt=logo>";
    EXPECT_EQ(NormalizeSignatureHtml(few, "Unbekannt"), "<p>Mustermann Softwareentwicklung Hauptstrasse</p>");
}

}
