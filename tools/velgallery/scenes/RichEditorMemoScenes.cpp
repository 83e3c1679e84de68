// The markup memo of the rich editor: a document with a heading, inline marks, a bullet
// list, a pipe table and a quote, with a selection over one list item.

#include "../GalleryScene.h"

#include "velRichEditor/Component/DocumentTemplates.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Memo/MemoWidget.h"

#include "Core/Localization.h"

#include <QWidget>

#include <memory>

namespace {

// The language library in the user's language, when it can be loaded: the memo's context
// menu then shows its texts (run under LANG=de_DE.UTF-8 or en_US.UTF-8 to compare).
const Velmora::Core::TVelmoraLocalizationCatalog* MemoSceneCatalog() {
    // The gallery's own catalogue comes first. When there is one, the static below is not
    // initialised, so no second catalogue is loaded.
    if (const Velmora::Core::TVelmoraLocalizationCatalog* gallery = GalleryScenes::GalleryCatalog())
        return gallery;
    // Built once, on the first call that gets this far, and kept until the program ends, so the
    // raw pointer handed to a memo or editor outlives the scene. A failed load is remembered as
    // well: the static then holds null and later calls do not try again.
    static const std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog> catalog = [] {
        try {
            auto loaded = std::make_unique<Velmora::Core::TVelmoraLocalizationCatalog>(std::string(), "en");
            loaded->SetCurrentTag("auto");
            return loaded;
        } catch (const std::exception&) {
            return std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog>();
        }
    }();
    return catalog.get();
}

const GalleryScenes::Registration richEditorMemo("richeditor.memo",
    "markup memo 560 x 360: heading, bold and italic marks, a bullet list, a pipe table and a quote; "
    "\"Raum buchen\" selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // The memo is owned by the unique_ptr until the return, so nothing is left behind if a
        // step in between throws.
        auto memo = std::make_unique<velRichEditor::TVelMemoWidget>();
        memo->SetLocalizationCatalog(MemoSceneCatalog());
        // Width and height fall back separately: options of 800 x 0 give a widget of 800 x 360.
        memo->resize(AOptions.Width > 0 ? AOptions.Width : 560, AOptions.Height > 0 ? AOptions.Height : 360);
        velRichEditor::TVelMemo& text = memo->Memo();
        text.AssignText(QStringLiteral(
            "# Wochenplan\n"
            "\n"
            "Die **Besprechung** ist am *Freitag* um 10 Uhr.\n"
            "\n"
            "- Agenda versenden\n"
            "- Raum buchen\n"
            "  * Beamer pr\u00FCfen\n"
            "\n"
            "| Tag | Raum | Zeit |\n"
            "| --- | :---: | ---: |\n"
            "| Mo | A 1.02 | 09:00 |\n"
            "| Fr | B 2.10 | 10:00 |\n"
            "\n"
            "> Bitte bis Donnerstag antworten."));
        // Comes after AssignText, so that history the assignment may leave is dropped too.
        text.ClearHistory();
        // The position is searched for instead of counted, so the text above can grow without
        // moving the selection off its words. The 11 below is the length of "Raum buchen" and must
        // change with it.
        const int start = static_cast<int>(text.Text().indexOf(QStringLiteral("Raum buchen")));
        text.SetSelection(start, 11);
        memo->setFocus();
        return memo;
    });

const GalleryScenes::Registration richEditorFromTemplate("richeditor.rich-editor",
    "rich editor 520 x 320 loaded from the meeting-notes template \"Protokoll Projektrunde\"; \"Thema zwei\" selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto editor = std::make_unique<velRichEditor::TVelRichEditorWidget>();
        editor->SetLocalizationCatalog(MemoSceneCatalog());
        editor->resize(AOptions.Width > 0 ? AOptions.Width : 520, AOptions.Height > 0 ? AOptions.Height : 320);
        velRichEditor::TVelDocumentTemplates templates;
        // The template needs its target before it is loaded, as the text goes straight into this
        // widget's editor.
        templates.SetEditor(&editor->Editor());
        templates.LoadMeetingNotesTemplate(QStringLiteral("## Protokoll Projektrunde"));
        // "Thema zwei" is not in the heading passed above; it comes from the template itself. If
        // the template drops those words, indexOf gives -1 and the selection starts there.
        const int start = static_cast<int>(editor->Editor().Text().indexOf(QStringLiteral("Thema zwei")));
        editor->Editor().SetSelection(start, 10);
        return editor;
    });

}
