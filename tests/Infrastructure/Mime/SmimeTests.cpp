/*
 * Builds outgoing mail as plain, signed, encrypted and signed-then-encrypted text and has the
 * openssl command line, and once gpgsm, judge the bytes. The fixture issues certificates into a
 * temporary folder and lays them out as a store with personal, others and authorities folders,
 * while an in-memory vault holds the key passwords. A test first arranges those files and
 * passwords, then calls Store() to pass them to the builder, and then decrypts or verifies the
 * result with identities the fixture kept. The tests at the end call the header splitting,
 * recipient and base64 steps directly and need no certificates.
 */
#include "Infrastructure/Mime/Smime.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Mime/MimeBuilder.h"
#include "../Net/MemoryVault.h"
#include "../Net/TestPeers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace Velmora::Infrastructure {
namespace {

using Domain::TMailAccount;
using Domain::TMailMessage;
using Testing::TCertificateRequest;
using Testing::TTestIdentity;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// True when a header line of the message (before the first empty line) is a Bcc field. A plain
// substring search would also hit "Bcc" inside random base64 of a signature or cipher text.
bool HasBccHeader(const std::string& AMessage)
{
    // Without an empty line find returns npos, and substr then takes the whole message as the
    // header.
    std::string header = AMessage.substr(0, AMessage.find("\r\n\r\n"));
    for (size_t start = 0; start < header.size();) {
        size_t end = header.find("\r\n", start);
        // The last header line has lost its line break to the cut above, so it ends where the text
        // ends.
        if (end == std::string::npos)
            end = header.size();
        std::string_view line(header.data() + start, end - start);
        // Matching only at the start of a line, in either letter case, accepts "BCC:" and "bcc:"
        // but not a folded continuation line, which begins with white space.
        if (line.size() >= 4 && (line[0] == 'B' || line[0] == 'b') && (line[1] == 'C' || line[1] == 'c')
            && (line[2] == 'C' || line[2] == 'c') && line[3] == ':')
            return true;
        // Skips the two characters of the line break. After the last line this lands beyond
        // header.size(), which ends the loop.
        start = end + 2;
    }
    return false;
}

// Fixture that owns a certificate store on disk and the private keys of its people. Its helpers
// are public because the case tables call them from lambdas through a SmimeTest reference.
class SmimeTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets the null FPki.
        if (!Testing::ProgramExists("openssl"))
            GTEST_SKIP() << "openssl is not installed (package openssl)";
        FPki = std::make_unique<Testing::TTestPki>(FFolder.Path());
        FRoot = FFolder.File("certificates");
        // The folders must exist before the first certificate is added, because copy_file does not
        // create missing directories.
        for (const char* sub : {"/personal", "/others", "/authorities"})
            std::filesystem::create_directories(FRoot + sub);
        // This authority is the trust anchor of the store. Identities from the untrusted authority
        // differ in that their issuer is never placed here.
        std::filesystem::copy_file(FPki->CaFile(), FRoot + "/authorities/ca.pem");
        // The vault has to exist before AddPersonal, which stores a password in it.
        FVault = std::make_shared<Testing::TMemoryVault>();
        FSender = AddPersonal("sender", "erika@example.test");
        FMax = AddOther("max", "max@example.test");
        FCc = AddOther("cc", "cc@example.test");
        FHidden = AddOther("hidden", "hidden@example.test");
    }

    // Issues an identity with its private key and puts it into the store as a PKCS#12 file. The
    // file name links file and password: "sender" gives sender.p12, whose password "p12-sender" is
    // stored under PasswordKey("sender.p12"). An existing target file makes copy_file throw, so a
    // replacement must remove it first.
    TTestIdentity AddPersonal(const std::string& AName, const std::string& AEmail, int ANotBefore = -1, int ANotAfter = 365, bool AUntrusted = false)
    {
        TCertificateRequest request = Request(AEmail, ANotBefore, ANotAfter);
        request.P12Password = "p12-" + AName;
        TTestIdentity identity = AUntrusted ? FPki->IssueFromUntrustedCa(AName, request) : FPki->Issue(AName, request);
        std::filesystem::copy_file(identity.P12File, FRoot + "/personal/" + AName + ".p12");
        FVault->StoreSecret(TSmimeCertificateStore::PasswordKey(AName + ".p12"), request.P12Password);
        return identity;
    }

    // Publishes only the certificate. The private key stays out of the store and is reachable just
    // through the returned identity, which Decrypt uses to play the recipient.
    TTestIdentity AddOther(const std::string& AName, const std::string& AEmail, int ANotBefore = -1, int ANotAfter = 365)
    {
        TTestIdentity identity = FPki->Issue(AName, Request(AEmail, ANotBefore, ANotAfter));
        std::filesystem::copy_file(identity.CertFile, FRoot + "/others/" + AName + ".pem");
        return identity;
    }

    // Days count from now and negative ones lie in the past: -30 and -1 describe a certificate
    // that ran out yesterday, -1 and 365 one that is valid today.
    static TCertificateRequest Request(const std::string& AEmail, int ANotBefore, int ANotAfter)
    {
        TCertificateRequest request;
        request.CommonName = AEmail;
        request.Email = AEmail;
        request.IsServer = false;
        request.NotBeforeDays = ANotBefore;
        request.NotAfterDays = ANotAfter;
        return request;
    }

    // Fresh store content for one case of a table: the set-up's personal and other
    // people's certificates and the sender's key password, copied back from the first
    // call's snapshot (issuing them anew would cost a key and four openssl runs each).
    void SetUpFresh()
    {
        const std::string snapshot = FFolder.File("fresh-certificates");
        constexpr auto recursive = std::filesystem::copy_options::recursive;
        // The snapshot is taken on the first call, so that call must come before a case alters the
        // store. The authorities folder is left out because the cases do not touch it.
        if (!std::filesystem::exists(snapshot)) {
            std::filesystem::create_directories(snapshot);
            for (const char* sub : {"/personal", "/others"})
                std::filesystem::copy(FRoot + sub, snapshot + sub, recursive);
        }
        for (const char* sub : {"/personal", "/others"}) {
            // Clearing the folder first drops files a case has added or replaced. Without it the
            // copy would also fail on files that are still there.
            std::filesystem::remove_all(FRoot + sub);
            std::filesystem::copy(snapshot + sub, FRoot + sub, recursive);
        }
        // One case overwrites this password with a wrong one, so restoring the files alone would
        // not be enough. FSender is not reset and may still describe an earlier replacement.
        FVault->StoreSecret(TSmimeCertificateStore::PasswordKey("sender.p12"), "p12-sender");
    }
    // Swaps the sender's identity for one with other dates, address or issuer, under the same file
    // name, so that the password key stays the same too.
    void ReplacePersonal(const std::string& AEmail, int ANotBefore, int ANotAfter, bool AUntrusted)
    {
        std::filesystem::remove(FRoot + "/personal/sender.p12");
        // The new identity is issued under the name "sender" again, so the previous PKCS#12 file
        // of that name is cleared from the temporary folder as well.
        std::filesystem::remove(FFolder.File("sender.p12"));
        FSender = AddPersonal("sender", AEmail, ANotBefore, ANotAfter, AUntrusted);
    }
    // Changes only what the store offers. The new identity is dropped, so members such as FCc go
    // on describing the certificate issued in SetUp.
    void ReplaceOther(const std::string& AName, const std::string& AEmail, int ANotBefore, int ANotAfter)
    {
        std::filesystem::remove(FRoot + "/others/" + AName + ".pem");
        AddOther(AName, AEmail, ANotBefore, ANotAfter);
    }

    // Each call makes a new store object over the present files and the shared vault, so call it
    // after the changes a test wants to have seen.
    TSmimeCertificateStore Store() const { return TSmimeCertificateStore(FRoot, FVault); }

    static TMailAccount Account()
    {
        TMailAccount account;
        account.DisplayName = "Erika";
        account.EmailAddress = " Erika@Example.test ";
        return account;
    }

    // The addresses are awkward on purpose for the checks: Max appears twice in different letter
    // case, one Cc entry has no @, and one recipient is hidden. The body has bare line feeds and a
    // line that starts with a dot, which shows whether SMTP dot stuffing was applied.
    static TMailMessage Message(Domain::TMailSecurityMode AMode)
    {
        TMailMessage message;
        message.Subject = "Vertraulich";
        message.ToAddresses = "Max <MAX@example.test>; max@example.test";
        message.CcAddresses = "cc@example.test, kein-empfaenger";
        message.BccAddresses = "hidden@example.test";
        message.BodyText = "Geheimer Text\n.Punktzeile\n";
        message.SecurityMode = AMode;
        return message;
    }

    // Runs openssl cms on AMessage; returns the exit status and the output file's text.
    int Cms(const std::vector<std::string>& AOptions, const std::string& AMessage, std::string& AOut)
    {
        std::string in = FFolder.File("in.eml"), out = FFolder.File("out.txt");
        Testing::WriteFile(in, AMessage);
        // The file names are the same for every call, so a leftover output file could pass for the
        // result of a run that wrote none.
        std::filesystem::remove(out);
        std::vector<std::string> args {"openssl", "cms"};
        args.insert(args.end(), AOptions.begin(), AOptions.end());
        args.insert(args.end(), {"-in", in, "-out", out});
        std::string log;
        int rc = Testing::RunProgram(args, &log);
        // When openssl wrote no output file, its log is returned instead, which gives a failed
        // assertion something useful to print.
        AOut = std::filesystem::exists(out) ? Testing::ReadFile(out) : log;
        return rc;
    }

    // The certificate selects the matching RecipientInfo and the key opens it. A nonzero result
    // therefore also serves as proof that the message was not encrypted for this person.
    int Decrypt(const TTestIdentity& AIdentity, const std::string& AMessage, std::string& AOut)
    {
        return Cms({"-decrypt", "-recip", AIdentity.CertFile, "-inkey", AIdentity.KeyFile}, AMessage, AOut);
    }

    // Trusts only the test authority and puts the signed content into AOut, so one call yields
    // both the verdict and the inner MIME text.
    int Verify(const std::string& AMessage, std::string& AOut) { return Cms({"-verify", "-CAfile", FPki->CaFile()}, AMessage, AOut); }

    // Declared first and so destroyed last: FPki and the store paths refer to files inside this
    // folder.
    Testing::TTempFolder FFolder;
    std::unique_ptr<Testing::TTestPki> FPki;
    std::string FRoot;
    std::shared_ptr<Testing::TMemoryVault> FVault;
    TTestIdentity FSender, FMax, FCc, FHidden;
};

