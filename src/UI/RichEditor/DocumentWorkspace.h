#pragma once

// TVelDocumentWorkspace: a ready-made document editing area that fills its parent: a ribbon
// of commands at the top (quick-access bar and the pages "Start", "Einfügen", "Layout",
// "Tabelle" and "Ausgabe"), an HTML editor surface in document profile in the middle and a
// one-line status label at the bottom. The view only builds and shows; what the commands,
// boxes and files do is the rich editor's workspace controller, which tells the view what to
// show through IVelDocumentWorkspaceView. Every ribbon button carries its command number in
// the property "Tag".

#include "UI/Views/UiLocalization.h"
#include "velRichEditor/Workspace/DocumentWorkspace.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonButton;
class TVelRibbonStyler;
}

namespace velRichEditor {
class TVelHtmlEditorSurface;
}

namespace Velmora::UI {

class TVelComboBox;

class TVelDocumentWorkspace final : public QWidget,
                                    private velRichEditor::IVelDocumentWorkspaceView,
                                    public IVelLocalizationRefresh {
public:
    explicit TVelDocumentWorkspace(QWidget* AParent = nullptr);
    ~TVelDocumentWorkspace() override;

    velRichEditor::TVelDocumentWorkspaceController& Controller() { return *FController; }
    velRichEditor::TVelHtmlEditorSurface& Editor() { return *FEditor; }
    velRibbon::TVelRibbon& Ribbon() { return *FRibbon; }
    TVelComboBox& FontFamilyBox() { return *FFontFamily; }
    TVelComboBox& FontSizeBox() { return *FFontSize; }
    TVelComboBox& LineSpacingBox() { return *FLineSpacing; }
    QLabel& StatusLabel() { return *FStatusLabel; }
    // The ribbon buttons that carry command ACommand, in the order they were built.
    std::vector<velRibbon::TVelRibbonButton*> ButtonsOfCommand(int ACommand) const;
    const std::vector<velRibbon::TVelRibbonButton*>& RibbonButtons() const { return FRibbonButtons; }

    const QString& CurrentFileName() const { return FController->CurrentFileName(); }
    void SetCurrentFileName(const QString& AValue) { FController->SetCurrentFileName(AValue); }
    // After every change of the editor.
    std::function<void(TVelDocumentWorkspace*)> OnChange;

    // Runs the command whose number the sending control carries in "Tag"; a sender that is
    // no control runs nothing. The editor has the focus afterwards.
    void RibbonButtonClick(QObject* ASender);

    void RefreshLocalization() override;

private:
    void ShowStatus(const QString& AText) override;
    void ShowLineSpacingIndex(int AIndex) override;
    void BuildRibbon();

    struct TWorkspaceCaption {
        QWidget* Control;
        const char* Key;
        const char* German;
    };

    velRibbon::TVelRibbonStyler* FRibbonStyler = nullptr;
    velRibbon::TVelRibbon* FRibbon = nullptr;
    TVelComboBox* FFontFamily = nullptr;
    TVelComboBox* FFontSize = nullptr;
    TVelComboBox* FLineSpacing = nullptr;
    velRichEditor::TVelHtmlEditorSurface* FEditor = nullptr;
    QLabel* FStatusLabel = nullptr;
    std::vector<velRibbon::TVelRibbonButton*> FRibbonButtons;
    std::vector<TWorkspaceCaption> FCaptions;
    // Destroyed before the child widgets (the editor) it works on.
    std::unique_ptr<velRichEditor::TVelDocumentWorkspaceController> FController;
};

// Registers the rich editor's classes with the suite's class registry and the document
// workspace among them, after the HTML editor surface (the program does this at start).
void RegisterProgramEditorClasses();

}
