/*
 * Holds the edited text as a list of lines with one caret and one anchor, and turns moves and
 * edits into changes of that state. A text edit first stores a whole-text snapshot through
 * SaveUndo, then changes the lines and caret, then notifies through the change callbacks, which
 * BeginUpdate and EndUpdate can hold back. Caret moves go through SetCaret, which clamps the
 * position, handles the anchor and ends a run of merged keystrokes. The list must keep at least
 * one line, since clamping and caret-line edits index into it.
 */
#include "velCodingEditor/Document.h"

#include "velCodingEditor/Format.h"

#include <algorithm>

namespace velCodingEditor {

namespace {

// Columns take the low five decimal digits of a caret code, so the largest column it can carry is
// 99999.
constexpr int64_t CaretLineFactor = 100000;

// Splits at CR LF, LF and CR; every part is kept, a final break included.
QStringList SplitCodeLinesExact(const QString& text)
{
    QString unified = text;
    // CR LF must be replaced before the lone CR; otherwise "a\r\nb" would split into three parts
    // with an empty one in the middle.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    return unified.split(u'\n');
}

QString StripLeadingBlanks(const QString& text)
{
    qsizetype start = 0;
    // Everything up to code 32 counts as blank, so tabs and control characters are stripped as
    // well as spaces.
    while (start < text.size() && text.at(start).unicode() <= 32)
        ++start;
    return text.mid(start);
}

QString StripTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 32)
        --end;
    return text.left(end);
}

}

bool IsCodeWordChar(QChar c)
{
    return c.isLetter() || c.category() == QChar::Number_DecimalDigit || c == u'_';
}

int64_t CaretCode(TvelCodePos pos)
{
    return int64_t(pos.Line) * CaretLineFactor + std::min<int64_t>(pos.Col, CaretLineFactor - 1);
}

TvelCodePos CaretFromCode(int64_t code)
{
    return {int(code / CaretLineFactor), int(code % CaretLineFactor)};
}

// Starts with one empty line rather than none, so the caret at 0,0 is valid at once. The language
// may be null; NewLine and FormatAll test for it.
TvelCodeDocument::TvelCodeDocument(const TvelCodeLanguage* language) : FLines{QString()}, FLanguage(language) {}

QString TvelCodeDocument::GetLine(int index) const
{
    // An index out of range yields an empty string, so LineLength gives 0 for it and callers need
    // no check of their own.
    return index >= 0 && index < Count() ? FLines.at(index) : QString();
}

int TvelCodeDocument::LineLength(int index) const
{
    return int(GetLine(index).size());
}

void TvelCodeDocument::SetLine(int index, const QString& text)
{
    if (index < 0 || index >= Count())
        return;
    SaveUndo(false);
    FLines[index] = text;
    FModified = true;
    DoChange();
}

QString TvelCodeDocument::Text() const
{
    return FLines.join(QStringLiteral("\r\n"));
}

void TvelCodeDocument::SetText(const QString& value)
{
    FLines = SplitCodeLinesExact(value);
    // A final line break ends the last line instead of opening an empty one: "a\r\n" loads as one
    // line. The size test keeps the single empty line that empty text splits into.
    if (FLines.size() > 1 && FLines.last().isEmpty())
        FLines.removeLast();
    FCaret = FAnchor = {};
    FSelecting = false;
    FUndo.clear();
    FUndoCaret.clear();
    FRedo.clear();
    FCoalesce = false;
    FModified = false;
    DoChange();
    DoCaretChange();
}

void TvelCodeDocument::SetLinesFromSnapshot(const QString& snapshot)
{
    // Unlike SetText, this keeps a final empty part, because snapshots come from Text(), which
    // joins lines without adding a closing break. An empty last line therefore survives undo and
    // redo.
    FLines = SplitCodeLinesExact(snapshot);
}

void TvelCodeDocument::BeginUpdate()
{
    ++FUpdating;
}

void TvelCodeDocument::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the counter can't go negative.
    // When calls are nested, only the outermost one notifies, and it fires both callbacks whether
    // or not anything changed.
    if (FUpdating == 0)
        return;
    if (--FUpdating == 0) {
        DoChange();
        DoCaretChange();
    }
}

void TvelCodeDocument::DoChange()
{
    if (FUpdating == 0 && OnChange)
        OnChange();
}

