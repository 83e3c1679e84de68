#pragma once

// The paragraph model: the runs of one block or table cell become paragraphs of styled
// fragments, each ended by a paragraph or line break. Line breaks split paragraphs
// where the run keeps them and become spaces where it does not (U+2028 always breaks);
// neighbouring text of equal style from contiguous source text merges into one
// fragment; images and form controls are fragments of their own. Each paragraph takes
// its base direction from its first strong character.

#include "HtmlViewer/Text/LayoutRuns.h"
#include "HtmlViewer/Text/SideRecord.h"
#include "HtmlViewer/Text/TextBackend.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

enum THtmlParagraphBreakKind : uint8_t { mpbParagraph, mpbLineBreak };

struct THtmlParagraphFragmentObject : THtmlInlineObjectFields {
    std::string ImageKey;
};

struct THtmlParagraphFragment {
    // Grouped by alignment (texts, four-byte fields, flags and kinds), as the runs they
    // are made from.
    std::string Text; // never holds CR, LF, U+2028 or U+2029
    std::string FontFamily;
    std::string LinkHref;
    uint64_t SourceNodeId = 0;
    int32_t SourceTextOffset = 0; // UTF-16 units
    int32_t SourceTextLength = 0;
    float TabIntervalPx = 0;
    float TabPositionPx = 0;
    float FontSize = 0;
    TAlphaColor FontColor = 0;
    TAlphaColor BackgroundColor = 0;
    float LineHeight = 0;
    float LetterSpacing = 0;
    THtmlLayoutRunKind Kind = mlrText;
    bool IsEditorPlaceholder = false;
    bool IsTabStop = false;
    THtmlEditorTabAlignment TabAlignment = hetaLeft;
    THtmlEditorTabLeader TabLeader = hetlNone;
    THtmlTextDirectionKind TextDirection = mtdAuto;
    THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
    bool PreserveWhitespace = false;
    bool PreserveLineBreaks = false;
    THtmlFontStyles FontStyles = 0; // bold, italic, underline only
    bool StrikeThrough = false;
    bool NoWrapText = false;
    THtmlWordBreakKind WordBreakKind = mwbNormal;
    THtmlOverflowWrapKind OverflowWrapKind = mowNormal;
    THtmlViewerFormControlKind FormControlKind = hfckNone;

    // The image and form-control fields: the shared empty record for a fragment that has
    // none; MutableObject() gives it a record of its own first.
    const THtmlParagraphFragmentObject& Object() const { return FObject.Get(); }
    THtmlParagraphFragmentObject& MutableObject() { return FObject.Mutable(); }
    bool HasObject() const { return FObject.IsSet(); }

private:
    TSharedSideRecord<THtmlParagraphFragmentObject> FObject;
};

struct THtmlParagraph {
    std::vector<THtmlParagraphFragment> Fragments;
    THtmlParagraphBreakKind BreakKind = mpbParagraph;
    uint64_t BreakSourceNodeId = 0;
    int32_t BreakSourceTextLength = 0;
    THtmlParagraphFragment BreakStyle;
    THtmlTextDirectionKind Direction = mtdAuto;
};

// The paragraphs of one layout handed out a bounded chunk at a time, so that those of a
// long block (a mail of a few hundred thousand lines) are never all alive at once. The
// line layout takes them in order and numbers them across chunks.
class IHtmlParagraphChunks {
public:
    virtual ~IHtmlParagraphChunks() = default;
    // The next paragraphs in order (at least one), valid until the next call or Restart;
    // null when none remain. AMore: whether paragraphs follow this chunk.
    virtual const std::vector<THtmlParagraph>* Next(bool& AMore) = 0;
    // Starts again from the first paragraph (the same paragraphs again).
    virtual void Restart() = 0;
    // A source that can count without making the paragraphs sets ATokens to the sum of
    // EstimatedLayoutTokens over all of them (or a sum of at least ALimit, counting no
    // further) and returns true; the others return false.
    virtual bool CountTokens(size_t /*ALimit*/, size_t& /*ATokens*/) { return false; }
};

// A list already built, as one chunk.
class THtmlParagraphListChunks final : public IHtmlParagraphChunks {
public:
    explicit THtmlParagraphListChunks(const std::vector<THtmlParagraph>& AParagraphs) : FParagraphs(AParagraphs) {}
    const std::vector<THtmlParagraph>* Next(bool& AMore) override
    {
        AMore = false;
        if (FHandedOut || FParagraphs.empty())
            return nullptr;
        FHandedOut = true;
        return &FParagraphs;
    }
    void Restart() override { FHandedOut = false; }

private:
    const std::vector<THtmlParagraph>& FParagraphs;
    bool FHandedOut = false;
};

// The tokens the line layout expects of a fragment: the runs of white space and of other
// characters in its text, the tokens it gives when white space collapses (preserved
// spaces and overlong words give more); 1 for an image or control.
size_t EstimatedLayoutTokens(const THtmlParagraphFragment& AFragment);
// Those of the paragraph's fragments, and 1 for its structural break.
size_t EstimatedLayoutTokens(const THtmlParagraph& AParagraph);

std::vector<THtmlParagraph> BuildParagraphsFromRuns(const std::vector<THtmlLayoutRun>& ARuns);
std::vector<THtmlParagraph> BuildParagraphsFromRun(const THtmlLayoutRun& ARun);
void AppendTextParagraph(std::vector<THtmlParagraph>& AParagraphs, const std::vector<THtmlParagraphFragment>& AFragments,
    THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId, int32_t ABreakSourceTextLength);
// The same, moving the fragments over: AFragments is left empty with its room, for the
// next paragraph.
void AppendTextParagraph(std::vector<THtmlParagraph>& AParagraphs, std::vector<THtmlParagraphFragment>&& AFragments,
    THtmlParagraphBreakKind ABreakKind, uint64_t ABreakSourceNodeId, int32_t ABreakSourceTextLength);
void AssignParagraphBreakStyle(THtmlParagraph& AParagraph, const THtmlLayoutRun& ARun);
// Only no-break spaces with a letter spacing: the room of an inline box's margin or
// padding, as wide as the room only as a fragment of its own (the spacing stands between
// its characters), so never merged with the text or the room beside it.
bool IsInlineBoxRoom(std::string_view AText, float ALetterSpacing);
void AppendTextFragment(std::vector<THtmlParagraphFragment>& AFragments, const std::string& AText,
    const THtmlLayoutRun& ARun, int32_t ASourceOffset);
void AppendImageFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun);
void AppendFormControlFragment(std::vector<THtmlParagraphFragment>& AFragments, const THtmlLayoutRun& ARun);
THtmlTextDirectionKind DetectParagraphDirection(const std::vector<THtmlParagraphFragment>& AFragments);

}
