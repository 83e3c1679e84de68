#pragma once

// The property inspector panel: a header with the target's caption and two tabs,
// "Eigenschaften" with a row per property under collapsible category headers and
// "Ereignisse" with a row per event and a hint. Each row is a name label (bold when an
// inherited value was changed; its context menu restores the inherited value) and an
// editor chosen by the property's kind. The logic is TvrInspector's; this widget builds the
// rows, fills the editors when the values change and hands edits to it.
//
// File and colour choices go through replaceable choosers (the program's are QFileDialog
// and QColorDialog with alpha). Main thread only.

#include "velReport/Designer/Inspector.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace velReport {

class TvrInspectorFrame : public QWidget {
public:
    explicit TvrInspectorFrame(QWidget* AParent = nullptr);
    ~TvrInspectorFrame() override;

    TvrInspector& Inspector() { return FInspector; }
    void ShowElement(TvrReport* AReport, TvrElement* AElement);
    TvrElement* Element() const { return FInspector.Element(); }

    QLabel* HeaderLabel() const { return FHeader; }
    QTabWidget* Tabs() const { return FTabs; }
    QLabel* EventHintLabel() const { return FEventHint; }
    QLabel* LabelFor(const std::string& AKey) const;
    QWidget* EditorFor(const std::string& AKey) const;
    // The category header widget of the first run of ACategory.
    QWidget* CategoryHeader(const std::string& ACategory) const;
    int CategoryCount() const { return FInspector.CategoryCount(); }
    int EventCount() const { return static_cast<int>(FInspector.EventRows().size()); }
    void ClickDialogButton(const std::string& AKey) { FInspector.ClickDialogButton(AKey); }
    // The name label's context menu for a key, with its one entry enabled as it would be.
    QMenu* PropertyMenu(const std::string& AKey);

    // The header's fill and line, category headers, row lines and secondary text.
    void ApplyColors(unsigned AHeader, unsigned ACategory, unsigned ALine, unsigned AMuted);

    // An image file's path, empty when cancelled.
    std::function<std::string()> ChooseImageFile;
    // A colour with alpha, nothing when cancelled.
    std::function<std::optional<TvrColor>(TvrColor ACurrent)> ChooseColor;
    // The multi-line text window was opened (for tests and the host).
    std::function<void(QWidget* AWindow)> OnTextWindowOpened;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    struct TEditorEntry {
        QWidget* Editor = nullptr;
        TvrInspectorEditor Kind = ieLabel;
        size_t Property = 0;  // the row's index in the property list it was built from
    };

    void Rebuild();
    QWidget* BuildEditor(const TvrProperty& AProperty, QWidget* ARow);
    void FillValues();
    void FillEditor(const std::string& AKey, bool AForce);
    void ApplyCollapsed();
    void CommitEditor(const std::string& AKey);
    void OpenTextWindow();
    void OpenImageChooser(const std::string& AKey);
    void OpenColorChooser(const std::string& AKey);
    void ShowPropertyMenu(const std::string& AKey, const QPoint& AGlobal);
    void RetranslateTabs();

    TvrInspector FInspector;
    QWidget* FHeaderPanel = nullptr;
    QLabel* FHeader = nullptr;
    QTabWidget* FTabs = nullptr;
    QScrollArea* FPropertyScroll = nullptr;
    QWidget* FPropertyBox = nullptr;
    QVBoxLayout* FPropertyLayout = nullptr;
    QScrollArea* FEventScroll = nullptr;
    QWidget* FEventBox = nullptr;
    QVBoxLayout* FEventLayout = nullptr;
    QLabel* FEventHint = nullptr;
    QMenu* FMenu = nullptr;
    std::vector<QWidget*> FRowWidgets;  // parallel to the inspector's rows
    std::vector<QWidget*> FEventWidgets;
    std::map<std::string, QLabel*> FLabels;
    std::map<std::string, TEditorEntry> FEditors;
    bool FUpdating = false;
    unsigned FCategoryColor = 0xFFE8ECF1u;
    unsigned FLineColor = 0xFFE3E6EAu;
    unsigned FMutedColor = 0xFF5A6270u; // the light dock palette's muted text: 4.5:1 on the header
};

} // namespace velReport
