#pragma once

// The script language's words and the tokenizer of one line. Comments opened by "{" or
// "(*" may run over several lines; the state a line ends in is handed to the next.

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <vector>

namespace velCodingEditor {

enum TvelCodeTokenKind : uint8_t {
    ctkText,
    ctkKeyword,
    ctkType,
    ctkNumber,
    ctkString,
    ctkComment,
    ctkDirective,
    ctkSymbol,
    ctkHost,
};

enum TvelCodeLineState : uint8_t {
    clsNormal,
    clsBraceComment,
    clsParenComment,
};

struct TvelCodeToken {
    int Start = 1; // 1-based index of the first character in its line
    int Length = 1; // UTF-16 code units, at least 1
    TvelCodeTokenKind Kind = ctkText;

    bool operator==(const TvelCodeToken&) const = default;
};

bool IsCodeIdentStart(QChar c);
bool IsCodeIdentChar(QChar c);

// Word sets kept in lower case, so every look-up ignores case.
class TvelCodeLanguage {
public:
    TvelCodeLanguage();

    void UsePascalScript();
    void SetKeywords(const QStringList& words);
    void SetTypes(const QStringList& words);
    void SetHostNames(const QStringList& words);
    void AddHostName(const QString& word);
    void ClearHostNames();
    QStringList HostNames() const;

    TvelCodeTokenKind KindOfWord(const QString& word) const;

private:
    QSet<QString> FKeywords;
    QSet<QString> FTypes;
    QSet<QString> FHostNames;
};

// The tokens of one line, starting in state; state is left as the line ends.
std::vector<TvelCodeToken> TokenizeCodeLine(const QString& line, const TvelCodeLanguage& language,
    TvelCodeLineState& state);

// The state each line begins in; one element more than lines, element 0 is clsNormal.
std::vector<TvelCodeLineState> ComputeLineStates(const QStringList& lines, const TvelCodeLanguage& language);

// The state line text leaves when it begins in state, without collecting tokens.
TvelCodeLineState CodeLineEndState(const QString& line, const TvelCodeLanguage& language, TvelCodeLineState state);

// The line states of a text kept from one call to the next: after an edit only the changed
// stretch is scanned again, until a state meets the old one of the same line in the
// unchanged tail.
class TvelCodeLineStateCache {
public:
    const std::vector<TvelCodeLineState>& Update(const QStringList& lines, const TvelCodeLanguage& language);
    void Clear();
    // Lines whose end state the last Update computed.
    int LinesScanned() const { return FScanned; }

private:
    QStringList FLines;
    std::vector<TvelCodeLineState> FStates;
    int FScanned = 0;
};

}
