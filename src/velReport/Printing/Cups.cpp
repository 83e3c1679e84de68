#include "velReport/Printing/Cups.h"

#include "velReport/Rendering/DisplayList.h"
#include "velReport/Rendering/Painting.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velReport {

namespace {

constexpr double kCupsPointsPerMicrometre = 72.0 / 25400.0;

std::string CupsLastError()
{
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
    const cups_dest_t& At(int AIndex) const { return FDests[AIndex]; }
    std::string DefaultName() const
    {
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
        ipp_attribute_t* attribute = cupsFindDestDefault(FHttp, FDest, FInfo, "printer-resolution");
        if (attribute == nullptr || ippGetValueTag(attribute) != IPP_TAG_RESOLUTION)
            return 0;
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int x = ippGetResolution(attribute, 0, &y, &units);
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
    info.SupportsDuplex = std::any_of(sides.begin(), sides.end(), [](const std::string& AValue) { return AValue.rfind("two-sided", 0) == 0; });
    const std::vector<std::string> modes = APrinter.Supported("print-color-mode");
    info.SupportsColor = std::any_of(modes.begin(), modes.end(), [](const std::string& AValue) { return AValue == "color" || AValue == "auto"; });
    return info;
}

QPageSize CupsPageSize(TvrLength AWidth, TvrLength AHeight)
{
    return QPageSize(QSizeF(AWidth * kCupsPointsPerMicrometre, AHeight * kCupsPointsPerMicrometre), QPageSize::Point, QString(),
        QPageSize::ExactMatch);
}

// The sheets of the plan in runs whose sides share one tray id, in plan order.
std::vector<std::vector<TvrPlannedPage>> CupsTrayRuns(const std::vector<TvrPlannedPage>& APlan, const TvrPrinterInfo& AInfo,
    std::vector<std::string>& ATrays)
{
    std::vector<std::vector<TvrPlannedPage>> runs;
    for (const TvrPlannedPage& side : APlan) {
        const std::string tray = AInfo.SourceId(side.Source);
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
    if (cupsCreateDestJob(APrinter.FHttp, APrinter.FDest, APrinter.FInfo, &jobId, AJobName.c_str(), AOptions.FCount, AOptions.FOptions)
        > IPP_STATUS_OK_CONFLICTING)
        throw EvrPrintError(CupsFormat("Druckauftrag lässt sich nicht starten: %s", CupsLastError()));
    auto abort = [&](const std::string& AMessage) {
        cupsCancelDestJob(APrinter.FHttp, APrinter.FDest, jobId);
        throw EvrPrintError(AMessage);
    };
    if (cupsStartDestDocument(APrinter.FHttp, APrinter.FDest, APrinter.FInfo, jobId, AJobName.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1)
        != HTTP_STATUS_CONTINUE)
        abort(CupsFormat("Druckauftrag lässt sich nicht starten: %s", CupsLastError()));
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
    if (cupsFinishDestDocument(APrinter.FHttp, APrinter.FDest, APrinter.FInfo) > IPP_STATUS_OK_CONFLICTING)
        abort(CupsFormat("Seite lässt sich nicht abschließen: %s", CupsLastError()));
}

} // namespace

int VrPrintRasterDpi(int ADpi, int APrinterDefault)
{
    int dpi = ADpi;
    if (dpi < 1)
        dpi = APrinterDefault > 0 ? std::min(APrinterDefault, 300) : 300;
    return std::clamp(dpi, 72, 600);
}

bool VrWritePrintPdf(const TvrRenderedReport& AReport, const std::vector<TvrPlannedPage>& ASides, int ADpi, QIODevice& ADevice)
{
    if (ASides.empty())
        return false;
    QPdfWriter writer(&ADevice);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("velReport"));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    TvrLength width = 0, height = 0;
    auto sizeOf = [&](const TvrPlannedPage& ASide) {
        if (ASide.PageIndex >= 0) {
            const TvrRenderedPage& page = AReport.GetPage(ASide.PageIndex);
            width = page.Width;
            height = page.Height;
        } else if (width <= 0) {
            const TvrRenderedPage& first = AReport.GetPage(0);
            width = first.Width;
            height = first.Height;
        }
    };
    sizeOf(ASides.front());
    writer.setPageSize(CupsPageSize(width, height));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    const double pixelsPerMicrometre = ADpi / 25400.0;
    for (size_t i = 0; i < ASides.size(); ++i) {
        const TvrPlannedPage& side = ASides[i];
        if (i > 0) {
            sizeOf(side);
            writer.setPageSize(CupsPageSize(width, height));
            if (!writer.newPage())
                return false;
        }
        if (side.PageIndex < 0)
            continue;
        // One page raster at a time, opaque, released before the next side.
        QImage raster = VrRenderPageImage(AReport.GetPage(side.PageIndex), pixelsPerMicrometre);
        if (raster.isNull())
            throw EvrPrintError("Seite konnte nicht gerastert werden.");
        raster.convertTo(QImage::Format_RGB32);
        painter.drawImage(QRectF(0, 0, width * kCupsPointsPerMicrometre, height * kCupsPointsPerMicrometre), raster);
    }
    return painter.end();
}

std::vector<TvrPrinterInfo> TvrCupsPrintBackend::Printers()
{
    const TCupsDestList dests;
    std::vector<TvrPrinterInfo> printers;
    for (int i = 0; i < dests.Count(); ++i) {
        const cups_dest_t& dest = dests.At(i);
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
        options.Add("copies", "1");
        options.Add("print-scaling", "none");
        if (info.SupportsDuplex) {
            // The IPP values name the sheet's physical edge, whatever the orientation.
            static const char* const kSides[] = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
            options.Add("sides", kSides[std::clamp(static_cast<int>(ASettings.Duplex), 0, 2)]);
        }
        if (ASettings.Monochrome && info.SupportsColor)
            options.Add("print-color-mode", "monochrome");
        if (!trays[run].empty())
            options.Add("media-source", trays[run]);
        QTemporaryFile pdf;
        if (!pdf.open() || !VrWritePrintPdf(AReport, runs[run], dpi, pdf) || !pdf.flush())
            throw EvrPrintError(CupsFormat("Druckauftrag lässt sich nicht starten: %s", pdf.errorString().toStdString()));
        CupsSendJob(printer, name, jobName, pdf, options);
    }
}

} // namespace velReport
