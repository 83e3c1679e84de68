// Sending through Microsoft Graph: sendMail with the attachments inside the message JSON,
// or a draft whose large attachments go through upload sessions in fixed chunks; S/MIME
// messages as Base64 MIME; and the connection test.

#include "Infrastructure/Graph/MicrosoftGraph.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Http/MessageHandOver.h"
#include "Infrastructure/Mime/AttachmentFileReader.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

namespace Velmora::Infrastructure {

namespace {

constexpr int32_t ConnectTimeoutMs = 15000;
constexpr int32_t LongResponseTimeoutMs = 120000;

// Returns the given reader or creates one in AFallback. The caller owns AFallback and must keep it
// alive as long as it uses the reference, which is why each caller declares it just before the
// reader.
IAttachmentFileReader& ReaderOrDefault(IAttachmentFileReader* AReader, std::unique_ptr<IAttachmentFileReader>& AFallback)
{
    if (AReader)
        return *AReader;
    AFallback = std::make_unique<TStoredAttachmentFileReader>();
    return *AFallback;
}

// The plain content length: an attachment envelope records it, so nothing is decrypted.
int64_t ContentSize(const Domain::TMailAttachment& AAttachment)
{
    // A negative size becomes an exception here, so the callers can compare the result directly
    // with their limits.
    int64_t size = AttachmentContentSize(AAttachment.LocalPath);
    if (size < 0)
        throw Core::EFileNotFoundException(
            Core::FormatMessage("Die Anlagendatei für %s wurde nicht gefunden: %s", {AAttachment.FileName, AAttachment.LocalPath}));
    return size;
}

// Builds the JSON for one attachment with its whole content in memory as Base64. BuildSendMailJson
// puts it inside the message and AddDraftAttachment posts it alone, so both routes describe an
// attachment in the same way.
TGraphJson FileAttachmentJson(IAttachmentFileReader& AReader, const Domain::TMailAttachment& AAttachment)
{
    TGraphJson item = TGraphJson::object();
    item["@odata.type"] = "#microsoft.graph.fileAttachment";
    item["name"] = AAttachment.FileName;
    item["contentType"] = AAttachment.ContentType;
    item["contentBytes"] = Core::Base64Encode(AReader.ReadAttachmentBytes(AAttachment.LocalPath), 76);
    item["isInline"] = AAttachment.IsInline;
    // A blank content id is left out instead of being sent as an empty value.
    if (!Core::Trim(AAttachment.ContentId).empty())
        item["contentId"] = AAttachment.ContentId;
    return item;
}

// Prefers the message from the Graph error body. Without one, the status text is used, which
// ExecuteHttpRequest fills from its own table when the server sent no reason phrase.
std::string StatusErrorText(const THttpResponse& AResponse)
{
    std::string text = ExtractGraphErrorMessage(AResponse.Body);
    return text.empty() ? AResponse.StatusText : text;
}

std::string TooLargeInlineMessage(const std::string& AFileName)
{
    return Core::FormatMessage("Die Anlage \"%s\" ist größer als 3 MB. Große Microsoft-365-Anlagen benötigen einen Uploadvorgang.", {AFileName});
}

}

void TMicrosoftGraphClient::SetAttachmentReader(std::shared_ptr<IAttachmentFileReader> AReader) { FAttachmentReader = std::move(AReader); }

// Builds the complete sendMail request. SendMessage also calls it with no attachments and takes
// the "message" member out as the draft, so changes to the message fields here affect both ways of
// sending.
std::string TMicrosoftGraphClient::BuildSendMailJson(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    IAttachmentFileReader* AReader)
{
    std::unique_ptr<IAttachmentFileReader> fallback;
    IAttachmentFileReader& reader = ReaderOrDefault(AReader, fallback);
    TGraphJson message = TGraphJson::object();
    message["subject"] = AMessage.Subject;
    TGraphJson body = TGraphJson::object();
    // HTML needs both the kind and a body that is not blank; an HTML message with a blank BodyHtml
    // is sent with its text body instead.
    if (AMessage.BodyKind == Domain::mbkHtml && !Core::Trim(AMessage.BodyHtml).empty()) {
        body["contentType"] = "HTML";
        body["content"] = AMessage.BodyHtml;
    } else {
        body["contentType"] = "Text";
        body["content"] = AMessage.BodyText;
    }
    message["body"] = std::move(body);
    std::string fromAddress = ExtractGraphAddress(AMessage.FromAddress);
    // Without a usable sender address the "from" member is left out altogether. A name alone does
    // not produce one, and a blank name is omitted beside an address.
    if (!fromAddress.empty()) {
        TGraphJson address = TGraphJson::object();
        std::string name = Core::TrimCopy(AMessage.FromName);
        if (!name.empty())
            address["name"] = name;
        address["address"] = fromAddress;
        message["from"] = {{"emailAddress", std::move(address)}};
    }
    message["toRecipients"] = BuildGraphRecipientsJson(AMessage.ToAddresses);
    message["ccRecipients"] = BuildGraphRecipientsJson(AMessage.CcAddresses);
    message["bccRecipients"] = BuildGraphRecipientsJson(AMessage.BccAddresses);
    message["importance"] = AMessage.Priority == Domain::mpHigh ? "high" : AMessage.Priority == Domain::mpLow ? "low" : "normal";
    message["isReadReceiptRequested"] = AMessage.RequestReadReceipt;
    message["isDeliveryReceiptRequested"] = AMessage.RequestDeliveryReceipt;
    TGraphJson attachments = TGraphJson::array();
    for (const Domain::TMailAttachment& attachment : AAttachments) {
        RequireAttachmentFile(reader, attachment);
        // The size is checked before the content is read, so an oversized file is not loaded and
        // encoded first. SendMessage chooses the draft route for such files; this check covers
        // direct calls.
        if (ContentSize(attachment) > InlineAttachmentLimit)
            throw Core::EInvalidOperation(TooLargeInlineMessage(attachment.FileName));
        attachments.push_back(FileAttachmentJson(reader, attachment));
    }
    message["attachments"] = std::move(attachments);
    TGraphJson request = TGraphJson::object();
    request["message"] = std::move(message);
    request["saveToSentItems"] = true;
    return WriteGraphJson(request);
}

// Sends in one request when no attachment exceeds the inline limit. Otherwise it creates a draft,
// adds the attachments one after another and then sends the draft.
void TMicrosoftGraphClient::SendMessage(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments)
{
    // One filled recipient field is enough, so a message with blind copies alone is accepted.
    if (Core::Trim(AMessage.ToAddresses).empty() && Core::Trim(AMessage.CcAddresses).empty() && Core::Trim(AMessage.BccAddresses).empty())
        throw Core::EArgumentException("Für die Microsoft-365-Nachricht fehlt ein Empfänger.");
    std::unique_ptr<IAttachmentFileReader> fallback;
    IAttachmentFileReader& reader = ReaderOrDefault(FAttachmentReader.get(), fallback);
    bool needsUpload = false;
    // This loop visits all attachments before the first request, so a missing or oversized file
    // ends the call before a draft exists on the server.
    for (const Domain::TMailAttachment& attachment : AAttachments) {
        RequireAttachmentFile(reader, attachment);
        int64_t size = ContentSize(attachment);
        if (size > MessageAttachmentLimit)
            throw Core::EArgumentOutOfRangeException(
                Core::FormatMessage("Die Anlage \"%s\" überschreitet das Microsoft-365-Limit von 150 MB.", {attachment.FileName}));
        // One large file moves the whole message to the draft route. With files of 1 MB and 10 MB,
        // the first is later posted by AddDraftAttachment and the second goes through an upload
        // session.
        needsUpload = needsUpload || size > InlineAttachmentLimit;
    }
    if (!needsUpload) {
        // The JSON is built outside the hand-over, so a failure while reading or encoding an
        // attachment happens before sending begins.
        std::string json = BuildSendMailJson(AMessage, AAttachments, &reader);
        HandOverMessage(HttpUrlHost(ResolveUrl("me/sendMail")), FOnMessageHandOver, [&] { return ExecuteJson("POST", "me/sendMail", json); });
        return;
    }
    // The attachments are withheld here because they are added to the draft one by one further
    // down.
    TGraphJson request = ParseGraphJson(BuildSendMailJson(AMessage, {}, &reader));
    if (!request.is_object())
        throw Core::EConvertError("Die Microsoft-365-Nachricht konnte nicht vorbereitet werden.");
    // A draft is created from the bare message object, without the sendMail wrapper and its
    // saveToSentItems member. The pointer refers into request, which has to stay alive until the
    // message is written out.
    const TGraphJson* message = GraphJsonObject(GraphJsonMember(&request, "message"));
    if (!message)
        throw Core::EConvertError("Die Microsoft-365-Nachricht enthält kein Nachrichtenobjekt.");
    TGraphJson draft = ParseGraphJson(CreateItemOnce("me/messages", WriteGraphJson(*message)));
    std::string draftId = Core::TrimCopy(GraphJsonText(&draft, "id"));
    // The paths for attachments and sending are built from this id, so nothing more can be done
    // without it.
    if (draftId.empty())
        throw Core::EConvertError("Microsoft Graph lieferte keine Kennung für den Entwurf.");
    // An exception in this loop leaves the method before the send request, so a draft with some of
    // its attachments missing is not sent.
    for (const Domain::TMailAttachment& attachment : AAttachments) {
        if (ContentSize(attachment) > InlineAttachmentLimit)
            UploadDraftAttachment(draftId, attachment);
        else
            AddDraftAttachment(draftId, attachment);
    }
    std::string sendPath = "me/messages/" + EncodeGraphPathSegment(draftId) + "/send";
    // This is the request that sends the mail on the draft route. It alone goes through
    // HandOverMessage, since creating and filling the draft delivers nothing to a recipient.
    HandOverMessage(HttpUrlHost(ResolveUrl(sendPath)), FOnMessageHandOver, [&] { return ExecuteJson("POST", sendPath, {}); });
}

// Posts one small attachment to an existing draft in a single request. The content travels inside
// the JSON, so SendMessage uses this just for files up to the inline limit.
void TMicrosoftGraphClient::AddDraftAttachment(const std::string& ADraftId, const Domain::TMailAttachment& AAttachment)
{
    std::unique_ptr<IAttachmentFileReader> fallback;
    IAttachmentFileReader& reader = ReaderOrDefault(FAttachmentReader.get(), fallback);
    RequireAttachmentFile(reader, AAttachment);
    ExecuteJson("POST", "me/messages/" + EncodeGraphPathSegment(ADraftId) + "/attachments", WriteGraphJson(FileAttachmentJson(reader, AAttachment)));
}

// Opens an upload session for one large attachment and passes its URL to UploadSessionChunks. The
// id returned from there is not needed, because the session already belongs to the draft.
void TMicrosoftGraphClient::UploadDraftAttachment(const std::string& ADraftId, const Domain::TMailAttachment& AAttachment)
{
    std::unique_ptr<IAttachmentFileReader> fallback;
    IAttachmentFileReader& reader = ReaderOrDefault(FAttachmentReader.get(), fallback);
    RequireAttachmentFile(reader, AAttachment);
    int64_t size = ContentSize(AAttachment);
    // The range is checked against the size measured now, since the file may have changed after
    // SendMessage looked at it.
    if (size < UploadAttachmentMinimum || size > MessageAttachmentLimit)
        throw Core::EArgumentOutOfRangeException(
            Core::FormatMessage("Die Microsoft-365-Anlage \"%s\" muss zwischen 3 MB und 150 MB groß sein.", {AAttachment.FileName}));

    TGraphJson item = TGraphJson::object();
    item["attachmentType"] = "file";
    item["name"] = AAttachment.FileName;
    // The announced size has to agree with the total in each Content-Range header, so the same
    // variable is passed on to UploadSessionChunks.
    item["size"] = size;
    if (!Core::Trim(AAttachment.ContentType).empty())
        item["contentType"] = AAttachment.ContentType;
    if (AAttachment.IsInline)
        item["isInline"] = true;
    if (!Core::Trim(AAttachment.ContentId).empty())
        item["contentId"] = AAttachment.ContentId;
    TGraphJson session = TGraphJson::object();
    session["AttachmentItem"] = std::move(item);
    TGraphJson answer = ParseGraphJson(
        ExecuteJson("POST", "me/messages/" + EncodeGraphPathSegment(ADraftId) + "/attachments/createUploadSession", WriteGraphJson(session)));
    std::string uploadUrl = GraphJsonText(GraphJsonObject(&answer), "uploadUrl");
    if (Core::Trim(uploadUrl).empty())
        throw Core::EConvertError("Microsoft Graph lieferte keine URL für den Anlagen-Upload.");
    // The URL is checked before anything of the file is read or sent.
    if (!IsAllowedGraphUploadUrl(uploadUrl))
        throw Core::EConvertError("Microsoft Graph lieferte eine unzulässige URL für den Anlagen-Upload.");

    // The content is read from the readable path; LocalPath goes along for the error texts.
    UploadSessionChunks(uploadUrl, reader.ReadableAttachmentPath(AAttachment.LocalPath), size, "Velmora Microsoft Graph Upload",
        "Microsoft-365-Anlagen-Upload antwortete mit HTTP %s: %s", AAttachment.FileName, AAttachment.LocalPath);
}

// Sends the first ASize bytes of the file in order, one PUT per chunk, and returns the id from the
// final answer, or an empty string if it holds none. AStatusError must have two placeholders, for
// the status code and the error text. With ASize 0 no request is made.
std::string TMicrosoftGraphClient::UploadSessionChunks(const std::string& AUploadUrl, const std::string& AReadablePath, int64_t ASize,
    const char* AUserAgent, const char* AStatusError, const std::string& AFileName, const std::string& ALocalPath)
{
    // The smart pointer closes the file on each way out, including the exceptions inside the loop.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(AReadablePath.c_str(), "rb"), &std::fclose);
    if (!file)
        throw Core::EFileNotFoundException(Core::FormatMessage("Die Anlagendatei für %s wurde nicht gefunden: %s", {AFileName, ALocalPath}));
    // The request object is reused for the whole upload. What stays the same is set once here;
    // headers and body are replaced for each chunk.
    THttpRequest request;
    request.Method = "PUT";
    request.Url = AUploadUrl;
    request.ConnectTimeoutMs = ConnectTimeoutMs;
    request.ResponseTimeoutMs = LongResponseTimeoutMs;
    request.MaxResponseBytes = FMaxJsonResponseBytes;
    request.UserAgent = AUserAgent;
    request.CancelToken = FCancelToken;
    std::string chunk;
    std::string serverId;
    for (int64_t offset = 0; offset < ASize;) {
        // The last chunk is whatever remains. With ASize 10 and a chunk size of 4, the counts are
        // 4, 4 and 2, and the ranges are 0-3/10, 4-7/10 and 8-9/10; the end of a range is
        // inclusive, hence the minus one.
        int64_t count = std::min(ASize - offset, UploadChunkSize);
        chunk.resize(static_cast<size_t>(count));
        // A short read means that the file no longer holds the announced number of bytes. Going on
        // would send a body that does not match its Content-Range.
        if (std::fread(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
            throw Core::EFileNotFoundException(Core::FormatMessage("Die Anlagendatei für %s ist kürzer als erwartet: %s", {AFileName, ALocalPath}));
        ThrowIfCancelled();
        // No Authorization header: the upload URL carries its own credential.
        request.Headers = {{"Content-Type", "application/octet-stream"},
            {"Content-Range", "bytes " + std::to_string(offset) + "-" + std::to_string(offset + count - 1) + "/" + std::to_string(ASize)}};
        request.Body = THttpBody::FromBytes(chunk);
        THttpResponse response = ExecuteHttpRequest(request);
        // 202 means that the server expects more chunks, while 200 and 201 report the finished
        // upload. Redirects and other success codes count as errors here.
        if (response.StatusCode != 200 && response.StatusCode != 201 && response.StatusCode != 202)
            throw EMicrosoftGraphError(
                Core::FormatMessage(AStatusError, {std::to_string(response.StatusCode), StatusErrorText(response)}), response.StatusCode);
        // An answer without a JSON object is accepted and leaves the id empty, because the status
        // has already confirmed the upload.
        if (response.StatusCode != 202) {
            TGraphJson answer = ParseGraphJson(response.Body);
            if (answer.is_object())
                serverId = GraphJsonText(answer, "id");
        }
        offset += count;
    }
    return serverId;
}

// Posts a finished MIME message as Base64 text. It builds its own HTTP request because the body is
// not JSON, so the authorization, time-outs and cancel token are set here by hand.
void TMicrosoftGraphClient::SendMimeMessage(const std::string& AMime)
{
    if (AMime.empty())
        throw Core::EArgumentException("Die Microsoft-365-MIME-Nachricht ist leer.");
    ThrowIfCancelled();
    THttpRequest request;
    request.Method = "POST";
    // Always the signed-in user's mailbox: the path is not rewritten for shared mailboxes.
    request.Url = MicrosoftGraphBaseUrl() + "me/sendMail";
    request.Headers = {{"Authorization", "Bearer " + FAccessToken}, {"Accept", "application/json"}, {"Content-Type", "text/plain"}};
    request.Body = THttpBody::FromBytes(Core::Base64Encode(AMime, 76));
    request.ConnectTimeoutMs = ConnectTimeoutMs;
    request.ResponseTimeoutMs = LongResponseTimeoutMs;
    request.MaxResponseBytes = FMaxJsonResponseBytes;
    request.UserAgent = "Velmora Microsoft Graph";
    request.CancelToken = FCancelToken;
    // ExecuteHttpRequest returns error statuses as ordinary responses, so the hand-over can come
    // back normally although Graph refused the message. The status test below is what turns that
    // into an exception.
    THttpResponse response = HandOverMessage(HttpUrlHost(request.Url), FOnMessageHandOver, [&] { return ExecuteHttpRequest(request); });
    if (!response.IsSuccess())
        throw EMicrosoftGraphError(Core::FormatMessage("Microsoft Graph antwortete beim MIME-Versand mit HTTP %s: %s",
                                       {std::to_string(response.StatusCode), StatusErrorText(response)}),
            response.StatusCode);
}

// Checks two things in turn: that the profile can be read and has a name, and that the inbox can
// be reached. The folder summary itself is dropped; a failure shows as an exception from the call.
void TMicrosoftGraphClient::TestConnection()
{
    if (Core::Trim(GetProfileDisplayName()).empty())
        throw Core::EInvalidOperation("Microsoft Graph lieferte kein gültiges Benutzerprofil.");
    GetFolderSummary("inbox");
}

}
