/*
 * Builds a OneNote page's title and HTML from a mail message by plain string assembly. Subject,
 * sender name, recipients and body are repaired before use, and message text is escaped as the
 * last step before it enters the page, so markup in a message shows as text. The page builder
 * calls the title builder, which keeps the title element, the heading and a separately passed
 * title the same.
 */
#include "Application/Outlook/OneNoteExport.h"

#include "Core/DateTime.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/TextRepair.h"

namespace Velmora::Application {

namespace {

constexpr size_t MaxTitleCharacters = 255;

// & < > and the quotation mark; everything else, non-ASCII included, stays.
std::string Escaped(std::string_view AText) { return Domain::EncodeHtmlText(AText); }

std::string RepairedTrimmed(std::string_view AText) { return Core::TrimCopy(Domain::RepairMisdecodedText(AText)); }

// Tries the plain body, then the HTML body as text, then the preview; HTML that converts to
// nothing still reaches the preview. The result is not yet escaped.
std::string BodyText(const Domain::TMailMessage& AMessage)
{
    std::string text = RepairedTrimmed(AMessage.BodyText);
    if (text.empty() && !Core::Trim(AMessage.BodyHtml).empty())
        text = Domain::HtmlToPlainText(Domain::RepairMisdecodedText(AMessage.BodyHtml));
    if (text.empty())
        text = RepairedTrimmed(AMessage.Preview);
    return text;
}

// Returns escaped text, so the caller must not escape it again.
std::string SenderText(const Domain::TMailMessage& AMessage)
{
    const std::string name = RepairedTrimmed(AMessage.FromName);
    const std::string address = Core::TrimCopy(AMessage.FromAddress);
    if (address.empty())
        return Escaped(name);
    if (name.empty())
        return Escaped(address);
    return Escaped(name) + " &lt;" + Escaped(address) + "&gt;";
}

// A default date counts as unset. With neither date set the current time is used, so two calls can
// differ.
std::string DateText(const Domain::TMailMessage& AMessage)
{
    Core::TDateTime date = AMessage.ReceivedUtc > Core::TDateTime() ? AMessage.ReceivedUtc
        : AMessage.SentUtc > Core::TDateTime()                      ? AMessage.SentUtc
                                                                    : Core::TDateTime::Now();
    return date.ToIso8601();
}

}

std::string BuildOneNotePageTitle(const Domain::TMailMessage& AMessage)
{
    std::string title = RepairedTrimmed(AMessage.Subject);
    if (title.empty())
        return "E-Mail";
    // Counts code points, not bytes, so no UTF-8 sequence is cut apart.
    if (Core::CodePointCount(title) > MaxTitleCharacters)
        title = Core::TrimCopy(Core::LeftCodePoints(title, MaxTitleCharacters));
    return title;
}

std::string BuildOneNotePageHtml(const Domain::TMailMessage& AMessage)
{
    const std::string title = Escaped(BuildOneNotePageTitle(AMessage));
    const std::string date = Escaped(DateText(AMessage));
    std::string page;
    page += "<!DOCTYPE html><html><head><title>";
    page += title;
    page += "</title><meta name=\"created\" content=\"";
    page += date;
    page += "\" /></head><body><h1>";
    page += title;
    page += "</h1><p><b>Von:</b> ";
    page += SenderText(AMessage);
    page += "<br/><b>An:</b> ";
    page += Escaped(Domain::RepairMisdecodedText(AMessage.ToAddresses));
    page += "<br/><b>Datum:</b> ";
    page += date;
    page += "</p><hr/><div style=\"white-space:pre-wrap\">";
    page += Escaped(BodyText(AMessage));
    page += "</div></body></html>";
    return page;
}

}
