// The document workspace: its ribbon on the "Start" page (quick-access bar, font, size
// and paragraph commands), a short offer in the HTML editor surface and the status line
// with the file's name, in the German and in the English program.

#include "../GalleryScene.h"

#include "UI/RichEditor/DocumentWorkspace.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QWidget>

#include <memory>

namespace {

// Returns the workspace by its own type and not as a QWidget, because the scene of the "Layout"
// page still needs its ribbon.
std::unique_ptr<Velmora::UI::TVelDocumentWorkspace> MakeWorkspaceGalleryScene(const GalleryScenes::TSceneOptions& AOptions)
{
    auto workspace = std::make_unique<Velmora::UI::TVelDocumentWorkspace>();
    // Each side falls back on its own, so options that give just a width keep the height of 760.
    workspace->resize(AOptions.Width > 0 ? AOptions.Width : 1280, AOptions.Height > 0 ? AOptions.Height : 760);
    workspace->Editor().LoadHtmlDocument(QStringLiteral(
        "<html><body><h2>Angebot Nr. 2026-117</h2>"
        "<p>Sehr geehrte Frau <b>Berger</b>,</p>"
        "<p>vielen Dank für Ihre Anfrage. Wir bieten Ihnen an:</p>"
        "<table><tr><th>Position</th><th>Menge</th><th>Preis</th></tr>"
        "<tr><td>Beratung</td><td>4 h</td><td>480,00 EUR</td></tr>"
        "<tr><td>Einrichtung</td><td>1</td><td>250,00 EUR</td></tr></table>"
        "<ul><li>Das Angebot gilt bis zum 31. Januar.</li><li>Alle Preise zuzüglich Umsatzsteuer.</li></ul>"
        "<p>Mit freundlichen Grüßen<br>Jana Albers</p></body></html>"));
    // Supplies the name for the status line. The content comes from the literal above and not from
    // this path.
    workspace->SetCurrentFileName(QStringLiteral("/home/jana/Dokumente/Angebot.html"));
    return workspace;
}

// The lambda names its return type because the builder returns the derived type; the conversion to
// a QWidget pointer happens at the return.
const GalleryScenes::Registration workspaceScene("richeditor.workspace",
    "document workspace 1280 x 760: the ribbon on \"Start\", an offer in the editor and the status line with its file name",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> { return MakeWorkspaceGalleryScene(AOptions); });

const GalleryScenes::Registration workspaceSceneEnglish("richeditor.workspace-en", "richeditor.workspace in the English program",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        struct TEnglishWorkspaceHolder : QWidget {
            std::unique_ptr<QWidget> Workspace;
            // The workspace goes while its language is still loaded. Left to the member's own
            // destruction, it would outlive the call that ends the localisation.
            ~TEnglishWorkspaceHolder() override
            {
                Workspace.reset();
                Velmora::UI::FinalizeLocalization();
            }
        };
        // Comes before the workspace is built, so that the ribbon and the status line take their
        // texts from the English catalogue.
        Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
        auto holder = std::make_unique<TEnglishWorkspaceHolder>();
        holder->Workspace = MakeWorkspaceGalleryScene(AOptions);
        // Parent and unique_ptr both refer to the workspace; the reset in the holder's destructor
        // settles which of them deletes it.
        holder->Workspace->setParent(holder.get());
        // There is no layout, so the holder is sized to the workspace once, here.
        holder->resize(holder->Workspace->size());
        return holder;
    });

// The "Layout" page with the line-height box and the two steps.
const GalleryScenes::Registration workspaceLayoutScene("richeditor.workspace-layout",
    "richeditor.workspace on the \"Layout\" page: the line-height steps, the box on \"Normal\" and the indent commands",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto workspace = MakeWorkspaceGalleryScene(AOptions);
        // The page is chosen by its position. If the ribbon's pages are reordered, the 2 has to
        // follow for the scene to show "Layout".
        workspace->Ribbon().SetActivePageIndex(2);
        return workspace;
    });

}
