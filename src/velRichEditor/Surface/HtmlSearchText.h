#pragma once

// The editor's own search text: the text of the model's document, one entry per UTF-16
// unit, each knowing the model range it covers, so that a match found in the text becomes a
// model range the surface can select and the model can replace. Blocks, line breaks and
// images are CR LF between two pieces of text; hidden and non-editable content is left out.

#include "HtmlViewer/Dom/HtmlDocument.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace velRichEditor {

struct TVelHtmlSearchCharacter {
  std::uint64_t StartNodeId = 0;
  std::int32_t StartOffset = 0;
  std::uint64_t EndNodeId = 0;
  std::int32_t EndOffset = 0;
};

enum TVelHtmlSearchDirection : std::uint8_t { vhsdForward, vhsdBackward };

// False, both empty, without a document or a root.
bool BuildSearchText(const HtmlViewer::THtmlDomDocument* ADocument, QString& AText,
    std::vector<TVelHtmlSearchCharacter>& ACharacters);
// The text of BuildSearchText as UTF-8, without the characters: for readers that want
// the text only (a draft's document text). False, empty, without a document or a root.
bool BuildDocumentText(const HtmlViewer::THtmlDomDocument* ADocument, std::string& AText);
// The first character starting at (node, offset); else the one just after the last that
// ends there; else -1.
int FindSearchCharacterIndex(const std::vector<TVelHtmlSearchCharacter>& ACharacters, std::uint64_t ANodeId,
    std::int32_t AOffset);
// Without match case only A-Z and a-z compare without regard to case.
bool MatchSearchTextAt(const QString& AText, const QString& ASearch, int APosition, bool AMatchCase,
    bool AWholeWord);
// A letter, mark, number or connector punctuation; a surrogate pair counts as its code point.
bool IsWordCharacterAt(const QString& AText, int APosition);

}  // namespace velRichEditor
