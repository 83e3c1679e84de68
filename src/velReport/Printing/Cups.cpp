/*
 * Prints a rendered report through CUPS or into a PDF file. Both ways start from the page plan and
 * let VrWritePrintPdf() turn each planned side into a full-page image in a PDF. For a printer,
 * CupsTrayRuns() first cuts the plan wherever a sheet needs another tray, and CupsSendJob()
 * submits each run as a job of its own, one after the other. Small owner classes hold the CUPS
 * lists and handles, and failures in the CUPS calls surface as EvrPrintError with a German
 * message.
 */
#include "velReport/Printing/Cups.h"

#include "velReport/Rendering/DisplayList.h"
#include "velReport/Rendering/Painting.h"

#include <QImage>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace velReport {

namespace {

// PDF measures in points, 72 to the inch, so 210000 µm become about 595.28.
constexpr double kCupsPointsPerMicrometre = 72.0 / 25400.0;

std::string CupsLastError()
{
    // The text belongs to CUPS and may be replaced by the next call, so it is copied at once and
    // has to be fetched before any clean-up call.
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? text : "unbekannter Fehler";
}

std::string CupsFormat(const char* AFormat, const std::string& AFirst, const std::string& ASecond = {})
{
    std::string out;
    const char* at = AFormat;
    int index = 0;
    while (*at != '\0') {
        if (at[0] == '%' && at[1] == 's') {
            // The first "%s" takes AFirst and any later one ASecond. Inserted text is not scanned
            // again, so a printer name containing "%s" is shown unchanged.
            out += index++ == 0 ? AFirst : ASecond;
            at += 2;
        } else {
            out += *at++;
        }
    }
    return out;
}

// The list of destinations of the print server, freed when it goes.
class TCupsDestList {
public:
    TCupsDestList() { FCount = cupsGetDests2(CUPS_HTTP_DEFAULT, &FDests); }
    ~TCupsDestList() { cupsFreeDests(FCount, FDests); }
    TCupsDestList(const TCupsDestList&) = delete;
    TCupsDestList& operator=(const TCupsDestList&) = delete;

    int Count() const { return FCount; }
    // The index is not checked, and the reference is valid only while the list lives.
    const cups_dest_t& At(int AIndex) const { return FDests[AIndex]; }
    std::string DefaultName() const
    {
        // Entries with an instance are saved option sets of a queue, not queues, so they are
        // passed over; without a default the name is empty.
        for (int i = 0; i < FCount; ++i)
            if (FDests[i].is_default && FDests[i].instance == nullptr)
                return FDests[i].name;
        return {};
    }

private:
    cups_dest_t* FDests = nullptr;
    int FCount = 0;
};

// One printer with its connection and details, all freed when it goes.
class TCupsPrinter {
public:
    // Throws when the queue or its details cannot be had, so a finished object has both pointers
    // set and the methods below need no test for null.
    explicit TCupsPrinter(const std::string& AName)
    {
        FDest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, AName.c_str(), nullptr);
        if (FDest == nullptr)
            throw EvrPrintError(CupsFormat("Drucker \"%s\" ist nicht erreichbar: %s", AName, CupsLastError()));
        FInfo = cupsCopyDestInfo(FHttp, FDest);
        if (FInfo == nullptr)
            throw EvrPrintError(CupsFormat("Drucker \"%s\": Einstellungen nicht lesbar.", AName));
    }
    ~TCupsPrinter()
    {
        if (FInfo != nullptr)
            cupsFreeDestInfo(FInfo);
        if (FDest != nullptr)
            cupsFreeDests(1, FDest);
    }
    TCupsPrinter(const TCupsPrinter&) = delete;
    TCupsPrinter& operator=(const TCupsPrinter&) = delete;

