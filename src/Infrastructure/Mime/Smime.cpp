/*
 * Turns a stored outgoing message into the copies that are handed to transport, signed and
 * encrypted as its security mode asks, and checks the S/MIME signature of a received message. For
 * a secured message the plain MIME text is split into transport headers and a MIME entity; the
 * entity is signed first, then encrypted, and each result is wrapped as a new base64 entity that
 * goes back under the same headers. Certificates come from four sources: the system trust, and the
 * authorities, personal and others folders below the store's root. One lookup object per build or
 * check holds the trust store and the lazily read pool of other people's certificates. Errors
 * while building are thrown, whereas a failed signature check just gives false.
 */
#include "Infrastructure/Mime/Smime.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Mime/MimeBuilder.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace Velmora::Infrastructure {

namespace {

// These deleters let unique_ptr own exactly one OpenSSL reference. A pointer that something else
// also owns must get X509_up_ref before it is put into a TX509, as Others does.
struct TX509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct TKeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using TX509 = std::unique_ptr<X509, TX509Free>;
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

// Move-only, because it owns its handles. The chain serves twice: IsUsable uses it to complete the
// path to an authority, and SignMimeEntity embeds it in the signature.
struct TCertificate {
    TX509 Cert;
    TKey Key;                       // personal identities only
    std::vector<TX509> Chain;       // certificates that came with it
};

// A file that cannot be opened gives an empty string, not an error; the parsers then find nothing
// in it and the file is passed over.
std::string ReadAll(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The wanted extensions must be lower case and include the dot, since only the file's extension is
// lowered: "A.PEM" matches ".pem". A folder that cannot be opened gives an empty list, so the
// store's subfolders are optional.
std::vector<std::filesystem::path> FilesIn(const std::string& AFolder, std::initializer_list<const char*> AExtensions)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        std::string extension = Core::AsciiLowerCase(entry.path().extension().string());
        for (const char* wanted : AExtensions) {
            if (extension == wanted)
                files.push_back(entry.path());
        }
    }
    // Directory order is unspecified. Sorting makes the result repeatable, which matters when two
    // certificates start on the same instant and Newest keeps the first.
    std::sort(files.begin(), files.end());
    return files;
}

// Every certificate of a PEM file (or the one of a DER file).
std::vector<TX509> ReadCertificates(const std::filesystem::path& APath)
{
    std::string bytes = ReadAll(APath);
    std::vector<TX509> certs;
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    // The loop ends when PEM_read_bio_X509 finds no further block, which OpenSSL records as an
    // error even after a good file. That is why the error queue is cleared before returning.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        certs.emplace_back(cert);
    BIO_free(bio);
    // DER is tried only when no PEM block was found. d2i_X509 advances the pointer it is given,
    // hence the separate variable.
    if (certs.empty()) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        if (X509* cert = d2i_X509(nullptr, &data, static_cast<long>(bytes.size())))
            certs.emplace_back(cert);
    }
    ERR_clear_error();
    return certs;
}

// The certificate's e-mail names: SAN rfc822Name entries and subject emailAddress.
bool NamesAddress(X509* ACert, const std::string& AAddress)
{
    bool match = false;
    // X509_get_ext_d2i returns a decoded copy that must be freed here, or null when the
    // certificate has no such extension. Values are built with their explicit ASN.1 length, so a
    // zero byte inside a name cannot cut it short and make it match a shorter address.
    if (auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(ACert, NID_subject_alt_name, nullptr, nullptr))) {
        for (int i = 0; i < sk_GENERAL_NAME_num(names) && !match; ++i) {
            GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
            if (name->type == GEN_EMAIL) {
                std::string value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.rfc822Name)), ASN1_STRING_length(name->d.rfc822Name));
                match = Core::AsciiEqualsIgnoreCase(Core::Trim(value), AAddress);
            }
        }
        GENERAL_NAMES_free(names);
    }
    X509_NAME* subject = X509_get_subject_name(ACert);
    // The search resumes after the index passed in, so -1 starts at the first entry and a negative
    // result ends the loop. The subject is consulted only if no alternative name matched, and it
    // belongs to the certificate, so it is not freed.
    for (int i = -1; !match && (i = X509_NAME_get_index_by_NID(subject, NID_pkcs9_emailAddress, i)) >= 0;) {
        ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
        std::string value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)), ASN1_STRING_length(data));
        match = Core::AsciiEqualsIgnoreCase(Core::Trim(value), AAddress);
    }
    return match;
}

