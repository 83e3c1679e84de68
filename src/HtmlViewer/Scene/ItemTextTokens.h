#pragma once

// The layout tokens of one paint item.
//
// The list looks like a vector of tokens (size, index, iterators, the vector's modifiers,
// and a vector where a caller asks for one) but may hold moves of the item not yet applied
// to its tokens' boxes. An edit moves every item behind it (an Enter, a pasted paragraph,
// a line more in a typed paragraph): each such item records the move in a few bytes
// instead of rewriting a box per word, and its tokens take the moves the first time
// anything reads or changes one of them. Every reader therefore sees the boxes where the
// layout put them and the cost of an edit does not grow with the text behind it.
//
// The moves are applied one after the other, as they came, so that the boxes are those of
// tokens moved at once to the bit (a float sum of two moves could round apart from them,
// and the bounds kept for an item are moved one move at a time). When more moves are
// pending than the list has room for, they are applied before the next is recorded.
//
// Reading through a const list may apply the moves: the list belongs to one thread, like
// the item. size(), empty() and capacity() and SourceAt() never apply them.

#include "HtmlViewer/Text/LayoutTokens.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

namespace HtmlViewer {

class THtmlItemTextTokens {
public:
    using TTokens = std::vector<THtmlTextLayoutToken>;
    using value_type = THtmlTextLayoutToken;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = THtmlTextLayoutToken&;
    using const_reference = const THtmlTextLayoutToken&;
    using iterator = TTokens::iterator;
    using const_iterator = TTokens::const_iterator;

    // Moves the list keeps pending before it applies them.
    static constexpr size_t MaxPendingMoves = 6;

    THtmlItemTextTokens() = default;
    THtmlItemTextTokens(TTokens ATokens) : FTokens(std::move(ATokens)) { }
    THtmlItemTextTokens(std::initializer_list<THtmlTextLayoutToken> ATokens) : FTokens(ATokens) { }
    THtmlItemTextTokens(const THtmlItemTextTokens&) = default;
    THtmlItemTextTokens(THtmlItemTextTokens&& AOther) noexcept
        : FTokens(std::move(AOther.FTokens)), FMoves(AOther.FMoves), FMoveCount(std::exchange(AOther.FMoveCount, 0))
    {
    }
    THtmlItemTextTokens& operator=(const THtmlItemTextTokens&) = default;
    THtmlItemTextTokens& operator=(THtmlItemTextTokens&& AOther) noexcept
    {
        FTokens = std::move(AOther.FTokens);
        FMoves = AOther.FMoves;
        FMoveCount = std::exchange(AOther.FMoveCount, 0);
        return *this;
    }
    THtmlItemTextTokens& operator=(TTokens&& ATokens)
    {
        FTokens = std::move(ATokens);
        FMoveCount = 0;
        return *this;
    }
    THtmlItemTextTokens& operator=(const TTokens& ATokens)
    {
        FTokens = ATokens;
        FMoveCount = 0;
        return *this;
    }
    THtmlItemTextTokens& operator=(std::initializer_list<THtmlTextLayoutToken> ATokens)
    {
        FTokens = ATokens;
        FMoveCount = 0;
        return *this;
    }

    size_t size() const { return FTokens.size(); }
    bool empty() const { return FTokens.empty(); }
    size_t capacity() const { return FTokens.capacity(); }

    // The tokens with every move applied.
    const TTokens& Tokens() const
    {
        Settle();
        return FTokens;
    }
    TTokens& MutableTokens()
    {
        Settle();
        return FTokens;
    }
    operator const TTokens&() const { return Tokens(); }
    operator TTokens&() { return MutableTokens(); }
    operator std::span<const THtmlTextLayoutToken>() const { return Tokens(); }

    const THtmlTextLayoutToken& operator[](size_t AIndex) const { return Tokens()[AIndex]; }
    THtmlTextLayoutToken& operator[](size_t AIndex) { return MutableTokens()[AIndex]; }
    const THtmlTextLayoutToken& front() const { return Tokens().front(); }
    THtmlTextLayoutToken& front() { return MutableTokens().front(); }
    const THtmlTextLayoutToken& back() const { return Tokens().back(); }
    THtmlTextLayoutToken& back() { return MutableTokens().back(); }
    const THtmlTextLayoutToken* data() const { return Tokens().data(); }
    THtmlTextLayoutToken* data() { return MutableTokens().data(); }
    const_iterator begin() const { return Tokens().begin(); }
    const_iterator end() const { return Tokens().end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    iterator begin() { return MutableTokens().begin(); }
    iterator end() { return MutableTokens().end(); }

    // The token at AIndex for its text, style and source fields only: its box may still
    // lack the pending moves. For walks that look for a node or a text.
    const THtmlTextLayoutToken& SourceAt(size_t AIndex) const { return FTokens[AIndex]; }

    void clear()
    {
        FTokens.clear();
        FMoveCount = 0;
    }
    void reserve(size_t ACount) { FTokens.reserve(ACount); }
    void shrink_to_fit() { FTokens.shrink_to_fit(); }
    void push_back(const THtmlTextLayoutToken& AToken) { MutableTokens().push_back(AToken); }
    void push_back(THtmlTextLayoutToken&& AToken) { MutableTokens().push_back(std::move(AToken)); }
    template <typename... TArgs> THtmlTextLayoutToken& emplace_back(TArgs&&... AArgs)
    {
        return MutableTokens().emplace_back(std::forward<TArgs>(AArgs)...);
    }
    void pop_back() { MutableTokens().pop_back(); }
    void resize(size_t ACount) { MutableTokens().resize(ACount); }
    template <typename TInput> void assign(TInput AFirst, TInput ALast)
    {
        FTokens.assign(AFirst, ALast);
        FMoveCount = 0;
    }
    template <typename TInput> iterator insert(const_iterator APosition, TInput AFirst, TInput ALast)
    {
        // The position was taken from the settled list, so nothing moves under it.
        return MutableTokens().insert(APosition, AFirst, ALast);
    }
    iterator insert(const_iterator APosition, const THtmlTextLayoutToken& AToken)
    {
        return MutableTokens().insert(APosition, AToken);
    }
    iterator erase(const_iterator AFirst, const_iterator ALast) { return MutableTokens().erase(AFirst, ALast); }
    iterator erase(const_iterator APosition) { return MutableTokens().erase(APosition); }

    // Moves every token's box by (ADx, ADy), as TranslatePaintItem moves an item's boxes
    // (the left and right edges only for a horizontal move): recorded, applied on the next
    // read.
    void Move(float ADx, float ADy)
    {
        if (ADx == 0 && ADy == 0)
            return;
        if (FTokens.empty())
            return;
        if (FMoveCount == MaxPendingMoves)
            ApplyMoves();
        FMoves[FMoveCount++] = { ADx, ADy };
    }
    // How many moves wait for a reader; for tests.
    size_t PendingMoveCount() const { return FMoveCount; }

    friend bool operator==(const THtmlItemTextTokens& A, const THtmlItemTextTokens& B) = delete;

private:
    struct TMove {
        float Dx = 0;
        float Dy = 0;
    };

    void Settle() const
    {
        if (FMoveCount != 0)
            ApplyMoves();
    }
    void ApplyMoves() const;

    mutable TTokens FTokens;
    mutable std::array<TMove, MaxPendingMoves> FMoves {};
    mutable uint8_t FMoveCount = 0;
};

}