    std::vector<std::string> Supported(const char* AOption) const
    {
        std::vector<std::string> values;
        // A printer that does not report the option gives an empty list, which CupsReadInfo()
        // takes as the ability being absent. Values that are no strings are skipped.
        ipp_attribute_t* attribute = cupsFindDestSupported(FHttp, FDest, FInfo, AOption);
        for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i)
            if (const char* value = ippGetString(attribute, i, nullptr))
                values.emplace_back(value);
        return values;
    }
    std::string Localized(const char* AOption, const std::string& AValue) const
    {
        const char* text = cupsLocalizeDestValue(FHttp, FDest, FInfo, AOption, AValue.c_str());
        return text != nullptr ? text : std::string();
    }
    int DefaultDpi() const
    {
        // Returns 0 when the printer names no resolution, which VrPrintRasterDpi() replaces with
        // its own default.
        ipp_attribute_t* attribute = cupsFindDestDefault(FHttp, FDest, FInfo, "printer-resolution");
        if (attribute == nullptr || ippGetValueTag(attribute) != IPP_TAG_RESOLUTION)
            return 0;
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int x = ippGetResolution(attribute, 0, &y, &units);
        // Only the horizontal value counts. Values per centimetre are converted: 118 gives 299.72,
        // rounded to 300.
        return units == IPP_RES_PER_CM ? static_cast<int>(std::lround(x * 2.54)) : x;
    }

    cups_dest_t* FDest = nullptr;
    // The destinations are the print server's queues: every call goes through the
    // thread's connection to that server.
    http_t* FHttp = CUPS_HTTP_DEFAULT;
    cups_dinfo_t* FInfo = nullptr;
};

class TCupsOptions {
public:
    ~TCupsOptions() { cupsFreeOptions(FCount, FOptions); }
    // cupsAddOption() may move the array and returns the new count, so both fields are updated
    // together. Adding a name again replaces its value.
    void Add(const char* AName, const std::string& AValue) { FCount = cupsAddOption(AName, AValue.c_str(), FCount, &FOptions); }
    int FCount = 0;
    cups_option_t* FOptions = nullptr;
};

TvrPrinterInfo CupsReadInfo(const TCupsPrinter& APrinter, const std::string& AName, bool AIsDefault)
{
    TvrPrinterInfo info;
    info.Name = AName;
    info.IsDefault = AIsDefault;
    for (const std::string& id : APrinter.Supported("media-source")) {
        std::string name = APrinter.Localized("media-source", id);
        // Without a localised text the server gives the keyword back.
        if (name.empty() || name == id)
            name = "Fach " + id;
        info.Sources.push_back({id, name});
    }
    const std::vector<std::string> sides = APrinter.Supported("sides");
    // The prefix covers both the long-edge and the short-edge value; rfind() with position 0 tests
    // only the start of the text.
    info.SupportsDuplex = std::any_of(sides.begin(), sides.end(), [](const std::string& AValue) { return AValue.rfind("two-sided", 0) == 0; });
    const std::vector<std::string> modes = APrinter.Supported("print-color-mode");
    // A printer that lists only "monochrome" has no colour to switch off, so grey scale is not
    // offered for it.
    info.SupportsColor = std::any_of(modes.begin(), modes.end(), [](const std::string& AValue) { return AValue == "color" || AValue == "auto"; });
    return info;
}

// The sheets of the plan in runs whose sides share one tray id, in plan order.
std::vector<std::vector<TvrPlannedPage>> CupsTrayRuns(const std::vector<TvrPlannedPage>& APlan, const TvrPrinterInfo& AInfo,
    std::vector<std::string>& ATrays)
{
    std::vector<std::vector<TvrPlannedPage>> runs;
    for (const TvrPlannedPage& side : APlan) {
        const std::string tray = AInfo.SourceId(side.Source);
        // A run changes only at the first side of a sheet, otherwise front and back could land in
        // different jobs. Equal trays further apart are not joined, as that would change the page
        // order: sheets from A, B and A make three runs. ATrays must come in empty; ATrays[i] then
        // belongs to runs[i].
        if (runs.empty() || (side.FirstOfSheet && tray != ATrays.back())) {
            runs.emplace_back();
            ATrays.push_back(tray);
        }
        runs.back().push_back(side);
    }
    return runs;
}

