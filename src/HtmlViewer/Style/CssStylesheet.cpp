/*
 * Keeps a stylesheet's rules indexed by the tag, class or id they need, and finds for an element
 * the rules that may apply, in cascade order. AddRule fills the rule set and its indexes;
 * GetRuleCandidates answers from a memo in the stylesheet, and on a miss CollectRuleCandidates
 * consults a process-wide cache guarded by a mutex. Resolved styles sit in a second bounded cache,
 * whose keys are hashed from the element, its parent's style and, in the cascade form, the matched
 * rules. Digests of parent styles are remembered per thread, so a digest hint must be withdrawn
 * before its style changes.
 */
#include "HtmlViewer/Style/CssStylesheet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/DefaultStyle.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

    // Lists and Order are used only under Lock. Order holds the keys as they went into Lists, one
    // entry per key, so that CollectRuleCandidates can drop the oldest list when the cache
    // outgrows its capacity.
    struct TCandidateRuleCache {
        std::mutex Lock;
        std::unordered_map<std::string, THtmlRuleCandidatesPtr> Lists;
        std::deque<std::string> Order;
    };

    TCandidateRuleCache& CandidateRuleCache()
    {
        // C++ initialises a function-local static once even when several threads arrive together,
        // so stylesheets on different threads share one cache.
        static TCandidateRuleCache cache;
        return cache;
    }

    // Two 64-bit hashes over one byte stream: FNV-1a and a multiplicative variant.
    struct TKeyHash {
        // The finished pair A and B is the whole cache key. The hashed bytes are not kept, so two
        // inputs count as equal when both numbers agree.
        uint64_t A = 0xCBF29CE484222325ull;
        uint64_t B = 0x165667B19E3779F9ull;

        [[gnu::always_inline]] void Byte(uint8_t AByte)
        {
            A = (A ^ AByte) * 0x100000001B3ull;
            B = (B ^ (static_cast<uint64_t>(AByte) + 157)) * 0xC2B2AE3D27D4EB4Full;
        }
        // Eight bytes a step (inline styles and attribute values run to hundreds of
        // bytes on every element of a mail), the rest one by one. Each step is a
        // bijection of the state for a given word, and the shifts carry the high bits
        // of every word into the low bits of the state.
        [[gnu::always_inline]] void Bytes(const void* AData, size_t ALength)
        {
            const auto* p = static_cast<const uint8_t*>(AData);
            size_t i = 0;
            for (; i + 8 <= ALength; i += 8) {
                uint64_t word = 0;
                // memcpy reads the word at any alignment, which a cast pointer would not allow.
                // The word takes the machine's byte order. Eleven bytes become one word step and
                // three Byte steps.
                std::memcpy(&word, p + i, sizeof word);
                A = (A ^ word) * 0x100000001B3ull;
                A ^= A >> 29;
                B = (B + word) * 0xC2B2AE3D27D4EB4Full;
                B ^= B >> 31;
            }
            for (; i < ALength; ++i)
                Byte(p[i]);
        }
        // One step for the four bytes; the bit above them tells an Int from a Byte.
        [[gnu::always_inline]] void Int(int32_t AValue)
        {
            // Going through uint32_t stops sign extension: -1 becomes 0xFFFFFFFF and, with bit 32
            // set, 0x1FFFFFFFF. Widened directly it would be 64 ones, and the marker bit would be
            // lost among them.
            const uint64_t word = static_cast<uint64_t>(static_cast<uint32_t>(AValue)) | (1ull << 32);
            A = (A ^ word) * 0x100000001B3ull;
            A ^= A >> 29;
            B = (B + word) * 0xC2B2AE3D27D4EB4Full;
            B ^= B >> 31;
        }
        [[gnu::always_inline]] void Text(std::string_view AText)
        {
            // The length goes first so that neighbouring texts cannot slide into each other: "ab"
            // then "c" feeds 2, ab, 1, c, while "a" then "bc" feeds 1, a, 2, bc. An empty text
            // still feeds its zero length.
            Int(static_cast<int32_t>(AText.size()));
            Bytes(AText.data(), AText.size());
        }
        [[gnu::always_inline]] void Feed(bool AValue) { Byte(AValue ? 1 : 0); }
        [[gnu::always_inline]] void Feed(uint8_t AValue) { Byte(AValue); }
        [[gnu::always_inline]] void Feed(int32_t AValue) { Int(AValue); }
        [[gnu::always_inline]] void Feed(uint32_t AValue) { Int(static_cast<int32_t>(AValue)); }
        [[gnu::always_inline]] void Feed(float AValue)
        {
            // The bit pattern is hashed, so 1.5f and 1.25f stay apart where a cast to int would
            // give 1 for both. It also means that 0.0f and -0.0f compare equal but hash
            // differently.
            uint32_t bits = 0;
            std::memcpy(&bits, &AValue, sizeof bits);
            Int(static_cast<int32_t>(bits));
        }
        // Only the low eight bits of the enumerator are hashed, so this suits enums with values
        // from 0 to 255; 1 and 257 would hash alike.
        template <typename E>
            requires std::is_enum_v<E>
        [[gnu::always_inline]] void Feed(E AValue) { Byte(static_cast<uint8_t>(AValue)); }
        [[gnu::always_inline]] void Feed(const THtmlIntrinsicSizeSpec& ASpec)
        {
            Feed(ASpec.Kind);
            Feed(ASpec.LimitPx);
            Feed(ASpec.LimitPercent);
            Feed(ASpec.HasPercentLimit);
        }
        // The length is fixed by the array's type, so no count is fed, unlike for the vector
        // below.
        template <typename T, size_t N>
        [[gnu::always_inline]] void Feed(const std::array<T, N>& AValues)
        {
            for (const T& value : AValues)
                Feed(value);
        }
        [[gnu::always_inline]] void Feed(const std::vector<THtmlLinearGradientStop>& AStops)
        {
            Int(static_cast<int32_t>(AStops.size()));
            for (const auto& stop : AStops) {
                Feed(stop.Color);
                Feed(stop.Offset);
            }
        }
    };

    // FeedKeyAttributes hashes one value per name, in this order. An attribute that affects an
    // element's style but is neither listed here nor fed by FeedUserAgentFacts would let two
    // elements that differ only in it share a cached style. Positions are stored as uint8_t, which
    // allows at most 256 names.
    constexpr std::string_view KeyAttributes[] = { "id", "class", "style", "align", "dir", "bgcolor", "color",
        "width", "min-width", "max-width", "height", "min-height", "max-height", "border", "background",
        "background-image", "data-bg", "data-background", "face", "size", "valign", "cellpadding", "cellspacing",
        "leftmargin", "rightmargin", "topmargin", "bottommargin", "marginwidth", "marginheight", "type" };

    // Strings and string lists are left to ComputeParentDigest. Values go in without names, so
    // their order is part of the digest. A new style field that children can inherit or read has
    // to be fed too: two parents differing only in an unfed field would get one digest, and their
    // children would share cached styles.
    void FeedScalars(TKeyHash& AHash, const THtmlResolvedStyle& AStyle)
    {
    AHash.Feed(AStyle.Display);
    AHash.Feed(AStyle.IsInlineBlock);
    AHash.Feed(AStyle.ReplacedIsBlock);
    AHash.Feed(AStyle.FontSize);
    AHash.Feed(AStyle.FontSizeFromLegacyFontTag);
    AHash.Feed(AStyle.FontColor);
    AHash.Feed(AStyle.BackgroundColor);
    AHash.Feed(AStyle.HasLinearGradient);
    AHash.Feed(AStyle.LinearGradientAngleDeg);
    AHash.Feed(AStyle.LinearGradientStops);
    AHash.Feed(AStyle.HasShadow);
    AHash.Feed(AStyle.Bold);
    AHash.Feed(AStyle.Italic);
    AHash.Feed(AStyle.Underline);
    AHash.Feed(AStyle.StrikeThrough);
    AHash.Feed(AStyle.Monospace);
    AHash.Feed(AStyle.PreserveWhitespace);
    AHash.Feed(AStyle.PreserveLineBreaks);
    AHash.Feed(AStyle.NoWrapText);
    AHash.Feed(AStyle.LetterSpacing);
    AHash.Feed(AStyle.HeadingLevel);
    AHash.Feed(AStyle.LineHeight);
    AHash.Feed(AStyle.LineHeightIsUnitless);
    AHash.Feed(AStyle.LineHeightMultiplier);
    AHash.Feed(AStyle.MarginTop);
    AHash.Feed(AStyle.MarginBottom);
    AHash.Feed(AStyle.MarginLeft);
    AHash.Feed(AStyle.MarginRight);
    AHash.Feed(AStyle.MarginLeftAuto);
    AHash.Feed(AStyle.MarginRightAuto);
    AHash.Feed(AStyle.PaddingLeft);
    AHash.Feed(AStyle.PaddingTop);
    AHash.Feed(AStyle.PaddingRight);
    AHash.Feed(AStyle.PaddingBottom);
    AHash.Feed(AStyle.PaddingLeftPercent);
    AHash.Feed(AStyle.PaddingTopPercent);
    AHash.Feed(AStyle.PaddingRightPercent);
    AHash.Feed(AStyle.PaddingBottomPercent);
    AHash.Feed(AStyle.BorderColor);
    AHash.Feed(AStyle.BorderWidth);
    AHash.Feed(AStyle.BorderDashed);
    AHash.Feed(AStyle.BorderEdges);
    AHash.Feed(AStyle.BorderSideWidths);
    AHash.Feed(AStyle.BorderSideColors);
    AHash.Feed(AStyle.BoxSizingKind);
    AHash.Feed(AStyle.WidthIntrinsicSize);
    AHash.Feed(AStyle.MinWidthIntrinsicSize);
    AHash.Feed(AStyle.MaxWidthIntrinsicSize);
    AHash.Feed(AStyle.MinWidthPx);
    AHash.Feed(AStyle.MinWidthPercent);
    AHash.Feed(AStyle.WidthPx);
    AHash.Feed(AStyle.WidthPercent);
    AHash.Feed(AStyle.MaxWidthPx);
    AHash.Feed(AStyle.MaxWidthPercent);
    AHash.Feed(AStyle.HeightIntrinsicSize);
    AHash.Feed(AStyle.MinHeightIntrinsicSize);
    AHash.Feed(AStyle.MaxHeightIntrinsicSize);
    AHash.Feed(AStyle.HeightPx);
    AHash.Feed(AStyle.MinHeightPx);
    AHash.Feed(AStyle.MaxHeightPx);
    AHash.Feed(AStyle.HasMaxHeightPx);
    AHash.Feed(AStyle.HasAspectRatio);
    AHash.Feed(AStyle.AspectRatioWidth);
    AHash.Feed(AStyle.AspectRatioHeight);
    AHash.Feed(AStyle.BorderRadius);
    AHash.Feed(AStyle.TextIndent);
    AHash.Feed(AStyle.ListStyleType);
    AHash.Feed(AStyle.OverflowHidden);
    AHash.Feed(AStyle.VisibilityHidden);
    AHash.Feed(AStyle.Opacity);
    AHash.Feed(AStyle.HasTransform);
    AHash.Feed(AStyle.TransformTranslateX);
    AHash.Feed(AStyle.TransformTranslateY);
    AHash.Feed(AStyle.TransformScaleX);
    AHash.Feed(AStyle.TransformScaleY);
    AHash.Feed(AStyle.TransformRotationDeg);
    AHash.Feed(AStyle.TransformOriginX);
    AHash.Feed(AStyle.TransformOriginY);
    AHash.Feed(AStyle.TransformOriginXIsPercent);
    AHash.Feed(AStyle.TransformOriginYIsPercent);
    AHash.Feed(AStyle.TransformSkewXDeg);
    AHash.Feed(AStyle.TransformSkewYDeg);
    AHash.Feed(AStyle.HasFilter);
    AHash.Feed(AStyle.FilterBlurPx);
    AHash.Feed(AStyle.FilterBrightness);
    AHash.Feed(AStyle.FilterGrayscale);
    AHash.Feed(AStyle.IsolationIsolate);
    AHash.Feed(AStyle.HasClipPathInset);
    AHash.Feed(AStyle.ClipPathInsetTop);
    AHash.Feed(AStyle.ClipPathInsetRight);
    AHash.Feed(AStyle.ClipPathInsetBottom);
    AHash.Feed(AStyle.ClipPathInsetLeft);
    AHash.Feed(AStyle.ClipPathInsetTopIsPercent);
    AHash.Feed(AStyle.ClipPathInsetRightIsPercent);
    AHash.Feed(AStyle.ClipPathInsetBottomIsPercent);
    AHash.Feed(AStyle.ClipPathInsetLeftIsPercent);
    AHash.Feed(AStyle.BackgroundSize);
    AHash.Feed(AStyle.BackgroundRepeat);
    AHash.Feed(AStyle.HasBackgroundWidthPercent);
    AHash.Feed(AStyle.HasBackgroundHeightPercent);
    AHash.Feed(AStyle.BackgroundWidthPercent);
    AHash.Feed(AStyle.BackgroundHeightPercent);
    AHash.Feed(AStyle.BackgroundWidthPx);
    AHash.Feed(AStyle.BackgroundHeightPx);
    AHash.Feed(AStyle.BackgroundPositionX);
    AHash.Feed(AStyle.BackgroundPositionY);
    AHash.Feed(AStyle.HasBackgroundPositionXPercent);
    AHash.Feed(AStyle.HasBackgroundPositionYPercent);
    AHash.Feed(AStyle.HasBackgroundPositionXPx);
    AHash.Feed(AStyle.HasBackgroundPositionYPx);
    AHash.Feed(AStyle.BackgroundPositionXPercent);
    AHash.Feed(AStyle.BackgroundPositionYPercent);
    AHash.Feed(AStyle.BackgroundPositionXPx);
    AHash.Feed(AStyle.BackgroundPositionYPx);
    AHash.Feed(AStyle.ObjectFit);
    AHash.Feed(AStyle.ObjectPositionX);
    AHash.Feed(AStyle.ObjectPositionY);
    AHash.Feed(AStyle.HasObjectPositionXPercent);
    AHash.Feed(AStyle.HasObjectPositionYPercent);
    AHash.Feed(AStyle.HasObjectPositionXPx);
    AHash.Feed(AStyle.HasObjectPositionYPx);
    AHash.Feed(AStyle.ObjectPositionXPercent);
    AHash.Feed(AStyle.ObjectPositionYPercent);
    AHash.Feed(AStyle.ObjectPositionXPx);
    AHash.Feed(AStyle.ObjectPositionYPx);
    AHash.Feed(AStyle.FloatKind);
    AHash.Feed(AStyle.ClearKind);
    AHash.Feed(AStyle.PositionKind);
    AHash.Feed(AStyle.PositionLeftPx);
    AHash.Feed(AStyle.PositionTopPx);
    AHash.Feed(AStyle.PositionRightPx);
    AHash.Feed(AStyle.PositionBottomPx);
    AHash.Feed(AStyle.HasPositionLeft);
    AHash.Feed(AStyle.HasPositionTop);
    AHash.Feed(AStyle.HasPositionRight);
    AHash.Feed(AStyle.HasPositionBottom);
    AHash.Feed(AStyle.ZIndex);
    AHash.Feed(AStyle.IsFlexContainer);
    AHash.Feed(AStyle.FlexDirection);
    AHash.Feed(AStyle.FlexWrap);
    AHash.Feed(AStyle.FlexGap);
    AHash.Feed(AStyle.FlexJustify);
    AHash.Feed(AStyle.FlexAlignItems);
    AHash.Feed(AStyle.FlexGrow);
    AHash.Feed(AStyle.FlexShrink);
    AHash.Feed(AStyle.FlexBasisIntrinsicSize);
    AHash.Feed(AStyle.FlexBasisPx);
    AHash.Feed(AStyle.FlexBasisPercent);
    AHash.Feed(AStyle.FlexOrder);
    AHash.Feed(AStyle.HasFlexAlignSelf);
    AHash.Feed(AStyle.FlexAlignSelf);
    AHash.Feed(AStyle.IsGridContainer);
    AHash.Feed(AStyle.GridAlignContent);
    AHash.Feed(AStyle.GridJustifyItems);
    AHash.Feed(AStyle.GridAutoFlow);
    AHash.Feed(AStyle.GridAutoFlowDense);
    AHash.Feed(AStyle.GridColumnGap);
    AHash.Feed(AStyle.GridRowGap);
    AHash.Feed(AStyle.GridColumnStart);
    AHash.Feed(AStyle.GridColumnEnd);
    AHash.Feed(AStyle.GridColumnEndIsSpan);
    AHash.Feed(AStyle.GridColumnSpan);
    AHash.Feed(AStyle.GridRowStart);
    AHash.Feed(AStyle.GridRowEnd);
    AHash.Feed(AStyle.GridRowEndIsSpan);
    AHash.Feed(AStyle.GridRowSpan);
    AHash.Feed(AStyle.HasGridJustifySelf);
    AHash.Feed(AStyle.GridJustifySelf);
    AHash.Feed(AStyle.TextAlign);
    AHash.Feed(AStyle.TextDirection);
    AHash.Feed(AStyle.UnicodeBidiKind);
    AHash.Feed(AStyle.VerticalAlign);
    AHash.Feed(AStyle.VerticalAlignGiven);
    AHash.Feed(AStyle.MarginTopQuirky);
    AHash.Feed(AStyle.MarginBottomQuirky);
    AHash.Feed(AStyle.TextTransform);
    AHash.Feed(AStyle.WordBreakKind);
    AHash.Feed(AStyle.OverflowWrapKind);
    AHash.Feed(AStyle.BorderCollapse);
    AHash.Feed(AStyle.BorderSpacing);
    AHash.Feed(AStyle.TableLayoutFixed);
    AHash.Feed(AStyle.IsTableHeader);
    }

    // The digest of a whole parent style except LinkHref, fed into cascade keys in its
    // place.
    using TParentDigest = THtmlStyleDigest;

    // Counts full hashes of a parent style on this thread; answers from the hint or the memo do
    // not raise it.
    thread_local uint64_t ParentDigestComputations = 0;

    // The parent style a caller holds unchanged with its digest (SetCascadeParentDigestHint).
    thread_local const THtmlResolvedStyle* HintStyle = nullptr;
    // Has a meaning only while HintStyle is not null; SetCascadeParentDigestHint writes the two
    // together.
    thread_local TParentDigest HintDigest;

    TParentDigest ComputeParentDigest(const THtmlResolvedStyle& AParentStyle)
    {
        ++ParentDigestComputations;
        TKeyHash hash;
        const THtmlResolvedStyle& p = AParentStyle;
        for (const std::string* text : { &p.FontFamily, &p.BackgroundImageUrl, &p.GridTemplateColumnsText,
                 &p.GridTemplateRowsText, &p.GridTemplateAreasText, &p.GridAutoColumnsText, &p.GridAutoRowsText,
                 &p.GridAreaName })
            hash.Text(*text);
        // The counts mark where each list ends. Without them, moving the last name to the front of
        // the values would leave the hashed stream unchanged.
        hash.Int(static_cast<int32_t>(p.CustomPropertyNames.size()));
        for (const std::string& name : p.CustomPropertyNames)
            hash.Text(name);
        hash.Int(static_cast<int32_t>(p.CustomPropertyValues.size()));
        for (const std::string& value : p.CustomPropertyValues)
            hash.Text(value);
        FeedScalars(hash, p);
        return { hash.A, hash.B };
    }

    // Hashing a parent style byte by byte (over a kilobyte) on every look-up was most
    // of the cascade's cost, while the siblings of a parent all pass the same style.
    // The digests of the last few parent styles are kept with a copy of each style;
    // a parent equal in every field to a kept one takes its digest, anything else is
    // hashed afresh.
    struct TParentDigestMemo {
        // The slots form a ring: a fifth distinct parent overwrites the oldest of the four. An
        // empty optional marks a slot not filled yet, which the search skips before comparing.
        static constexpr size_t Size = 4;
        std::array<std::optional<THtmlResolvedStyle>, Size> Styles;
        std::array<TParentDigest, Size> Digests;
        size_t Next = 0;
    };

    TParentDigest ParentDigest(const THtmlResolvedStyle& AParentStyle)
    {
        // The hint is matched by address alone, without a look at the contents. With no hint
        // HintStyle is null, which the address of a reference never equals.
        if (&AParentStyle == HintStyle)
            return HintDigest;
        thread_local TParentDigestMemo memo;
        for (size_t i = 0; i < TParentDigestMemo::Size; ++i)
            if (memo.Styles[i].has_value() && *memo.Styles[i] == AParentStyle)
                return memo.Digests[i];
        const TParentDigest digest = ComputeParentDigest(AParentStyle);
        // The style is copied because the caller's object may change or end before the next
        // look-up. Style and digest must go into the same slot before Next moves on: with Next at
        // 3 this miss fills slot 3 and the following one slot 0.
        memo.Styles[memo.Next] = AParentStyle;
        memo.Digests[memo.Next] = digest;
        memo.Next = (memo.Next + 1) % TParentDigestMemo::Size;
        return digest;
    }

    // The key attributes' values as THtmlNode::Attr gives them (the first attribute of
    // a name, trimmed; empty when missing), found in one pass over the attributes
    // instead of one scan and one copy per name.
    void FeedKeyAttributes(TKeyHash& AHash, const THtmlNode* ANode)
    {
        constexpr size_t count = std::size(KeyAttributes);
        // The key attributes by the length of their names, so that each attribute is
        // compared with the few names of its own length only.
        constexpr size_t longest = [] {
            size_t length = 0;
            for (std::string_view name : KeyAttributes)
                length = std::max(length, name.size());
            return length;
        }();
        // Built once and only read afterwards. Slot n lists the positions of the names that are n
        // characters long: slot 2 holds id, and slot 5 holds class, style, align, color and width,
        // so an attribute called "title" costs five comparisons instead of one per key name.
        static const std::array<std::vector<uint8_t>, longest + 1> byLength = [] {
            std::array<std::vector<uint8_t>, longest + 1> table;
            for (size_t k = 0; k < count; ++k)
                table[KeyAttributes[k].size()].push_back(static_cast<uint8_t>(k));
            return table;
        }();
        std::array<const std::string*, count> values {};
        if (ANode != nullptr) {
            for (int i = 0; i < ANode->Attributes.Count(); ++i) {
                const THtmlAttribute& attribute = ANode->Attributes[i];
                // The table has no slot beyond the longest name, so this test also keeps the index
                // below in range.
                if (attribute.Name.size() > longest)
                    continue;
                for (uint8_t k : byLength[attribute.Name.size()])
                    if (FastSameText(attribute.Name, KeyAttributes[k])) {
                        // A repeated attribute is ignored once the first has been noted. The break
                        // can follow because the key names are all different, so an attribute
                        // matches one of them at most.
                        if (values[k] == nullptr)
                            values[k] = &attribute.Value;
                        break;
                    }
            }
        }
        // Walking the names rather than the attributes makes the hash independent of the order in
        // the markup: an id written before or after a class gives the same key. A missing
        // attribute feeds a zero length, just like one with an empty value.
        for (const std::string* value : values)
            AHash.Text(value != nullptr ? Velmora::Core::Trim(*value) : std::string_view());
    }

    void FeedElementAndParent(TKeyHash& AHash, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle)
    {
        // Lower-casing gives TD and td one key. A null node feeds an empty name and empty
        // attributes, so its key depends on the parent style alone.
        AHash.Text(ANode != nullptr ? AsciiLower(ANode->TagName) : std::string());
        FeedKeyAttributes(AHash, ANode);
        const TParentDigest digest = ParentDigest(AParentStyle);
        AHash.Bytes(&digest.A, sizeof digest.A);
        AHash.Bytes(&digest.B, sizeof digest.B);
    }

}

