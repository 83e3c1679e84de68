// The print dialog over two scripted printers: the office printer with three trays, duplex
// and colour as the default, a label printer without either, and a stored first-sheet tray
// that the office printer lacks.

#include "../GalleryScene.h"

#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"
#include "velReport/Preview/PrintDialog.h"

#include <memory>

namespace {

// Answers the dialog's questions with fixed data, so the scene looks the same whatever printers
// the machine has.
class TGalleryPrintBackend : public velReport::IvrPrintBackend {
public:
    std::string Name() const override { return "CUPS"; }
    std::vector<velReport::TvrPrinterInfo> Printers() override { return {Office(), Labels()}; }
    // Must equal the name in Office(), which is also the entry marked as default.
    std::string DefaultPrinter() override { return "Buero-Laser"; }
    // Any name other than "Etiketten", even an unknown one, gets the office printer, so a lookup
    // never fails.
    velReport::TvrPrinterInfo PrinterInfo(const std::string& AName) override { return AName == "Etiketten" ? Labels() : Office(); }
    // Deliberately empty: confirming the dialog sends nothing to a printer.
    void Print(const velReport::TvrRenderedReport&, const velReport::TvrPrintSettings&) override {}

private:
    static velReport::TvrPrinterInfo Office()
    {
        velReport::TvrPrinterInfo info;
        info.Name = "Buero-Laser";
        info.IsDefault = true;
        // Each pair is an identifier and the caption for it. Stored settings refer to the
        // identifier, as "tray-2" does below.
        info.Sources = {{"auto", GalleryScenes::GalleryText("Automatisch")}, {"tray-1", "Fach 1"}, {"tray-2", "Fach 2"}};
        info.SupportsDuplex = true;
        info.SupportsColor = true;
        return info;
    }
    static velReport::TvrPrinterInfo Labels()
    {
        velReport::TvrPrinterInfo info;
        info.Name = "Etiketten";
        // Default flag, duplex and colour are left as the structure initialises them.
        info.Sources = {{"roll", "Rolle"}};
        return info;
    }
};

std::unique_ptr<QWidget> GalleryPrintDialog()
{
      auto dialog = std::make_unique<velReport::TvrPrintDialog>();
      dialog->setAttribute(Qt::WA_DeleteOnClose, false);
      velReport::TvrPrintSettings settings;
      // Matches none of the identifiers auto, tray-1 and tray-2, which produces the case of a
      // missing tray; the tray for the other sheets does exist.
      settings.SourceFirst = "Briefbogen";
      settings.SourceOther = "tray-2";
      settings.Duplex = velReport::dxLongEdge;
      settings.Copies = 2;
      // The settings must be complete by now. The backend is shared, so it lives on with the
      // dialog after this function.
      dialog->Setup(std::make_shared<TGalleryPrintBackend>(), settings, 12);
      return dialog;
}

const GalleryScenes::Registration reportPrintDialog("reportprint.dialog",
    "print dialog with two printers, three trays and a stored first-sheet tray the printer lacks",
    [](const GalleryScenes::TSceneOptions&) { return GalleryPrintDialog(); });

const GalleryScenes::Registration reportPrintDialogEnglish("reportprint.dialog-en", "the print dialog in English",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
      // Comes before the dialog is created, because the printer data also contains a translated
      // caption.
      Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
      return GalleryPrintDialog();
    });

} // namespace