void CupsSendJob(TCupsPrinter& APrinter, const std::string& APrinterName, const std::string& AJobName, QIODevice& APdf,
    const TCupsOptions& AOptions)
{
    int jobId = 0;
    // The statuses up to IPP_STATUS_OK_CONFLICTING mean the job was accepted, possibly with
    // options ignored or replaced; only higher ones are errors.
    if (cupsCreateDestJob(APrinter.FHttp, APrinter.FDest, APrinter.FInfo, &jobId, AJobName.c_str(), AOptions.FCount, AOptions.FOptions)
        > IPP_STATUS_OK_CONFLICTING)
        throw EvrPrintError(CupsFormat("Druckauftrag lässt sich nicht starten: %s", CupsLastError()));
    // From here on a job exists on the server, so each failure cancels it before throwing. The
    // callers build the message first, because the cancel call sets a last error of its own.
    auto abort = [&](const std::string& AMessage) {
        cupsCancelDestJob(APrinter.FHttp, APrinter.FDest, jobId);
        throw EvrPrintError(AMessage);
    };
    // The final 1 marks this as the job's last document, so the server need not wait for more.
    if (cupsStartDestDocument(APrinter.FHttp, APrinter.FDest, APrinter.FInfo, jobId, AJobName.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1)
        != HTTP_STATUS_CONTINUE)
        abort(CupsFormat("Druckauftrag lässt sich nicht starten: %s", CupsLastError()));
    // Writing the PDF left the position at its end; without going back the first read would find
    // nothing.
    APdf.seek(0);
    char buffer[65536];
    for (;;) {
        const qint64 got = APdf.read(buffer, sizeof buffer);
        if (got < 0)
            abort(CupsFormat("Druckdatei \"%s\" lässt sich nicht lesen.", APrinterName));
        if (got == 0)
            break;
        if (cupsWriteRequestData(APrinter.FHttp, buffer, static_cast<size_t>(got)) != HTTP_STATUS_CONTINUE)
            abort(CupsFormat("Seite lässt sich nicht abschließen: %s", CupsLastError()));
    }
    // The server gives its verdict on the document only now, so a complete transfer alone is not
    // yet success.
    if (cupsFinishDestDocument(APrinter.FHttp, APrinter.FDest, APrinter.FInfo) > IPP_STATUS_OK_CONFLICTING)
        abort(CupsFormat("Seite lässt sich nicht abschließen: %s", CupsLastError()));
}

// The job's PDF written straight to the device: each page one RGB image of its raster,
// deflated row by row as it is read, so no second copy of a page's pixels is made.
class TCupsPdfWriter {
public:
    explicit TCupsPdfWriter(QIODevice& ADevice)
        : FDevice(ADevice)
    {
        // Objects 1 to 3: catalogue, page tree (written last) and document information.
        FOk = Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        // FOffsets[n - 1] is the position of object n. Numbers 1 to 3 are fixed, so Reserve()
        // hands out 4 first.
        FOffsets.assign(3, 0);
        Begin(1);
        Write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        Begin(3);
        Write("<< /Creator (velReport) /Producer (velReport) >>\nendobj\n");
    }

    // A page of the size in points, showing AImage over all of it when given.
    bool AddPage(double AWidth, double AHeight, const QImage* AImage)
    {
        // The numbers are reserved up front because the page refers to objects written after it. A
        // first page with an image takes 4 to 7, and a blank one after it takes 8 and 9; 0 means
        // no image.
        const int page = Reserve(), contents = Reserve();
        const int image = AImage != nullptr ? Reserve() : 0, length = AImage != nullptr ? Reserve() : 0;
        FPages.push_back(page);
        char text[512];
        Begin(page);
        std::snprintf(text, sizeof text, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Contents %d 0 R /Resources << %s >> >>\nendobj\n",
            AWidth, AHeight, contents, image != 0 ? ("/XObject << /Im " + std::to_string(image) + " 0 R >>").c_str() : "");
        Write(text);
        std::string drawing;
        if (image != 0) {
            // PDF draws an image into a unit square, so the matrix stretches it to the page's
            // width and height.
            std::snprintf(text, sizeof text, "q %.4f 0 0 %.4f 0 0 cm /Im Do Q\n", AWidth, AHeight);
            drawing = text;
        }
        Begin(contents);
        std::snprintf(text, sizeof text, "<< /Length %zu >>\nstream\n", drawing.size());
        Write(text);
        Write(drawing);
        Write("endstream\nendobj\n");
        if (image != 0) {
            Begin(image);
            // The compressed length is known only after streaming, so /Length points to an object
            // of its own that follows the image. This avoids going back in the device or holding
            // the compressed page in memory.
            std::snprintf(text, sizeof text,
                "<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                "/Length %d 0 R >>\nstream\n",
                AImage->width(), AImage->height(), length);
            Write(text);
            const qint64 streamed = WriteImageRows(*AImage);
            // The line break before endstream is not part of the data and is not counted in the
            // length.
            Write("\nendstream\nendobj\n");
            Begin(length);
            Write(std::to_string(streamed) + "\nendobj\n");
        }
        return FOk;
    }

