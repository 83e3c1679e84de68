// Fuzz target of the HTML to markup converter. Contract: no sanitizer report, only the
// converter's own failure type escapes, and its result is a markup text that reads and
// writes without failing.

#include "FuzzSupport.h"

#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Import/HtmlMarkupParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    const QString html = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    for (auto profile : {velRichEditor::TVelHtmlImportProfile::vhipDocument, velRichEditor::TVelHtmlImportProfile::vhipEmail}) {
        QString markup;
        try {
            markup = velRichEditor::ConvertHtmlToMarkup(html, profile);
        } catch (const velRichEditor::EHtmlImportError&) {
            continue;
        }
        velRichEditor::TVelRichDocument document;
        document.LoadFromMarkupText(markup);
        (void)document.ToMarkupText();
        (void)document.RenderEmailBodyHtml();
    }
    return 0;
}
