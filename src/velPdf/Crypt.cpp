/*
 * Works out the file key of an encrypted PDF from a password or certificate and uses it on strings
 * and streams. The constructor reads algorithm, key length and ciphers from the encryption
 * dictionary; Authenticate then tries the password as owner and as user, and a match leaves the
 * key in FKey. While FAuthenticated is false, CryptData returns its input unchanged. CreateAes256
 * and CreateWithKey give handlers that are ready at once. Hashes and AES come from OpenSSL, while
 * RC4 is written out here.
 */
#include "velPdf/Crypt.h"

#include <cstring>

#include <openssl/evp.h>

#include "velPdf/Random.h"

namespace velPdf {

TpdfCertificateHandler PdfCertificateHandler;

namespace {

// ISO 32000-2 §7.6.4.3.2, Algorithm 2 step a.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01,
    0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

TBytes Digest(const EVP_MD* md, const uint8_t* data, size_t size)
{
    TBytes out(EVP_MD_get_size(md));
    unsigned int len = 0;
    if (EVP_Digest(data, size, out.data(), &len, md, nullptr) != 1)
        throw EpdfError("Hashfunktion fehlgeschlagen.");
    out.resize(len);
    return out;
}

// Clamps to what is there: a start past the end gives nothing, a short tail gives fewer bytes than
// asked for.
TBytes Slice(const TBytes& b, size_t from, size_t count)
{
    if (from >= b.size())
        return {};
    return TBytes(b.begin() + from, b.begin() + std::min(b.size(), from + count));
}

void Append(TBytes& out, const TBytes& b) { out.insert(out.end(), b.begin(), b.end()); }

TBytes StringOf(const TpdfDict* d, const char* key)
{
    auto* s = PdfAs<TpdfString>(d->Get(key));
    return s ? s->Bytes() : TBytes{};
}

TBytes Utf8Password(const std::string& APassword)
{
    TBytes b(APassword.begin(), APassword.end());
    if (b.size() > 127)
        b.resize(127);
    return b;
}

}

TBytes PdfMd5(const TBytes& AData) { return Digest(EVP_md5(), AData.data(), AData.size()); }

TBytes PdfSha2(const TBytes& AData, int ABits)
{
    const EVP_MD* md = ABits == 384 ? EVP_sha384() : ABits == 512 ? EVP_sha512() : EVP_sha256();
    return Digest(md, AData.data(), AData.size());
}

// RC4 is its own inverse, so this both encrypts and decrypts. The uint8_t indexes wrap at 256,
// which replaces the modulo of the algorithm. An empty key skips the key setup, where i %
// AKey.size() would divide by zero.
TBytes PdfRc4(const TBytes& AKey, const TBytes& AData)
{
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<uint8_t>(i);
    if (!AKey.empty()) {
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<uint8_t>(j + s[i] + AKey[i % AKey.size()]);
            std::swap(s[i], s[j]);
        }
    }
    TBytes out(AData.size());
    uint8_t i = 0, j = 0;
    for (size_t k = 0; k < AData.size(); ++k) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        out[k] = AData[k] ^ s[static_cast<uint8_t>(s[i] + s[j])];
    }
    return out;
}

// The result has 32 bytes whatever the input: 5 password bytes are followed by the first 27 of
// kPadding, a password of 32 or more by none.
TBytes PdfPadPassword(const TBytes& APassword)
{
    TBytes out(APassword.begin(), APassword.begin() + std::min<size_t>(32, APassword.size()));
    out.insert(out.end(), kPadding, kPadding + (32 - out.size()));
    return out;
}

// Identity needs no entry in CF, so it is settled first. A name that CF does not hold falls back
// to RC4, whereas a filter without CFM means no encryption.
TpdfCipher PdfCryptFilterCipher(const TpdfDict* AEncrypt, const std::string& AName)
{
    if (AName == "Identity")
        return pcNone;
    auto* cf = AEncrypt ? PdfAs<TpdfDict>(AEncrypt->Get("CF")) : nullptr;
    auto* filter = cf ? PdfAs<TpdfDict>(cf->Get(AName)) : nullptr;
    if (!filter)
        return pcRC4;
    std::string method = filter->NameValue("CFM", "None");
    if (method == "AESV2")
        return pcAESV2;
    if (method == "AESV3")
        return pcAESV3;
    if (method == "None")
        return pcNone;
    return pcRC4;
}