const std::vector<int>* THtmlCssStylesheet::TKeyIndex::Find(const std::string& AKey) const
{
    // Add files keys in lower case but the search does not change case, so the caller must pass a
    // lowered key, as CollectRuleCandidates does. Null means that no rule was filed under the key.
    auto found = Positions.find(AKey);
    return found == Positions.end() ? nullptr : &Lists[found->second];
}

void THtmlCssStylesheet::TKeyIndex::Add(const std::string& AKey, int AIndex)
{
    if (AKey.empty())
        return;
    std::string key = AsciiLower(AKey);
    // Keys.size() is the slot a new key will take, and the two additions below create that slot in
    // Keys and Lists alike. For a known key emplace changes nothing and position leads to the old
    // slot, so rules with one key gather in one list, in the order they were added.
    auto [position, inserted] = Positions.emplace(key, Keys.size());
    if (inserted) {
        Keys.push_back(key);
        Lists.emplace_back();
    }
    Lists[position->second].push_back(AIndex);
}

// Each call adds one entry to Rules, Tokens, AncestorKeys, DecidedByKey and SelectorGroup, so one
// index addresses the same rule in all of them. The index also serves as source order in
// CascadesBefore, so rules have to be added in the order in which they are to cascade.
void THtmlCssStylesheet::AddRule(const THtmlCssRule& ARule)
{
    // A set shared with copies stays as they saw it: the first addition copies it.
    if (FSet.use_count() > 1)
        FSet = std::make_shared<TRuleSet>(*FSet);
    // The memoized lists were collected before this addition and could lack the new rule.
    FCandidateMemo.clear();
    TRuleSet& set = *FSet;
    set.Rules.push_back(ARule);
    // The test is on the stored copy: a rule that arrives with a declaration block keeps it, and
    // ARule itself is left unchanged.
    if (set.Rules.back().Declarations == nullptr)
        set.Rules.back().Declarations = SharedCssDeclarationBlock(ARule.StyleText, true);
    set.Tokens.push_back(TokenizeComplexSelector(ARule.Selector));
    set.AncestorKeys.emplace_back();
    SelectorAncestorKeys(set.Tokens.back(), set.AncestorKeys.back());
    set.DecidedByKey.push_back(SelectorDependsOnlyOnKeys(set.Tokens.back()));
    // Rules with the same token sequence get the same group number. The separator keeps the tokens
    // "a", "b" apart from a single "ab". The map's size is read before the insertion, so numbers
    // start at 0: the selectors p, .a, p get 0, 1, 0.
    std::string joined;
    for (const std::string& token : set.Tokens.back()) {
        joined += token;
        joined += '\x1f';
    }
    auto group = set.SelectorGroups.emplace(std::move(joined), static_cast<int>(set.SelectorGroups.size())).first;
    set.SelectorGroup.push_back(group->second);
    IndexRule(set.Rules.back(), static_cast<int>(set.Rules.size()) - 1);
}

