/*
 * Checks PDF encryption from the dictionary up to whole files. The first tests parse small
 * dictionaries from text, build security handlers on them and compare key length, ciphers and
 * permission bits, then run the RC4, MD5 and AES primitives on known or round-trip data. Later
 * tests create AES-256 handlers and read their dictionaries back, open files that qpdf and mutool
 * encrypted, and load a file whose encryption entry is unusable. The peer test runs qpdf and
 * mutool as external commands, so both have to be installed.
 */
#include <regex>

#include <gtest/gtest.h>

#include "PdfTestSupport.h"
#include "velPdf/Crypt.h"
#include "velPdf/Parser.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// The cast is unchecked, so the text must parse to a dictionary; any other object type would be
// undefined behaviour in the callers.
std::unique_ptr<TpdfDict> Dict(const std::string& text)
{
    TBytes b = PdfBytes(text);
    TpdfParser p(b);
    return std::unique_ptr<TpdfDict>(static_cast<TpdfDict*>(p.ParseObject().release()));
}

// Two lowercase digits per byte with the leading zero kept, so 10 becomes "0a". The peer test
// compares this text directly with the key qpdf prints. The buffer holds two digits and the
// terminating null.
std::string Hex(const TBytes& b)
{
    std::string s;
    char buf[3];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02x", x);
        s += buf;
    }
    return s;
}

TEST(PdfCrypt, KeyLengthsAndCiphersFromTheEncryptDictionary)
{
    // Length is the expected key size in bytes, while the top-level /Length counts bits: 128 gives
    // 16, a missing entry gives 5, and 256 is capped at 16 for V 2. For AESV2 the filter's own
    // /Length of 16, 128 or 0 makes no difference. /Identity or a missing /StrF means no string
    // cipher, and a /StmF name absent from /CF falls back to RC4.
    struct Case {
        const char* Dict;
        int Length;
        TpdfCipher Stream, String;
    } cases[] = {
        {"<</V 2 /Length 128>>", 16, pcRC4, pcRC4},
        {"<</V 2>>", 5, pcRC4, pcRC4},
        {"<</V 2 /Length 256>>", 16, pcRC4, pcRC4},
        {"<</V 4 /StmF /StdCF /StrF /StdCF /CF <</StdCF <</CFM /AESV2 /Length 16>>>>>>", 16, pcAESV2, pcAESV2},
        {"<</V 4 /StmF /StdCF /StrF /StdCF /CF <</StdCF <</CFM /AESV2 /Length 128>>>>>>", 16, pcAESV2, pcAESV2},
        {"<</V 4 /StmF /StdCF /StrF /StdCF /CF <</StdCF <</CFM /AESV2 /Length 0>>>>>>", 16, pcAESV2, pcAESV2},
        {"<</V 4 /StmF /StdCF /StrF /Identity /CF <</StdCF <</CFM /AESV2>>>>>>", 16, pcAESV2, pcNone},
        {"<</V 4 /StmF /Other /CF <</StdCF <</CFM /AESV2>>>>>>", 16, pcRC4, pcNone},
        {"<</V 5 /R 6 /StmF /StdCF /StrF /StdCF /CF <</StdCF <</CFM /AESV3>>>>>>", 32, pcAESV3, pcAESV3},
    };
    for (const auto& c : cases) {
        auto d = Dict(c.Dict);
        TpdfSecurity s(d.get(), {});
        EXPECT_EQ(s.KeyLength(), c.Length) << c.Dict;
        EXPECT_EQ(s.StreamCipher(), c.Stream) << c.Dict;
        EXPECT_EQ(s.StringCipher(), c.String) << c.Dict;
    }
    auto foo = Dict("<</Filter /FooBar>>");
    try {
        TpdfSecurity s(foo.get(), {});
        FAIL();
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "Sicherheits-Handler \"FooBar\" wird nicht unterstützt.");
    }
    // A certificate handler is accepted by the constructor, unlike an unknown one, but no password
    // can authenticate it.
    auto pubsec = Dict("<</Filter /Adobe.PubSec /V 4>>");
    TpdfSecurity ps(pubsec.get(), {});
    EXPECT_TRUE(ps.IsPubSec());
    EXPECT_FALSE(ps.Authenticate(""));
}