    bool Finish()
    {
        // The page tree waits until here because it lists all page numbers; the catalogue has
        // referred to it as object 2 from the start.
        Begin(2);
        std::string kids;
        for (int page : FPages)
            kids += std::to_string(page) + " 0 R ";
        Write("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(FPages.size()) + " >>\nendobj\n");
        // Taken before the table is written, since startxref has to give the table's own position.
        const qint64 xref = FWritten;
        // The table also counts the free object 0, hence the + 1: 7 objects give a size of 8.
        std::string table = "xref\n0 " + std::to_string(FOffsets.size() + 1) + "\n0000000000 65535 f \n";
        char entry[32];
        for (qint64 offset : FOffsets) {
            // An entry must be exactly 20 bytes long, including the blank before the line break,
            // because readers compute its position from the object number.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
            table += entry;
        }
        Write(table);
        Write("trailer\n<< /Size " + std::to_string(FOffsets.size() + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref)
            + "\n%%EOF\n");
        return FOk;
    }

private:
    int Reserve()
    {
        FOffsets.push_back(0);
        return static_cast<int>(FOffsets.size());
    }
    void Begin(int AObject)
    {
        // Noted before the object's header goes out, as the table must point at the object number.
        // Every reserved number has to pass through here, or its entry would stay 0.
        FOffsets[static_cast<size_t>(AObject - 1)] = FWritten;
        Write(std::to_string(AObject) + " 0 obj\n");
    }
    bool Write(std::string_view AText)
    {
        // After the first failed write nothing more is written and FOk stays false, so callers can
        // write on and test the result once at the end.
        if (!FOk)
            return false;
        if (FDevice.write(AText.data(), static_cast<qint64>(AText.size())) != static_cast<qint64>(AText.size()))
            FOk = false;
        // Positions count from the writer's first byte, so the device has to be empty or at its
        // start when the writer is made.
        FWritten += static_cast<qint64>(AText.size());
        return FOk;
    }
    // The rows as RGB bytes through zlib; the compressed length.
    qint64 WriteImageRows(const QImage& AImage)
    {
        z_stream zip {};
        // The fastest level: a job goes to the spooler beside it, and a page of mostly white
        // shrinks well anyway (a few hundred kilobytes at 300 dpi).
        if (deflateInit(&zip, 1) != Z_OK) {
            FOk = false;
            return 0;
        }
        const int width = AImage.width();
        std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
        std::vector<unsigned char> out(1 << 16);
        qint64 total = 0;
        auto pump = [&](int AFlush) {
            // A full output buffer may mean that more is waiting, so the loop runs until some room
            // is left over. By then the row is consumed and its buffer can be filled again.
            do {
                zip.next_out = out.data();
                zip.avail_out = static_cast<uInt>(out.size());
                deflate(&zip, AFlush);
                const size_t made = out.size() - zip.avail_out;
                Write(std::string_view(reinterpret_cast<const char*>(out.data()), made));
                total += static_cast<qint64>(made);
            } while (zip.avail_out == 0);
        };
        for (int y = 0; y < AImage.height() && FOk; ++y) {
            // The page raster is opaque: its premultiplied colours are the colours.
            const auto* pixels = reinterpret_cast<const QRgb*>(AImage.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                // Each pixel becomes three bytes without alpha, matching /DeviceRGB with 8 bits
                // per component; an A4 row of 2480 pixels at 300 dpi takes 7440 bytes.
                row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(qRed(pixels[x]));
                row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
                row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
            }
            zip.next_in = row.data();
            zip.avail_in = static_cast<uInt>(row.size());
            pump(Z_NO_FLUSH);
        }
        // Flushes what zlib still holds back. This and deflateEnd() also run when a failed write
        // ended the loop early, so zlib's memory is released.
        pump(Z_FINISH);
        deflateEnd(&zip);
        return total;
    }

    QIODevice& FDevice;
    bool FOk = true;
    qint64 FWritten = 0;
    std::vector<qint64> FOffsets;
    std::vector<int> FPages;
};

} // namespace