TEST_F(SmimeTest, NoneReturnsThePlainMimeText)
{
    TMailMessage message = Message(Domain::msmNone);
    message.InternetMessageId = "fixed@example.test";
    message.SentUtc = Core::TDateTime::Encode(2024, 5, 1, 8);
    std::string bytes = BuildOutgoingMimeMessage(Account(), message, {}, Store());
    EXPECT_THAT(bytes, HasSubstr("Subject: Vertraulich"));
    // The bare line feed of the body has become CRLF, and the dot is still single. A stuffed line
    // would read "\r\n..Punktzeile" and not match.
    EXPECT_THAT(bytes, HasSubstr("\r\n.Punktzeile"));
    EXPECT_FALSE(bytes.ends_with("\r\n.\r\n"));
}

TEST_F(SmimeTest, SignatureVerifiesWithOnlyTheAuthorityAndCarriesSignedAttributes)
{
    std::string bytes = BuildOutgoingMimeMessage(Account(), Message(Domain::msmSign), {}, Store());
    // Cutting at MIME-Version shows that the subject stands among the outer fields, ahead of the
    // fields that describe the signed data.
    std::string header = bytes.substr(0, bytes.find("MIME-Version:"));
    EXPECT_THAT(header, HasSubstr("Subject: Vertraulich"));
    EXPECT_FALSE(HasBccHeader(bytes));
    // Sees only the readable part of the message, as the signed content is base64 here. The Bcc
    // check on the inner text follows after verification.
    EXPECT_THAT(bytes, Not(HasSubstr("hidden@example.test")));
    EXPECT_THAT(bytes, HasSubstr("MIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime; smime-type=signed-data; name=\"smime.p7m\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"smime.p7m\"\r\n\r\n"));
    std::string content;
    // No -certfile: the signer's certificate must travel in the signature.
    ASSERT_EQ(Verify(bytes, content), 0) << content;
    EXPECT_FALSE(HasBccHeader(content));
    EXPECT_THAT(content, HasSubstr("Content-Type: text/plain; charset=utf-8"));
    // Plain MIME inside: the dot line is not stuffed and there is no "." terminator.
    EXPECT_THAT(content, HasSubstr("\r\n.Punktzeile\r\n"));
    EXPECT_THAT(content, Not(HasSubstr("..Punktzeile")));
    EXPECT_FALSE(content.ends_with("\r\n.\r\n"));
    std::string printed;
    // Prints the decoded CMS structure instead of verifying it, which makes the signed attributes
    // visible under the names openssl gives them.
    ASSERT_EQ(Cms({"-cmsout", "-print", "-inform", "SMIME"}, bytes, printed), 0) << printed;
    for (const char* attribute : {"contentType", "signingTime", "messageDigest", "S/MIME Capabilities"})
        EXPECT_THAT(printed, HasSubstr(attribute));
    EXPECT_THAT(printed, HasSubstr("sha256"));
}

