#pragma once

// Text measurement and font resolution: every width and height of text the HTML engine
// uses, the choice of the concrete family that draws a piece of text (CSS lists,
// generic names, substitutes, script and emoji fall-backs, web fonts of the active
// document), and the cutting of text into shaping runs. Texts are UTF-8; sizes are px;
// styles are the THtmlFontStyles set. Measuring goes through the process's text back
// end (TextBackend.h) and may run on any thread.

#include "HtmlViewer/Text/ShapingRunSignature.h"
#include "HtmlViewer/Text/TextBackend.h"

#include <cstdint>
#include <memory>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace HtmlViewer {

// A cache the caller supplies (may be null: nothing is cached). Must be safe for the
// calling thread.
class IHtmlTextMeasureCache {
public:
    virtual ~IHtmlTextMeasureCache() = default;
    virtual bool TryGetValue(const std::string& AKey, float& AValue) = 0;
    virtual void StoreValue(const std::string& AKey, float AValue) = 0;
};

struct THtmlTextShapingRun {
    std::string Text; // bidi formatting characters already removed
    std::string ScriptTag;
    std::string FontFamily; // concrete family; empty = the default family
    THtmlTextDirectionKind TextDirection = mtdLtr; // never mtdAuto
    int32_t ClusterCount = 0;
    bool NeedsComplexShaping = false;
    bool operator==(const THtmlTextShapingRun&) const = default;
};

float MeasureTextWidth(IHtmlTextMeasureCache* ACache, std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily, float ALetterSpacing);
float MeasureShapedTextWidth(IHtmlTextMeasureCache* ACache, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ABaseDirection);
// MeasureShapedTextWidth with the runs already built (BuildTextShapingRuns of the text,
// family list and base direction): the same width without building them again.
float MeasureShapedTextWidthOfRuns(IHtmlTextMeasureCache* ACache, std::string_view AText,
    const std::vector<THtmlTextShapingRun>& ARuns, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily, float ALetterSpacing);
// MeasureTextWidth of a printable ASCII text without a cache, given the back end and
// the family MeasureTextWidth resolves for it (ResolveCanvasFontFamily of the list and
// the text: for printable ASCII outside a web-font scope, of the list alone).
float MeasurePlainAsciiTextWidth(IHtmlTextBackend& ABackend, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, std::string_view ACanvasFamily, float ALetterSpacing);
// Lets the back end measure ahead, together, the texts that MeasureTextWidth is about to
// measure one by one (those of printable ASCII, outside any web-font scope, where the
// list gives every character one family). Changes no result.
void PrefetchTextWidths(const std::vector<std::string_view>& ATexts, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily);
// Whether PrefetchTextWidths can save anything for texts of this style: false outside
// what it measures (inside a web-font scope) and where the back end measures such texts
// one by one as cheaply.
bool TextWidthPrefetchHelps(float AFontSize, THtmlFontStyles AStyles, std::string_view AFontFamily);
float MeasureTextHeight(IHtmlTextMeasureCache* ACache, std::string_view AText, float AMaxWidth, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily);
float MeasureMinContentWidth(IHtmlTextMeasureCache* ACache, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, float ALetterSpacing);
// For each grapheme cluster (bidi controls removed), the width from the start of the
// text to the end of that cluster. One layout per run, not one per prefix.
std::vector<float> MeasureGraphemeAdvances(IHtmlTextMeasureCache* ACache, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, std::string_view AFontFamily, float ALetterSpacing, THtmlTextDirectionKind ABaseDirection);

// The one run BuildTextShapingRuns gives a printable ASCII text in a base direction other
// than rtl outside a web-font scope, in the family ResolveCanvasFontFamily gives the
// list for it (the same for every such text); ARun's strings keep their storage.
void SetPlainAsciiShapingRun(THtmlTextShapingRun& ARun, std::string_view AText, std::string_view ACanvasFamily);
std::vector<THtmlTextShapingRun> BuildTextShapingRuns(std::string_view AText, std::string_view AFontFamily,
    THtmlTextDirectionKind ABaseDirection);
THtmlShapingRunSignature BuildShapingRunSignature(const std::vector<THtmlTextShapingRun>& ARuns,
    THtmlTextDirectionKind ABaseDirection);
