// The roads users take with outside input, above the fuzz targets: a received mail's
// HTML through the reading pane and through a reply, a server's streamed answer through
// the IMAP session, a fetched message through the MIME import, the answers of DAV,
// Exchange and Graph servers through their readers, an Outlook file through the importer's
// reader.

#include "CostRoads.h"

#include "Application/Compose/ComposeService.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Dav/DavClient.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Files/OutlookImport.h"
#include "Infrastructure/Files/OutlookMsg.h"
#include "Infrastructure/Graph/GraphDeltaPages.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Imap/ImapResponses.h"
#include "Infrastructure/Imap/ImapTransport.h"
#include "HtmlViewer/Images/QtImageReading.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "UI/Mail/ReadingPaneController.h"
#include "velRichEditor/Model/HtmlDocumentModel.h"
#include "velReport/Rendering/DisplayList.h"
#include "velReport/Rendering/Painting.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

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

namespace {

// The greeting and the capabilities come first; the shape is the server's answer to the
// command ACommand sends as A2 (its tagged line is the shape's to give, or not).
void ScriptedSession(const char* ACapabilities, std::string_view AAnswer,
    const std::function<void(Infrastructure::TVelImapClient&)>& ACommand)
{
    std::string script = "* OK [CAPABILITY IMAP4rev1] ready\r\n* CAPABILITY " + std::string(ACapabilities) + "\r\nA1 OK done\r\n";
    script.append(AAnswer);
    Infrastructure::TVelImapClient client(std::make_unique<TStreamingServer>(std::move(script)));
    try {
        client.Open();
        client.RefreshCapabilities();
        ACommand(client);
    } catch (const std::exception&) {
        // A session ended by the server or refused; the cost up to there is what counts.
    }
}

}

void ImapSessionRoad(std::string_view AAnswer)
{
    ScriptedSession("IMAP4rev1", AAnswer, [](Infrastructure::TVelImapClient& AClient) {
        std::vector<Infrastructure::TImapFetchResponse> responses;
        AClient.UidFetch("1:*", "(UID FLAGS RFC822.SIZE BODY.PEEK[])", responses);
    });
}