TEST_F(SmimeTest, EncryptedForVisibleRecipientsAndTheSender)
{
    std::string bytes = BuildOutgoingMimeMessage(Account(), Message(Domain::msmEncrypt), {}, Store());
    EXPECT_THAT(bytes, HasSubstr("smime-type=enveloped-data"));
    std::string content;
    // The sender is a reader too and can open the sent message later. Building succeeds although
    // "kein-empfaenger" has no certificate, so an entry without @ does not block encryption.
    for (const TTestIdentity* reader : {&FMax, &FCc, &FSender}) {
        ASSERT_EQ(Decrypt(*reader, bytes, content), 0) << content;
        EXPECT_THAT(content, HasSubstr("Geheimer Text"));
    }
    // The Bcc recipient is not among the RecipientInfos of the copy the others get.
    EXPECT_NE(Decrypt(FHidden, bytes, content), 0);
}

// BuildOutgoingMimeCopies pairs each set of bytes with the addresses it goes to: one copy for To
// and Cc together, then one for the single Bcc address.
TEST_F(SmimeTest, EachBccRecipientGetsACopyOfTheirOwn)
{
    auto copies = BuildOutgoingMimeCopies(Account(), Message(Domain::msmEncrypt), {}, Store());
    ASSERT_EQ(copies.size(), 2u);
    // The delivery list keeps the spelling, the double entry and even the entry without @. Only
    // the list of encryption recipients is reduced to unique addresses.
    EXPECT_EQ(copies[0].Recipients, (std::vector<std::string> {"MAX@example.test", "max@example.test", "cc@example.test", "kein-empfaenger"}));
    EXPECT_EQ(copies[1].Recipients, (std::vector<std::string> {"hidden@example.test"}));
    std::string content;
    // Being able to open the shared copy would mean its RecipientInfos name the hidden recipient,
    // which the others could then see.
    EXPECT_NE(Decrypt(FHidden, copies[0].Bytes, content), 0);
    ASSERT_EQ(Decrypt(FHidden, copies[1].Bytes, content), 0) << content;
    EXPECT_THAT(content, HasSubstr("Geheimer Text"));
    // The hidden copy is encrypted for its recipient and the sender, but not for the visible
    // recipients.
    EXPECT_EQ(Decrypt(FSender, copies[1].Bytes, content), 0);
    EXPECT_NE(Decrypt(FMax, copies[1].Bytes, content), 0);
    EXPECT_FALSE(HasBccHeader(copies[1].Bytes));
    EXPECT_FALSE(HasBccHeader(content));
}