// Finds certificates by address and decides whether they may be used. It reads the folders as they
// are during its lifetime and keeps a reference to the store, which must outlive it.
class TCertificateLookup {
public:
    explicit TCertificateLookup(const TSmimeCertificateStore& AStore)
        : FStore(AStore)
    {
        // Trust is the system's default locations plus every certificate in the authorities
        // folder. X509_STORE_add_cert takes its own reference, so the certificates read here can
        // be released at the end of each pass.
        FTrust = X509_STORE_new();
        X509_STORE_set_default_paths(FTrust);
        for (const auto& file : FilesIn(FStore.RootFolder() + "/authorities", {".pem", ".crt", ".cer"})) {
            for (TX509& cert : ReadCertificates(file))
                X509_STORE_add_cert(FTrust, cert.get());
        }
        ERR_clear_error();
    }
    ~TCertificateLookup() { X509_STORE_free(FTrust); }

    // Valid now, chains to a trusted authority, fit for the S/MIME purpose.
    bool IsUsable(const TCertificate& ACandidate, int APurpose) const
    {
        // The stack only borrows its certificates, so it is released with sk_X509_free;
        // sk_X509_pop_free would also drop references held by the chain and the pool. Certificates
        // in it can help build a path but do not become trusted. The pool is empty until
        // LoadOthers has run, so it contributes only after Others or OthersPool was called.
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        for (const TX509& cert : ACandidate.Chain)
            sk_X509_push(untrusted, cert.get());
        for (const TX509& cert : FOthersPool)
            sk_X509_push(untrusted, cert.get());
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        bool ok = X509_STORE_CTX_init(context, FTrust, ACandidate.Cert.get(), untrusted) == 1 && X509_STORE_CTX_set_purpose(context, APurpose) == 1
            && X509_verify_cert(context) == 1;
        X509_STORE_CTX_free(context);
        sk_X509_free(untrusted);
        ERR_clear_error();
        return ok;
    }

    // Newest usable certificate among the candidates (by start of validity).
    static std::optional<TCertificate> Newest(std::vector<TCertificate>& ACandidates)
    {
        // Usability is not tested here: the candidates must already have passed IsUsable. The
        // winner is moved out of the vector, which should not be used afterwards. The strict
        // comparison keeps the earlier candidate on a tie, and an empty list gives no value.
        std::optional<TCertificate> best;
        for (TCertificate& candidate : ACandidates) {
            if (!best || ASN1_TIME_compare(X509_get0_notBefore(candidate.Cert.get()), X509_get0_notBefore(best->Cert.get())) > 0)
                best = std::move(candidate);
        }
        return best;
    }

