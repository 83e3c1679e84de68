// The roads users take with outside input, above the fuzz targets: a received mail's
// HTML through the reading pane and through a reply, a server's streamed answer through
// the IMAP session, a fetched message through the MIME import.

#include "CostRoads.h"

#include "Application/Compose/ComposeService.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Imap/ImapResponses.h"
#include "Infrastructure/Imap/ImapTransport.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "UI/Mail/ReadingPaneController.h"
#include "velRichEditor/Model/HtmlDocumentModel.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

using namespace Velmora;

namespace CostCheck {

namespace {

Domain::TMailMessage HtmlMessage(std::string_view AHtml)
{
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    message.FromName = "Max";
    message.FromAddress = "max@example.test";
    message.ToAddresses = "kim@example.test";
    message.Subject = "Bericht";
    message.BodyKind = Domain::mbkHtml;
    message.BodyHtml = std::string(AHtml);
    message.BodyText = "Bericht";
    message.IsRead = true;
    return message;
}

class TOneMessageSource : public UI::IReadingPaneMessageSource {
public:
    explicit TOneMessageSource(const Domain::TMailMessage& AMessage)
        : FMessage(AMessage)
    {
    }
    bool TryGetMessage(const Core::TEntityId&, Domain::TMailMessage& AMessage) override
    {
        AMessage = FMessage;
        return true;
    }
    std::vector<Domain::TMailAttachment> GetAttachments(const Core::TEntityId&) override { return {}; }
    std::vector<std::string> GetCategoryNames(const Core::TEntityId&) override { return {}; }

private:
    const Domain::TMailMessage& FMessage;
};

// A server that answers every command from one script: the bytes are handed out in
// chunks as a socket would, whatever the client writes; at the end the connection ends.
class TStreamingServer : public Infrastructure::IImapTransport {
public:
    explicit TStreamingServer(std::string AScript)
        : FScript(std::move(AScript))
    {
    }
    void Write(std::string_view) override {}
    std::string Receive() override
    {
        if (FAt >= FScript.size())
            throw Core::EInvalidOperation("the server closed the connection");
        const size_t count = std::min<size_t>(16384, FScript.size() - FAt);
        std::string chunk = FScript.substr(FAt, count);
        FAt += count;
        return chunk;
    }
    bool WaitReadable(int) override { return true; }
    void StartTls(const std::string&) override {}
    bool IsTls() const override { return false; }
    void Shutdown() override { FAt = FScript.size(); }

private:
    std::string FScript;
    size_t FAt = 0;
};

}

void ClearProgramCaches()
{
    HtmlViewer::ClearPreparedDocumentCache();
    HtmlViewer::ClearLayoutCache();
    HtmlViewer::ClearCellFlowCache();
    HtmlViewer::ClearSceneCaches();
}

void ReadingPaneRoad(std::string_view AHtml)
{
    UI::TReadingPaneRenderJob job;
    job.Message = HtmlMessage(AHtml);
    job.ViewportWidth = 800;
    job.RemoteImageCheck = [](const std::string&, const Domain::TMailMessage&) { return false; };
    UI::TReadingPaneRenderResult result;
    UI::RunReadingPaneRender(
        job, [&](const std::string&) { return std::make_unique<TOneMessageSource>(job.Message); }, {}, result);
}

void ReplyRoad(std::string_view AHtml)
{
    const std::string quoted = Application::TComposeService::BuildQuotedHtml(HtmlMessage(AHtml), "", {});
    (void)velRichEditor::TVelHtmlDocumentModel::ParsedEditingDocument(quoted, true);
}

// The greeting and the capabilities come first; the shape is the server's answer to a
// UID FETCH (its tagged line is the shape's to give, or not).
void ImapSessionRoad(std::string_view AAnswer)
{
    std::string script = "* OK [CAPABILITY IMAP4rev1] ready\r\n* CAPABILITY IMAP4rev1\r\nA1 OK done\r\n";
    script.append(AAnswer);
    Infrastructure::TVelImapClient client(std::make_unique<TStreamingServer>(std::move(script)));
    try {
        client.Open();
        client.RefreshCapabilities();
        std::vector<Infrastructure::TImapFetchResponse> responses;
        client.UidFetch("1:*", "(UID FLAGS RFC822.SIZE BODY.PEEK[])", responses);
    } catch (const std::exception&) {
        // A session ended by the server or refused; the cost up to there is what counts.
    }
}

namespace {

// The answer handed out in chunks straight from the input, which it does not copy.
class TAnswerServer : public Infrastructure::IImapTransport {
public:
    explicit TAnswerServer(std::string_view AAnswer)
        : FAnswer(AAnswer)
    {
    }
    void Write(std::string_view) override {}
    std::string Receive() override
    {
        if (!FGreeted) {
            FGreeted = true;
            return "* OK [CAPABILITY IMAP4rev1] ready\r\n";
        }
        if (FAt >= FAnswer.size())
            throw Core::EInvalidOperation("the server closed the connection");
        const size_t count = std::min<size_t>(16384, FAnswer.size() - FAt);
        std::string chunk(FAnswer.substr(FAt, count));
        FAt += count;
        return chunk;
    }
    bool WaitReadable(int) override { return true; }
    void StartTls(const std::string&) override {}
    bool IsTls() const override { return false; }
    void Shutdown() override { FAt = FAnswer.size(); }

private:
    std::string_view FAnswer;
    size_t FAt = 0;
    bool FGreeted = false;
};

}

// The fetch of one message's body as the import asks for it: whatever else the server
// sends along is the session's to bound, not to keep.
void ImapStreamRoad(std::string_view AAnswer)
{
    Infrastructure::TVelImapClient client(std::make_unique<TAnswerServer>(AAnswer));
    try {
        client.Open();
        std::vector<Infrastructure::TImapFetchResponse> responses;
        client.UidFetch("1", "(UID FLAGS INTERNALDATE BODY.PEEK[])", responses);
    } catch (const std::exception&) {
    }
}

void MimeImportRoad(std::string_view AMessage)
{
    Infrastructure::TImapPreparedMessage prepared;
    try {
        Infrastructure::PrepareImapMessage(std::string(AMessage), prepared);
    } catch (const std::exception&) {
    }
}

}
