#pragma once

// The tokenization stage of the HTML parser (HTML §13.2.5): the source text is read as a
// sequence of tokens (character runs, start and end tags, comments, doctypes and other
// declarations) that the tree builder consumes. The tree builder switches the state the
// text after a start tag is read in (RCDATA for title and textarea, RAWTEXT for style
// and the like, script data, PLAINTEXT, a CDATA section in foreign content), as the
// standard's tree construction does.
//
// Tokens are views of the source with their byte range, so that the tree keeps every
// token's exact source for byte-for-byte write-back and numbers nodes by source
// position. What a token means (a run's characters, a tag's attributes, a doctype's
// name and identifiers) is read from its text by the functions below, on demand: a
// light parse, which leaves text as written, never decodes it.
//
// Apart from the standard, as the parser's header says: a tag that the text ends inside
// is text, not dropped (HTML §13.2.5.8 and §13.2.5.32 to §13.2.5.40 drop it: a mail cut
// short keeps its last words); attribute values are trimmed, and a repeated attribute's last non-empty
// value wins (HTML §13.2.5.33 keeps the first), as the document model holds attributes.
// tests/HtmlViewer/parser/tokenizer-departures.md lists each of the standard's tokenizer
// tests these give other tokens.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

// The states the tree builder switches the tokenizer to (HTML §13.2.5.1 to §13.2.5.5,
// §13.2.5.69).
enum THtmlTokenizerState : uint8_t {
    htsData,
    htsRcData,
    htsRawText,
    htsScriptData,
    htsPlainText,
    htsCdataSection,
};

enum THtmlTokenKind : uint8_t {
    htkEndOfFile,
    htkCharacters, // Begin..End, read with TextOfRun in the state it was read in
    htkStartTag,
    htkEndTag,
    htkComment, // Data
    htkCdataSection, // Data: characters, as written
    htkDeclaration, // TagText ("!doctype html", "?xml ...", "!foo"): a doctype, or a bogus comment
};

// How attribute values are read: trimmed (the document model's HTML elements), or as
// written.
enum THtmlAttributeValues : uint8_t { hatTrimmed, hatAsWritten };

struct THtmlToken {
    THtmlTokenKind Kind = htkEndOfFile;
    size_t Begin = 0; // the token's bytes in the source
    size_t End = 0;
    // Tags: the name, lower case (a view of the source or of the tokenizer's name
    // buffer, valid until the next tag in the data state is read or the state is
    // switched).
    std::string_view Name;
    std::string_view TagText; // tags and declarations: what lies between "<" and ">"
    std::string_view Rest; // tags: the tag text after the name, where the attributes are
    std::string_view Data; // comments and CDATA sections
    // Tags: a "/" right before the ">" that is not part of an unquoted attribute value
    // (HTML §13.2.5.40).
    bool SelfClosing = false;
};

// A doctype's fields (HTML §13.2.5.53 to §13.2.5.68); a name or identifier the doctype
// does not write has no value (an empty one is written as "").
struct THtmlDoctype {
    std::optional<std::string> Name;
    std::optional<std::string> PublicId;
    std::optional<std::string> SystemId;
    bool ForceQuirks = false;
};

class THtmlTokenizer {
public:
    explicit THtmlTokenizer(std::string_view ASource)
        : FSource(ASource)
    {
    }

    // The next token from the current position in the current state. In the data state
    // a "<" that opens no tag stays in the character run. In the other states the
    // characters run to the end tag of the last start tag (RCDATA, RAWTEXT, script
    // data: HTML §13.2.5.9 to §13.2.5.33), to "]]>" or to the end of the text; the
    // state returns to data at that end tag.
    THtmlToken Next();

