#pragma once

// One pass over a subtree that counts, at once, every tag and marker class the template
// section tests ask about. A bounded counter of the structure predicates visits the
// subtree once per tag; the section tests ask some thirty of them for nearly every div
// and wrapper table of a newsletter. During a layout build the tally of a node is kept
// in the build's predicate memo and made from its children's tallies, so the subtrees
// of nested wrappers are counted once per build, not once per enclosing wrapper.
//
// Each count is that of the element descendants (the node itself not counted, non-element
// children not descended into), saturated far above the limits the callers use, so that
// min(count, limit) is exactly what the bounded counter with that limit answers.

#include <algorithm>
#include <cstdint>

namespace HtmlViewer {

class THtmlNode;

enum TTemplateTallyField : uint8_t {
    ttH1,
    ttH2,
    ttH3,
    ttH4,
    ttH5,
    ttH6,
    ttP,
    ttBlockquote,
    ttUl,
    ttOl,
    ttLi,
    ttDiv,
    ttCenter,
    ttSection,
    ttArticle,
    ttTable,
    ttTr,
    ttTd,
    ttTh,
    ttImg,
    ttPicture,
    ttBr,
    ttA,
    ttPre,
    // Every element, and elements with a class or an id.
    ttElements,
    ttIdentified,
    // Marker texts in the class and id text ("class id", lower-cased).
    ttButtonBlock,
    ttStylingBlockContentWrapper,
    ttCaMarkerInner,
    ttResponsiveTd,
    ttSocialShareWrapper,
    ttSocialShareInnerTable,
    ttMjColumnPer,
    ttMjOutlookGroupFix,
    ttURowContainer,
    ttURowWord,
    ttUColWord,
    ttPlTmplSectionWrap,
    ttPlTmplCol,
    ttMobileOutlook,
    ttVButton,
    ttDefaultButton,
    ttCta,
    ttContentPadding,
    ttHeader,
    ttFooter,
    ttFieldCount
};

struct TTemplateTally {
    uint16_t Counts[ttFieldCount] = {};

    int Of(TTemplateTallyField AField, int ALimit) const { return std::min<int>(Counts[AField], ALimit); }
};

TTemplateTally TallyTemplateDescendants(const THtmlNode* ANode);

// The tally of ANode that the build's memo holds, counting nothing: false when there is
// no memo or ANode was not tallied under it.
bool FindRememberedTemplateTally(const THtmlNode* ANode, TTemplateTally& ATally);

}
