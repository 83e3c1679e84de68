// Fuzz target of the text path of an IMAP import: MIME parsing (with the lenient
// reader), bodies, the windows-1252 second reading and the choice between the two,
// the conversation key and the attachment names. Contract: no sanitizer report, no
// exception, and every non-blank input is read.

#include "FuzzSupport.h"

#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Infrastructure/Imap/ImapMessageImport.h"

using namespace Velmora;
using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    TImapParsedMessage message;
    const bool read = ParseImapMessage(input, message);
    Check(read || Core::Trim(input).empty());
    if (!read)
        return 0;
    const std::string html = ImapHtmlBody(message);
    const std::string plain = ImapPlainBody(message);
    std::string rewritten;
    TImapParsedMessage second;
    if (ReparseAsWindows1252(input, rewritten) && ParseImapMessage(rewritten, second)) {
        (void)PreferBetterDecodedText(html, ImapHtmlBody(second));
        (void)PreferBetterDecodedText(plain, ImapPlainBody(second));
    }
    (void)Domain::MakePreviewText(plain, 240);
    (void)ImapConversationKey(message);
    for (size_t i = 0; i < message.Parts.size(); ++i) {
        const std::string name = ImapAttachmentFileName(message.Parts[i].FileName, static_cast<int>(i));
        Check(ShortenAttachmentFileName(name).size() <= ImapMaxAttachmentFileNameBytes);
    }
    (void)ParseImapInternalDate(input.substr(0, 64));
    return 0;
}