namespace {
constexpr int32_t kPBits[8] = {4, 8, 16, 32, 256, 512, 1024, 2048};
}

// Starts from a fixed set of bits and adds one entry of kPBits per permission: mask 0 gives
// 0xFFFFF0C0, mask 5 adds 4 and 16 and gives 0xFFFFF0D4. PdfPToPermissions reads the same table,
// so its order ties both functions together.
int32_t PdfPermissionsToP(TpdfPermissions APermissions)
{
    uint32_t p = 0xFFFFF0C0u;
    for (int i = 0; i < 8; ++i)
        if (APermissions & (1u << i))
            p |= static_cast<uint32_t>(kPBits[i]);
    return static_cast<int32_t>(p);
}

TpdfPermissions PdfPToPermissions(int32_t AP)
{
    TpdfPermissions r = 0;
    for (int i = 0; i < 8; ++i)
        if (static_cast<uint32_t>(AP) & static_cast<uint32_t>(kPBits[i]))
            r |= static_cast<TpdfPermissions>(1u << i);
    return r;
}

// --- AES ---

TpdfAes::TpdfAes(const TBytes& AKey)
    : FKey(AKey)
{
    if (AKey.size() != 16 && AKey.size() != 24 && AKey.size() != 32)
        throw EpdfError("AES: ungültige Schlüssellänge " + std::to_string(AKey.size()) + ".");
    FRounds = static_cast<int>(AKey.size() / 4 + 6);
}

// Serves both directions and both modes. OpenSSL's padding is switched off, so AData must be whole
// blocks or the final step fails; the CBC callers handle padding themselves. The context is freed
// before the error is thrown, so a failure does not leak it.
TBytes TpdfAes::Run(const TBytes& AData, const TBytes& AIv, bool AEncrypt, bool ACbc) const
{
    const EVP_CIPHER* cipher = nullptr;
    switch (FKey.size()) {
    case 16: cipher = ACbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb(); break;
    case 24: cipher = ACbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb(); break;
    default: cipher = ACbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb(); break;
    }
    uint8_t iv[16] = {};
    if (ACbc)
        std::memcpy(iv, AIv.data(), std::min<size_t>(16, AIv.size()));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        throw EpdfError("AES: Initialisierung fehlgeschlagen.");
    TBytes out(AData.size() + 16);
    int len = 0, total = 0;
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, FKey.data(), ACbc ? iv : nullptr, AEncrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
        && EVP_CipherUpdate(ctx, out.data(), &len, AData.data(), static_cast<int>(AData.size())) == 1;
    total = len;
    ok = ok && EVP_CipherFinal_ex(ctx, out.data() + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw EpdfError("AES: Verschlüsselung fehlgeschlagen.");
    out.resize(total);
    return out;
}

void TpdfAes::EncryptBlock(const uint8_t* AIn, uint8_t* AOut) const
{
    TBytes r = Run(TBytes(AIn, AIn + 16), {}, true, false);
    std::memcpy(AOut, r.data(), 16);
}

void TpdfAes::DecryptBlock(const uint8_t* AIn, uint8_t* AOut) const
{
    TBytes r = Run(TBytes(AIn, AIn + 16), {}, false, false);
    std::memcpy(AOut, r.data(), 16);
}

TBytes TpdfAes::EncryptCbc(const TBytes& AData, const TBytes& AIv, bool APadding) const
{
    TBytes data = AData;
    if (APadding) {
        // Padding is added even when the data already fits: 20 bytes get 12 bytes of value 12, 16
        // bytes get a further 16. The last byte thus tells how many to remove.
        size_t n = 16 - data.size() % 16;
        data.insert(data.end(), n, static_cast<uint8_t>(n));
    } else if (data.size() % 16 != 0) {
        throw EpdfError("AES: Datenlänge ist kein Vielfaches von 16.");
    }
    return Run(data, AIv, true, true);
}

// Bytes behind the last whole block are ignored, so 40 bytes decrypt as 32. A last byte outside 1
// to 16 is not taken for a padding count, and the output then stays uncut.
TBytes TpdfAes::DecryptCbc(const TBytes& AData, const TBytes& AIv, bool APadding) const
{
    size_t whole = AData.size() / 16 * 16;
    if (whole == 0)
        return {};
    TBytes out = Run(TBytes(AData.begin(), AData.begin() + whole), AIv, false, true);
    if (APadding && !out.empty()) {
        uint8_t p = out.back();
        if (p >= 1 && p <= 16 && p <= out.size())
            out.resize(out.size() - p);
    }
    return out;
}

// --- security handler ---

TpdfSecurity::TpdfSecurity(TpdfDict* AEncrypt, const TBytes& AId0)
    : FEncrypt(AEncrypt)
{
    std::string filter = AEncrypt->NameValue("Filter", "Standard");
    FIsPubSec = filter == "Adobe.PubSec";
    if (filter != "Standard" && !FIsPubSec)
        throw EpdfError("Sicherheits-Handler \"" + filter + "\" wird nicht unterstützt.");
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v))); };
    FVersion = clamp(AEncrypt->IntValue("V", 0));
    FRevision = clamp(AEncrypt->IntValue("R", 2));
    FO = StringOf(AEncrypt, "O");
    FU = StringOf(AEncrypt, "U");
    FOE = StringOf(AEncrypt, "OE");
    FUE = StringOf(AEncrypt, "UE");
    FPerms = StringOf(AEncrypt, "Perms");
    // P may be written as an unsigned number; the way through uint32_t turns 4294967292 into -4. A
    // missing P counts as -1, all bits set.
    FP = static_cast<int32_t>(static_cast<uint32_t>(AEncrypt->IntValue("P", -1)));
    FId0 = AId0;
    FEncryptMetadata = AEncrypt->BoolValue("EncryptMetadata", true);
    int64_t length = 5;
    switch (FVersion) {
    case 1: length = 5; break;
    case 2: case 3: length = AEncrypt->IntValue("Length", 40) / 8; break;
    case 4: length = 16; break;
    case 5: length = 32; break;
    default: length = 5; break;
    }
    if (length < 5)
        length = 5;
    if (length > 16 && FVersion < 5)
        length = 16;
    if (FVersion < 4) {
        FStreamCipher = FStringCipher = FEmbeddedCipher = pcRC4;
    } else {
        std::string stmF = AEncrypt->NameValue("StmF", "Identity");
        FStreamCipher = PdfCryptFilterCipher(AEncrypt, stmF);
        FStringCipher = PdfCryptFilterCipher(AEncrypt, AEncrypt->NameValue("StrF", "Identity"));
        FEmbeddedCipher = PdfCryptFilterCipher(AEncrypt, AEncrypt->NameValue("EFF", stmF));
        if (FVersion == 4) {
            auto* cf = PdfAs<TpdfDict>(AEncrypt->Get("CF"));
            if (auto* f = cf ? PdfAs<TpdfDict>(cf->Get(stmF)) : nullptr)
                length = f->IntValue("Length", 128);
            // Values above 16 are taken as bits, smaller ones as bytes: 128 becomes 16, while 16
            // stays. The lower limit comes after the division, so 32 becomes 4 and ends as 16.
            if (length > 16)
                length /= 8;
            if (length < 5)
                length = 16;
            if (length > 32)
                length = 32;
        }
    }
    FKeyLength = static_cast<int32_t>(length);
}

