#pragma once

// The standard security handler (ISO 32000-2 §7.6): reading revisions 2 to 6 (RC4 40-128,
// AESV2, AESV3, crypt filters), writing AES-256 revision 6; digests, RC4 and AES-CBC.
// Digests and the AES block cipher come from OpenSSL; RC4 is a routine of our own since
// OpenSSL 3 keeps it in the legacy provider only.

#include <functional>
#include <memory>

#include "velPdf/Objects.h"

namespace velPdf {

enum TpdfCipher : uint8_t { pcNone, pcRC4, pcAESV2, pcAESV3 };

enum TpdfPermission : uint8_t { ppPrint, ppModify, ppCopy, ppAnnotate, ppFillForms, ppExtract, ppAssemble, ppPrintHigh };
using TpdfPermissions = uint8_t; // one bit per TpdfPermission
constexpr TpdfPermissions PdfPermission(TpdfPermission p) { return static_cast<TpdfPermissions>(1u << p); }
constexpr TpdfPermissions PdfAllPermissions = 0xFF;

TBytes PdfMd5(const TBytes& AData);
TBytes PdfSha2(const TBytes& AData, int ABits);
TBytes PdfRc4(const TBytes& AKey, const TBytes& AData);
TBytes PdfPadPassword(const TBytes& APassword);
TpdfCipher PdfCryptFilterCipher(const TpdfDict* AEncrypt, const std::string& AName);
int32_t PdfPermissionsToP(TpdfPermissions APermissions);
TpdfPermissions PdfPToPermissions(int32_t AP);

// AES with a 16, 24 or 32-byte key (FIPS 197), CBC as ISO 32000 uses it.
class TpdfAes {
public:
    explicit TpdfAes(const TBytes& AKey);
    void EncryptBlock(const uint8_t* AIn, uint8_t* AOut) const;
    void DecryptBlock(const uint8_t* AIn, uint8_t* AOut) const;
    TBytes EncryptCbc(const TBytes& AData, const TBytes& AIv, bool APadding) const;
    TBytes DecryptCbc(const TBytes& AData, const TBytes& AIv, bool APadding) const;
    int Rounds() const { return FRounds; }

private:
    TBytes Run(const TBytes& AData, const TBytes& AIv, bool AEncrypt, bool ACbc) const;
    TBytes FKey;
    int FRounds;
};

// Called for public-key ("Adobe.PubSec") files to obtain the file key; nothing in the
// program sets it.
using TpdfCertificateHandler = std::function<bool(TpdfDict* AEncrypt, TBytes& AKey, int32_t& AP)>;
extern TpdfCertificateHandler PdfCertificateHandler;

class TpdfSecurity {
public:
    TpdfSecurity(TpdfDict* AEncrypt, const TBytes& AId0);

    static std::unique_ptr<TpdfSecurity> CreateAes256(const std::string& AUserPassword, const std::string& AOwnerPassword,
        TpdfPermissions APermissions, std::unique_ptr<TpdfDict>& AEncryptDict);
    static std::unique_ptr<TpdfSecurity> CreateWithKey(TpdfDict* AEncrypt, const TBytes& AKey, int32_t AP);

    bool Authenticate(const std::string& APassword);
    TBytes DecryptString(const TBytes& AData, int32_t ANum, int32_t AGen) const;
    TBytes DecryptStream(const TBytes& AData, int32_t ANum, int32_t AGen) const;
    TBytes EncryptString(const TBytes& AData, int32_t ANum, int32_t AGen) const;
    TBytes EncryptStream(const TBytes& AData, int32_t ANum, int32_t AGen) const;
    TpdfPermissions Permissions() const;

    bool IsPubSec() const { return FIsPubSec; }
    int32_t Revision() const { return FRevision; }
    int32_t Version() const { return FVersion; }
    bool Authenticated() const { return FAuthenticated; }
    bool IsOwner() const { return FIsOwner; }
    bool EncryptMetadata() const { return FEncryptMetadata; }
    const TBytes& Key() const { return FKey; }
    int32_t KeyLength() const { return FKeyLength; }
    TpdfCipher StreamCipher() const { return FStreamCipher; }
    TpdfCipher StringCipher() const { return FStringCipher; }
    int32_t P() const { return FP; }
    // The first file identifier the handler was made with (empty when the file had none):
    // revisions 2 to 4 derive the file key from it.
    const TBytes& Id0() const { return FId0; }

private:
    TpdfSecurity() = default;
    TBytes ComputeFileKey(const TBytes& APassword) const;
    bool CheckUserPassword(const TBytes& APassword);
    bool CheckOwnerPassword(const TBytes& APassword);
    TBytes ComputeHash(const TBytes& APassword, const TBytes& ASalt, const TBytes& AUserData) const;
    bool CheckPasswordAes256(const TBytes& APassword, bool AOwner);
    TBytes ObjectKey(int32_t ANum, int32_t AGen, TpdfCipher ACipher) const;
    TBytes CryptData(const TBytes& AData, int32_t ANum, int32_t AGen, TpdfCipher ACipher, bool AEncrypt) const;

    int32_t FRevision = 2;
    bool FIsPubSec = false;
    TpdfDict* FEncrypt = nullptr;
    int32_t FVersion = 0;
    TBytes FKey;
    int32_t FKeyLength = 5;
    TpdfCipher FStreamCipher = pcRC4;
    TpdfCipher FStringCipher = pcRC4;
    TpdfCipher FEmbeddedCipher = pcRC4;
    TBytes FO, FU, FOE, FUE, FPerms;
    int32_t FP = -1;
    TBytes FId0;
    bool FEncryptMetadata = true;
    bool FAuthenticated = false;
    bool FIsOwner = false;
};

}
