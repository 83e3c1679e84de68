#pragma once

// S/MIME (RFC 8551) for outgoing messages: signed, encrypted, or signed and then
// encrypted, as application/pkcs7-mime entities made with OpenSSL CMS (RFC 5652); and the
// check of a received message's signature against its From address.
//
// Certificates come from a store of our own under the data root:
//   <root>/personal/*.p12     the user's identities (key, certificate and chain); the
//                             password of "name.p12" is the vault secret under
//                             "velmora-smime:name.p12" (no secret: empty password)
//   <root>/others/*.pem|.crt|.cer  other people's certificates (PEM or DER)
//   <root>/authorities/*.pem  extra trusted authorities beside the system's store
// A certificate is used only when it is valid now, chains to a trusted authority for
// S/MIME signing (own) or encryption (recipients), and names the address (subject
// alternative name or subject e-mail attribute); for signing its private key must be
// there. Among several usable ones the newest wins.
//
// A signature carries the signer's certificate and chain and the usual signed
// attributes (content type, signing time, message digest, S/MIME capabilities), so a new
// correspondent can verify it and encrypt back. Encryption never reveals Bcc recipients
// to the others: each Bcc recipient gets a copy encrypted for that recipient (and the
// sender) alone.

#include "Application/Contracts.h"
#include "Domain/MailEntities.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

class IAttachmentFileReader;

class TSmimeCertificateStore {
public:
    TSmimeCertificateStore(std::string ARootFolder, std::shared_ptr<Application::ICredentialVault> AVault);

    // $XDG_DATA_HOME (default ~/.local/share) + "/Velmora/certificates".
    static std::string DefaultRootFolder();
    // Vault key of a personal PKCS#12 file's password.
    static std::string PasswordKey(const std::string& AP12FileName);

    const std::string& RootFolder() const { return FRootFolder; }
    Application::ICredentialVault* Vault() const { return FVault.get(); }

private:
    std::string FRootFolder;
    std::shared_ptr<Application::ICredentialVault> FVault;
};

// One message as it goes to a set of envelope recipients.
struct TOutgoingMimeCopy {
    std::string Bytes;
    std::vector<std::string> Recipients;
};

// The finished MIME text for the To and Cc recipients (and the sender's own copy): the
// plain MIME text for msmNone, otherwise the S/MIME form, encrypted for To, Cc and the
// account's address.
std::string BuildOutgoingMimeMessage(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
    const std::vector<Domain::TMailAttachment>& AAttachments, const TSmimeCertificateStore& AStore,
    IAttachmentFileReader* AReader = nullptr);

// Every copy to send: for msmNone and msmSign one copy to To, Cc and Bcc; for the
// encrypting modes the copy of BuildOutgoingMimeMessage to To and Cc (when there are
// any), and one separately encrypted copy per Bcc recipient.
std::vector<TOutgoingMimeCopy> BuildOutgoingMimeCopies(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
    const std::vector<Domain::TMailAttachment>& AAttachments, const TSmimeCertificateStore& AStore,
    IAttachmentFileReader* AReader = nullptr);

// Whether a received message (its whole MIME text) carries a valid S/MIME signature,
// multipart/signed or opaque signed data, whose signer certificate chains to a trusted
// authority for S/MIME signing (the system's or the store's "authorities") and names
// AFromAddress (subject alternative name or subject e-mail attribute). Only then does
// the From address count as verified. Other people's certificates of the store help a
// signature that does not carry its signer's. Anything that does not verify is false.
bool HasValidSignatureFrom(std::string_view ARawMessage, std::string_view AFromAddress, const TSmimeCertificateStore& AStore);

// Steps, for tests and the other transports.
void SplitMimeHeaders(const std::string& AMime, std::string& AOuterHeader, std::string& AEntity);
std::string WrapPkcs7Entity(const std::string& ADer, bool ASigned);
// Lower-cased unique addresses of To, Cc, Bcc and the account, as the encryption recipients.
std::vector<std::string> CollectEncryptionRecipients(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage);
// Same rule for one list text.
std::vector<std::string> CollectAddresses(const std::string& AList);

}