// Hashes the padded password, O, P with its low byte first (-4 goes in as FC FF FF FF) and the
// file ID; another order would give another key. From revision 3 on, the digest is hashed 50 more
// times, cut to the key length before each.
TBytes TpdfSecurity::ComputeFileKey(const TBytes& APassword) const
{
    TBytes in = PdfPadPassword(APassword);
    Append(in, Slice(FO, 0, 32));
    for (int i = 0; i < 4; ++i)
        in.push_back(static_cast<uint8_t>(static_cast<uint32_t>(FP) >> (8 * i)));
    Append(in, FId0);
    if (FRevision >= 4 && !FEncryptMetadata)
        in.insert(in.end(), 4, 0xFF);
    TBytes key = PdfMd5(in);
    size_t n = std::min<size_t>(FKeyLength, 16);
    if (FRevision >= 3)
        for (int i = 0; i < 50; ++i)
            key = PdfMd5(Slice(key, 0, n));
    return Slice(key, 0, n);
}

// Proves the derived key by recomputing U. Revision 2 encrypts kPadding once; the others pass a
// digest through RC4 20 times, the key bytes XORed with 0 to 19, and compare only the first 16
// bytes of U. FKey is set only on a match.
bool TpdfSecurity::CheckUserPassword(const TBytes& APassword)
{
    TBytes key = ComputeFileKey(APassword);
    if (FRevision == 2) {
        if (FU.size() < 32)
            return false;
        if (PdfRc4(key, TBytes(kPadding, kPadding + 32)) != Slice(FU, 0, 32))
            return false;
    } else {
        if (FU.size() < 16)
            return false;
        TBytes in(kPadding, kPadding + 32);
        Append(in, FId0);
        TBytes x = PdfRc4(key, PdfMd5(in));
        for (int i = 1; i <= 19; ++i) {
            TBytes k = key;
            for (auto& b : k)
                b ^= static_cast<uint8_t>(i);
            x = PdfRc4(k, x);
        }
        if (x != Slice(FU, 0, 16))
            return false;
    }
    FKey = key;
    return true;
}