void TvelCodeDocument::DoCaretChange()
{
    if (FUpdating == 0 && OnCaretChange)
        OnCaretChange();
}

void TvelCodeDocument::EditDone()
{
    // Undo and Redo finish here too, so they also leave the document marked as modified.
    FModified = true;
    DoChange();
    DoCaretChange();
}

TvelCodePos TvelCodeDocument::NormalizePos(TvelCodePos pos) const
{
    // The line is clamped first because the column limit depends on which line is chosen. Count()
    // must be at least 1, or the clamp range would be invalid.
    pos.Line = std::clamp(pos.Line, 0, Count() - 1);
    pos.Col = std::clamp(pos.Col, 0, LineLength(pos.Line));
    return pos;
}

bool TvelCodeDocument::HasSelection() const
{
    // The flag alone isn't enough: extending a selection back onto its anchor leaves FSelecting
    // set with nothing selected.
    return FSelecting && FAnchor != FCaret;
}

std::pair<TvelCodePos, TvelCodePos> TvelCodeDocument::SelectionRange() const
{
    // The caret lies before the anchor when selecting backwards; callers always get the earlier
    // position first.
    if (FAnchor < FCaret)
        return {FAnchor, FCaret};
    return {FCaret, FAnchor};
}

QString TvelCodeDocument::SelText() const
{
    if (!HasSelection())
        return {};
    const auto [from, to] = SelectionRange();
    if (from.Line == to.Line)
        return GetLine(from.Line).mid(from.Col, to.Col - from.Col);
    QStringList parts;
    parts.append(GetLine(from.Line).mid(from.Col));
    for (int line = from.Line + 1; line < to.Line; ++line)
        parts.append(GetLine(line));
    parts.append(GetLine(to.Line).left(to.Col));
    return parts.join(QStringLiteral("\r\n"));
}

void TvelCodeDocument::ClearSelection()
{
    FAnchor = FCaret;
    FSelecting = false;
    DoCaretChange();
}

void TvelCodeDocument::SelectAll()
{
    FAnchor = {};
    FCaret = {Count() - 1, LineLength(Count() - 1)};
    FSelecting = true;
    DoCaretChange();
}

void TvelCodeDocument::SelectWord()
{
    const TvelCodeWord word = WordAt(FCaret.Line, FCaret.Col);
    if (word.Text.isEmpty())
        return;
    FAnchor = {FCaret.Line, word.Start};
    FCaret = {FCaret.Line, word.Start + word.Length};
    FSelecting = true;
    DoCaretChange();
}

void TvelCodeDocument::SelectLineAt(int line)
{
    line = std::clamp(line, 0, Count() - 1);
    FAnchor = {line, 0};
    FCaret = {line, LineLength(line)};
    FSelecting = true;
    DoCaretChange();
}

void TvelCodeDocument::SetCaret(int line, int col, bool extend)
{
    // The anchor is pinned to the old caret before the caret moves, and only when a selection
    // begins; later extending moves keep it where it was.
    if (extend && !FSelecting) {
        FAnchor = FCaret;
        FSelecting = true;
    }
    FCaret = NormalizePos({line, col});
    if (!extend) {
        FAnchor = FCaret;
        FSelecting = false;
    }
    // Ending the run here makes typing after a caret move start a new undo step.
    FCoalesce = false;
    DoCaretChange();
}

TvelCodeWord TvelCodeDocument::WordAt(int line, int col) const
{
    const QString text = GetLine(line);
    if (text.isEmpty())
        return {QString(), col, 0};
    // The caret may sit just past a word, so a non-word character falls back to the one on its
    // left. In "foo bar", column 3 finds "foo" and column 7 is clamped to 6 and finds "bar".
    int at = std::clamp(col, 0, int(text.size()) - 1);
    if (!IsCodeWordChar(text.at(at))) {
        if (at > 0 && IsCodeWordChar(text.at(at - 1)))
            --at;
        else
            return {QString(), col, 0};
    }
    int start = at;
    while (start > 0 && IsCodeWordChar(text.at(start - 1)))
        --start;
    int end = at + 1;
    while (end < text.size() && IsCodeWordChar(text.at(end)))
        ++end;
    return {text.mid(start, end - start), start, end - start};
}

