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
THtmlUnicodeBidiKind TokenUnicodeBidiKind(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment);
int32_t TokenEmbeddingLevelHint(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment,
    const std::string_view* ATokenText);
int32_t TokenBidiContextDepth(const THtmlBidiContext& AContext, const THtmlParagraphFragment& AFragment);

THtmlTextDirectionKind TokenExplicitDirection(const THtmlTextLayoutToken& AToken);
THtmlBidiTokenClass TokenBidiClass(const THtmlTextLayoutToken& AToken);
THtmlTextDirectionKind ResolveLineBaseDirection(const std::vector<THtmlTextLayoutToken>& ATokens,
    THtmlTextDirectionKind AParagraphDirection);
void ResolveTokenBidiLevels(std::vector<THtmlTextLayoutToken>& ATokens, THtmlTextDirectionKind AParagraphDirection);
std::vector<int32_t> BuildVisualTokenOrder(const std::vector<THtmlTextLayoutToken>& ATokens,
    THtmlTextDirectionKind ABaseDirection);

}