// O holds the padded user password, encrypted under a key made from the owner password. Decrypting
// it gives 32 bytes that PdfPadPassword leaves unchanged, so CheckUserPassword can prove them and
// set FKey.
bool TpdfSecurity::CheckOwnerPassword(const TBytes& APassword)
{
    TBytes h = PdfMd5(PdfPadPassword(APassword));
    if (FRevision >= 3)
        for (int i = 0; i < 50; ++i)
            h = PdfMd5(h);
    TBytes key = Slice(h, 0, std::min<size_t>(FKeyLength, 16));
    TBytes user = Slice(FO, 0, 32);
    if (FRevision == 2) {
        user = PdfRc4(key, user);
    } else {
        for (int i = 19; i >= 0; --i) {
            TBytes k = key;
            for (auto& b : k)
                b ^= static_cast<uint8_t>(i);
            user = PdfRc4(k, user);
        }
    }
    return CheckUserPassword(user);
}

// Before revision 6 the result is a single SHA-256. AUserData is the 48 bytes of U for owner
// entries and empty for user entries.
TBytes TpdfSecurity::ComputeHash(const TBytes& APassword, const TBytes& ASalt, const TBytes& AUserData) const
{
    TBytes in = APassword;
    Append(in, ASalt);
    Append(in, AUserData);
    TBytes k = PdfSha2(in, 256);
    if (FRevision < 6)
        return k;
    // ISO 32000-2 §7.6.4.3.4, Algorithm 2.B.
    TBytes e;
    int round = 0;
    // At least 64 rounds run, and until then the left test keeps back() from being called on the
    // empty e. After 64 rounds the loop ends if the last byte of e is at most 32, after 65 if at
    // most 33.
    while (round < 64 || e.back() > round - 32) {
        TBytes block = APassword;
        Append(block, k);
        Append(block, AUserData);
        TBytes k1;
        k1.reserve(block.size() * 64);
        for (int i = 0; i < 64; ++i)
            Append(k1, block);
        TpdfAes aes(Slice(k, 0, 16));
        e = aes.EncryptCbc(k1, Slice(k, 16, 16), false);
        int sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += e[i];
        // Equals the first 16 bytes, read as one big number, modulo 3: 256 leaves remainder 1, so
        // the sum of the bytes has the same remainder.
        int which = sum % 3;
        k = PdfSha2(e, which == 0 ? 256 : which == 1 ? 384 : 512);
        ++round;
    }
    return Slice(k, 0, 32);
}

// U and O consist of 32 bytes of hash, 8 of validation salt and 8 of key salt. The first salt
// serves to prove the password, the second to derive the key that unwraps the file key from UE or
// OE.
bool TpdfSecurity::CheckPasswordAes256(const TBytes& APassword, bool AOwner)
{
    if (FU.size() < 48 || FO.size() < 48)
        return false;
    TBytes u48 = Slice(FU, 0, 48);
    const TBytes& hashSource = AOwner ? FO : FU;
    TBytes userData = AOwner ? u48 : TBytes{};
    if (ComputeHash(APassword, Slice(hashSource, 32, 8), userData) != Slice(hashSource, 0, 32))
        return false;
    TBytes keyKey = ComputeHash(APassword, Slice(hashSource, 40, 8), userData);
    const TBytes& wrapped = AOwner ? FOE : FUE;
    if (wrapped.size() < 32)
        return false;
    TpdfAes aes(keyKey);
    TBytes key = aes.DecryptCbc(Slice(wrapped, 0, 32), TBytes(16, 0), false);
    if (key.size() != 32)
        return false;
    FKey = key;
    return true;
}