// Files the rule under one key that an element must have for the rule to apply. The joined keys
// put a bar between tag and name, and CollectRuleCandidates has to build its look-up keys the same
// way.
void THtmlCssStylesheet::IndexRule(const THtmlCssRule& ARule, int AIndex)
{
    TRuleSet& set = *FSet;
    switch (ARule.SelectorKind) {
    case mskTag:
        set.TagRules.Add(ARule.TagName, AIndex);
        break;
    case mskClass:
        set.ClassRules.Add(ARule.ClassName, AIndex);
        break;
    case mskId:
        set.IdRules.Add(ARule.IdName, AIndex);
        break;
    case mskTagClass:
        // TKeyIndex::Add drops empty keys, but a joined key such as "|big" is not empty, so both
        // halves are tested here.
        if (!ARule.TagName.empty() && !ARule.ClassName.empty())
            set.TagClassRules.Add(ARule.TagName + "|" + ARule.ClassName, AIndex);
        break;
    case mskTagId:
        if (!ARule.TagName.empty() && !ARule.IdName.empty())
            set.TagIdRules.Add(ARule.TagName + "|" + ARule.IdName, AIndex);
        break;
    case mskUniversal:
    case mskComplex:
        // These rules have no key to look up, so every element gets them as candidates and
        // matching decides.
        set.UniversalRules.push_back(AIndex);
        break;
    }
}

