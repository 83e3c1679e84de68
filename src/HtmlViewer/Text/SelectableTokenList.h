#pragma once

// The selectable token of the viewer's text selection and the list that holds a scene's
// tokens in paint order.
//
// The list looks like an array (size, index, iterators in order) but keeps its tokens in
// chunks of a few hundred, each with a shift not yet applied to its tokens. An edit that
// replaces one stretch of a long mail's tokens and moves everything behind it by one
// offset (Enter, a pasted paragraph) rewrites one chunk and adds the offset to the later
// chunks' shifts; a chunk's tokens take the shift the first time anything reads one of
// them, so a reader always sees every token where the layout put it and the cost of an
// edit does not grow with the text behind it.
//
// Reading through a const list may apply a chunk's shift: the list belongs to one thread.
// References stay valid until the next change of the list's length (as for a vector).

#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/TextBackend.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace HtmlViewer {

struct THtmlSelectableTextToken {
    TRectF Rect;
    std::string Text; // a selected object spans offsets 0 to 1
    THtmlTextDirectionKind Direction = mtdAuto; // mtdRtl = right to left; anything else left to right
    uint64_t SourceNodeId = 0; // 0 = not mapped
    int32_t SourceTextOffset = 0;
    int32_t SourceTextLength = 0; // may differ from the length of Text where spaces collapsed
    float CollapsedTrailingWidth = 0;
    float LineOriginX = 0;
    float LineAvailableWidth = 0;
    float FontSize = 0;
    std::string FontFamily;
    TAlphaColor FontColor = 0;
    TAlphaColor BackgroundColor = 0;
    THtmlFontStyles FontStyles = 0;
    bool StrikeThrough = false;
    bool IsObject = false;
    bool IsImage = false;
    std::string ImageUrl;
    bool IsLineBreak = false;
    bool IsEditorPlaceholder = false; // selectable but never copied
    bool StartsTextBlock = false;
};

// Moves a token on the page: its box and the origin of its line.
inline void ShiftSelectableToken(THtmlSelectableTextToken& AToken, float ADx, float ADy)
{
    AToken.Rect = { AToken.Rect.Left + ADx, AToken.Rect.Top + ADy, AToken.Rect.Right + ADx, AToken.Rect.Bottom + ADy };
    AToken.LineOriginX += ADx;
}

class THtmlSelectableTextTokenList {
public:
    using value_type = THtmlSelectableTextToken;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = THtmlSelectableTextToken&;
    using const_reference = const THtmlSelectableTextToken&;

    // Tokens per chunk as a list is filled; an edited chunk splits beyond twice this.
    static constexpr size_t ChunkTokens = 512;

    template <bool AConst> class TIterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = THtmlSelectableTextToken;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<AConst, const THtmlSelectableTextToken&, THtmlSelectableTextToken&>;
        using pointer = std::conditional_t<AConst, const THtmlSelectableTextToken*, THtmlSelectableTextToken*>;
        using TList = std::conditional_t<AConst, const THtmlSelectableTextTokenList, THtmlSelectableTextTokenList>;

        TIterator() = default;
        TIterator(TList* AList, size_t AIndex) : FList(AList), FIndex(AIndex) {}
        operator TIterator<true>() const requires(!AConst) { return { FList, FIndex }; }

        reference operator*() const { return (*FList)[FIndex]; }
        pointer operator->() const { return &(*FList)[FIndex]; }
        reference operator[](difference_type AOffset) const { return (*FList)[FIndex + static_cast<size_t>(AOffset)]; }
        TIterator& operator++() { ++FIndex; return *this; }
        TIterator operator++(int) { TIterator was = *this; ++FIndex; return was; }
        TIterator& operator--() { --FIndex; return *this; }
        TIterator operator--(int) { TIterator was = *this; --FIndex; return was; }
        TIterator& operator+=(difference_type AOffset) { FIndex += static_cast<size_t>(AOffset); return *this; }
        TIterator& operator-=(difference_type AOffset) { FIndex -= static_cast<size_t>(AOffset); return *this; }
        friend TIterator operator+(TIterator AIt, difference_type AOffset) { return AIt += AOffset; }
        friend TIterator operator+(difference_type AOffset, TIterator AIt) { return AIt += AOffset; }
        friend TIterator operator-(TIterator AIt, difference_type AOffset) { return AIt -= AOffset; }
        friend difference_type operator-(const TIterator& A, const TIterator& B)
        {
            return static_cast<difference_type>(A.FIndex) - static_cast<difference_type>(B.FIndex);
        }
        friend bool operator==(const TIterator& A, const TIterator& B) { return A.FIndex == B.FIndex; }
        friend auto operator<=>(const TIterator& A, const TIterator& B) { return A.FIndex <=> B.FIndex; }
        size_t Index() const { return FIndex; }