void TvelCodeDocument::MoveLeft(bool extend, bool word)
{
    TvelCodePos to = FCaret;
    if (!word) {
        if (to.Col > 0)
            --to.Col;
        else if (to.Line > 0)
            to = {to.Line - 1, LineLength(to.Line - 1)};
        else
            return;
    } else {
        const QString text = GetLine(to.Line);
        int col = std::min<int>(to.Col, int(text.size()));
        // Skips separators first, then the word before them: from column 5 in "foo  bar" the caret
        // goes to 0. The column stays unchanged only at 0, which leads to the end of the previous
        // line.
        while (col > 0 && !IsCodeWordChar(text.at(col - 1)))
            --col;
        while (col > 0 && IsCodeWordChar(text.at(col - 1)))
            --col;
        if (col == to.Col && to.Line > 0)
            to = {to.Line - 1, LineLength(to.Line - 1)};
        else
            to.Col = col;
    }
    SetCaret(to.Line, to.Col, extend);
}

void TvelCodeDocument::MoveRight(bool extend, bool word)
{
    TvelCodePos to = FCaret;
    const int length = LineLength(to.Line);
    if (!word) {
        if (to.Col < length)
            ++to.Col;
        else if (to.Line < Count() - 1)
            to = {to.Line + 1, 0};
        else
            return;
    } else {
        const QString text = GetLine(to.Line);
        int col = to.Col;
        // Skips the rest of the word, then the separators, so the caret lands on the next word's
        // start: from 0 to 5 in "foo  bar". At the line's end it goes on to the next line.
        while (col < length && IsCodeWordChar(text.at(col)))
            ++col;
        while (col < length && !IsCodeWordChar(text.at(col)))
            ++col;
        if (col == to.Col && to.Line < Count() - 1)
            to = {to.Line + 1, 0};
        else
            to.Col = col;
    }
    SetCaret(to.Line, to.Col, extend);
}

void TvelCodeDocument::MoveUp(bool extend, int count)
{
    SetCaret(FCaret.Line - count, FCaret.Col, extend);
}

void TvelCodeDocument::MoveDown(bool extend, int count)
{
    SetCaret(FCaret.Line + count, FCaret.Col, extend);
}

void TvelCodeDocument::MoveHome(bool extend, bool document)
{
    if (document) {
        SetCaret(0, 0, extend);
        return;
    }
    const int indent = LeadingSpaceCount(GetLine(FCaret.Line));
    // Toggles between the first text column and column 0: with an indent of 4, column 9 goes to 4,
    // and 4 goes to 0.
    SetCaret(FCaret.Line, FCaret.Col == indent ? 0 : indent, extend);
}

void TvelCodeDocument::MoveEnd(bool extend, bool document)
{
    if (document)
        SetCaret(Count() - 1, LineLength(Count() - 1), extend);
    else
        SetCaret(FCaret.Line, LineLength(FCaret.Line), extend);
}

// Takes no snapshot and sends no notification, so callers do both around it and the removal shares
// an undo step with what follows. Removing from 0,1 to 2,2 in "abc", "def", "ghi" leaves the
// single line "ai".
void TvelCodeDocument::RemoveSelectionText()
{
    const auto [from, to] = SelectionRange();
    // Built before any line is removed, since the end line's index is no longer valid afterwards.
    const QString joined = GetLine(from.Line).left(from.Col) + GetLine(to.Line).mid(to.Col);
    FLines.remove(from.Line + 1, to.Line - from.Line);
    FLines[from.Line] = joined;
    FCaret = FAnchor = from;
    FSelecting = false;
    FCoalesce = false;
}

void TvelCodeDocument::DeleteSelection()
{
    if (!HasSelection())
        return;
    SaveUndo(false);
    RemoveSelectionText();
    EditDone();
}

void TvelCodeDocument::InsertText(const QString& text)
{
    if (text.isEmpty())
        return;
    SaveUndo(false);
    if (HasSelection())
        RemoveSelectionText();
    const QStringList parts = SplitCodeLinesExact(text);
    const QString line = GetLine(FCaret.Line);
    const QString before = line.left(FCaret.Col);
    const QString after = line.mid(FCaret.Col);
    if (parts.size() == 1) {
        FLines[FCaret.Line] = before + parts.first() + after;
        FCaret.Col += int(parts.first().size());
    } else {
        // The first part ends the caret line, the last takes over the text after the caret, and
        // the parts between become whole lines. Inserting "x\ny" between "ab" and "cd" gives "abx"
        // and "ycd", with the caret after the "y".
        FLines[FCaret.Line] = before + parts.first();
        int at = FCaret.Line;
        for (qsizetype i = 1; i < parts.size() - 1; ++i)
            FLines.insert(++at, parts.at(i));
        FLines.insert(++at, parts.last() + after);
        FCaret = {at, int(parts.last().size())};
    }
    FAnchor = FCaret;
    FSelecting = false;
    FCoalesce = false;
    EditDone();
}

