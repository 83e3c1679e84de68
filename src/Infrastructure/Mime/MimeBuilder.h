#pragma once

// Builds the MIME text (RFC 5322, RFC 2045-2049) of an outgoing message from its stored
// record and attachment records. The bytes are the message itself: lines end in CR LF,
// there is no SMTP dot-stuffing and no terminating "." line (only the SMTP DATA phase
// adds those), and no Bcc header is written; Bcc recipients are kept beside the text for
// the envelope.
//
// Structure: text/plain alone; multipart/alternative (text/plain, text/html); with
// inline files multipart/related (type="text/html") in place of the text/html part;
// with ordinary attachments multipart/mixed around that; a message of attachments only
// is the single attachment or a multipart/mixed of them.
//
// Refused input: CR or LF in any address field or header value (EArgumentException
// "Das Feld %s darf keinen Zeilenumbruch enthalten."); an attachment whose file is
// missing (EInvalidOperation "Die Anlagendatei für %s wurde nicht gefunden: %s").

#include "Domain/MailEntities.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class IAttachmentFileReader;

// Local part of generated Message-IDs ("<GUID@velmora.local>"); the compose service uses
// the same.
inline constexpr const char* MessageIdDomain = "velmora.local";

// Text of the text/plain alternative of an HTML-only message.
inline constexpr const char* HtmlViewerRequiredNote = "Zum Anzeigen der Meldung ist ein HTML-Viewer erforderlich";

// A built message: the MIME object and the envelope.
class TMimeMessage {
public:
    ~TMimeMessage();
    TMimeMessage(const TMimeMessage&) = delete;
    TMimeMessage& operator=(const TMimeMessage&) = delete;

    // The complete MIME text as bytes (CR LF line ends, no Bcc header, no dot-stuffing).
    std::string ToBytes() const;

    // Address of the From field (the envelope sender).
    const std::string& FromAddress() const { return FFromAddress; }
    // Bare addresses of To, Cc and Bcc, in this order.
    const std::vector<std::string>& ToRecipients() const { return FTo; }
    const std::vector<std::string>& CcRecipients() const { return FCc; }
    const std::vector<std::string>& BccRecipients() const { return FBcc; }
    // To, Cc and Bcc together, each address once.
    std::vector<std::string> EnvelopeRecipients() const;

    // The underlying GMimeMessage* (owned by this object).
    void* NativeMessage() const { return FMessage; }

private:
    TMimeMessage() = default;
    friend std::unique_ptr<TMimeMessage> BuildMimeMessage(const Domain::TMailAccount&, const Domain::TMailMessage&,
        const std::vector<Domain::TMailAttachment>&, IAttachmentFileReader*);

    void* FMessage = nullptr;
    std::string FFromAddress;
    std::vector<std::string> FTo;
    std::vector<std::string> FCc;
    std::vector<std::string> FBcc;
};

// Builds the message. AReader reads the attachment files; none reads them through the
// attachment envelope's file operations (TStoredAttachmentFileReader).
std::unique_ptr<TMimeMessage> BuildMimeMessage(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
    const std::vector<Domain::TMailAttachment>& AAttachments, IAttachmentFileReader* AReader = nullptr);

// BuildMimeMessage(...)->ToBytes().
std::string BuildMimeBytes(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
    const std::vector<Domain::TMailAttachment>& AAttachments, IAttachmentFileReader* AReader = nullptr);

// The bare addresses of an address list separated by ";" or "," (display names and angle
// brackets as in RFC 5322 §3.4); raises for CR or LF like the builder, naming AField.
std::vector<std::string> ParseAddressList(const std::string& AText, const std::string& AField);

// The envelope sender: the From address of the message, else the account's address.
std::string EnvelopeSender(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage);

// The content type for a file name's extension; "application/octet-stream" when unknown.
std::string ContentTypeForFileName(const std::string& AFileName);

// The RFC 5322 date-time text of AUtc with the local UTC offset in force at that instant.
std::string FormatRfc5322Date(Core::TDateTime AUtc);

}
