#pragma once

// A layout kernel an edit built against the kernel a whole build of the same blocks gives.
//
// Behind an edit the kernel may move the earlier build's fragments by the edit's shift
// instead of placing them again. A whole build adds the heights up again in float
// cursors, whose rounding depends on where each block lies, so a moved position equals a
// whole build's only up to that rounding: positions and sizes agree within
// max(1e-3, 16 ulp) of the coordinate (ulp = |x| 2^-23; 0.03 px at 16000 px). Sizes and
// offsets are differences of such coordinates and carry their rounding: they agree within
// the same bound taken at the coordinates they come from (the fragment's bottom, a space's
// owner's). Everything else (kinds, flags, indexes, parents, child lists, owners, paths,
// the block map) is compared exactly. Reports the first few records that differ, with
// their index.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace KernelTolerance {

// A and B within the bound at the larger of |A|, |B| and AAt.
inline bool Near(float A, float B, float AAt = 0)
{
    const float scale = std::max({ std::fabs(A), std::fabs(B), std::fabs(AAt) });
    const float ulp = scale * std::numeric_limits<float>::epsilon();
    return std::fabs(A - B) <= std::max(1e-3f, 16 * ulp);
}

// Where a fragment's sizes and offsets were measured: its lowest coordinate.
inline float FragmentDepth(const HtmlViewer::THtmlNgFragment& A)
{
    return std::max({ std::fabs(A.Bounds.Top), std::fabs(A.Bounds.Bottom), std::fabs(A.ContentBox.Bottom) });
}

inline bool NearRect(const HtmlViewer::THtmlRectF& A, const HtmlViewer::THtmlRectF& B)
{
    return Near(A.Left, B.Left) && Near(A.Top, B.Top) && Near(A.Right, B.Right) && Near(A.Bottom, B.Bottom);
}

inline std::string RectText(const HtmlViewer::THtmlRectF& A)
{
    return std::to_string(A.Left) + "," + std::to_string(A.Top) + " - " + std::to_string(A.Right) + ","
        + std::to_string(A.Bottom);
}

inline void ExpectKernelAsWholeBuild(const HtmlViewer::THtmlLayoutKernel& AEdited, const HtmlViewer::THtmlLayoutKernel& AWhole,
    const std::string& AName)
{
    EXPECT_TRUE(Near(AEdited.EstimatedContentHeight, AWhole.EstimatedContentHeight))
        << AName << ": content height " << AEdited.EstimatedContentHeight << " against " << AWhole.EstimatedContentHeight;
    EXPECT_EQ(AEdited.ViewportWidth, AWhole.ViewportWidth) << AName;
    EXPECT_EQ(AEdited.BlockToFragmentIndexes, AWhole.BlockToFragmentIndexes) << AName << ": the block map";
    ASSERT_EQ(AEdited.ConstraintSpaces.size(), AWhole.ConstraintSpaces.size()) << AName << ": spaces";
    ASSERT_EQ(AEdited.Fragments.size(), AWhole.Fragments.size()) << AName << ": fragments";
    int differ = 0;
    for (size_t i = 0; i < AWhole.ConstraintSpaces.size() && differ < 5; ++i) {
        const HtmlViewer::THtmlNgConstraintSpace& a = AEdited.ConstraintSpaces[i];
        const HtmlViewer::THtmlNgConstraintSpace& b = AWhole.ConstraintSpaces[i];
        const float at = b.OwnerFragmentIndex >= 0 && static_cast<size_t>(b.OwnerFragmentIndex) < AWhole.Fragments.size()
            ? FragmentDepth(AWhole.Fragments[static_cast<size_t>(b.OwnerFragmentIndex)])
            : 0.0f;
        if (a.ParentIndex == b.ParentIndex && a.OwnerBlockIndex == b.OwnerBlockIndex
            && a.OwnerFragmentIndex == b.OwnerFragmentIndex && a.Kind == b.Kind
            && a.IsFormattingContextRoot == b.IsFormattingContextRoot && a.OwnerNodePath.Text() == b.OwnerNodePath.Text()
            && std::string(a.FormattingContextPath) == std::string(b.FormattingContextPath)
            && Near(a.AvailableInlineSize, b.AvailableInlineSize, at) && Near(a.AvailableBlockSize, b.AvailableBlockSize, at)
            && Near(a.OriginX, b.OriginX) && Near(a.OriginY, b.OriginY))
            continue;
        ++differ;
        ADD_FAILURE() << AName << ": space " << i << " parent " << a.ParentIndex << "/" << b.ParentIndex << " owner "
                      << a.OwnerBlockIndex << "," << a.OwnerFragmentIndex << "/" << b.OwnerBlockIndex << ","
                      << b.OwnerFragmentIndex << " origin " << a.OriginX << "," << a.OriginY << "/" << b.OriginX << ","
                      << b.OriginY << " block size " << a.AvailableBlockSize << "/" << b.AvailableBlockSize;
    }
    for (size_t i = 0; i < AWhole.Fragments.size() && differ < 10; ++i) {
        const HtmlViewer::THtmlNgFragment& a = AEdited.Fragments[i];
        const HtmlViewer::THtmlNgFragment& b = AWhole.Fragments[i];
        const float at = FragmentDepth(b);
        if (a.ParentIndex == b.ParentIndex && a.ConstraintSpaceIndex == b.ConstraintSpaceIndex && a.BlockIndex == b.BlockIndex
            && a.Kind == b.Kind && a.FlowKind == b.FlowKind && a.IsFormattingContextRoot == b.IsFormattingContextRoot
            && a.IsOutOfFlow == b.IsOutOfFlow && a.ChildIndexes == b.ChildIndexes
            && a.SourceNodePath.Text() == b.SourceNodePath.Text()
            && std::string(a.FormattingContextPath) == std::string(b.FormattingContextPath) && NearRect(a.Bounds, b.Bounds)
            && NearRect(a.BorderBox, b.BorderBox) && NearRect(a.ContentBox, b.ContentBox)
            && Near(a.InlineSize, b.InlineSize, at) && Near(a.BlockSize, b.BlockSize, at)
            && Near(a.FragmentOffsetX, b.FragmentOffsetX, at) && Near(a.FragmentOffsetY, b.FragmentOffsetY, at))
            continue;
        ++differ;
        ADD_FAILURE() << AName << ": fragment " << i << " kind " << a.Kind << "/" << b.Kind << " parent " << a.ParentIndex
                      << "/" << b.ParentIndex << " space " << a.ConstraintSpaceIndex << "/" << b.ConstraintSpaceIndex
                      << " block " << a.BlockIndex << "/" << b.BlockIndex << " children " << a.ChildIndexes.size() << "/"
                      << b.ChildIndexes.size() << " path " << a.SourceNodePath.Text() << "/" << b.SourceNodePath.Text()
                      << " bounds " << RectText(a.Bounds) << " against " << RectText(b.Bounds) << " content "
                      << RectText(a.ContentBox) << " against " << RectText(b.ContentBox) << " offset "
                      << a.FragmentOffsetX << "," << a.FragmentOffsetY << "/" << b.FragmentOffsetX << ","
                      << b.FragmentOffsetY;
    }
}

}