void TvelCodeDocument::InsertChar(QChar c)
{
    if (HasSelection()) {
        SaveUndo(false);
        RemoveSelectionText();
    } else {
        // Consecutive keystrokes share the snapshot taken before the first one; replacing a
        // selection always takes its own.
        SaveUndo(true);
    }
    FLines[FCaret.Line].insert(FCaret.Col, c);
    ++FCaret.Col;
    FAnchor = FCaret;
    EditDone();
}

void TvelCodeDocument::NewLine()
{
    SaveUndo(false);
    if (HasSelection())
        RemoveSelectionText();
    const QString line = GetLine(FCaret.Line);
    const QString head = StripTrailingBlanks(line.left(FCaret.Col));
    const QString tail = StripLeadingBlanks(line.mid(FCaret.Col));
    // The shortened line is stored before the indent is computed, because IndentLevelAfterLine
    // reads it from FLines. The tail has lost its own blanks, so the computed indent is all that
    // precedes it; level 3 with a tab width of 2 gives 6 spaces.
    FLines[FCaret.Line] = head;
    const int level = FLanguage ? IndentLevelAfterLine(FLines, FCaret.Line, *FLanguage) : 0;
    const int indent = level * FTabWidth;
    FLines.insert(FCaret.Line + 1, QString(indent, u' ') + tail);
    FCaret = {FCaret.Line + 1, indent};
    FAnchor = FCaret;
    FSelecting = false;
    FCoalesce = false;
    EditDone();
}

void TvelCodeDocument::Backspace()
{
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    // Returns before SaveUndo, which could otherwise add a step that changes nothing and clear the
    // redo stack.
    if (FCaret.Line == 0 && FCaret.Col == 0)
        return;
    SaveUndo(true);
    if (FCaret.Col == 0) {
        // The previous line's length is read before the join, as that is where the caret must
        // land.
        const int join = LineLength(FCaret.Line - 1);
        FLines[FCaret.Line - 1] += FLines.at(FCaret.Line);
        FLines.removeAt(FCaret.Line);
        FCaret = {FCaret.Line - 1, join};
    } else {
        FLines[FCaret.Line].remove(FCaret.Col - 1, 1);
        --FCaret.Col;
    }
    FAnchor = FCaret;
    FSelecting = false;
    EditDone();
}

void TvelCodeDocument::DeleteChar()
{
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const int length = LineLength(FCaret.Line);
    if (FCaret.Col < length) {
        SaveUndo(true);
        FLines[FCaret.Line].remove(FCaret.Col, 1);
    } else if (FCaret.Line < Count() - 1) {
        SaveUndo(true);
        FLines[FCaret.Line] += FLines.at(FCaret.Line + 1);
        FLines.removeAt(FCaret.Line + 1);
    } else {
        return;
    }
    FAnchor = FCaret;
    FSelecting = false;
    EditDone();
}

void TvelCodeDocument::DeleteLine()
{
    SaveUndo(false);
    // The only line is emptied rather than removed, so the list never becomes empty.
    if (Count() == 1) {
        FLines[0].clear();
    } else {
        FLines.removeAt(FCaret.Line);
        FCaret.Line = std::min(FCaret.Line, Count() - 1);
    }
    FCaret.Col = 0;
    FAnchor = FCaret;
    FSelecting = false;
    EditDone();
}

