// velreport barcode KIND DATA OUT.png [--level L|M|Q|H] [--dpi N] [--no-text] [--no-quiet]
//
// Draws one barcode object as the report would (the same display items, painted at N dots
// per inch, 300 unless given) into a PNG with a 5 mm white margin. KIND is a barcode type
// key (code128, gs1-128, code39, ean13, ean8, upca, itf, itf14, qr); an encoder refusal
// draws the red error frame, prints the warning on stderr and exits 1.

#include "velReport/Objects/Registry.h"
#include "velReport/Rendering/Barcode.h"
#include "velReport/Rendering/Objects.h"
#include "velReport/Rendering/Painting.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using namespace velReport;

int VelreportBarcodeVerb(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: velreport barcode KIND DATA OUT.png [--level L|M|Q|H] [--dpi N] [--no-text] [--no-quiet]\n";
        return 2;
    }
    TvrBarcodeObject barcode;
    barcode.BarcodeType = static_cast<TvrBarcodeType>(VrOptionIndex(VrBarcodeTypeTable(), argv[2], "Strichcodetyp"));
    const std::string content = argv[3];
    const std::string out = argv[4];
    double dpi = 300;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc)
            barcode.QrLevel = static_cast<TvrQrLevel>(VrOptionIndex(VrQrLevelTable(), argv[++i], "Fehlerkorrektur"));
        else if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc)
            dpi = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--no-text") == 0)
            barcode.ShowText = false;
        else if (std::strcmp(argv[i], "--no-quiet") == 0)
            barcode.QuietZone = false;
        else {
            std::cerr << "velreport barcode: unknown option " << argv[i] << "\n";
            return 2;
        }
    }
    if (dpi <= 0)
        dpi = 300;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);

    // Three pixels a module at 300 dpi for linear symbols, six for QR; refused content gets
    // a 40 mm frame.
    const TvrLength margin = 5000;
    const TvrLength module = static_cast<TvrLength>(25400.0 / dpi * 3 + 0.5);
    TvrLength width = 40000, height = 20000;
    try {
        if (barcode.BarcodeType == btQr) {
            const TvrLength n = static_cast<TvrLength>(VrEncodeQr(content, barcode.QrLevel).size()) + (barcode.QuietZone ? 8 : 0);
            width = height = n * module * 2;
        } else {
            const TvrLength n = static_cast<TvrLength>(VrEncodeBarcode1D(barcode.BarcodeType, content).Modules.size()) + (barcode.QuietZone ? 20 : 0);
            width = n * module;
            height = std::max<TvrLength>(15000, width / 4);
        }
    } catch (const EvrBarcodeError&) {
    }
    barcode.SetBounds(margin, 0, width, height);
    TvrRenderedPage page(width + 2 * margin, height + 2 * margin, 1);
    std::vector<TvrDrawItem> items;
    std::vector<std::string> warnings;
    VrDrawBarcode(barcode, margin, height, content, items, &warnings);
    for (const TvrDrawItem& item : items)
        page.Add(item);
    if (!VrRenderPageImage(page, dpi / 25400.0).save(QString::fromStdString(out), "PNG")) {
        std::cerr << "velreport barcode: cannot write " << out << "\n";
        return 1;
    }
    for (const std::string& warning : warnings)
        std::cerr << warning << "\n";
    return warnings.empty() ? 0 : 1;
}