// Lower specificity comes first and the index breaks ties, so when declarations are applied in
// this order the later ones win. With specificities 10, 1, 10 for rules 0, 1, 2 the order is 1, 0,
// 2. Different indexes never compare as equal, so the sort has exactly one result.
bool THtmlCssStylesheet::CascadesBefore(int A, int B) const
{
    int sa = FSet->Rules[static_cast<size_t>(A)].Specificity;
    int sb = FSet->Rules[static_cast<size_t>(B)].Specificity;
    return sa != sb ? sa < sb : A < B;
}

THtmlCandidateList THtmlCssStylesheet::GetCandidateRuleIndexes(const THtmlNode* ANode) const
{
    THtmlRuleCandidatesPtr candidates = GetRuleCandidates(ANode);
    // Indexes lies inside the shared object, so its address is handed over together with the
    // pointer that owns it.
    return THtmlCandidateList(candidates, &candidates->Indexes);
}

// The result is never null: a null node gets a shared empty object. Although const, the method
// writes FCandidateMemo without a lock, so one stylesheet must not be queried from two threads at
// once.
THtmlRuleCandidatesPtr THtmlCssStylesheet::GetRuleCandidates(const THtmlNode* ANode) const
{
    static const THtmlRuleCandidatesPtr empty = std::make_shared<const THtmlRuleCandidates>();
    if (ANode == nullptr)
        return empty;
    // The memo's key: the node's kind, its tag name and the values Attr gives (the
    // first attribute of each name, trimmed), the first two with their lengths.
    auto attributeView = [&](std::string_view AName) {
        int index = ANode->Attributes.IndexOfName(AName);
        return index < 0 ? std::string_view() : Velmora::Core::Trim(ANode->Attributes[index].Value);
    };
    const std::string_view rawId = attributeView("id");
    const std::string_view rawClass = attributeView("class");
    // For kind 1, tag td, id x and class "a b" the key is "12:td1:xa b". The class needs no length
    // because it ends the key. Names go in as written, so TD and td take separate entries.
    std::string memoKey;
    memoKey.reserve(ANode->TagName.size() + rawId.size() + rawClass.size() + 24);
    memoKey.append(1, static_cast<char>('0' + ANode->Kind));
    memoKey.append(std::to_string(ANode->TagName.size())).append(1, ':').append(ANode->TagName);
    memoKey.append(std::to_string(rawId.size())).append(1, ':').append(rawId);
    memoKey.append(rawClass);
    auto memoized = FCandidateMemo.find(memoKey);
    if (memoized != FCandidateMemo.end())
        return memoized->second;
    THtmlRuleCandidatesPtr list = CollectRuleCandidates(ANode);
    // Bounded like the shared cache: a mail of endless distinct class attributes starts
    // the memo over instead of growing it.
    if (FCandidateMemo.size() >= CandidateRuleCacheCapacity)
        FCandidateMemo.clear();
    FCandidateMemo.emplace(std::move(memoKey), list);
    return list;
}