    // Opens each PKCS #12 file, keeps those whose certificate names the address and passes
    // IsUsable for the purpose. With ANeedKey the private key must also be present and belong to
    // the certificate. A file that fails any step is skipped, so one bad file does not hide the
    // others.
    std::vector<TCertificate> Personal(const std::string& AAddress, bool ANeedKey, int APurpose)
    {
        std::vector<TCertificate> found;
        for (const auto& file : FilesIn(FStore.RootFolder() + "/personal", {".p12", ".pfx"})) {
            std::string password;
            if (FStore.Vault())
                FStore.Vault()->TryGetSecret(TSmimeCertificateStore::PasswordKey(file.filename().string()), password);
            std::string bytes = ReadAll(file);
            const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
            PKCS12* p12 = d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size()));
            EVP_PKEY* key = nullptr;
            X509* cert = nullptr;
            STACK_OF(X509)* ca = nullptr;
            // On success PKCS12_parse hands over the key, the certificate and the extra
            // certificates, and all three must be released by the caller. Any of them may be
            // absent, which is why each is tested below.
            bool parsed = p12 && PKCS12_parse(p12, password.c_str(), &key, &cert, &ca) == 1;
            std::fill(password.begin(), password.end(), '\0');
            PKCS12_free(p12);
            ERR_clear_error();
            if (!parsed)
                continue;
            // Ownership moves into the candidate before the first check, so that every later
            // "continue" releases the handles.
            TCertificate candidate;
            candidate.Cert.reset(cert);
            candidate.Key.reset(key);
            for (int i = 0; ca && i < sk_X509_num(ca); ++i)
                candidate.Chain.emplace_back(sk_X509_value(ca, i));
            // Only the stack itself is freed; its elements now belong to the candidate's chain.
            sk_X509_free(ca);
            if (!candidate.Cert || !NamesAddress(candidate.Cert.get(), AAddress))
                continue;
            if (ANeedKey && (!candidate.Key || X509_check_private_key(candidate.Cert.get(), candidate.Key.get()) != 1)) {
                ERR_clear_error();
                continue;
            }
            if (IsUsable(candidate, APurpose))
                found.push_back(std::move(candidate));
        }
        return found;
    }

    // Candidates for encrypting to someone else: they carry neither key nor chain, so
    // intermediates have to come from the pool, which is loaded first for that reason.
    std::vector<TCertificate> Others(const std::string& AAddress)
    {
        LoadOthers();
        std::vector<TCertificate> found;
        for (const TX509& cert : FOthersPool) {
            if (!NamesAddress(cert.get(), AAddress))
                continue;
            TCertificate candidate;
            // The pool keeps its own reference. Without this extra one, the candidate and the pool
            // would both free the same certificate.
            X509_up_ref(cert.get());
            candidate.Cert.reset(cert.get());
            if (IsUsable(candidate, X509_PURPOSE_SMIME_ENCRYPT))
                found.push_back(std::move(candidate));
        }
        return found;
    }

    // The trust of IsUsable, for verifying signatures.
    X509_STORE* Trust() const { return FTrust; }
    // Other people's certificates, for signatures that do not carry their signer's.
    const std::vector<TX509>& OthersPool()
    {
        LoadOthers();
        return FOthersPool;
    }

private:
    // Reads the folder once per lookup object. Files added later are seen only by a new lookup.
    void LoadOthers()
    {
        if (FOthersLoaded)
            return;
        FOthersLoaded = true;
        for (const auto& file : FilesIn(FStore.RootFolder() + "/others", {".pem", ".crt", ".cer", ".der"})) {
            for (TX509& cert : ReadCertificates(file))
                FOthersPool.push_back(std::move(cert));
        }
    }

    const TSmimeCertificateStore& FStore;
    X509_STORE* FTrust = nullptr;
    bool FOthersLoaded = false;
    std::vector<TX509> FOthersPool;
};

// The sender must have a private key to sign with, so only the personal folder is searched. The
// result is never empty: no match throws, naming the address.
TCertificate FindSenderCertificate(TCertificateLookup& ALookup, const std::string& AAddress)
{
    auto candidates = ALookup.Personal(AAddress, true, X509_PURPOSE_SMIME_SIGN);
    auto best = TCertificateLookup::Newest(candidates);
    if (!best)
        throw Core::EInvalidOperation(
            Core::FormatMessage("Für %s wurde im persönlichen Zertifikatspeicher kein S/MIME-Zertifikat gefunden.", {AAddress}));
    return std::move(*best);
}

// The others folder comes first; the personal folder is the fallback when it has no usable match.
// That fallback lets the sender's own address resolve, since the sender is among the recipients.
// No private key is asked for, as encrypting needs just the public one.
TCertificate FindRecipientCertificate(TCertificateLookup& ALookup, const std::string& AAddress)
{
    auto candidates = ALookup.Others(AAddress);
    if (candidates.empty())
        candidates = ALookup.Personal(AAddress, false, X509_PURPOSE_SMIME_ENCRYPT);
    auto best = TCertificateLookup::Newest(candidates);
    if (!best)
        throw Core::EInvalidOperation(Core::FormatMessage("Für den Empfänger %s wurde kein S/MIME-Zertifikat gefunden.", {AAddress}));
    return std::move(*best);
}

