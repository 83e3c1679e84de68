// The terms-of-use dialog asking for acceptance on the licence terms, and read from the
// File view on the terms of sale, over two short sample documents.

#include "../GalleryScene.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Shell/LegalDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace Velmora;

// The sample documents, written once per run into a folder of their own.
const Application::TLegalDocumentPlaces& GalleryLegalPlaces()
{
    // Declared before the places so that the folder exists when they are filled in. Being static,
    // it lasts until the program ends, and QTemporaryDir then removes it with its contents.
    static QTemporaryDir folder;
    // The lambda runs on the first call only. Later scenes get the same places and write nothing.
    static const Application::TLegalDocumentPlaces places = [] {
        const QString assets = folder.filePath(QStringLiteral("Assets/Rechtliches/Velmora"));
        // mkpath also creates the missing parent folders. QFile creates none, so this must come
        // before the first write.
        QDir().mkpath(assets + QStringLiteral("/de"));
        // Takes a name relative to the assets folder. The QFile closes at the end of each call, so
        // a document is complete on disk before the places are returned.
        auto write = [&assets](const char* AName, const char* AText) {
            QFile file(assets + QLatin1Char('/') + QString::fromUtf8(AName));
            file.open(QIODevice::WriteOnly);
            file.write(AText);
        };
        // The keys match the base names of the two Markdown files below.
        write("version.json", R"({"documents":{"lizenzbedingungen":{"version":"2026-12"},"agb":{"version":"2026-10"}}})");
        write("de/lizenzbedingungen.md",
            "# Lizenz- und Nutzungsbedingungen\n\n## 1. Geltungsbereich\n\nDiese Bedingungen gelten für die Nutzung von **Velmora** auf "
            "Ihren eigenen Geräten.\n\n## 2. Nutzungsrecht\n\n1. Sie dürfen Velmora auf bis zu drei Geräten einsetzen.\n2. Eine "
            "Weitergabe an Dritte ist nicht erlaubt.\n\n- Sicherungskopien sind zulässig.\n- Änderungen am Programm sind nicht "
            "zulässig.\n\n---\n\nFragen beantworten wir unter https://velmora.example/recht\n");
        write("de/agb.md",
            "# Allgemeine Geschäftsbedingungen\n\n## Preise\n\nAlle Preise verstehen sich **inklusive** der gesetzlichen "
            "Umsatzsteuer.\n\n## Zahlung\n\n- Rechnung\n- Lastschrift\n");
        const std::string root = folder.path().toStdString();
        // One root serves for all three places; the documents lie below it under
        // Assets/Rechtliches/Velmora.
        return Application::TLegalDocumentPlaces {root, root, root};
    }();
    return places;
}

std::unique_ptr<QWidget> LegalScene(bool ARequired, Application::TVelmoraLegalDocument ADocument)
{
    auto dialog = std::make_unique<UI::TVelmoraLegalDialog>();
    dialog->SetDocumentPlaces(GalleryLegalPlaces());
    dialog->Prepare(ARequired, ADocument);
    dialog->show();
    QElapsedTimer waited;
    waited.start();
    // Runs the event loop in slices of up to 20 ms until the viewer's loading text is empty. After
    // 5 seconds it gives up, and the dialog is returned as it then stands.
    while (waited.elapsed() < 5000 && !dialog->Viewer()->Viewport()->FLoadingText.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return dialog;
}

const GalleryScenes::Registration legalAcceptance("legal.acceptance", "terms-of-use dialog 820 x 640 asking for acceptance",
    [](const GalleryScenes::TSceneOptions&) { return LegalScene(true, Application::vldLicenseTerms); });

const GalleryScenes::Registration legalReadonly("legal.readonly", "terms-of-use dialog opened to read the terms of sale",
    [](const GalleryScenes::TSceneOptions&) { return LegalScene(false, Application::vldTermsOfSale); });

}