TEST_F(SmimeTest, SignThenEncryptWrapsTheWholeSignedEntity)
{
    std::string bytes = BuildOutgoingMimeMessage(Account(), Message(Domain::msmSignAndEncrypt), {}, Store());
    std::string signedEntity;
    ASSERT_EQ(Decrypt(FMax, bytes, signedEntity), 0) << signedEntity;
    // The decrypted text begins directly with the MIME fields of the signed entity, so the
    // signature layer lies completely inside the encryption and can be passed to Verify as it is.
    EXPECT_THAT(signedEntity, StartsWith("MIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime; smime-type=signed-data"));
    std::string content;
    ASSERT_EQ(Verify(signedEntity, content), 0) << content;
    EXPECT_THAT(content, HasSubstr("Geheimer Text"));
}

TEST_F(SmimeTest, OnlyUsableCertificatesAreTaken)
{
    // One row of the table: Arrange spoils the fresh store in one respect, and Expected is the
    // full error text that building must then give.
    struct TCase {
        const char* Name;
        std::function<void(SmimeTest&)> Arrange;
        Domain::TMailSecurityMode Mode;
        const char* Expected;
    };
    // An expired, untrusted or locked certificate is reported just like a missing one, so the
    // three sender rows share one message. It shows the address trimmed but in its original letter
    // case.
    const std::vector<TCase> cases {
        {"sender expired", [](SmimeTest& t) { t.ReplacePersonal("erika@example.test", -30, -1, false); }, Domain::msmSign,
            "Für Erika@Example.test wurde im persönlichen Zertifikatspeicher kein S/MIME-Zertifikat gefunden."},
        {"sender from an untrusted authority", [](SmimeTest& t) { t.ReplacePersonal("erika@example.test", -1, 365, true); }, Domain::msmSign,
            "Für Erika@Example.test wurde im persönlichen Zertifikatspeicher kein S/MIME-Zertifikat gefunden."},
        {"sender key password unknown",
            [](SmimeTest& t) { t.FVault->StoreSecret(TSmimeCertificateStore::PasswordKey("sender.p12"), "wrong"); }, Domain::msmSign,
            "Für Erika@Example.test wurde im persönlichen Zertifikatspeicher kein S/MIME-Zertifikat gefunden."},
        {"recipient expired", [](SmimeTest& t) { t.ReplaceOther("cc", "cc@example.test", -30, -2); }, Domain::msmEncrypt,
            "Für den Empfänger cc@example.test wurde kein S/MIME-Zertifikat gefunden."},
        {"recipient certificate names another address", [](SmimeTest& t) { t.ReplaceOther("cc", "other@example.test", -1, 365); },
            Domain::msmEncrypt, "Für den Empfänger cc@example.test wurde kein S/MIME-Zertifikat gefunden."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUpFresh();
        c.Arrange(*this);
        try {
            BuildOutgoingMimeMessage(Account(), Message(c.Mode), {}, Store());
            // Records the failure without leaving the function, so the remaining rows still run.
            ADD_FAILURE() << "built";
        } catch (const Core::EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), c.Expected);
        }
    }
}