int VrPrintRasterDpi(int ADpi, int APrinterDefault)
{
    int dpi = ADpi;
    // An explicit value wins. Otherwise the printer's default is used up to 300: a printer at 203
    // keeps 203, one at 600 gets 300. The final limits also apply to explicit values, so 1200
    // becomes 600.
    if (dpi < 1)
        dpi = APrinterDefault > 0 ? std::min(APrinterDefault, 300) : 300;
    return std::clamp(dpi, 72, 600);
}

bool VrWritePrintPdf(const TvrRenderedReport& AReport, const std::vector<TvrPlannedPage>& ASides, int ADpi, QIODevice& ADevice)
{
    // False means no sides or a failed write, with the reason left in the device; a page that
    // cannot be rasterised throws instead.
    if (ASides.empty())
        return false;
    TCupsPdfWriter pdf(ADevice);
    TvrLength width = 0, height = 0;
    const double pixelsPerMicrometre = ADpi / 25400.0;
    for (const TvrPlannedPage& side : ASides) {
        // A blank side takes the size of the side before it (the first page's at the start).
        if (side.PageIndex >= 0 || width <= 0) {
            // A negative PageIndex marks a blank side. For sides 0, -1, 1 the blank one keeps the
            // size of page 0; a blank side at the very start needs the report to have at least one
            // page.
            const TvrRenderedPage& page = AReport.GetPage(std::max(side.PageIndex, 0));
            width = page.Width;
            height = page.Height;
        }
        const double pointsWide = width * kCupsPointsPerMicrometre, pointsHigh = height * kCupsPointsPerMicrometre;
        if (side.PageIndex < 0) {
            if (!pdf.AddPage(pointsWide, pointsHigh, nullptr))
                return false;
            continue;
        }
        // One page raster at a time, released before the next side.
        QImage raster = VrRenderPageImage(AReport.GetPage(side.PageIndex), pixelsPerMicrometre);
        if (raster.isNull())
            throw EvrPrintError("Seite konnte nicht gerastert werden.");
        if (!pdf.AddPage(pointsWide, pointsHigh, &raster))
            return false;
    }
    return pdf.Finish();
}

std::vector<TvrPrinterInfo> TvrCupsPrintBackend::Printers()
{
    const TCupsDestList dests;
    std::vector<TvrPrinterInfo> printers;
    for (int i = 0; i < dests.Count(); ++i) {
        const cups_dest_t& dest = dests.At(i);
        // Skips saved option sets, so a queue appears only once. Just the name and the default
        // mark are filled in; trays and abilities need a query of the printer and come from
        // PrinterInfo().
        if (dest.instance != nullptr)
            continue;
        TvrPrinterInfo info;
        info.Name = dest.name;
        info.IsDefault = dest.is_default != 0;
        printers.push_back(std::move(info));
    }
    return printers;
}

std::string TvrCupsPrintBackend::DefaultPrinter()
{
    return TCupsDestList().DefaultName();
}

