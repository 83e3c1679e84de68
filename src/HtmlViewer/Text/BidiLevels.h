#pragma once

// Bidirectional text at token granularity: the text inside a token is shaped as a unit
// in its resolved direction, and only the order of the tokens on a line changes. The
// structure follows UAX #9 (explicit embeddings, isolates and overrides; W1-W7; N0;
// N1-N2; I1-I2; L1; L2) applied to one class per token, with the base direction
// resolved per line.
//
// While the line layout cuts tokens it keeps a THtmlBidiContext and stamps each token
// with its context; when a line is finished, ResolveTokenBidiLevels sets the levels and
// BuildVisualTokenOrder gives the left-to-right order.

#include "HtmlViewer/Text/BidiClasses.h"
#include "HtmlViewer/Text/LayoutTokens.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace HtmlViewer {

struct THtmlBidiStackEntry {
    THtmlUnicodeBidiKind UnicodeBidiKind = mubEmbed;
    THtmlTextDirectionKind TextDirection = mtdLtr;
    bool IsIsolate = false;
    int32_t EmbeddingLevel = 0;
};

// The open embeddings of one paragraph (no depth limit) and its direction.
struct THtmlBidiContext {
    std::vector<THtmlBidiStackEntry> Stack;
    THtmlTextDirectionKind ParagraphDirection = mtdAuto;
};

int32_t BaseEmbeddingLevel(THtmlTextDirectionKind ADirection);
THtmlTextDirectionKind LevelDirection(int32_t ALevel);
int32_t NextEmbeddingLevel(int32_t ALevel, THtmlTextDirectionKind ADirection);
THtmlTextDirectionKind BidiClassDirection(THtmlBidiTokenClass AClass);

// For a token made only of embedding, override and isolate controls; ARest is the rest
// of the fragment text after it (FSI looks ahead to its PDI).
void ApplyBidiControlToken(THtmlBidiContext& AContext, std::string_view AToken, std::string_view ARest);
// ATokenText may be null (form controls).
THtmlTextDirectionKind TokenContextDirection(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    const std::string_view* ATokenText);
// The same with the fragment's FragmentTextDirection worked out beforehand: a caller
// that cuts many tokens from one fragment asks for it once, not once per token without
// a strong direction of its own (which would be quadratic in the fragment's length).
THtmlTextDirectionKind TokenContextDirection(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    const std::string_view* ATokenText, THtmlTextDirectionKind AFragmentTextDirection);
// The same from what the token's text gives: ATextStrong is its TokenTextStrongDirection
// (kept with a token cut before, so that the text is not read again).
THtmlTextDirectionKind TokenContextDirectionOfStrong(const THtmlBidiContext& AContext,
    const THtmlParagraphFragment& AFragment, THtmlTextDirectionKind ATextStrong,
    THtmlTextDirectionKind AFragmentTextDirection);
// The first strong direction of a token's text without embedding controls (mtdAuto: none).
THtmlTextDirectionKind TokenTextStrongDirection(std::string_view AText);
// The first strong direction of the fragment's text without embedding controls.
THtmlTextDirectionKind FragmentTextDirection(const THtmlParagraphFragment& AFragment);
THtmlUnicodeBidiKind TokenUnicodeBidiKind(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment);
int32_t TokenEmbeddingLevelHint(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    const std::string_view* ATokenText);
// The same with the token's TokenContextDirection already known.
int32_t TokenEmbeddingLevelHint(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    THtmlTextDirectionKind AContextDirection);
int32_t TokenBidiContextDepth(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment);

THtmlTextDirectionKind TokenExplicitDirection(const THtmlTextLayoutToken& AToken);
THtmlBidiTokenClass TokenBidiClass(const THtmlTextLayoutToken& AToken);
THtmlTextDirectionKind ResolveLineBaseDirection(std::span<const THtmlTextLayoutToken> ATokens,
    THtmlTextDirectionKind AParagraphDirection);
void ResolveTokenBidiLevels(std::span<THtmlTextLayoutToken> ATokens, THtmlTextDirectionKind AParagraphDirection);
// A plain left-to-right token: normal unicode-bidi, no open embedding (level hint and
// context depth 0), and either a text whose code points have none of the classes R,
// AL and AN (ATextHasRtlClasses false: TextHasRtlBidiClasses) or, for an image or form
// control, no rtl direction. On a line made only of such tokens, in a paragraph whose
// direction is not rtl, the base direction is ltr and every token resolves to level 0
// (W7 turns the numbers into L, and every neutral lies between L and L), so the line
// layout leaves the resolution out for it.
bool TextHasRtlBidiClasses(std::string_view AText);
bool IsPlainLtrToken(const THtmlTextLayoutToken& AToken, bool ATextHasRtlClasses);

std::vector<int32_t> BuildVisualTokenOrder(std::span<const THtmlTextLayoutToken> ATokens,
    THtmlTextDirectionKind ABaseDirection);

}