TEST_F(SmimeTest, NewestUsableRecipientCertificateWins)
{
    TTestIdentity older = FMax;
    // This certificate both starts later (day 0 against -1) and ends later (day 400 against 365)
    // than the one from SetUp, so the test does not show which of the two dates decides.
    TTestIdentity newer = FPki->Issue("max-new", Request("max@example.test", 0, 400));
    std::filesystem::copy_file(newer.CertFile, FRoot + "/others/max-new.pem");
    std::string bytes = BuildOutgoingMimeMessage(Account(), Message(Domain::msmEncrypt), {}, Store());
    std::string content;
    EXPECT_EQ(Decrypt(newer, bytes, content), 0) << content;
    // Failure with the older key shows that the message is encrypted for the chosen certificate
    // alone, not for every match.
    EXPECT_NE(Decrypt(older, bytes, content), 0);
}

// A received message whose From address counts as verified: signed (multipart/signed as
// openssl makes it, or opaque signed data as we send it) by a certificate of a trusted
// authority that names the From address.
TEST_F(SmimeTest, ReceivedSignaturesVerifyTheirFromAddress)
{
    const std::string entity = "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo Max\r\n";
    // Signs the entity with a detached signature, which openssl writes as multipart/signed with
    // the text left readable. The check inside is EXPECT because ASSERT needs a function returning
    // void.
    const auto detachedBy = [&](const TTestIdentity& ASigner) {
        std::string out;
        EXPECT_EQ(Cms({"-sign", "-signer", ASigner.CertFile, "-inkey", ASigner.KeyFile, "-crlfeol"}, entity, out), 0) << out;
        return out;
    };
    // Ends without an empty line, since the openssl output starts with its own MIME fields and the
    // two parts must join into one header block.
    const std::string header = "From: Erika <erika@example.test>\r\nTo: max@example.test\r\nSubject: Signiert\r\n";
    const std::string detached = header + detachedBy(FSender);
    ASSERT_THAT(detached, HasSubstr("multipart/signed"));
    std::string tampered = detached;
    // Replaces the nine characters of "Hallo Max" in the readable part and leaves the signature
    // alone, so the digest no longer fits.
    tampered.replace(tampered.find("Hallo Max"), 9, "Hallo Moritz");
    // The certificate names the same address as the sender's, so the issuer is what must make this
    // signature fail.
    const TTestIdentity stranger = FPki->IssueFromUntrustedCa("stranger", Request("erika@example.test", -1, 365));
    const std::string opaque = BuildOutgoingMimeMessage(Account(), Message(Domain::msmSign), {}, Store());

    struct TCase {
        const char* Name;
        std::string Message;
        const char* From;
        bool Verified;
    };
    // From is passed apart from the message, so a good signature is tested against a foreign or
    // empty address by changing one column. Unsigned and truncated input must give false, not an
    // exception.
    const TCase cases[] = {
        {"multipart/signed by the From address", detached, "erika@example.test", true},
        {"the From address in other letter case", detached, " Erika@EXAMPLE.test ", true},
        {"opaque signed data", opaque, "erika@example.test", true},
        {"signed by someone else than From", detached, "max@example.test", false},
        {"content changed after signing", tampered, "erika@example.test", false},
        {"signer of an untrusted authority", header + detachedBy(stranger), "erika@example.test", false},
        {"unsigned", header + "\r\n" + entity, "erika@example.test", false},
        {"signature part cut off", detached.substr(0, detached.size() / 2), "erika@example.test", false},
        {"no From address", detached, "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(HasValidSignatureFrom(c.Message, c.From, Store()), c.Verified);
    }
}

// gpgsm (GnuPG's S/MIME tool) as a second, independent implementation: it must verify
// our signature with only the authority trusted, and decrypt with the recipient's key.
TEST_F(SmimeTest, GpgsmVerifiesAndDecrypts)
{
    if (!Testing::ProgramExists("gpgsm") || !Testing::ProgramExists("gpgconf"))
        GTEST_SKIP() << "gpgsm is not installed (package gpgsm)";
    std::string home = FFolder.File("gnupg");
    std::filesystem::create_directory(home);
    // GnuPG expects its home directory to be closed to other users.
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    // Lets the passphrase come from the calling program instead of a dialog, which a test run
    // could not answer.
    Testing::WriteFile(home + "/gpg-agent.conf", "allow-loopback-pinentry\n");
    // Stops the background processes of this home directory in its destructor, so that also
    // happens when an ASSERT leaves the test early. FFolder belongs to the fixture and still
    // exists then.
    struct TAgentStop {
        std::string Home;
        ~TAgentStop() { Testing::RunProgram({"gpgconf", "--homedir", Home, "--kill", "all"}); }
    } stop {home};
    std::vector<std::string> gpgsm {"gpgsm", "--homedir", home, "--batch", "--disable-crl-checks", "--disable-policy-checks",
        "--pinentry-mode", "loopback", "--passphrase-fd", "0"};
    // Runs gpgsm with the common options first. AInput goes to standard input, where
    // --passphrase-fd 0 reads the passphrase.
    auto run = [&](std::vector<std::string> AArgs, const std::string& AInput = {}) {
        std::vector<std::string> args = gpgsm;
        args.insert(args.end(), AArgs.begin(), AArgs.end());
        std::string output;
        int rc = Testing::RunProgram(args, &output, AInput);
        return std::pair {rc, output};
    };
    ASSERT_EQ(run({"--import", FPki->CaFile()}).first, 0);
    std::string fingerprint;
    Testing::RunProgram({"openssl", "x509", "-in", FPki->CaFile(), "-noout", "-fingerprint", "-sha1"}, &fingerprint);
    // openssl prints a label, an equals sign and the fingerprint. Only the part after the sign is
    // kept, and the next line strips the line break.
    fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
    fingerprint.erase(fingerprint.find_last_not_of("\r\n") + 1);
    // Importing the authority does not make it trusted; gpg-agent takes trusted roots from this
    // list. S limits the entry to S/MIME, and relax loosens some checks on the root certificate.
    Testing::WriteFile(home + "/trustlist.txt", fingerprint + " S relax\n");

    // Unpacks the base64 S/MIME text into a binary DER file for gpgsm and returns its path.
    auto der = [&](const std::string& AMessage, const std::string& AName) {
        std::string out;
        EXPECT_EQ(Cms({"-cmsout", "-inform", "SMIME", "-outform", "DER"}, AMessage, out), 0);
        Testing::WriteFile(FFolder.File(AName), out);
        return FFolder.File(AName);
    };
    std::string signedFile = der(BuildOutgoingMimeMessage(Account(), Message(Domain::msmSign), {}, Store()), "signed.p7m");
    auto [verifyRc, verifyLog] = run({"--output", FFolder.File("verified.txt"), "--verify", signedFile});
    EXPECT_EQ(verifyRc, 0) << verifyLog;
    EXPECT_THAT(verifyLog, HasSubstr("Good signature"));
    EXPECT_THAT(Testing::ReadFile(FFolder.File("verified.txt")), HasSubstr("Geheimer Text"));

    // gpgsm 2.2 reads only the older PKCS#12 encryption, and even that not with every salt:
    // about one file in twenty that openssl writes (a fresh random salt each time) is refused
    // as "bad passphrase" (or, in other files, as a decryption that fails in every charset it
    // tries for the passphrase), and the same key under another salt is read. So a refused
    // file is written again under a new salt; eight refusals in a row would be a real fault.
    std::string p12 = FFolder.File("max-legacy.p12");
    // Lives outside the loop so that the last result and its log are still there for the assertion
    // after it.
    std::pair<int, std::string> imported;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ASSERT_EQ(Testing::RunProgram({"openssl", "pkcs12", "-export", "-in", FMax.CertFile, "-inkey", FMax.KeyFile, "-out", p12, "-passout",
                      "pass:pw", "-keypbe", "PBE-SHA1-3DES", "-certpbe", "PBE-SHA1-3DES", "-macalg", "sha1"}),
            0);
        imported = run({"--import", p12}, "pw\n");
        // Ends on success, and also on an error without either of the two known refusal texts,
        // because a new salt would not cure that.
        if (imported.first == 0
            || (imported.second.find("possibly bad passphrase") == std::string::npos
                && imported.second.find("decryption failed; trying charset") == std::string::npos))
            break;
    }
    ASSERT_EQ(imported.first, 0) << imported.second;
    std::string encryptedFile = der(BuildOutgoingMimeMessage(Account(), Message(Domain::msmEncrypt), {}, Store()), "encrypted.p7m");
    // gpgsm 2.2 exits with 2 when some RecipientInfos belong to keys it does not hold,
    // even after decrypting with the one it has: the decrypted text is the proof.
    auto [decryptRc, decryptLog] = run({"--output", FFolder.File("decrypted.txt"), "--decrypt", encryptedFile}, "pw\n");
    EXPECT_THAT(Testing::ReadFile(FFolder.File("decrypted.txt")), HasSubstr("Geheimer Text")) << decryptRc << decryptLog;
}