// The owner check comes first, so a password that fits both gets owner rights. A certificate match
// does not: its permissions come from p, which starts as the dictionary's P and which the handler
// may change.
bool TpdfSecurity::Authenticate(const std::string& APassword)
{
    if (FIsPubSec) {
        if (!PdfCertificateHandler)
            return false;
        TBytes key;
        int32_t p = FP;
        if (!PdfCertificateHandler(FEncrypt, key, p))
            return false;
        if (key.size() > static_cast<size_t>(FKeyLength))
            key.resize(FKeyLength);
        FKey = key;
        FP = p;
        FAuthenticated = true;
        FIsOwner = false;
        return true;
    }
    if (FRevision < 5) {
        TBytes pw = PdfStrToBytes(APassword);
        FIsOwner = CheckOwnerPassword(pw);
        FAuthenticated = FIsOwner || CheckUserPassword(pw);
    } else {
        TBytes pw = Utf8Password(APassword);
        FIsOwner = CheckPasswordAes256(pw, true);
        FAuthenticated = FIsOwner || CheckPasswordAes256(pw, false);
    }
    return FAuthenticated;
}

// AESV3 uses the file key for all objects. Otherwise number and generation go into the hash, low
// byte first: object 258 adds 02 01 00. A 5-byte file key gives a 10-byte object key, one of 11 or
// more gives 16.
TBytes TpdfSecurity::ObjectKey(int32_t ANum, int32_t AGen, TpdfCipher ACipher) const
{
    if (ACipher == pcAESV3)
        return FKey;
    TBytes in = FKey;
    for (int i = 0; i < 3; ++i)
        in.push_back(static_cast<uint8_t>(static_cast<uint32_t>(ANum) >> (8 * i)));
    for (int i = 0; i < 2; ++i)
        in.push_back(static_cast<uint8_t>(static_cast<uint32_t>(AGen) >> (8 * i)));
    if (ACipher == pcAESV2) {
        const uint8_t salt[4] = {0x73, 0x41, 0x6C, 0x54};
        in.insert(in.end(), salt, salt + 4);
    }
    return Slice(PdfMd5(in), 0, std::min<size_t>(FKey.size() + 5, 16));
}

// AES output begins with its random IV, so 5 bytes become 16 + 16 = 32. Decryption takes the first
// 16 bytes off as the IV; shorter input gives an empty result.
TBytes TpdfSecurity::CryptData(const TBytes& AData, int32_t ANum, int32_t AGen, TpdfCipher ACipher, bool AEncrypt) const
{
    if (ACipher == pcNone || !FAuthenticated)
        return AData;
    TBytes key = ObjectKey(ANum, AGen, ACipher);
    if (ACipher == pcRC4)
        return PdfRc4(key, AData);
    TpdfAes aes(key);
    if (AEncrypt) {
        TBytes iv = PdfRandomBytes(16);
        TBytes out = iv;
        Append(out, aes.EncryptCbc(AData, iv, true));
        return out;
    }
    if (AData.size() < 16)
        return {};
    return aes.DecryptCbc(TBytes(AData.begin() + 16, AData.end()), Slice(AData, 0, 16), true);
}

TBytes TpdfSecurity::DecryptString(const TBytes& AData, int32_t ANum, int32_t AGen) const { return CryptData(AData, ANum, AGen, FStringCipher, false); }
TBytes TpdfSecurity::DecryptStream(const TBytes& AData, int32_t ANum, int32_t AGen) const { return CryptData(AData, ANum, AGen, FStreamCipher, false); }
TBytes TpdfSecurity::EncryptString(const TBytes& AData, int32_t ANum, int32_t AGen) const { return CryptData(AData, ANum, AGen, FStringCipher, true); }
TBytes TpdfSecurity::EncryptStream(const TBytes& AData, int32_t ANum, int32_t AGen) const { return CryptData(AData, ANum, AGen, FStreamCipher, true); }

TpdfPermissions TpdfSecurity::Permissions() const { return FIsOwner ? PdfAllPermissions : PdfPToPermissions(FP); }