// The first change query of a mailbox answers with one FETCH per message.
void ImapChangesRoad(std::string_view AAnswer)
{
    ScriptedSession("IMAP4rev1 CONDSTORE", AAnswer, [](Infrastructure::TVelImapClient& AClient) {
        Infrastructure::TImapDelta delta;
        AClient.ReadChangedSince(1, delta);
    });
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

namespace {

// The members of a collection's report as the synchronizer takes them from the client.
std::vector<Infrastructure::TDavResource> DavMembers(std::string_view AAnswer, Infrastructure::TDavKind AKind)
{
    // The client's answer as its request returns it.
    const std::string answer = Core::SanitizeUtf8(AAnswer);
    std::vector<std::pair<size_t, std::string>> missing;
    return Infrastructure::ReadDavCollectionReport("https://dav.example.test/c/", answer, AKind, missing).Resources;
}

// The Exchange server: the change list and every read of mail items answered with the
// shape's text, a listing of a folder with AListing.
class TAnsweringEwsClient : public Infrastructure::TExchangeEwsClient {
public:
    TAnsweringEwsClient(std::string_view AAnswer, std::string_view AListing)
        : TExchangeEwsClient("max@example.test", "max", "geheim")
        , FAnswer(AAnswer)
        , FListing(AListing)
    {
    }
    std::string ExecuteXml(const std::string&, const std::string& AEnvelope) override
    {
        return std::string(AEnvelope.find("<m:FindItem") != std::string::npos ? FListing : FAnswer);
    }

private:
    std::string_view FAnswer;
    std::string_view FListing;
};

// One page of a folder's listing as the synchronizer reads it: the listing, then the
// mail items in reads of ten.
void ReadExchangeMessagePage(Infrastructure::TExchangeEwsClient& AClient)
{
    Infrastructure::TEwsMessageWindow window;
    int32_t next = 0;
    (void)AClient.GetMessagesPage("https://ews.example.test/EWS/Exchange.asmx", "account", "folder", "inbox", 250,
        Core::TDateTime(), 0, {}, window, next);
}

const char* const ExchangeListingOfOne
    = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/' "
      "xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages' "
      "xmlns:t='http://schemas.microsoft.com/exchange/services/2006/types'><s:Body><m:FindItemResponse><m:ResponseMessages>"
      "<m:FindItemResponseMessage ResponseClass='Success'><m:ResponseCode>NoError</m:ResponseCode>"
      "<m:RootFolder IndexedPagingOffset='1' TotalItemsInView='1' IncludesLastItemInRange='true'><t:Items><t:Message>"
      "<t:ItemId Id='i' ChangeKey='c'/><t:DateTimeReceived>2026-01-01T10:00:00Z</t:DateTimeReceived></t:Message></t:Items>"
      "</m:RootFolder></m:FindItemResponseMessage></m:ResponseMessages></m:FindItemResponse></s:Body></s:Envelope>";

const char* const ExchangeItemOfOne
    = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/' "
      "xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages' "
      "xmlns:t='http://schemas.microsoft.com/exchange/services/2006/types'><s:Body><m:GetItemResponse><m:ResponseMessages>"
      "<m:GetItemResponseMessage ResponseClass='Success'><m:ResponseCode>NoError</m:ResponseCode><m:Items><t:Message>"
      "<t:ItemId Id='i' ChangeKey='c'/><t:Subject>s</t:Subject></t:Message></m:Items></m:GetItemResponseMessage>"
      "</m:ResponseMessages></m:GetItemResponse></s:Body></s:Envelope>";

}

void DavCalendarRoad(std::string_view AAnswer)
{
    try {
        const Domain::TTimeZone utc = Domain::TTimeZone::Utc();
        for (const Infrastructure::TDavResource& member : DavMembers(AAnswer, Infrastructure::dkCalendar))
            if (!member.Deleted) {
                try {
                    (void)Infrastructure::ParseDavCalendarResource("acc", "cal", member.Url, member.Data, &utc);
                } catch (const Core::Exception&) {
                }
            }
    } catch (const Core::Exception&) {
    }
}

void DavContactsRoad(std::string_view AAnswer)
{
    try {
        for (const Infrastructure::TDavResource& member : DavMembers(AAnswer, Infrastructure::dkAddressBook))
            if (!member.Deleted) {
                try {
                    (void)Infrastructure::ParseDavContact("acc", member.Url, member.Data);
                } catch (const Core::Exception&) {
                }
            }
    } catch (const Core::Exception&) {
    }
}

void ExchangeChangesRoad(std::string_view AAnswer)
{
    TAnsweringEwsClient client(AAnswer, ExchangeListingOfOne);
    try {
        (void)client.SyncFolderItems("https://ews.example.test/EWS/Exchange.asmx", "<t:DistinguishedFolderId Id=\"inbox\"/>", "", 512);
    } catch (const Core::Exception&) {
    }
}

void ExchangeItemsRoad(std::string_view AAnswer)
{
    TAnsweringEwsClient client(AAnswer, ExchangeListingOfOne);
    try {
        ReadExchangeMessagePage(client);
    } catch (const Core::Exception&) {
    }
}

void ExchangeListingRoad(std::string_view AListing)
{
    TAnsweringEwsClient client(ExchangeItemOfOne, AListing);
    try {
        ReadExchangeMessagePage(client);
    } catch (const Core::Exception&) {
    }
}

namespace {

// The Graph service: every request answered with the same page; the pages are fetched
// ahead by a sibling of the client, which answers alike.
class TAnsweringGraphClient : public Infrastructure::TMicrosoftGraphClient {
public:
    explicit TAnsweringGraphClient(std::string_view APage)
        : TMicrosoftGraphClient("token", "")
        , FPage(APage)
    {
    }
    std::string ExecuteJson(const std::string&, const std::string&, const std::string&) override { return std::string(FPage); }
    std::unique_ptr<TMicrosoftGraphClient> CreateSibling() override { return std::make_unique<TAnsweringGraphClient>(FPage); }

private:
    std::string_view FPage;
};

}

// The pages of a folder's message delta query as the synchronizer reads them.
void GraphDeltaRoad(std::string_view APage)
{
    TAnsweringGraphClient client(APage);
    try {
        Infrastructure::TGraphDeltaPages pages(client, "account", "folder", "inbox",
            Infrastructure::TMicrosoftGraphClient::BuildMessageDeltaPath("inbox", 50, Core::TDateTime()));
        Infrastructure::TGraphMessageDelta page;
        std::string deltaLink;
        while (pages.Next(page, deltaLink)) {
        }
    } catch (const Core::Exception&) {
    }
}

// The pages of the non-mail readers of the Graph client: calendars, the calendar view,
// contacts, a task list's tasks and the notes, each answered with the same page (a page
// without a next link ends each reading).
void GraphPimRoad(std::string_view APage)
{
    TAnsweringGraphClient client(APage);
    const Core::TDateTime from = Core::TDateTime::Encode(2026, 1, 1);
    const auto guarded = [](const std::function<void()>& ARead) {
        try {
            ARead();
        } catch (const Core::Exception&) {
        }
    };
    guarded([&] { (void)client.GetCalendars("account", "max@example.test", "Max"); });
    guarded([&] { (void)client.GetAppointments("account", "calendar", "c", from, from.AddHours(24 * 7)); });
    guarded([&] { (void)client.GetContacts("account", "max@example.test", "Max", ""); });
    guarded([&] { (void)client.GetTasks("account", "max@example.test", "Max", "l"); });
    guarded([&] { (void)client.GetNotes("account", "max@example.test", "Max"); });
}

// The non-mail readers of the Exchange client: a week of the calendar view, the contacts
// and the tasks, every request answered with the shape's listing.
void ExchangePimRoad(std::string_view AListing)
{
    TAnsweringEwsClient client(AListing, AListing);
    const std::string url = "https://ews.example.test/EWS/Exchange.asmx";
    const Core::TDateTime from = Core::TDateTime::Encode(2026, 1, 1);
    const auto guarded = [](const std::function<void()>& ARead) {
        try {
            ARead();
        } catch (const Core::Exception&) {
        }
    };
    guarded([&] { (void)client.GetAppointments(url, "account", "calendar", from, from.AddHours(24 * 7), "", ""); });
    guarded([&] { (void)client.GetContacts(url, "account", 0, "", "", ""); });
    guarded([&] { (void)client.GetTasks(url, "account", 0, "", "", ""); });
}

namespace {

Infrastructure::TMsgProperty MsgText(uint32_t ATag, std::string AText)
{
    Infrastructure::TMsgProperty property;
    property.Tag = ATag;
    property.Data = std::move(AText);
    property.IsVariable = true;
    return property;
}

Infrastructure::TMsgProperty MsgNumber(uint32_t ATag, uint64_t AValue)
{
    Infrastructure::TMsgProperty property;
    property.Tag = ATag;
    property.FixedValue = AValue;
    return property;
}

// The file the description names (OutlookMsgRoad), from AAt to its end or its embedded
// message's.
Infrastructure::TMsgFileContent DescribedMsg(std::string_view ADescription, size_t& AAt)
{
    Infrastructure::TMsgFileContent content;
    std::string body;
    std::string html;
    std::string headers;
    std::vector<Infrastructure::TMsgProperty> named;
    while (AAt < ADescription.size()) {
        size_t end = ADescription.find('\n', AAt);
        if (end == std::string_view::npos)
            end = ADescription.size();
        const std::string_view line = ADescription.substr(AAt, end - AAt);
        AAt = end + 1;
        const std::string text(line.size() > 2 ? line.substr(2) : std::string_view());
        if (line == "E") {
            content.Attachments.push_back({MsgNumber(0x37050003, 5), MsgText(0x3001001E, "eingebettet")});
            content.EmbeddedMessages.resize(content.Attachments.size());
            content.EmbeddedMessages.back() = DescribedMsg(ADescription, AAt);
            break;
        }
        if (line.starts_with("R "))
            content.Recipients.push_back({MsgNumber(0x0C150003, 1), MsgText(0x3001001E, text), MsgText(0x3003001E, text)});
        else if (line.starts_with("A "))
            content.Attachments.push_back({MsgNumber(0x37050003, 1), MsgText(0x3707001E, text), MsgText(0x37010102, "x")});
        else if (line.starts_with("P ")) {
            content.Names.push_back(text);
            named.push_back(MsgText(0x8000001E + (uint32_t(named.size()) << 16), text));
        } else if (line.starts_with("H "))
            headers += text + "\r\n";
        else if (line.starts_with("B "))
            html += text + "\n";
        else
            body += std::string(line) + "\r\n";
    }
    content.Message = {MsgNumber(0x3FFD0003, 65001), MsgText(0x001A001E, "IPM.Note"), MsgText(0x0037001E, "Bericht"),
        MsgText(0x0C1A001E, "Max"), MsgText(0x0C1F001E, "max@example.test"), MsgText(0x1000001E, body)};
    if (!headers.empty())
        content.Message.push_back(MsgText(0x007D001E, headers));
    if (!html.empty())
        content.Message.push_back(MsgText(0x10130102, html));
    content.Message.insert(content.Message.end(), named.begin(), named.end());
    return content;
}

}

namespace {

// A file of this process's own, removed again.
class TCostFile {
public:
    explicit TCostFile(const char* AExtension)
        : FPath("/tmp/velmora-cost-" + std::to_string(::getpid()) + AExtension)
    {
    }
    ~TCostFile() { std::remove(FPath.c_str()); }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

}

std::string DescribedMsgFile(std::string_view ADescription)
{
    size_t at = 0;
    const TCostFile file(".msg");
    Infrastructure::WriteMsgPropertyFile(file.Path(), DescribedMsg(ADescription, at));
    std::string bytes;
    if (std::FILE* in = std::fopen(file.Path().c_str(), "rb")) {
        char buffer[65536];
        for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, count);
        std::fclose(in);
    }
    return bytes;
}

// The importer opens the file by its name, as it was written.
void OutlookMsgRoad(std::string_view AFile)
{
    const TCostFile file(".msg");
    try {
        if (std::FILE* out = std::fopen(file.Path().c_str(), "wb")) {
            std::fwrite(AFile.data(), 1, AFile.size(), out);
            std::fclose(out);
        }
        const Infrastructure::TOutlookItemRecord item = Infrastructure::ReadMsgFileItem(file.Path());
        for (const Infrastructure::TOutlookAttachmentRecord& attachment : item.Attachments)
            if (attachment.Content) {
                try {
                    (void)attachment.Content();
                } catch (const Core::Exception&) {
                }
            }
    } catch (const Core::Exception&) {
    }
}

// A report's picture painted on its page (the picture's bytes come with the report file or
// from a data field), then the same bytes as a contact's photo through Qt's image reader:
// both roads that take an outside SVG to Qt's renderer.
void OutsideSvgRoad(std::string_view ASvg)
{
    velReport::TvrDrawItem item;
    item.Kind = velReport::vdkImage;
    item.Width = 40000;
    item.Height = 40000;
    item.ImageData = std::string(ASvg);
    QImage page(64, 64, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        velReport::VrPaintImageRect(painter, item, 64.0 / 40000, QRectF(0, 0, 64, 64));
    }
    QByteArray bytes(ASvg.data(), static_cast<qsizetype>(ASvg.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(64, 64));
    if (HtmlViewer::ImageReaderMayRead(reader))
        (void)reader.read();
}

}