TvrPrinterInfo TvrCupsPrintBackend::PrinterInfo(const std::string& APrinterName)
{
    // Fetched even when a name is given, because it also decides the result's IsDefault.
    const std::string defaultName = DefaultPrinter();
    const std::string name = APrinterName.empty() ? defaultName : APrinterName;
    if (name.empty())
        throw EvrPrintError("Kein Drucker installiert.");
    const TCupsPrinter printer(name);
    return CupsReadInfo(printer, name, name == defaultName);
}

void TvrCupsPrintBackend::Print(const TvrRenderedReport& AReport, const TvrPrintSettings& ASettings)
{
    if (AReport.Count() == 0)
        throw EvrPrintError("Keine Seiten zum Drucken.");
    // A file takes the whole plan in one PDF, whatever the trays, and needs no printer; without a
    // set resolution it is made at 300 dpi.
    if (!ASettings.OutputFile.empty()) {
        const std::vector<TvrPlannedPage> plan = VrPlanPrintPages(AReport.Count(), ASettings);
        // Written beside the file and renamed when complete, so a failure keeps the old one.
        QSaveFile file(QString::fromStdString(ASettings.OutputFile));
        if (!file.open(QIODevice::WriteOnly))
            throw EvrPrintError(CupsFormat("Druckdatei \"%s\" lässt sich nicht ersetzen: %s", ASettings.OutputFile, file.errorString().toStdString()));
        if (!VrWritePrintPdf(AReport, plan, VrPrintRasterDpi(ASettings.Dpi, 0), file) || !file.commit())
            throw EvrPrintError(CupsFormat("Druckdatei \"%s\" lässt sich nicht ersetzen: %s", ASettings.OutputFile, file.errorString().toStdString()));
        return;
    }

    const std::string name = ASettings.PrinterName.empty() ? DefaultPrinter() : ASettings.PrinterName;
    if (name.empty())
        throw EvrPrintError("Kein Drucker installiert.");
    TCupsPrinter printer(name);
    // The default mark is not used for printing, so the list of printers is not fetched for it.
    const TvrPrinterInfo info = CupsReadInfo(printer, name, false);
    const std::vector<TvrPlannedPage> plan = VrPlanPrintPages(AReport.Count(), ASettings);
    const int dpi = VrPrintRasterDpi(ASettings.Dpi, printer.DefaultDpi());
    std::string jobName = ASettings.JobName.empty() ? AReport.Title : ASettings.JobName;
    if (jobName.empty())
        jobName = "velReport";

    std::vector<std::string> trays;
    const std::vector<std::vector<TvrPlannedPage>> runs = CupsTrayRuns(plan, info, trays);
    for (size_t run = 0; run < runs.size(); ++run) {
        TCupsOptions options;
        // The requested copies reach this code only through VrPlanPrintPages(), which receives
        // ASettings; the server itself is told to print the document once.
        options.Add("copies", "1");
        // The PDF pages already have the report's size, so the printer must not fit them to its
        // printable area.
        options.Add("print-scaling", "none");
        if (info.SupportsDuplex) {
            // The IPP values name the sheet's physical edge, whatever the orientation.
            static const char* const kSides[] = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
            // Sent even for single-sided printing, so that a queue set to duplex by default does
            // not override the choice.
            options.Add("sides", kSides[std::clamp(static_cast<int>(ASettings.Duplex), 0, 2)]);
        }
        if (ASettings.Monochrome && info.SupportsColor)
            options.Add("print-color-mode", "monochrome");
        // An empty tray id sends no option and leaves the choice to the printer's own setting.
        if (!trays[run].empty())
            options.Add("media-source", trays[run]);
        QTemporaryFile pdf;
        // flush() brings out write errors of buffered data, such as a full disk, before a job is
        // created. The temporary file disappears at the end of each round.
        if (!pdf.open() || !VrWritePrintPdf(AReport, runs[run], dpi, pdf) || !pdf.flush())
            throw EvrPrintError(CupsFormat("Druckauftrag lässt sich nicht starten: %s", pdf.errorString().toStdString()));
        // An exception here ends the loop, so later runs are not sent, while jobs of earlier runs
        // are already with the server.
        CupsSendJob(printer, name, jobName, pdf, options);
    }
}

} // namespace velReport
