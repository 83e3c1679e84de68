/*
 * Keeps the text as a list of lines, with the caret and the anchor as two positions that compare
 * in reading order. Undo and redo are two stacks of strings, and the carets of the undo side are
 * packed into integers beside them. Two callbacks, one for changes and one for the caret, link the
 * document to whoever listens. The language is borrowed through a raw pointer.
 */
#pragma once

// The text model behind the code editor: lines, caret and selection, the editing
// operations, whole-text undo snapshots and the search for routine headers.

#include "velCodingEditor/Lexer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace velCodingEditor {

struct TvelCodePos {
    int Line = 0;
    int Col = 0;

    bool operator==(const TvelCodePos&) const = default;
    bool operator<(const TvelCodePos& other) const
    {
        return Line < other.Line || (Line == other.Line && Col < other.Col);
    }
    bool operator>(const TvelCodePos& other) const { return other < *this; }
};

inline TvelCodePos CodePos(int line, int col)
{
    return {line, col};
}

bool IsCodeWordChar(QChar c);

// The caret saved with an undo snapshot: line × 100000 + column (at most 99999). Kept in
// 64 bits, since scripts of more than 21,474 lines would overflow 32.
int64_t CaretCode(TvelCodePos pos);
TvelCodePos CaretFromCode(int64_t code);

struct TvelCodeWord {
    QString Text;
    int Start = 0;
    int Length = 0;
};

class TvelCodeDocument {
public:
    static constexpr int UndoLimit = 300;

    explicit TvelCodeDocument(const TvelCodeLanguage* language);

    const TvelCodeLanguage* Language() const { return FLanguage; }
    int Count() const { return int(FLines.size()); }
    // A reference to the live list, so it shows later edits; take a copy, cheap through Qt's
    // implicit sharing, to keep one state.
    const QStringList& Lines() const { return FLines; }
    QString GetLine(int index) const;
    int LineLength(int index) const;
    void SetLine(int index, const QString& text);
    QString Text() const;
    void SetText(const QString& value);
    void BeginUpdate();
    void EndUpdate();

    TvelCodePos Caret() const { return FCaret; }
    TvelCodePos Anchor() const { return FAnchor; }
    bool Modified() const { return FModified; }
    // Sets the flag alone and calls neither callback.
    void SetModified(bool value) { FModified = value; }
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int value) { FTabWidth = value; }

    TvelCodePos NormalizePos(TvelCodePos pos) const;
    bool HasSelection() const;
    std::pair<TvelCodePos, TvelCodePos> SelectionRange() const;
    QString SelText() const;
    void ClearSelection();
    void SelectAll();
    void SelectWord();
    void SelectLineAt(int line);
    void SetCaret(int line, int col, bool extend);
    TvelCodeWord WordAt(int line, int col) const;

    void MoveLeft(bool extend, bool word);
    void MoveRight(bool extend, bool word);
    void MoveUp(bool extend, int count = 1);
    void MoveDown(bool extend, int count = 1);
    void MoveHome(bool extend, bool document);
    void MoveEnd(bool extend, bool document);

    void DeleteSelection();
    void InsertText(const QString& text);
    void InsertChar(QChar c);
    void NewLine();
    void Backspace();
    void DeleteChar();
    void DeleteLine();
    void IndentSelection(bool right);
    void FormatAll();

    void SaveUndo(bool coalesce);
    void Undo();
    void Redo();
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    int UndoCount() const { return int(FUndo.size()); }

    int FindRoutine(const QString& name) const;

    std::function<void()> OnChange;
    std::function<void()> OnCaretChange;

private:
    void DoChange();
    void DoCaretChange();
    void EditDone();
    void RemoveSelectionText();
    void SetLinesFromSnapshot(const QString& snapshot);

    QStringList FLines;
    TvelCodePos FCaret;
    TvelCodePos FAnchor;
    bool FSelecting = false;
    bool FModified = false;
    int FTabWidth = 2;
    // Not owned: the class declares no destructor that could free it, so the language has to
    // outlive the document.
    const TvelCodeLanguage* FLanguage = nullptr;
    std::vector<QString> FUndo;
    std::vector<QString> FRedo;
    // Has no counterpart for FRedo, so a redo entry carries text only.
    std::vector<int64_t> FUndoCaret;
    bool FCoalesce = false;
    int FUpdating = 0;
};

}