TEST(SmimeSteps, SplitMimeHeadersKeepsFoldingAndDropsBcc)
{
    // The folded Content-Type field and the Subject between two MIME fields check that a
    // continuation line stays with its field and that sorting keeps the order within each part.
    std::string mime = "From: a@example.test\r\nBcc: x@example.test\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"b\"\r\n"
                       "Subject: s\r\nMIME-Version: 1.0\r\n\r\nbody\r\n";
    std::string outer, entity;
    SplitMimeHeaders(mime, outer, entity);
    EXPECT_EQ(outer, "From: a@example.test\r\nSubject: s\r\n");
    EXPECT_EQ(entity, "Content-Type: multipart/mixed;\r\n\tboundary=\"b\"\r\nMIME-Version: 1.0\r\n\r\nbody\r\n");
    // Input without an empty line has no end of header to split at and is rejected with an
    // exception.
    EXPECT_THROW(SplitMimeHeaders("no header block", outer, entity), Core::EConvertError);
}

TEST(SmimeSteps, EncryptionRecipientsAreUniqueLowerCasedAndLeaveBccOut)
{
    TMailAccount account;
    account.EmailAddress = "Me@Example.test";
    TMailMessage message;
    message.ToAddresses = "A <A@example.test>; b@example.test";
    message.CcAddresses = "a@EXAMPLE.test, nobody";
    message.BccAddresses = "hidden@example.test";
    EXPECT_EQ(CollectEncryptionRecipients(account, message), (std::vector<std::string> {"a@example.test", "b@example.test", "me@example.test"}));
}

TEST(SmimeSteps, WrapBreaksBase64Into76CharacterLines)
{
    std::string wrapped = WrapPkcs7Entity(std::string(100, 'x'), false);
    std::string body = wrapped.substr(wrapped.find("\r\n\r\n") + 4);
    // 100 bytes make 34 groups of four, or 136 base64 characters, which must be split into lines
    // of 76 and 60.
    EXPECT_EQ(body.find("\r\n"), 76u);
    EXPECT_TRUE(body.ends_with("\r\n"));
}

}
}