// Runs on a memo miss and expects a node that is not null. It gathers the rules filed under the
// element's tag, id and classes, sorts them, and splits them into Matched, which is settled by
// those three values, and ToMatch, which still has to be tested against each element.
THtmlRuleCandidatesPtr THtmlCssStylesheet::CollectRuleCandidates(const THtmlNode* ANode) const
{
    std::string tag = AsciiLower(ANode->TagName);
    std::string id = AsciiLower(ANode->Attr("id"));
    std::string classText = AsciiLower(ANode->Attr("class"));
    std::string cacheKey;
    // The key names the rules only through the namespace, so stylesheets sharing one must hold the
    // same rules in the same order; otherwise cached indexes would point at other rules. An empty
    // namespace leaves cacheKey empty, which also skips the store at the end.
    if (!FCacheNamespace.empty()) {
        cacheKey = FCacheNamespace + "|" + tag + "|" + id + "|" + classText;
        TCandidateRuleCache& cache = CandidateRuleCache();
        // The lock ends with this block, so collecting runs unlocked. Two threads may build the
        // same list at once; the emplace at the end keeps the first.
        std::lock_guard lock(cache.Lock);
        auto found = cache.Lists.find(cacheKey);
        if (found != cache.Lists.end())
            return found->second;
    }
    const TRuleSet& set = *FSet;
    auto candidates = std::make_shared<THtmlRuleCandidates>();
    std::vector<int>& collected = candidates->Indexes;
    // A class attribute such as "a a" looks up the same list twice; the set lets each rule in
    // once.
    std::unordered_set<int> seen;
    auto append = [&](const std::vector<int>* AList) {
        if (AList == nullptr)
            return;
        for (int index : *AList)
            if (seen.insert(index).second)
                collected.push_back(index);
    };
    append(&set.UniversalRules);
    append(set.TagRules.Find(tag));
    if (!id.empty()) {
        append(set.IdRules.Find(id));
        append(set.TagIdRules.Find(tag + "|" + id));
    }
    size_t start = 0;
    // Running i up to the size itself closes the last name without extra code. For "a  b" the name
    // a is taken at i = 1, the second space at i = 2 gives nothing because start is also 2, and b
    // is taken at i = 4.
    for (size_t i = 0; i <= classText.size(); ++i) {
        if (i < classText.size() && classText[i] != ' ')
            continue;
        if (i > start) {
            std::string name = classText.substr(start, i - start);
            append(set.ClassRules.Find(name));
            append(set.TagClassRules.Find(tag + "|" + name));
        }
        start = i + 1;
    }
    // The rules arrive index by index, not in cascade order. The split below goes through them
    // once, so Matched and ToMatch both keep the sorted order.
    std::sort(collected.begin(), collected.end(), [&](int a, int b) { return CascadesBefore(a, b); });
    // The rules decided by the key are matched here, once for every element with this
    // tag, id and class attribute.
    TKeyHash matchedHash;
    for (int index : collected) {
        if (!set.DecidedByKey[static_cast<size_t>(index)]) {
            candidates->ToMatch.push_back(index);
        } else if (MatchesTokenizedSelector(set.Tokens[static_cast<size_t>(index)], ANode)) {
            candidates->Matched.push_back(index);
            matchedHash.Int(index);
        }
    }
    // These two numbers sum up Matched in order, so ComputeCascadeCacheKey can feed them instead
    // of walking the list for each element.
    candidates->MatchedHashA = matchedHash.A;
    candidates->MatchedHashB = matchedHash.B;
    THtmlRuleCandidatesPtr list = std::move(candidates);
    if (!cacheKey.empty()) {
        TCandidateRuleCache& cache = CandidateRuleCache();
        std::lock_guard lock(cache.Lock);
        // Order takes the key only when Lists did, so its front always names an entry still
        // present. A hit does not move a key back: the list inserted first goes first. An evicted
        // list lives on with whoever still holds its pointer.
        if (cache.Lists.emplace(cacheKey, list).second) {
            cache.Order.push_back(cacheKey);
            while (cache.Lists.size() > CandidateRuleCacheCapacity) {
                cache.Lists.erase(cache.Order.front());
                cache.Order.pop_front();
            }
        }
    }
    return list;
}