void TvelCodeDocument::IndentSelection(bool right)
{
    SaveUndo(false);
    const bool selection = HasSelection();
    int first = FCaret.Line;
    int last = FCaret.Line;
    if (selection) {
        const auto range = SelectionRange();
        first = range.first.Line;
        last = range.second.Line;
    }
    const QString pad(FTabWidth, u' ');
    for (int line = first; line <= last; ++line) {
        QString& text = FLines[line];
        if (right) {
            // Without a selection a blank line gets no padding; within a selection blank lines are
            // padded too.
            if (selection || !StripLeadingBlanks(text).isEmpty())
                text.prepend(pad);
        } else {
            // Removes one tab width at most, and less when the line has fewer leading spaces.
            text.remove(0, std::min(LeadingSpaceCount(text), FTabWidth));
        }
    }
    const int shift = right ? FTabWidth : -FTabWidth;
    FCaret = NormalizePos({FCaret.Line, std::max(0, FCaret.Col + shift)});
    if (selection)
        FAnchor = NormalizePos({FAnchor.Line, std::max(0, FAnchor.Col + shift)});
    else
        FAnchor = FCaret;
    FCoalesce = false;
    EditDone();
}

void TvelCodeDocument::FormatAll()
{
    SaveUndo(false);
    const int before = LeadingSpaceCount(GetLine(FCaret.Line));
    const QStringList formatted =
        FLanguage ? FormatCodeLines(FLines, *FLanguage, FTabWidth) : FormatCodeLines(FLines, TvelCodeLanguage(), FTabWidth);
    BeginUpdate();
    FLines = formatted;
    if (FLines.isEmpty())
        FLines.append(QString());
    const int after = LeadingSpaceCount(GetLine(FCaret.Line));
    // Shifts the caret with the line's indent so it stays at the same character: when the indent
    // grows from 2 to 6, column 5 becomes 9.
    FCaret = NormalizePos({FCaret.Line, std::max(0, FCaret.Col + after - before)});
    FAnchor = FCaret;
    FSelecting = false;
    FCoalesce = false;
    FModified = true;
    EndUpdate();
}

// Must be called before the text changes, as it stores the current state. With coalesce set, it
// stores nothing while a run of single-character edits is open; the run's first edit has already
// cleared the redo stack.
void TvelCodeDocument::SaveUndo(bool coalesce)
{
    if (coalesce && FCoalesce && !FUndo.empty())
        return;
    FUndo.push_back(Text());
    FUndoCaret.push_back(CaretCode(FCaret));
    // Text and caret stacks are trimmed together, oldest first, because entries are paired by
    // index.
    while (FUndo.size() > size_t(UndoLimit)) {
        FUndo.erase(FUndo.begin());
        FUndoCaret.erase(FUndoCaret.begin());
    }
    FRedo.clear();
    FCoalesce = coalesce;
}

void TvelCodeDocument::Undo()
{
    if (FUndo.empty())
        return;
    // The current text must be saved for Redo before the snapshot replaces it. No caret is stored
    // with it, so Redo clamps the caret it finds.
    FRedo.push_back(Text());
    const QString snapshot = FUndo.back();
    const int64_t code = FUndoCaret.back();
    FUndo.pop_back();
    FUndoCaret.pop_back();
    SetLinesFromSnapshot(snapshot);
    FCaret = NormalizePos(CaretFromCode(code));
    FAnchor = FCaret;
    FSelecting = false;
    FCoalesce = false;
    EditDone();
}

void TvelCodeDocument::Redo()
{
    if (FRedo.empty())
        return;
    FUndo.push_back(Text());
    FUndoCaret.push_back(CaretCode(FCaret));
    const QString snapshot = FRedo.back();
    FRedo.pop_back();
    SetLinesFromSnapshot(snapshot);
    FCaret = NormalizePos(FCaret);
    FAnchor = FCaret;
    FSelecting = false;
    FCoalesce = false;
    EditDone();
}

int TvelCodeDocument::FindRoutine(const QString& name) const
{
    if (name.trimmed().isEmpty())
        return -1;
    const QString lowerName = name.toLower();
    for (int i = 0; i < Count(); ++i) {
        const QString line = StripLeadingBlanks(FLines.at(i)).toLower();
        if (!line.startsWith(u"procedure ") && !line.startsWith(u"function "))
            continue;
        if (!line.contains(lowerName))
            continue;
        const QString rest = line.mid(line.indexOf(u' ') + 1).trimmed();
        if (!rest.startsWith(lowerName))
            continue;
        if (rest.size() == lowerName.size())
            return i;
        // The name must end here, so searching "foo" accepts "procedure Foo(x)" but not "procedure
        // FooBar". Both sides were lowered, so case doesn't matter.
        const QChar after = rest.at(lowerName.size());
        if (after == u'(' || after == u';' || after == u' ' || after == u':')
            return i;
    }
    return -1;
}

}