// DER contains zero bytes, so the length reported by the BIO is used. The data belongs to the BIO
// and must be copied before it is freed.
std::string CmsToDer(CMS_ContentInfo* ACms)
{
    BIO* out = BIO_new(BIO_s_mem());
    i2d_CMS_bio(out, ACms);
    char* data = nullptr;
    long length = BIO_get_mem_data(out, &data);
    std::string der(data, static_cast<size_t>(length));
    BIO_free(out);
    return der;
}

// The detail text comes from the OpenSSL error queue. Callers therefore empty the queue before
// they start, and must not clear it between the failure and this call.
[[noreturn]] void ThrowCryptoError(const char* AWhat)
{
    std::string detail = TakeOpenSslErrors();
    throw Core::EInvalidOperation(Core::FormatMessage("S/MIME: %s fehlgeschlagen: %s", {AWhat, detail}));
}

// Returns the DER of signed-data that contains the entity. The entity must be signed in its final
// form, because any later change to its bytes breaks the signature.
std::string SignMimeEntity(const std::string& AEntity, const TCertificate& ASigner)
{
    if (AEntity.empty())
        throw Core::EArgumentException("Leere MIME-Daten können nicht signiert werden.");
    ERR_clear_error();
    STACK_OF(X509)* chain = sk_X509_new_null();
    for (const TX509& cert : ASigner.Chain)
        sk_X509_push(chain, cert.get());
    BIO* in = BIO_new_mem_buf(AEntity.data(), static_cast<int>(AEntity.size()));
    // Opaque signed-data (content inside), signer certificate and chain included, the
    // default signed attributes (content type, signing time, digest, capabilities).
    unsigned flags = CMS_BINARY | CMS_PARTIAL;
    // CMS_PARTIAL leaves the structure open, so that the signer can be added with SHA-256 before
    // CMS_final reads the content and computes the signature. CMS_BINARY keeps OpenSSL from
    // translating line ends, which SplitMimeHeaders and the builder have already settled.
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, chain, nullptr, flags);
    bool ok = cms && CMS_add1_signer(cms, ASigner.Cert.get(), ASigner.Key.get(), EVP_sha256(), CMS_BINARY) && CMS_final(cms, in, nullptr, CMS_BINARY) == 1;
    BIO_free(in);
    sk_X509_free(chain);
    if (!ok) {
        CMS_ContentInfo_free(cms);
        ThrowCryptoError("Signieren");
    }
    std::string der = CmsToDer(cms);
    CMS_ContentInfo_free(cms);
    return der;
}

// The content is encrypted once with AES-256-CBC under a fresh key, and that key is stored
// separately for each certificate. Anyone holding the result can thus see whom it was encrypted
// for, so the caller decides who may share one copy.
std::string EncryptMimeEntity(const std::string& AEntity, const std::vector<TCertificate>& ACertificates)
{
    if (AEntity.empty() || ACertificates.empty())
        throw Core::EArgumentException("Für die S/MIME-Verschlüsselung fehlen Inhalt oder Zertifikate.");
    ERR_clear_error();
    STACK_OF(X509)* certs = sk_X509_new_null();
    for (const TCertificate& cert : ACertificates)
        sk_X509_push(certs, cert.Cert.get());
    BIO* in = BIO_new_mem_buf(AEntity.data(), static_cast<int>(AEntity.size()));
    CMS_ContentInfo* cms = CMS_encrypt(certs, in, EVP_aes_256_cbc(), CMS_BINARY);
    BIO_free(in);
    sk_X509_free(certs);
    if (!cms)
        ThrowCryptoError("Verschlüsseln");
    std::string der = CmsToDer(cms);
    CMS_ContentInfo_free(cms);
    return der;
}

// Keeps first-seen order and compares exactly, including case. Lists from CollectAddresses are
// already lower case, so there it works regardless of case.
void AddUnique(std::vector<std::string>& AList, const std::string& AAddress)
{
    if (std::find(AList.begin(), AList.end(), AAddress) == AList.end())
        AList.push_back(AAddress);
}

}