// The pointer leads into the cache, so a later StoreResolvedStyle that evicts the entry ends its
// life. TryGetResolvedStyle copies the style instead.
const THtmlResolvedStyle* THtmlCssStylesheet::FindResolvedStyle(const THtmlResolvedStyleCacheKey& AKey) const
{
    auto found = FResolvedCache.find(AKey);
    return found == FResolvedCache.end() ? nullptr : &found->second;
}

bool THtmlCssStylesheet::TryGetResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyle& AStyle) const
{
    auto found = FResolvedCache.find(AKey);
    if (found == FResolvedCache.end())
        return false;
    AStyle = found->second;
    return true;
}

void THtmlCssStylesheet::StoreResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, const THtmlResolvedStyle& AStyle)
{
    // The first style stored under a key stays, and a second store changes nothing. This keeps one
    // Order entry per cached style, which the eviction below relies on.
    if (!FResolvedCache.emplace(AKey, AStyle).second)
        return;
    FResolvedCacheOrder.push_back(AKey);
    while (FResolvedCache.size() > ResolvedStyleCacheCapacity) {
        FResolvedCache.erase(FResolvedCacheOrder.front());
        FResolvedCacheOrder.pop_front();
    }
}

// The copy shares the rule set instead of duplicating it and starts with empty caches. The shared
// count makes the next AddRule on either side work on its own copy.
std::unique_ptr<THtmlCssStylesheet> THtmlCssStylesheet::CloneRulesOnly() const
{
    auto copy = std::make_unique<THtmlCssStylesheet>();
    copy->FSet = FSet;
    copy->FCacheNamespace = FCacheNamespace;
    copy->FViewportWidth = FViewportWidth;
    return copy;
}