// BuildShapingRunSignature of the one run SetPlainAsciiShapingRun makes of a printable
// ASCII text in that family, without making the run.
THtmlShapingRunSignature BuildPlainAsciiShapingRunSignature(std::string_view AText, std::string_view ACanvasFamily,
    THtmlTextDirectionKind ABaseDirection);
// BuildPlainAsciiShapingRunSignature of each request, into AOut (as many); the digests
// of many texts are taken together, which costs less than one by one.
struct THtmlPlainAsciiSignatureRequest {
    std::string_view Text;
    std::string_view CanvasFamily;
    THtmlTextDirectionKind Direction = mtdAuto;
};
void BuildPlainAsciiShapingRunSignatures(std::span<const THtmlPlainAsciiSignatureRequest> ARequests,
    THtmlShapingRunSignature* AOut);
// The signature of two tokens' runs joined into one: the MD5 of both signatures'
// digits with a bar between them.
THtmlShapingRunSignature JoinShapingRunSignatures(const THtmlShapingRunSignature& AFirst,
    const THtmlShapingRunSignature& ASecond);

std::string ScriptOfCodePoint(char32_t ACodePoint);
std::string PrimaryScriptOfText(std::string_view AText);
std::string ScriptOfGrapheme(std::string_view ACluster);
bool IsComplexScript(std::string_view AScriptTag);
bool TextNeedsComplexShaping(std::string_view AText);
bool HasComplexClusters(std::string_view AText);
bool TextContainsEmoji(std::string_view AText);
THtmlTextDirectionKind StrongDirectionOfCodePoint(char32_t ACodePoint);
THtmlTextDirectionKind FirstStrongDirection(std::string_view AText);

bool IsJoinerControl(char32_t ACodePoint);
bool IsImplicitBidiCharacter(char32_t ACodePoint);
bool IsBidiEmbeddingControl(char32_t ACodePoint);
bool IsBidiControl(char32_t ACodePoint);
bool IsUnicodeWhiteSpace(char32_t ACodePoint);
// False when the text certainly holds no bidi formatting character (a quick byte test).
bool MayHoldBidiControl(std::string_view AText);
std::string StripBidiControls(std::string_view AText);
std::string StripBidiEmbeddingControls(std::string_view AText);
bool ContainsOnlyBidiControls(std::string_view AText);
bool ContainsOnlyBidiEmbeddingControls(std::string_view AText);

std::string ResolveCanvasFontFamily(std::string_view AFontFamily, std::string_view AText);
std::string ResolveFontFamily(std::string_view AFontFamily, std::string_view AText);
std::string ResolveFontFamilyList(std::string_view AFontFamily, std::string_view AText);
std::string ScriptFallbackFontFamily(std::string_view AScriptTag);
std::string EmojiFontFamily();
std::string MapGenericFontFamily(std::string_view AName);
std::string FirstAvailableFontFamily(std::initializer_list<std::string_view> ANames);
bool IsFontFamilyAvailable(std::string_view AName);
bool WebFontCoversText(std::string_view AFamily, std::string_view AText);
std::string UnquoteFontFamilyName(std::string_view AName);
inline float CanvasFontSize(float AFontSize)
{
    return AFontSize;
}
// The family handed to the back end: a web family of the active document becomes its
// internal name there; any other name is returned unchanged.
std::string CanvasFontFamily(std::string_view AFamily);

std::string BuildMeasureKey(std::string_view AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily);
std::string BuildWidthKey(std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily, float ALetterSpacing);
std::string BuildHeightKey(std::string_view AText, float AMaxWidth, float AFontSize, THtmlFontStyles AStyles,
    std::string_view AFontFamily);
std::string Md5Hex(std::string_view AData);
// How many MD5 digests this thread has computed (Md5Hex and the keys and signatures built
// on it): a work counter for tests.
uint64_t Md5DigestsOnThisThread();
// Forgets the long texts Md5Hex keeps with their digests (benchmarks that time a mail
// from cold).
void ClearRememberedDigests();

// Forgets the installed-family answers (after the back end changed).
void ResetFontFamilyAnswers();

// A number that changes whenever an answer of family resolution or measurement may
// change: the back end was replaced, the installed-family answers were forgotten, a web
// font was registered or a web-font scope ended. Memos of derived facts (the line
// layout's) are valid only while it stays the same (with the same active scope).
uint64_t FontStateGeneration();
void NoteFontStateChange();

}
