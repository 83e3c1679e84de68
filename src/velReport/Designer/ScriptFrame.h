#pragma once

// The designer's script panel: the report's script in the code editor, written back to the
// report after every edit, checked through the script bridge with the first error marked,
// re-indented, with the script help and its examples, and the event routines the inspector
// asks for. The editor is made with the panel's first paint (or the first operation that
// needs it once the panel is on a window); until then the script is kept as text.
//
// Main thread only.

#include "velDockManager/Theme.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace velCodingEditor {
class TvelCodingEditor;
struct KeyInput;
}

namespace velReport {

class TvrReport;

// Where a block of script goes: before the main "begin" (unindented) when the script ends
// with "end.", else after the last line.
int VrFindScriptInsertLine(const QStringList& ALines);
// The script's lines as the panel splits them (at CR LF, LF or CR; no line after a final
// break, none for an empty text).
QStringList VrScriptLines(const QString& AText);
// The text without its trailing characters up to code 32.
QString VrScriptTrimRight(const QString& AText);
// The script with ABlock inserted where VrFindScriptInsertLine says, separated from what
// stands before it by an empty line and followed by one; AAt is the block's first line.
QString VrScriptWithBlock(const QString& AScript, const QStringList& ABlock, int& AAt);
// The dock palette's content colour is dark: (299 R + 587 G + 114 B) div 1000 below 128.
bool VrScriptPaletteIsDark(const velDockManager::TvelDockPalette& APalette);

class TvrScriptFrame : public QWidget {
public:
    explicit TvrScriptFrame(QWidget* AParent = nullptr);
    ~TvrScriptFrame() override;

    // Makes the editor when the panel can paint; none before the panel is on a window.
    velCodingEditor::TvelCodingEditor* Editor();
    velCodingEditor::TvelCodingEditor* ExistingEditor() const { return FEditor; }
    TvrReport* Report() const { return FReport; }
    void SetReport(TvrReport* AReport);
    void Reload();

    QString EditorText() const;
    QString StatusText() const;
    QString PositionText() const;
    QPushButton* CheckButton() const { return FBtnCheck; }
    QPushButton* FormatButton() const { return FBtnFormat; }
    QPushButton* HelpButton() const { return FBtnHelp; }
    QLabel* StatusLabel() const { return FLblStatus; }
    QLabel* PositionLabel() const { return FLblPosition; }
    const QStringList& HostNames() const { return FHostNames; }
    bool Dark() const { return FDark; }

    bool CheckScript();
    void SelectLine(int ALine);
    void FormatScript();
    void ShowHelp(const QString& ASearch);
    void InsertText(const QString& AText);
    void EnsureEventHandler(const QString& AName);
    void ApplyPalette(const velDockManager::TvelDockPalette& APalette);

    std::function<void()> OnChanged;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    bool EnsureEditor();
    void SetScriptText(const QString& AText);
    void RefreshHostNames();
    void StoreScript();
    void UpdatePosition();
    void EditorKeyDown(velCodingEditor::KeyInput& AInput);
    QString CurrentText() const;
    void InsertBlock(const QStringList& ABlock, int& AAt);

    QWidget* FScriptBar = nullptr;
    QPushButton* FBtnCheck = nullptr;
    QLabel* FLblStatus = nullptr;
    QWidget* FPositionBar = nullptr;
    QLabel* FLblPosition = nullptr;
    velCodingEditor::TvelCodingEditor* FEditor = nullptr;
    QPushButton* FBtnFormat = nullptr;
    QPushButton* FBtnHelp = nullptr;
    TvrReport* FReport = nullptr;
    bool FUpdating = false;
    QString FText;
    bool FDark = false;
    QStringList FHostNames;
};

} // namespace velReport