// Cached styles are taken over only when both sheets point at the very same rule set and agree on
// namespace and viewport width, since the cache keys record none of these. This sheet's caches
// must still be empty; on false neither side has changed.
bool THtmlCssStylesheet::AdoptResolvedStyles(THtmlCssStylesheet& AFrom)
{
    if (&AFrom == this || FSet != AFrom.FSet || FCacheNamespace != AFrom.FCacheNamespace
        || FViewportWidth != AFrom.FViewportWidth || !FResolvedCache.empty() || !FCandidateMemo.empty())
        return false;
    // The map and its order list have to move together, or eviction would work from keys that
    // belong to another map. AFrom is left with the empty caches.
    FResolvedCache.swap(AFrom.FResolvedCache);
    FResolvedCacheOrder.swap(AFrom.FResolvedCacheOrder);
    FCandidateMemo.swap(AFrom.FCandidateMemo);
    return true;
}

// Reduces a selector's key part to one of the kinds IndexRule can file, with names in lower case.
// The return value has to be checked and not only AKind: "." returns false with mskClass and an
// empty class name.
bool ParseSelectorKey(std::string_view AKeyText, THtmlCssSelectorKind& AKind, std::string& ATag, std::string& AClass,
    std::string& AId)
{
    AKind = mskComplex;
    ATag.clear();
    AClass.clear();
    AId.clear();
    std::string text(AKeyText);
    // Turning tabs and line breaks into spaces lets the trim and the search below treat them
    // alike; a space still there after trimming separates two parts of a selector.
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    text = std::string(CssTrim(text));
    if (text.empty() || text.find_first_of(" >[:") != std::string::npos)
        return false;
    if (text == "*") {
        AKind = mskUniversal;
        return true;
    }
    // A lone class or id that is followed by another class or id (".a.b", "#a.b") is a
    // compound no single key describes: filed under the first name it would never be
    // a candidate, so it stays complex and goes to the universal list.
    if ((text[0] == '.' || text[0] == '#') && text.find_first_of(".#", 1) != std::string::npos)
        return false;
    if (text[0] == '.') {
        AKind = mskClass;
        AClass = AsciiLower(text.substr(1));
        return !AClass.empty();
    }
    if (text[0] == '#') {
        AKind = mskId;
        AId = AsciiLower(text.substr(1));
        return !AId.empty();
    }
    // After the two tests below at most one of h and d is set. "td#a.b" fails the first, as a dot
    // follows the hash, and "td.a#b" fails the second. "td.a" passes with d = 2 and is split into
    // td and a.
    size_t h = text.find('#');
    size_t d = text.find('.');
    if (h != std::string::npos && text.find_first_of("#.", h + 1) != std::string::npos)
        return false;
    if (d != std::string::npos && text.find_first_of(".#", d + 1) != std::string::npos)
        return false;
    if (h != std::string::npos) {
        AKind = mskTagId;
        ATag = AsciiLower(text.substr(0, h));
        AId = AsciiLower(text.substr(h + 1));
        return !ATag.empty() && !AId.empty();
    }
    if (d == std::string::npos) {
        AKind = mskTag;
        ATag = AsciiLower(text);
        return true;
    }
    AKind = mskTagClass;
    ATag = AsciiLower(text.substr(0, d));
    AClass = AsciiLower(text.substr(d + 1));
    return !ATag.empty() && !AClass.empty();
}

