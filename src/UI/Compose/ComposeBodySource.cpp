/*
 * Turns a snapshot of the editor's body into HTML and plain text, using only what the snapshot
 * holds. ResolveComposeBody parses the editing HTML, derives both outputs and then puts the
 * preserved quote back. ComposeBodyIsBlank judges the resulting text.
 */
#include "UI/Compose/ComposeBodySource.h"

#include "Application/Compose/ComposeContent.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "velRichEditor/Surface/HtmlSearchText.h"

namespace Velmora::UI {

void ResolveComposeBody(const TComposeBodySource& ASource, std::string& AHtml, std::string& AText)
{
    AHtml.clear();
    AText.clear();
    if (ASource.HasDocument) {
        // The model's document is the parse of its editing HTML (it reparses from exactly
        // that text itself); its export form and its text are those of this parse.
        const std::unique_ptr<HtmlViewer::THtmlDomDocument> document = HtmlViewer::ParseHtmlDocument(
            std::string_view(ASource.EditingHtml.constData(), static_cast<size_t>(ASource.EditingHtml.size())));
        if (document)
            ::velRichEditor::BuildDocumentText(document.get(), AText);
        // An unedited body skips the export, which could write the same content differently. If an
        // edited body gives no parse, AHtml stays empty.
        if (!ASource.Modified)
            AHtml = ASource.OriginalHtml.toStdString();
        else if (document)
            AHtml = document->ToHtmlForExport();
    }
    if (ASource.HasPreservedQuote)
        AHtml = RestoreComposePreservedQuote(AHtml, ASource.QuotedHtmlEditingBaseline, ASource.PreservedQuotedHtml);
}

std::string RestoreComposePreservedQuote(const std::string& AHtml, const std::string& ABaseline, const std::string& APreserved)
{
    return Application::ReplaceQuotedOriginal(AHtml, AHtml, ABaseline, APreserved);
}

bool ComposeBodyIsBlank(std::string_view AText)
{
    for (size_t at = 0; at < AText.size();) {
        // As a signed char, a byte from 0x80 up would be negative and pass as blank. The bytes C2
        // A0 are a no-break space in UTF-8; C3 A9 ("é") ends the scan with false.
        const auto unit = static_cast<unsigned char>(AText[at]);
        if (unit <= 0x20)
            ++at;
        else if (unit == 0xC2 && at + 1 < AText.size() && static_cast<unsigned char>(AText[at + 1]) == 0xA0)
            at += 2;
        else
            return false;
    }
    return true;
}

}