TEST(PdfCrypt, PermissionsAndCiphers)
{
    // -3904 has all eight permission bits clear. Those bits add up to 4+8+16+32+256+512+1024+2048
    // = 3900, and -3904 + 3900 = -4, the value with everything allowed.
    EXPECT_EQ(PdfPToPermissions(-3904), 0);
    EXPECT_EQ(PdfPToPermissions(-4), PdfAllPermissions);
    EXPECT_EQ(PdfPermissionsToP(0), -3904);
    EXPECT_EQ(PdfPermissionsToP(PdfAllPermissions), -4);
    EXPECT_EQ(PdfPToPermissions(-3904 | 4 | 2048), PdfPermission(ppPrint) | PdfPermission(ppPrintHigh));
    // RC4 test vector (key "Key", plaintext "Plaintext").
    EXPECT_EQ(Hex(PdfRc4(PdfBytes("Key"), PdfBytes("Plaintext"))), "bbf316e8d940af0ad3");
    EXPECT_EQ(Hex(PdfMd5({})), "d41d8cd98f00b204e9800998ecf8427e");
    TpdfAes aes(TBytes(16, 1));
    // With padding on, even empty input grows to a full block. With it off, the input must be a
    // multiple of 16 bytes, so 5 bytes throw.
    EXPECT_EQ(aes.EncryptCbc({}, TBytes(16, 0), true).size(), 16u);
    EXPECT_THROW(aes.EncryptCbc(TBytes(5), TBytes(16, 0), false), EpdfError);
    EXPECT_EQ(aes.DecryptCbc(aes.EncryptCbc(PdfBytes("secret"), TBytes(16, 7), true), TBytes(16, 7), true), PdfBytes("secret"));
    try {
        TpdfAes bad(TBytes(10));
        FAIL();
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "AES: ungültige Schlüssellänge 10.");
    }
    std::unique_ptr<TpdfDict> dict;
    auto s = TpdfSecurity::CreateAes256("u", "o", PdfPermission(ppPrint), dict);
    EXPECT_EQ(s->EncryptString({}, 1, 0).size(), 32u); // IV and one block of padding
    // 20 bytes are an IV plus 4 bytes, less than one cipher block; the result is empty and nothing
    // is thrown.
    EXPECT_TRUE(s->DecryptString(TBytes(20, 1), 1, 0).empty());
    auto rc4 = Dict("<</V 2 /Length 128>>");
    auto rc4s = TpdfSecurity::CreateWithKey(rc4.get(), TBytes(16, 3), -4);
    // RC4 adds neither IV nor padding, so empty stays empty, in contrast to the 32 bytes from AES
    // above.
    EXPECT_TRUE(rc4s->EncryptString({}, 1, 0).empty());
}

TEST(PdfCrypt, NewAes256HandlersAreFreshEachTime)
{
    std::unique_ptr<TpdfDict> a, b;
    TpdfSecurity::CreateAes256("u", "o", 0, a);
    TpdfSecurity::CreateAes256("u", "o", 0, b);
    // Both handlers get the same passwords and permissions, so only fresh random data can make
    // these entries differ. The assertion also proves the entries are strings, which the unchecked
    // casts below rely on.
    for (const char* key : {"O", "U", "OE", "UE", "Perms"}) {
        auto* x = PdfAs<TpdfString>(a->Get(key));
        auto* y = PdfAs<TpdfString>(b->Get(key));
        ASSERT_TRUE(x && y) << key;
        EXPECT_NE(x->Bytes(), y->Bytes()) << key;
    }
    EXPECT_EQ(static_cast<TpdfString*>(a->Get("O"))->Bytes().size(), 48u);
    EXPECT_EQ(static_cast<TpdfString*>(a->Get("UE"))->Bytes().size(), 32u);
    EXPECT_EQ(static_cast<TpdfString*>(a->Get("Perms"))->Bytes().size(), 16u);
    EXPECT_EQ(a->IntValue("P", 0), -3904);
    // An empty owner password: the user password opens the file, but not as owner.
    std::unique_ptr<TpdfDict> c;
    TpdfSecurity::CreateAes256("user", "", 0, c);
    // The reader gets nothing but the finished dictionary, so authentication has to work from the
    // stored entries alone.
    TpdfSecurity reader(c.get(), {});
    EXPECT_TRUE(reader.Authenticate("user"));
    EXPECT_FALSE(reader.IsOwner());
}