// Covers the tag, the key attributes and the parent style, but no matched rules: two elements
// alike in these get one key even where their surroundings make different rules match.
THtmlResolvedStyleCacheKey ComputeResolvedStyleCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle)
{
    TKeyHash hash;
    FeedElementAndParent(hash, ANode, AParentStyle);
    return { hash.A, hash.B };
}

namespace {

    // What the user-agent defaults read beyond the key attributes.
    void FeedUserAgentFacts(TKeyHash& AHash, const THtmlNode* ANode)
    {
        // The tag name is already in the hash, so each branch may feed its own kind of value. For
        // a list item it is the parent's tag, which tells an item of ol from one of ul.
        if (ANode == nullptr)
            return;
        if (ANode->IsTag("a"))
            AHash.Feed(HasBlockLevelDescendant(ANode));
        else if (ANode->IsTag("textarea")) {
            AHash.Text(ANode->Attr("cols"));
            AHash.Text(ANode->Attr("rows"));
        } else if (ANode->IsTag("ul") || ANode->IsTag("menu") || ANode->IsTag("dir"))
            AHash.Feed(DefaultBulletForNesting(ANode));
        else if (ANode->IsTag("li"))
            AHash.Text(ANode->Parent != nullptr ? AsciiLower(ANode->Parent->TagName) : std::string());
        else if (ANode->IsTag("td") || ANode->IsTag("th")) {
            // A cell starts from its table's cellpadding and border attributes.
            const THtmlNode* table = OwningTableOfCell(ANode);
            // Both values belong to another element, so the cell's own attributes in the key do
            // not show them. A cell without a table feeds the same as one whose table lacks both
            // attributes.
            AHash.Text(table != nullptr ? table->Attr("cellpadding") : std::string());
            AHash.Text(table != nullptr ? table->Attr("border") : std::string());
        }
    }

}

// Rule indexes mean something only within one rule set, so the key fits only a cache that belongs
// to that set. The order of the indexes counts as well as their values.
THtmlResolvedStyleCacheKey ComputeCascadeCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    const std::vector<int>& AMatchedRules)
{
    TKeyHash hash;
    FeedElementAndParent(hash, ANode, AParentStyle);
    hash.Int(static_cast<int32_t>(AMatchedRules.size()));
    for (int index : AMatchedRules)
        hash.Int(index);
    FeedUserAgentFacts(hash, ANode);
    return { hash.A, hash.B };
}

// Does the same job with the precomputed hash of Matched, so only the rules matched for this
// element are walked. It feeds a different stream from the overload above, so the same element and
// rules give another key; one cache should stay with one overload.
THtmlResolvedStyleCacheKey ComputeCascadeCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    const THtmlRuleCandidates& ACandidates, const std::vector<int>& AMatchedToMatch)
{
    TKeyHash hash;
    FeedElementAndParent(hash, ANode, AParentStyle);
    hash.Int(static_cast<int32_t>(ACandidates.Matched.size()));
    hash.Bytes(&ACandidates.MatchedHashA, sizeof ACandidates.MatchedHashA);
    hash.Bytes(&ACandidates.MatchedHashB, sizeof ACandidates.MatchedHashB);
    hash.Int(static_cast<int32_t>(AMatchedToMatch.size()));
    for (int index : AMatchedToMatch)
        hash.Int(index);
    FeedUserAgentFacts(hash, ANode);
    return { hash.A, hash.B };
}

// The key functions accept a null node or a select element without complaint, so the caller has to
// ask here first.
bool IsCascadeCacheable(const THtmlNode* ANode)
{
    return ANode != nullptr && !ANode->IsTag("select");
}

// Goes past hint and memo: each call hashes the whole style and raises the counter.
THtmlStyleDigest ComputeCascadeParentDigest(const THtmlResolvedStyle& AStyle)
{
    return ComputeParentDigest(AStyle);
}

// Applies to the calling thread only. Until the hint is replaced or cleared with null, the style
// must neither change nor be destroyed: another style built at the same address would be given the
// old digest. ADigest has to be the one computed for this very style.
void SetCascadeParentDigestHint(const THtmlResolvedStyle* AStyle, THtmlStyleDigest ADigest)
{
    HintStyle = AStyle;
    HintDigest = ADigest;
}

uint64_t CascadeParentDigestComputations()
{
    return ParentDigestComputations;
}

size_t CandidateRuleCacheCount()
{
    // The count is exact only while the lock is held; another thread may add or evict lists before
    // the caller uses it.
    TCandidateRuleCache& cache = CandidateRuleCache();
    std::lock_guard lock(cache.Lock);
    return cache.Lists.size();
}

}
