/*
 * Builds a PDF in two stages and writes files by replacement. VrWritePdfStream first paints the
 * pages into memory through QPdfWriter, then loads those bytes into a velPdf document to correct
 * page sizes and add destinations, links and metadata. Page i of the report has to match page i of
 * the document throughout, as the second stage places everything by that index. VrWritePdfFile
 * passes the finished bytes through VrWriteFileReplacing.
 */
#include "velReport/Rendering/PdfOutput.h"

#include "velReport/Objects/Types.h"
#include "velReport/Rendering/Painting.h"

#include "velPdf/Document.h"
#include "velPdf/Font.h"
#include "velPdf/Metadata.h"
#include "velPdf/NameTree.h"
#include "velPdf/Objects.h"

#include <QBuffer>
#include <QByteArray>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <map>

namespace velReport {

namespace {

// An inch is 72 points or 25400 micrometres, so a width of 210000 micrometres is 595.28 points.
constexpr double PdfPointsPerMicrometre = 72.0 / 25400.0;

// Changes A to Z only, independent of the locale; UTF-8 bytes beyond ASCII stay as they are.
std::string PdfLowerAscii(std::string AText)
{
    for (char& c : AText)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return AText;
}

velPdf::TBytes PdfBytesOf(const std::string& AText)
{
    return velPdf::TBytes(AText.begin(), AText.end());
}

// ExactMatch keeps Qt from snapping a size that is merely close to a standard format onto that
// format.
QPageSize PdfPageSizeOf(const TvrRenderedPage& APage)
{
    return QPageSize(QSizeF(APage.Width * PdfPointsPerMicrometre, APage.Height * PdfPointsPerMicrometre), QPageSize::Point, QString(),
        QPageSize::ExactMatch);
}

} // namespace

bool VrIsPdfLinkAllowed(const std::string& AHyperlink)
{
    // A lone "#" names no destination and is refused.
    if (AHyperlink.size() > 1 && AHyperlink[0] == '#')
        return true;
    const std::string lower = PdfLowerAscii(AHyperlink);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
}

std::string VrWritePdfStream(const TvrRenderedReport& AReport)
{
    QByteArray bytes;
    {
        // The inner block ends the writer and the buffer before bytes is read below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dpi one painter unit is one point, which is why the pages are painted with
        // PdfPointsPerMicrometre as their scale.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("velReport"));
        writer.setTitle(QString::fromStdString(AReport.Title));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The first page starts with painter.begin, so its size must be set before that. Later
        // pages get theirs ahead of newPage for the same reason.
        if (AReport.Count() > 0)
            writer.setPageSize(PdfPageSizeOf(AReport.GetPage(0)));
        QPainter painter;
        for (int i = 0; i < AReport.Count(); ++i) {
            const TvrRenderedPage& page = AReport.GetPage(i);
            if (i > 0) {
                writer.setPageSize(PdfPageSizeOf(page));
                writer.newPage();
            } else {
                painter.begin(&writer);
            }
            // Keeps images from being stored with lossy compression.
            painter.setRenderHint(QPainter::LosslessImageRendering, true);
            VrPaintPage(painter, page, PdfPointsPerMicrometre, true);
        }
        if (painter.isActive())
            painter.end();
        else {
            // A report without pages still gives a valid document of one empty page.
            painter.begin(&writer);
            painter.end();
        }
    }

    auto document = velPdf::TpdfDocument::LoadFromBytes(velPdf::TBytes(bytes.begin(), bytes.end()));
    // Qt maps a ligature glyph to its presentation form (U+FB01 for "fi"); the page's text is
    // the letters that were set, so that an address copied from the page is the one printed.
    velPdf::PdfSpellOutLigatureMaps(document.get());
    // QPdfWriter rounds page sizes to whole points; the exact size goes into the media box and
    // the page's content moves by the difference of heights, so that its top stays the top.
    for (int i = 0; i < AReport.Count() && i < document->PageCount(); ++i) {
        const TvrRenderedPage& page = AReport.GetPage(i);
        velPdf::TpdfPage* pdfPage = document->GetPage(i);
        const velPdf::TpdfRect written = pdfPage->MediaBox();
        const double width = page.Width * PdfPointsPerMicrometre, height = page.Height * PdfPointsPerMicrometre;
        // A page 297000 micrometres high is 841.89 points. If 842 was written, the shift is -0.11
        // and moves the content down to the new top edge.
        const double shift = height - (written.Top - written.Bottom);
        pdfPage->Dict()->Put("MediaBox", velPdf::TpdfArray::FromNumbers({0, 0, width, height}));
        if (shift != 0) {
            char transform[64];
            // This matrix only moves content vertically. It acts on the operators after it, so it
            // has to stand ahead of the page's own drawing.
            std::snprintf(transform, sizeof transform, "1 0 0 1 0 %.4f cm\n", shift);
            const std::string text = transform;
            pdfPage->AddContent(velPdf::TBytes(text.begin(), text.end()), true);
        }
    }
    // Named destinations: the first item with an anchor of that name, at its top-left corner.
    std::map<std::string, velPdf::TpdfObjectPtr> destinations;
    for (int i = 0; i < AReport.Count() && i < document->PageCount(); ++i) {
        const TvrRenderedPage& page = AReport.GetPage(i);
        velPdf::TpdfPage* pdfPage = document->GetPage(i);
        const double pageHeight = page.Height * PdfPointsPerMicrometre;
        for (const TvrDrawItem& item : page.Items) {
            if (item.Kind != vdkText)
                continue;
            // PDF measures y upwards from the bottom edge, items downwards from the top. On a page
            // of 841.89 points an item 25400 micrometres down has its top at 769.89.
            const double left = item.Left * PdfPointsPerMicrometre, top = pageHeight - item.Top * PdfPointsPerMicrometre;
            const double right = (item.Left + item.Width) * PdfPointsPerMicrometre;
            const double bottom = pageHeight - (item.Top + item.Height) * PdfPointsPerMicrometre;
            // Comes before the link check, so an item with an anchor but no link is recorded too.
            // A name used again later keeps its first place.
            if (!item.Anchor.empty() && destinations.find(item.Anchor) == destinations.end()) {
                auto destination = std::make_unique<velPdf::TpdfArray>();
                destination->Add(std::make_unique<velPdf::TpdfRef>(pdfPage->Num(), pdfPage->Gen()));
                // The zoom of 0 leaves the reader's current zoom unchanged.
                destination->AddName("XYZ").AddReal(left).AddReal(top).AddInt(0);
                destinations[item.Anchor] = std::move(destination);
            }
            if (item.Hyperlink.empty() || !VrIsPdfLinkAllowed(item.Hyperlink) || item.Width <= 0 || item.Height <= 0)
                continue;
            auto annotation = std::make_unique<velPdf::TpdfDict>();
            annotation->PutName("Type", "Annot");
            annotation->PutName("Subtype", "Link");
            annotation->Put("Rect", velPdf::TpdfArray::FromNumbers({left, bottom, right, top}));
            // A border width of 0 hides the frame that viewers would draw around the link.
            annotation->Put("Border", velPdf::TpdfArray::FromNumbers({0, 0, 0}));
            if (item.Hyperlink[0] == '#') {
                // The link stores the name without "#", not a page, so it can point to an anchor
                // that this loop has yet to reach.
                annotation->Put("Dest", std::make_unique<velPdf::TpdfString>(PdfBytesOf(item.Hyperlink.substr(1))));
            } else {
                auto action = std::make_unique<velPdf::TpdfDict>();
                action->PutName("S", "URI");
                action->Put("URI", std::make_unique<velPdf::TpdfString>(PdfBytesOf(item.Hyperlink)));
                annotation->Put("A", std::move(action));
            }
            pdfPage->Annotations(true)->Add(document->AddRef(std::move(annotation)));
        }
    }
    if (!destinations.empty()) {
        std::vector<velPdf::TBytes> keys;
        std::vector<velPdf::TpdfObjectPtr> values;
        // The map yields names in ascending byte order, the order in which a PDF name tree holds
        // its keys. Keys and values must stay at equal positions.
        for (auto& [name, destination] : destinations) {
            keys.push_back(PdfBytesOf(name));
            values.push_back(std::move(destination));
        }
        velPdf::TpdfDict* catalog = document->Catalog();
        // An existing Names dictionary is extended, so its other entries survive.
        velPdf::TpdfDict* names = document->DictDict(catalog, "Names");
        if (names == nullptr)
            names = static_cast<velPdf::TpdfDict*>(catalog->Put("Names", std::make_unique<velPdf::TpdfDict>()));
        names->Put("Dests", document->AddRef(velPdf::PdfBuildNameTree(keys, std::move(values))));
    }
    velPdf::TpdfMetadata metadata;
    metadata.Load(document.get());
    metadata.Title = AReport.Title;
    metadata.Author.clear();
    metadata.Subject.clear();
    metadata.Keywords.clear();
    metadata.Creator = "velReport";
    metadata.Producer = "velReport (Qt/PDF)";
    // One call supplies both dates, so they are identical.
    metadata.CreationDate = metadata.ModDate = velPdf::PdfNowUtc();
    metadata.Save(document.get(), false);
    const velPdf::TBytes saved = document->SaveToBytes();
    return std::string(saved.begin(), saved.end());
}

void VrWriteFileReplacing(const std::string& AFileName, const std::function<void(std::string&)>& AProduce)
{
    std::string bytes;
    // The bytes are complete before the file is opened, so an exception from AProduce never
    // touches the target.
    AProduce(bytes);
    QSaveFile file(QString::fromStdString(AFileName));
    if (!file.open(QIODevice::WriteOnly))
        throw EvrError("Die Datei \"" + AFileName + "\" kann nicht geschrieben werden: " + file.errorString().toStdString());
    // A short write skips commit, and QSaveFile then discards its temporary file when it is
    // destroyed.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) || !file.commit())
        throw EvrError("Die Datei \"" + AFileName + "\" kann nicht geschrieben werden: " + file.errorString().toStdString());
}

void VrWritePdfFile(const TvrRenderedReport& AReport, const std::string& AFileName)
{
    VrWriteFileReplacing(AFileName, [&](std::string& ABytes) { ABytes = VrWritePdfStream(AReport); });
}

} // namespace velReport