// The vault may be null; Personal then tries the files with an empty password.
TSmimeCertificateStore::TSmimeCertificateStore(std::string ARootFolder, std::shared_ptr<Application::ICredentialVault> AVault)
    : FRootFolder(std::move(ARootFolder))
    , FVault(std::move(AVault))
{
}

std::string TSmimeCertificateStore::DefaultRootFolder()
{
    return TVelmoraStorageLayout::DefaultRootDirectory() + "/certificates";
}

// The key uses the file name without its folder: "me.p12" gives "velmora-smime:me.p12". Renaming a
// file therefore separates it from its stored password.
std::string TSmimeCertificateStore::PasswordKey(const std::string& AP12FileName)
{
    return "velmora-smime:" + AP12FileName;
}

// Divides a message so that its content can be signed or encrypted while its transport headers
// stay readable. "Content-*" and "MIME-Version" fields describe the body and go with the entity;
// the rest, such as From and Subject, goes to the outer header. The outer header has no closing
// blank line, because the entity appended to it starts with header fields of its own.
void SplitMimeHeaders(const std::string& AMime, std::string& AOuterHeader, std::string& AEntity)
{
    size_t end = AMime.find("\r\n\r\n");
    if (end == std::string::npos)
        throw Core::EConvertError("Die erzeugte MIME-Nachricht enthält keinen Kopfbereich.");
    std::string head;
    // Lone CR and lone LF become CR LF, and bytes above 0x7F become '?', so the header block is
    // pure ASCII with uniform line ends. The body is not touched.
    for (size_t i = 0; i < end; ++i) {
        char c = AMime[i];
        if (c == '\r') {
            head += "\r\n";
            if (i + 1 < end && AMime[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            head += "\r\n";
        } else {
            head += static_cast<unsigned char>(c) > 0x7F ? '?' : c;
        }
    }
    // Folded lines are joined to the field they continue. A Content-Type whose boundary parameter
    // stands on the next line thus moves as a whole, and a dropped field leaves no stray
    // continuation behind.
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= head.size()) {
        size_t lineEnd = head.find("\r\n", start);
        std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        if ((line.starts_with(" ") || line.starts_with("\t")) && !fields.empty())
            fields.back() += "\r\n" + line;
        else
            fields.push_back(line);
        if (lineEnd == std::string::npos)
            break;
        start = lineEnd + 2;
    }
    AOuterHeader.clear();
    std::string entityHeader;
    for (const std::string& field : fields) {
        if (Core::AsciiStartsWithIgnoreCase(field, "Content-") || Core::AsciiStartsWithIgnoreCase(field, "MIME-Version:"))
            entityHeader += field + "\r\n";
        else if (Core::AsciiStartsWithIgnoreCase(field, "Bcc:"))
            continue;
        else
            AOuterHeader += field + "\r\n";
    }
    AEntity = entityHeader + "\r\n" + AMime.substr(end + 4);
}

// Wraps DER as a complete entity with its own MIME-Version and Content-Type. It can follow the
// outer header directly, or be the input of the next layer, as when a signed entity is encrypted.
std::string WrapPkcs7Entity(const std::string& ADer, bool ASigned)
{
    std::string text = "MIME-Version: 1.0\r\n";
    text += std::string("Content-Type: application/pkcs7-mime; smime-type=") + (ASigned ? "signed-data" : "enveloped-data")
        + "; name=\"smime.p7m\"\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "Content-Disposition: attachment; filename=\"smime.p7m\"\r\n";
    text += "\r\n";
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // terminating zero, hence the extra byte. For 100 bytes the buffer is 102 / 3 * 4 + 1 = 137;
    // the call returns 136, and the text is written as lines of 76 and 60 characters.
    std::string encoded((ADer.size() + 2) / 3 * 4 + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), reinterpret_cast<const unsigned char*>(ADer.data()),
        static_cast<int>(ADer.size()));
    encoded.resize(static_cast<size_t>(length));
    for (size_t i = 0; i < encoded.size(); i += 76)
        text += encoded.substr(i, 76) + "\r\n";
    return text;
}