// Files encrypted by qpdf and mutool open with either password; the file key equals the
// one qpdf reports, and a wrong password raises the password error.
TEST(PdfCrypt, PeerEncryptedFilesOpen)
{
    TTempDir dir;
    std::string src = MakeMutoolPdf(dir, "src.pdf", 2);
    // Source and target paths are appended to Command. Name also becomes the file name, and "r6"
    // is opened again by that name after the loop.
    struct Case {
        const char* Name;
        std::string Command;
        int Revision;
    } cases[] = {
        {"r2", "qpdf --allow-weak-crypto --encrypt u o 40 --", 2},
        {"r3", "qpdf --allow-weak-crypto --encrypt u o 128 --use-aes=n --", 3},
        {"r4", "qpdf --encrypt u o 128 --use-aes=y --", 4},
        {"r4meta", "qpdf --encrypt u o 128 --use-aes=y --cleartext-metadata --", 4},
        {"r5", "qpdf --allow-weak-crypto --encrypt u o 256 --force-R5 --", 5},
        {"r6", "qpdf --encrypt u o 256 --print=none --", 6},
        {"m-rc4-40", "mutool clean -E rc4-40 -U u -O o", 2},
        {"m-aes-128", "mutool clean -E aes-128 -U u -O o", 4},
        {"m-aes-256", "mutool clean -E aes-256 -U u -O o", 6},
    };
    for (const auto& c : cases) {
        std::string file = dir.File(std::string(c.Name) + ".pdf");
        ASSERT_EQ(RunCommand(c.Command + " " + Quote(src) + " " + Quote(file)).ExitCode, 0) << c.Name;
        TBytes data = ReadBytes(file);
        auto user = TpdfDocument::LoadFromBytes(data, "u");
        ASSERT_TRUE(user->IsEncrypted()) << c.Name;
        EXPECT_EQ(user->Security()->Revision(), c.Revision) << c.Name;
        EXPECT_FALSE(user->Security()->IsOwner()) << c.Name;
        // Page indexes start at 0, so index 1 is the page that shows "(Page 2)". Finding that text
        // proves the stream was really decrypted.
        TBytes content = user->GetPage(1)->ContentData();
        std::string text(content.begin(), content.end());
        EXPECT_NE(text.find("(Page 2)"), std::string::npos) << c.Name;
        auto owner = TpdfDocument::LoadFromBytes(data, "o");
        EXPECT_TRUE(owner->Security()->IsOwner()) << c.Name;
        // Holds for r6 as well, although it was made with --print=none: the owner is not bound by
        // the restrictions.
        EXPECT_EQ(owner->Security()->Permissions(), PdfAllPermissions) << c.Name;
        TCommandResult shown = RunCommand("qpdf --show-encryption-key --show-encryption --password=u " + Quote(file));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(shown.Output, m, std::regex("Encryption key = ([0-9a-f]+)"))) << shown.Output;
        EXPECT_EQ(Hex(user->Security()->Key()), m[1].str()) << c.Name;
        EXPECT_THROW(TpdfDocument::LoadFromBytes(data, "wrong"), EpdfPasswordError) << c.Name;
        EXPECT_TRUE(TpdfDocument::NeedsPassword(data)) << c.Name;
        EXPECT_FALSE(TpdfDocument::NeedsCertificate(data)) << c.Name;
    }
    auto r6 = TpdfDocument::LoadFromBytes(ReadBytes(dir.File("r6.pdf")), "u");
    EXPECT_FALSE(r6->Security()->Permissions() & PdfPermission(ppPrint));
}

TEST(PdfCrypt, EncryptWithoutDictionaryRaises)
{
    // Object 3 is the number 42, so /Encrypt refers to something that exists but is no dictionary.
    std::string pdf = BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [] /Count 0>>", "42"}, "/Encrypt 3 0 R");
    // The password handler stands first so that a password error is reported as the wrong kind and
    // cannot pass as the general error expected below.
    try {
        TpdfDocument::LoadFromBytes(PdfBytes(pdf));
        FAIL();
    } catch (const EpdfPasswordError&) {
        FAIL() << "not a password problem";
    } catch (const EpdfError& e) {
        EXPECT_NE(std::string(e.what()).find("/Encrypt"), std::string::npos);
    }
}

}