    private:
        TList* FList = nullptr;
        size_t FIndex = 0;
    };
    using iterator = TIterator<false>;
    using const_iterator = TIterator<true>;

    THtmlSelectableTextTokenList() = default;
    THtmlSelectableTextTokenList(std::initializer_list<THtmlSelectableTextToken> ATokens);
    THtmlSelectableTextTokenList(const THtmlSelectableTextTokenList& AOther);
    THtmlSelectableTextTokenList(THtmlSelectableTextTokenList&& AOther) noexcept;
    THtmlSelectableTextTokenList& operator=(const THtmlSelectableTextTokenList& AOther);
    THtmlSelectableTextTokenList& operator=(THtmlSelectableTextTokenList&& AOther) noexcept;

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }

    // The token at AIndex with every shift applied.
    const THtmlSelectableTextToken& operator[](size_t AIndex) const
    {
        if (AIndex - FCacheStart < FCacheCount)
            return FCacheData[AIndex - FCacheStart];
        return Locate(AIndex);
    }
    THtmlSelectableTextToken& operator[](size_t AIndex)
    {
        if (AIndex - FCacheStart < FCacheCount)
            return FCacheData[AIndex - FCacheStart];
        return Locate(AIndex);
    }
    // The token at AIndex for its text, style and source fields only: its box and line
    // origin may still lack its chunk's shift. For walks that look for a node or a text,
    // so that they leave the shifts behind an edit pending.
    const THtmlSelectableTextToken& SourceAt(size_t AIndex) const
    {
        if (AIndex - FSourceCacheStart < FSourceCacheCount)
            return FSourceCacheData[AIndex - FSourceCacheStart];
        return LocateSource(AIndex);
    }
    const THtmlSelectableTextToken& front() const { return (*this)[0]; }
    THtmlSelectableTextToken& front() { return (*this)[0]; }
    const THtmlSelectableTextToken& back() const { return (*this)[FSize - 1]; }
    THtmlSelectableTextToken& back() { return (*this)[FSize - 1]; }

    iterator begin() { return { this, 0 }; }
    iterator end() { return { this, FSize }; }
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, FSize }; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void clear();
    void reserve(size_t) {}
    void push_back(const THtmlSelectableTextToken& AToken) { emplace_back(AToken); }
    void push_back(THtmlSelectableTextToken&& AToken) { emplace_back(std::move(AToken)); }
    template <typename... TArgs> THtmlSelectableTextToken& emplace_back(TArgs&&... AArgs)
    {
        THtmlSelectableTextToken& token = LastChunkForAppend().emplace_back(std::forward<TArgs>(AArgs)...);
        ++FSize;
        return token;
    }
    void pop_back() { Splice(FSize - 1, FSize, std::vector<THtmlSelectableTextToken> {}, 0, 0); }
    iterator erase(const_iterator AFirst, const_iterator ALast);
    template <typename TInput> iterator insert(const_iterator APosition, TInput AFirst, TInput ALast)
    {
        std::vector<THtmlSelectableTextToken> added(AFirst, ALast);
        Splice(APosition.Index(), APosition.Index(), std::move(added), 0, 0);
        return { this, APosition.Index() };
    }

    // Replaces the tokens [AFrom, ATo) by AAdded and moves every token behind them by
    // (ADx, ADy). Costs the length of the stretch and of one chunk, plus one step per
    // chunk behind it.
    void Splice(size_t AFrom, size_t ATo, std::vector<THtmlSelectableTextToken>&& AAdded, float ADx, float ADy);
    void Splice(size_t AFrom, size_t ATo, THtmlSelectableTextTokenList&& AAdded, float ADx, float ADy);

    // Applies every chunk's shift (nothing a reader sees changes).
    void ApplyShifts() const;
    // Applies every shift and fills each chunk again, as after a load.
    void shrink_to_fit();
    // How many chunks still hold a shift not applied; for tests.
    size_t PendingShiftCount() const;
    std::vector<THtmlSelectableTextToken> ToVector() const;

private:
    struct TChunk {
        std::vector<THtmlSelectableTextToken> Tokens;
        float Dx = 0;
        float Dy = 0;
    };

    THtmlSelectableTextToken& Locate(size_t AIndex) const;
    const THtmlSelectableTextToken& LocateSource(size_t AIndex) const;
    size_t ChunkOf(size_t AIndex) const;
    void ApplyShift(size_t AChunk) const;
    std::vector<THtmlSelectableTextToken>& LastChunkForAppend();
    void ForgetCache() const
    {
        FCacheStart = 0;
        FCacheCount = 0;
        FCacheData = nullptr;
        FSourceCacheStart = 0;
        FSourceCacheCount = 0;
        FSourceCacheData = nullptr;
    }
    void Restart(size_t AChunk);

    mutable std::vector<TChunk> FChunks;
    std::vector<size_t> FStarts; // the index of each chunk's first token
    size_t FSize = 0;
    // The chunk last read, with its shift applied: a walk in order looks up each chunk once.
    mutable size_t FCacheStart = 0;
    mutable size_t FCacheCount = 0;
    mutable THtmlSelectableTextToken* FCacheData = nullptr;
    // The chunk last read, for its source fields: the one above, or one whose shift may
    // still be pending.
    mutable size_t FSourceCacheStart = 0;
    mutable size_t FSourceCacheCount = 0;
    mutable const THtmlSelectableTextToken* FSourceCacheData = nullptr;
};

}