// Yields bare lower-case addresses, each once, in list order. A comma inside a display name also
// splits, but the piece without "@" is dropped: "X, Y <Q@R>; q@r" gives the parts "X", "Y <Q@R>"
// and "q@r", and the result is the single entry "q@r".
std::vector<std::string> CollectAddresses(const std::string& AList)
{
    std::string list = AList;
    std::replace(list.begin(), list.end(), ',', ';');
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        std::string part = Core::TrimCopy(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        size_t open = part.find('<');
        size_t close = open == std::string::npos ? std::string::npos : part.find('>', open);
        if (close != std::string::npos)
            part = Core::TrimCopy(part.substr(open + 1, close - open - 1));
        part = Core::AsciiLowerCase(part);
        if (!part.empty() && part.find('@') != std::string::npos)
            AddUnique(out, part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::vector<std::string> CollectEncryptionRecipients(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage)
{
    // Bcc recipients are not among them: one enveloped-data lists every recipient, so
    // each Bcc recipient gets a copy of their own (BuildOutgoingMimeCopies).
    std::vector<std::string> out;
    // The account's own address is included so that the sender can still open the sent message.
    for (const std::string* list : {&AMessage.ToAddresses, &AMessage.CcAddresses, &AAccount.EmailAddress}) {
        for (const std::string& address : CollectAddresses(*list))
            AddUnique(out, address);
    }
    return out;
}

// The first copy is the main one; further copies exist only for Bcc recipients of an encrypted
// message. All copies share the same outer header and the same, possibly signed, entity.
std::vector<TOutgoingMimeCopy> BuildOutgoingMimeCopies(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
    const std::vector<Domain::TMailAttachment>& AAttachments, const TSmimeCertificateStore& AStore, IAttachmentFileReader* AReader)
{
    auto built = BuildMimeMessage(AAccount, AMessage, AAttachments, AReader);
    std::string mime = built->ToBytes();
    if (AMessage.SecurityMode == Domain::msmNone)
        return {{mime, built->EnvelopeRecipients()}};

    std::string outer, entity;
    SplitMimeHeaders(mime, outer, entity);
    TCertificateLookup lookup(AStore);
    bool sign = AMessage.SecurityMode == Domain::msmSign || AMessage.SecurityMode == Domain::msmSignAndEncrypt;
    bool encrypt = AMessage.SecurityMode == Domain::msmEncrypt || AMessage.SecurityMode == Domain::msmSignAndEncrypt;
    // Signing replaces the entity with its wrapped form, so a following encryption encloses the
    // signature and hides the signer as well.
    if (sign) {
        TCertificate signer = FindSenderCertificate(lookup, Core::TrimCopy(AAccount.EmailAddress));
        entity = WrapPkcs7Entity(SignMimeEntity(entity, signer), true);
    }
    // A signature does not list recipients, so one copy can serve To, Cc and Bcc alike.
    if (!encrypt)
        return {{outer + entity, built->EnvelopeRecipients()}};

    // Certificates for everyone first: the first recipient without one stops the build.
    std::vector<std::string> mainAddresses = CollectEncryptionRecipients(AAccount, AMessage);
    std::vector<TCertificate> mainCertificates;
    for (const std::string& address : mainAddresses)
        mainCertificates.push_back(FindRecipientCertificate(lookup, address));
    std::vector<std::string> ownAddresses = CollectAddresses(AAccount.EmailAddress);

    std::vector<TOutgoingMimeCopy> copies;
    // The envelope is taken from To and Cc, not from the certificate list, which also holds the
    // sender's own address.
    std::vector<std::string> mainEnvelope = built->ToRecipients();
    for (const std::string& cc : built->CcRecipients())
        AddUnique(mainEnvelope, cc);
    copies.push_back({outer + WrapPkcs7Entity(EncryptMimeEntity(entity, mainCertificates), false), mainEnvelope});

    for (const std::string& bcc : CollectAddresses(AMessage.BccAddresses)) {
        if (std::find(mainAddresses.begin(), mainAddresses.end(), bcc) != mainAddresses.end())
            continue;  // already reads the main copy as a visible recipient or as the sender
        // Each of these copies is encrypted for one Bcc recipient and the sender, so no other
        // recipient's copy reveals that person. A missing certificate throws and discards the
        // copies made so far: the caller gets all of them or none.
        std::vector<TCertificate> certificates;
        certificates.push_back(FindRecipientCertificate(lookup, bcc));
        for (const std::string& own : ownAddresses)
            certificates.push_back(FindRecipientCertificate(lookup, own));
        copies.push_back({outer + WrapPkcs7Entity(EncryptMimeEntity(entity, certificates), false), {bcc}});
    }
    return copies;
}

// Gives the main copy only. Bcc copies are still built on the way, so a Bcc recipient without a
// certificate makes this call throw too.
std::string BuildOutgoingMimeMessage(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
    const std::vector<Domain::TMailAttachment>& AAttachments, const TSmimeCertificateStore& AStore, IAttachmentFileReader* AReader)
{
    return BuildOutgoingMimeCopies(AAccount, AMessage, AAttachments, AStore, AReader).front().Bytes;
}

namespace {

// Whether the header block of the message names an S/MIME signature: multipart/signed
// with a PKCS #7 signature, or opaque signed data.
bool LooksSigned(std::string_view AMessage)
{
    // A cheap text test that avoids loading certificates for ordinary mail. Messages stored with
    // bare LF line ends are accepted, and without any blank line the whole text is searched. It
    // may let through other signature formats or encrypted mail; the CMS parsing and type check
    // afterwards sort those out.
    size_t end = AMessage.find("\r\n\r\n");
    if (end == std::string_view::npos)
        end = AMessage.find("\n\n");
    const std::string header = Core::AsciiLowerCase(AMessage.substr(0, end == std::string_view::npos ? AMessage.size() : end));
    return header.find("multipart/signed") != std::string::npos || header.find("pkcs7-mime") != std::string::npos;
}

}

// True needs three things: the message parses as CMS signed-data, CMS_verify accepts it against
// the trust store, and a signer's certificate names the From address. Anything unparsable or
// unverified gives false.
bool HasValidSignatureFrom(std::string_view ARawMessage, std::string_view AFromAddress, const TSmimeCertificateStore& AStore)
{
    const std::string from = Core::AsciiLowerCase(Core::Trim(AFromAddress));
    if (from.empty() || from.find('@') == std::string::npos || !LooksSigned(ARawMessage))
        return false;
    BIO* input = BIO_new_mem_buf(ARawMessage.data(), static_cast<int>(std::min<size_t>(ARawMessage.size(), INT32_MAX)));
    BIO* detached = nullptr;
    // SMIME_read_CMS sets the second BIO only for multipart/signed, where the signed content lies
    // outside the CMS structure. For opaque signed data it stays null and CMS_verify uses the
    // embedded content.
    CMS_ContentInfo* cms = input ? SMIME_read_CMS(input, &detached) : nullptr;
    bool verified = false;
    // Enveloped data also travels as pkcs7-mime and passes LooksSigned, so the actual CMS type
    // decides here.
    if (cms && OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed) {
        TCertificateLookup lookup(AStore);
        X509_STORE_set_purpose(lookup.Trust(), X509_PURPOSE_SMIME_SIGN);
        STACK_OF(X509)* extra = sk_X509_new_null();
        for (const TX509& cert : lookup.OthersPool())
            sk_X509_push(extra, cert.get());
        // Verification has to read the whole content to compute its digest, but the content itself
        // is not needed, so it goes to a null sink.
        BIO* sink = BIO_new(BIO_s_null());
        // Every signature must hold (CMS_verify checks them all); then one of the signers
        // must be the From address.
        if (CMS_verify(cms, extra, lookup.Trust(), detached, sink, 0) == 1) {
            // The signers are known only after a successful CMS_verify. The stack is the caller's
            // to free, while its certificates still belong to the CMS structure, which must
            // therefore be released later.
            STACK_OF(X509)* signers = CMS_get0_signers(cms);
            for (int i = 0; signers && i < sk_X509_num(signers) && !verified; ++i)
                verified = NamesAddress(sk_X509_value(signers, i), from);
            sk_X509_free(signers);
        }
        BIO_free(sink);
        sk_X509_free(extra);
    }
    CMS_ContentInfo_free(cms);
    BIO_free(detached);
    BIO_free(input);
    ERR_clear_error();
    return verified;
}

}
