/*
 * Stores the tokens in FChunks and the index at which each chunk begins in FStarts, which a binary
 * search turns into the chunk for an index. Reads that miss the cached chunk go through Locate,
 * which applies that chunk's pending shift, or LocateSource, which leaves it pending. Appends
 * extend the last chunk, and other changes of length go through Splice, which edits one chunk,
 * adds offsets to later ones and has Restart recount. The caches hold raw pointers into a chunk,
 * so code that moves tokens or changes a shift must call ForgetCache first or before the next
 * read.
 */
#include "HtmlViewer/Text/SelectableTokenList.h"

#include <algorithm>

namespace HtmlViewer {

THtmlSelectableTextTokenList::THtmlSelectableTextTokenList(std::initializer_list<THtmlSelectableTextToken> ATokens)
{
    for (const THtmlSelectableTextToken& token : ATokens)
        push_back(token);
}

// Pending shifts are copied with their chunks. The cache is left at its empty defaults, because
// its pointers would lead into AOther's tokens.
THtmlSelectableTextTokenList::THtmlSelectableTextTokenList(const THtmlSelectableTextTokenList& AOther)
    : FChunks(AOther.FChunks)
    , FStarts(AOther.FStarts)
    , FSize(AOther.FSize)
{
}

THtmlSelectableTextTokenList::THtmlSelectableTextTokenList(THtmlSelectableTextTokenList&& AOther) noexcept
    : FChunks(std::move(AOther.FChunks))
    , FStarts(std::move(AOther.FStarts))
    , FSize(AOther.FSize)
{
    // A moved-from vector has unspecified contents, so AOther is reset to a usable empty list
    // whose cache no longer points at tokens this list now owns.
    AOther.FChunks.clear();
    AOther.FStarts.clear();
    AOther.FSize = 0;
    AOther.ForgetCache();
}

THtmlSelectableTextTokenList& THtmlSelectableTextTokenList::operator=(const THtmlSelectableTextTokenList& AOther)
{
    if (this != &AOther) {
        FChunks = AOther.FChunks;
        FStarts = AOther.FStarts;
        FSize = AOther.FSize;
        ForgetCache();
    }
    return *this;
}

THtmlSelectableTextTokenList& THtmlSelectableTextTokenList::operator=(THtmlSelectableTextTokenList&& AOther) noexcept
{
    if (this != &AOther) {
        FChunks = std::move(AOther.FChunks);
        FStarts = std::move(AOther.FStarts);
        FSize = AOther.FSize;
        ForgetCache();
        AOther.FChunks.clear();
        AOther.FStarts.clear();
        AOther.FSize = 0;
        AOther.ForgetCache();
    }
    return *this;
}

void THtmlSelectableTextTokenList::clear()
{
    FChunks.clear();
    FStarts.clear();
    FSize = 0;
    ForgetCache();
}

// With FStarts 0, 512, 1024 and AIndex 600, the search stops at 1024, position 2, giving chunk 1.
// The list must not be empty: FStarts[0] = 0 is what keeps the subtraction from wrapping.
size_t THtmlSelectableTextTokenList::ChunkOf(size_t AIndex) const
{
    // The last chunk whose first token is at or before AIndex; empty chunks never stay.
    const auto after = std::upper_bound(FStarts.begin(), FStarts.end(), AIndex);
    return static_cast<size_t>(after - FStarts.begin()) - 1;
}

void THtmlSelectableTextTokenList::ApplyShift(size_t AChunk) const
{
    TChunk& chunk = FChunks[AChunk];
    if (chunk.Dx == 0 && chunk.Dy == 0)
        return;
    for (THtmlSelectableTextToken& token : chunk.Tokens)
        ShiftSelectableToken(token, chunk.Dx, chunk.Dy);
    // Zeroed so that the next read does not move the tokens again. The tokens stay at their
    // addresses, so cached pointers survive.
    chunk.Dx = 0;
    chunk.Dy = 0;
}

THtmlSelectableTextToken& THtmlSelectableTextTokenList::Locate(size_t AIndex) const
{
    const size_t c = ChunkOf(AIndex);
    ApplyShift(c);
    FCacheStart = FStarts[c];
    FCacheCount = FChunks[c].Tokens.size();
    FCacheData = FChunks[c].Tokens.data();
    // A shifted chunk serves source reads too, so both caches take it.
    FSourceCacheStart = FCacheStart;
    FSourceCacheCount = FCacheCount;
    FSourceCacheData = FCacheData;
    return FCacheData[AIndex - FCacheStart];
}

const THtmlSelectableTextToken& THtmlSelectableTextTokenList::LocateSource(size_t AIndex) const
{
    const size_t c = ChunkOf(AIndex);
    // Only the source cache is set: operator[] trusts FCacheData to hold shifted tokens, and this
    // chunk's shift may still be pending.
    FSourceCacheStart = FStarts[c];
    FSourceCacheCount = FChunks[c].Tokens.size();
    FSourceCacheData = FChunks[c].Tokens.data();
    return FSourceCacheData[AIndex - FSourceCacheStart];
}

std::vector<THtmlSelectableTextToken>& THtmlSelectableTextTokenList::LastChunkForAppend()
{
    if (FChunks.empty() || FChunks.back().Tokens.size() >= ChunkTokens) {
        FChunks.emplace_back();
        FChunks.back().Tokens.reserve(ChunkTokens);
        // FSize is still the count before the append, hence the index of the new chunk's first
        // token.
        FStarts.push_back(FSize);
        // The cache may hold the chunk a reallocation of the chunk list just moved.
        ForgetCache();
    }
    // The new token arrives in its final position, so a shift left pending here would later move
    // it as well.
    ApplyShift(FChunks.size() - 1);
    std::vector<THtmlSelectableTextToken>& tokens = FChunks.back().Tokens;
    // At full capacity the coming append reallocates the tokens and would leave the cached
    // pointers dangling.
    if (tokens.size() == tokens.capacity())
        ForgetCache();
    return tokens;
}

// Recounts from AChunk on, trusting the starts before it. Chunk sizes 512, 300, 512 with AChunk 1
// give starts 512 and 812 and FSize 1324. AChunk may equal the chunk count after the last chunk
// was erased; then only FSize is set.
void THtmlSelectableTextTokenList::Restart(size_t AChunk)
{
    FStarts.resize(FChunks.size());
    size_t start = AChunk == 0 || AChunk > FChunks.size() ? 0 : FStarts[AChunk - 1] + FChunks[AChunk - 1].Tokens.size();
    for (size_t c = AChunk > FChunks.size() ? 0 : AChunk; c < FChunks.size(); ++c) {
        FStarts[c] = start;
        start += FChunks[c].Tokens.size();
    }
    FSize = start;
}

void THtmlSelectableTextTokenList::Splice(
    size_t AFrom, size_t ATo, std::vector<THtmlSelectableTextToken>&& AAdded, float ADx, float ADy)
{
    ForgetCache();
    if (FChunks.empty()) {
        FChunks.emplace_back();
        FStarts.assign(1, 0);
    }
    // The chunk of the stretch's first token (the last chunk for an append), its shift
    // applied so that it holds final positions only.
    size_t c = AFrom >= FSize ? FChunks.size() - 1 : ChunkOf(AFrom);
    ApplyShift(c);
    std::vector<THtmlSelectableTextToken>& tokens = FChunks[c].Tokens;
    const size_t at = AFrom - FStarts[c];
    // Needs AFrom <= ATo <= FSize. For three chunks of 512 and the stretch 500 to 1100, 12 tokens
    // go from the first chunk, the second is erased whole, and the third loses its first 76.
    size_t remove = ATo - AFrom;
    const size_t here = std::min(remove, tokens.size() - at);
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.begin() + static_cast<std::ptrdiff_t>(at + here));
    remove -= here;
    // The rest of the stretch from the front of the next chunks; their tokens left keep
    // their own shift.
    for (size_t n = c + 1; remove > 0 && n < FChunks.size();) {
        std::vector<THtmlSelectableTextToken>& next = FChunks[n].Tokens;
        const size_t cut = std::min(remove, next.size());
        next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(cut));
        remove -= cut;
        if (next.empty())
            FChunks.erase(FChunks.begin() + static_cast<std::ptrdiff_t>(n));
        else
            ++n;
    }
    std::vector<THtmlSelectableTextToken>& kept = FChunks[c].Tokens;
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(AAdded.begin()),
        std::make_move_iterator(AAdded.end()));
    // Behind the stretch: the rest of this chunk moves now, every later chunk by its shift.
    if (ADx != 0 || ADy != 0) {
        // AAdded still has its old size, since only its elements were moved from. The added tokens
        // are skipped because they already have final positions.
        for (size_t i = at + AAdded.size(); i < kept.size(); ++i)
            ShiftSelectableToken(kept[i], ADx, ADy);
        for (size_t n = c + 1; n < FChunks.size(); ++n) {
            FChunks[n].Dx += ADx;
            FChunks[n].Dy += ADy;
        }
    }
    // Keep chunks between a few tokens and twice the fill size: a long paste splits, and
    // a chunk an edit nearly emptied joins the next.
    if (kept.size() > 2 * ChunkTokens) {
        // 1300 tokens become pieces of 512, 512 and 276. They start with a zero shift, which is
        // right because this chunk's shift was applied above.
        std::vector<TChunk> pieces;
        for (size_t from = 0; from < kept.size(); from += ChunkTokens) {
            const size_t to = std::min(kept.size(), from + ChunkTokens);
            TChunk piece;
            piece.Tokens.reserve(ChunkTokens);
            piece.Tokens.insert(piece.Tokens.end(), std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(from)),
                std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(to)));
            pieces.push_back(std::move(piece));
        }
        FChunks.erase(FChunks.begin() + static_cast<std::ptrdiff_t>(c));
        FChunks.insert(FChunks.begin() + static_cast<std::ptrdiff_t>(c), std::make_move_iterator(pieces.begin()),
            std::make_move_iterator(pieces.end()));
    } else if (kept.size() < ChunkTokens / 8 && c + 1 < FChunks.size()
        && kept.size() + FChunks[c + 1].Tokens.size() <= 2 * ChunkTokens) {
        // Both chunks must hold final positions before they share one shift. With fewer than 64
        // tokens left, 40 join a next chunk of 600, but not one of 1000, as 1040 exceeds 1024.
        ApplyShift(c + 1);
        std::vector<THtmlSelectableTextToken>& next = FChunks[c + 1].Tokens;
        next.insert(next.begin(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
        FChunks.erase(FChunks.begin() + static_cast<std::ptrdiff_t>(c));
    } else if (kept.empty() && FChunks.size() > 1) {
        // Reached when the emptied chunk is the last one, since an empty chunk with a successor
        // joins it above.
        FChunks.erase(FChunks.begin() + static_cast<std::ptrdiff_t>(c));
    }
    if (FChunks.size() == 1 && FChunks[0].Tokens.empty()) {
        clear();
        return;
    }
    Restart(c);
}

void THtmlSelectableTextTokenList::Splice(
    size_t AFrom, size_t ATo, THtmlSelectableTextTokenList&& AAdded, float ADx, float ADy)
{
    std::vector<THtmlSelectableTextToken> added;
    added.reserve(AAdded.size());
    // Iterating goes through operator[], so AAdded's own pending shifts are applied before its
    // tokens are moved out.
    for (THtmlSelectableTextToken& token : AAdded)
        added.push_back(std::move(token));
    Splice(AFrom, ATo, std::move(added), ADx, ADy);
}

THtmlSelectableTextTokenList::iterator THtmlSelectableTextTokenList::erase(const_iterator AFirst, const_iterator ALast)
{
    Splice(AFirst.Index(), ALast.Index(), std::vector<THtmlSelectableTextToken> {}, 0, 0);
    // Iterators hold an index rather than an address, so this one is right however the chunks were
    // rearranged; it equals end() when the tail was erased.
    return { this, AFirst.Index() };
}

void THtmlSelectableTextTokenList::ApplyShifts() const
{
    for (size_t c = 0; c < FChunks.size(); ++c)
        ApplyShift(c);
}

void THtmlSelectableTextTokenList::shrink_to_fit()
{
    THtmlSelectableTextTokenList filled;
    for (size_t c = 0; c < FChunks.size(); ++c) {
        // Applied before the move, because the chunks of the new list start without a shift.
        ApplyShift(c);
        for (THtmlSelectableTextToken& token : FChunks[c].Tokens)
            filled.push_back(std::move(token));
    }
    *this = std::move(filled);
}

size_t THtmlSelectableTextTokenList::PendingShiftCount() const
{
    size_t count = 0;
    // Looks at the chunks directly, as reading tokens would apply the shifts being counted.
    for (const TChunk& chunk : FChunks)
        count += chunk.Dx != 0 || chunk.Dy != 0 ? 1 : 0;
    return count;
}

std::vector<THtmlSelectableTextToken> THtmlSelectableTextTokenList::ToVector() const
{
    std::vector<THtmlSelectableTextToken> tokens;
    tokens.reserve(FSize);
    // Copies through operator[], so no shift is pending afterwards.
    for (const THtmlSelectableTextToken& token : *this)
        tokens.push_back(token);
    return tokens;
}

}