    // The tree builder switches the state for the text after a start tag (HTML
    // §13.2.6.2 and §13.2.6.4.7); ALastStartTag is the tag whose end tag ends the text.
    void SwitchTo(THtmlTokenizerState AState, std::string_view ALastStartTag = {});
    THtmlTokenizerState State() const { return FState; }
    // Where the next token starts; the tree builder moves it past what a start tag's
    // rules read themselves (a plaintext element's text, the head a light parse skips).
    size_t Position() const { return FPosition; }
    void Seek(size_t APosition) { FPosition = APosition; }
    // Whether "<![CDATA[" opens a CDATA section at this point: the adjusted current node
    // is not an HTML element (HTML §13.2.5.42). Asked only when one is met.
    std::function<bool()> CdataAllowed;

    // ---- scanning ----

    // The ">" that ends the tag whose "<" is at `at`; npos when the text ends first. A
    // quote opens a value only after "=" (HTML §13.2.5.36), so an apostrophe in an
    // unquoted value or in a word (<img alt=Don't>) does not hide the rest of the text.
    size_t FindTagEnd(size_t at) const;
    // Whether an end tag "</name" stands at `at`, its name followed by white space, "/"
    // or ">".
    bool IsEndTagAt(std::string_view name, size_t at) const;

    struct TTagText {
        enum TKind : uint8_t { tkEmpty, tkDeclaration, tkStart, tkEnd } Kind = tkEmpty;
        std::string_view Name; // lower case (a view of the text, or of the name buffer)
        std::string_view Rest; // after the name
    };
    // What lies between "<" and ">".
    TTagText ReadTag(std::string_view ATagText);

    // ---- what tokens mean ----

    // The attributes of a tag's text after its name (HTML §13.2.5.32 to §13.2.5.39):
    // names lower-cased, NUL characters made U+FFFD, values trimmed (of white space and
    // control characters) and decoded; of a repeated name the first stands, the later
    // ones are dropped. The list is reused from tag to tag: the caller may move its
    // entries out.
    // AValues hatAsWritten keeps the values untrimmed.
    std::vector<THtmlAttribute>& ReadAttributes(std::string_view ARest, THtmlAttributeValues AValues = hatTrimmed);
    // The characters of a run of the data or RCDATA state: line breaks normalised (CR LF
    // and a lone CR are one LF, HTML §13.2.3.5) before the references are decoded, so
    // that "&#x0D;" stays a CR. NUL characters stay.
    static std::string CharacterText(std::string_view ARun);
    // The characters of a run of the RAWTEXT, script data or PLAINTEXT state: line
    // breaks normalised, NUL replaced by U+FFFD, nothing decoded.
    static std::string RawCharacterText(std::string_view ARun);
    // A comment's text: line breaks normalised, NUL replaced by U+FFFD.
    static std::string CommentText(std::string_view AData) { return RawCharacterText(AData); }
    // The characters of a run read in AState: a NUL stays in the data state (the tree
    // builder drops it there), and is a U+FFFD in the others.
    static std::string TextOfRun(std::string_view ARun, THtmlTokenizerState AState);
    // Whether a declaration's text ("!doctype html") is a doctype (HTML §13.2.5.42).
    static bool IsDoctype(std::string_view ATagText);
    // A doctype's fields; AClosed when a ">" ended it (the text may end inside it).
    static THtmlDoctype ReadDoctype(std::string_view ATagText, bool AClosed);
    // A declaration that is no doctype is a bogus comment (HTML §13.2.5.41): its text
    // after "!", or with its "?".
    static std::string_view BogusCommentText(std::string_view ATagText);

private:
    std::string_view FSource;
    size_t FPosition = 0;
    THtmlTokenizerState FState = htsData;
    std::string FLastStartTag;
    std::string FNameBuffer; // a tag name lower-cased
    std::string FNeedle; // the end tag a raw-text search looks for
    std::vector<THtmlAttribute> FAttributes;

    size_t Length() const { return FSource.size(); }
    size_t FindScriptEnd(std::string_view name, size_t from) const;
    size_t FindEndTagOf(std::string_view name, size_t from);
    THtmlToken NextInData();
    THtmlToken NextInText();
    THtmlToken TagToken(size_t AAt, size_t AClose);
};

}