// Makes a random file key and wraps it twice, under the user and the owner password, so that
// either one recovers it. The handler keeps its own copies of the entries, while the dictionary
// goes to the caller through AEncryptDict.
std::unique_ptr<TpdfSecurity> TpdfSecurity::CreateAes256(const std::string& AUserPassword, const std::string& AOwnerPassword,
    TpdfPermissions APermissions, std::unique_ptr<TpdfDict>& AEncryptDict)
{
    std::unique_ptr<TpdfSecurity> s(new TpdfSecurity());
    s->FVersion = 5;
    s->FRevision = 6;
    s->FKeyLength = 32;
    s->FStreamCipher = s->FStringCipher = s->FEmbeddedCipher = pcAESV3;
    s->FEncryptMetadata = true;
    TBytes user = Utf8Password(AUserPassword);
    TBytes owner = AOwnerPassword.empty() ? PdfRandomBytes(16) : Utf8Password(AOwnerPassword);
    TBytes key = PdfRandomBytes(32);
    TBytes zeroIv(16, 0);
    // ISO 32000-2 §7.6.4.4.7-9, Algorithms 8, 9 and 10.
    TBytes uSalts = PdfRandomBytes(16);
    TBytes u = s->ComputeHash(user, Slice(uSalts, 0, 8), {});
    // U must be complete, salts included, before the owner hashes, which take in all 48 bytes of
    // it.
    Append(u, uSalts);
    TBytes ue = TpdfAes(s->ComputeHash(user, Slice(uSalts, 8, 8), {})).EncryptCbc(key, zeroIv, false);
    TBytes oSalts = PdfRandomBytes(16);
    TBytes o = s->ComputeHash(owner, Slice(oSalts, 0, 8), u);
    Append(o, oSalts);
    TBytes oe = TpdfAes(s->ComputeHash(owner, Slice(oSalts, 8, 8), u)).EncryptCbc(key, zeroIv, false);
    int32_t p = PdfPermissionsToP(APermissions);
    TBytes perms;
    // Fills one 16-byte block: P with its low byte first, 4 bytes of 0xFF, 4 letters and 4 random
    // bytes. The T says that metadata is encrypted and has to agree with EncryptMetadata below.
    for (int i = 0; i < 4; ++i)
        perms.push_back(static_cast<uint8_t>(static_cast<uint32_t>(p) >> (8 * i)));
    perms.insert(perms.end(), 4, 0xFF);
    Append(perms, PdfBytes("Tadb"));
    Append(perms, PdfRandomBytes(4));
    TBytes permsOut(16);
    TpdfAes(key).EncryptBlock(perms.data(), permsOut.data());
    s->FKey = key;
    s->FO = o;
    s->FU = u;
    s->FOE = oe;
    s->FUE = ue;
    s->FPerms = permsOut;
    s->FP = p;
    s->FAuthenticated = true;
    s->FIsOwner = true;

    auto d = std::make_unique<TpdfDict>();
    d->PutName("Filter", "Standard");
    d->PutInt("V", 5);
    d->PutInt("R", 6);
    d->PutInt("Length", 256);
    auto cf = std::make_unique<TpdfDict>();
    // A variable named std does not hide the namespace: in front of :: the look-up ignores
    // variables.
    auto std = std::make_unique<TpdfDict>();
    std->PutName("Type", "CryptFilter");
    std->PutName("CFM", "AESV3");
    std->PutName("AuthEvent", "DocOpen");
    std->PutInt("Length", 32);
    cf->Put("StdCF", std::move(std));
    d->Put("CF", std::move(cf));
    d->PutName("StmF", "StdCF");
    d->PutName("StrF", "StdCF");
    d->Put("O", std::make_unique<TpdfString>(o, true));
    d->Put("U", std::make_unique<TpdfString>(u, true));
    d->Put("OE", std::make_unique<TpdfString>(oe, true));
    d->Put("UE", std::make_unique<TpdfString>(ue, true));
    d->Put("Perms", std::make_unique<TpdfString>(permsOut, true));
    d->PutInt("P", p);
    d->PutBool("EncryptMetadata", true);
    AEncryptDict = std::move(d);
    return s;
}

// For a key that is already known. The constructor still supplies ciphers and key length; the ID
// can be empty because it only serves to derive and check keys from passwords. FEncrypt is cleared
// so that no pointer to the caller's dictionary remains. As owner, the handler reports all
// permissions, whatever AP says.
std::unique_ptr<TpdfSecurity> TpdfSecurity::CreateWithKey(TpdfDict* AEncrypt, const TBytes& AKey, int32_t AP)
{
    auto s = std::make_unique<TpdfSecurity>(AEncrypt, TBytes{});
    s->FKey = Slice(AKey, 0, s->FKeyLength);
    s->FP = AP;
    s->FAuthenticated = true;
    s->FIsOwner = true;
    s->FEncrypt = nullptr;
    return s;
}

}
