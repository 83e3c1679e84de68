// Column width resolution: a ladder of six per-column width vectors (min, percent,
// soft, content, relaxed, max), the point on it whose total meets the target by linear
// interpolation between neighbouring rungs, then corrections so that no column falls
// below its minimum and the total does not exceed the target.

#include "HtmlViewer/Layout/TableSolver.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

// Default lower limit of a column in pixels; ColumnShrinkFloor can go below it for phantom, narrow
// fixed or narrow specified columns.
constexpr float FloorBase = 24;

bool SameLength(const std::vector<float>& AWidths, const THtmlTableColumnConstraints& AConstraints)
{
    return AWidths.size() == AConstraints.size();
}

// Both vectors need the same length. The factor is not clamped, so the target should lie between
// the two sums. From a sum of 100 to one of 300 with target 150 the factor is 0.25, and a column
// going from 40 to 120 gets 60.
std::vector<float> Lerp(const std::vector<float>& AFrom, const std::vector<float>& ATo, float ATarget)
{
    const double from = SumColumnWidths(AFrom);
    const double to = SumColumnWidths(ATo);
    // The divisor of at least 1 avoids a division by zero when both rungs have the same total.
    const double k = (double(ATarget) - from) / std::max(1.0, to - from);
    std::vector<float> result(AFrom.size());
    for (size_t i = 0; i < AFrom.size(); ++i)
        result[i] = static_cast<float>(AFrom[i] + (double(ATo[i]) - AFrom[i]) * k);
    return result;
}

// Pulls the percent rung down to the target when the minimums fit but the percents do not, by
// scaling what each column has above its minimum. Minimums 50 and 50, percents 300 and 200 and
// target 400 give a room of 400 and a factor of 0.75, so 237.5 and 162.5. Fixed columns keep their
// entry.
void SqueezePercentWidths(const THtmlTableColumnConstraints& AConstraints, float ATarget, const std::vector<float>& AMin,
    std::vector<float>& APercent)
{
    const double minSum = SumColumnWidths(AMin);
    const double percentSum = SumColumnWidths(APercent);
    // Nothing to do if the percents fit already, if they add nothing to the minimums, or if the
    // minimums alone fill the target.
    if (ATarget >= percentSum || percentSum <= minSum || ATarget <= minSum)
        return;
    double room = 0;
    for (size_t i = 0; i < AConstraints.size(); ++i)
        if (!AConstraints[i].HasFixedWidth)
            room += std::max(0.0f, APercent[i] - AMin[i]);
    if (room <= 0)
        return;
    const double k = std::clamp((double(ATarget) - minSum) / room, 0.0, 1.0);
    for (size_t i = 0; i < AConstraints.size(); ++i)
        if (!AConstraints[i].HasFixedWidth)
            APercent[i] = static_cast<float>(AMin[i] + std::max(0.0f, APercent[i] - AMin[i]) * k);
}

void DeriveSoftAndMax(const THtmlTableColumnConstraints& AConstraints, const std::vector<float>& APercent,
    std::vector<float>& ASoft, std::vector<float>& AMax)
{
    ASoft.resize(AConstraints.size());
    AMax.resize(AConstraints.size());
    for (size_t i = 0; i < AConstraints.size(); ++i) {
        // Each rung takes the one below as its lower bound. ResolveColumnWidths depends on this,
        // because it looks for the target between rungs whose totals do not decrease.
        ASoft[i] = std::max(APercent[i], AConstraints[i].SpecifiedWidth);
        AMax[i] = std::max(ASoft[i], AConstraints[i].MaxContentWidth);
    }
}

// The base of a column for rungs 4 and 5: the vector's entry, else the next lower rung
// that matches, finally max(24, MinWidth).
float BaseOf(size_t AIndex, const THtmlTableColumnConstraints& AConstraints,
    std::initializer_list<const std::vector<float>*> ACandidates)
{
    // A vector of another length counts as absent. The candidates must be passed from the highest
    // rung to the lowest, since the first match is taken.
    for (const std::vector<float>* candidate : ACandidates)
        if (candidate->size() == AConstraints.size())
            return (*candidate)[AIndex];
    return std::max(FloorBase, AConstraints[AIndex].MinWidth);
}

}

// Negative widths count as 0. The sum is kept in double so that many columns do not pile up
// rounding errors before the final conversion.
float SumColumnWidths(const std::vector<float>& AWidths)
{
    double sum = 0;
    for (float w : AWidths)
        sum += std::max(0.0f, w);
    return static_cast<float>(sum);
}

// The least width a column may be squeezed to. The constraint can only lower ABase, not raise it;
// a wider minimum is added by the callers that want it kept.
float ColumnShrinkFloor(const THtmlTableColumnConstraint& AConstraint, float ABase)
{
    if (AConstraint.IsPhantom)
        return 0;
    float floor = ABase;
    if (AConstraint.LayoutMinWidthFloor > 0 && AConstraint.LayoutMinWidthFloor < floor)
        floor = AConstraint.LayoutMinWidthFloor;
    // With a base of 24 a fixed width of 10 gives a floor of 10, while one of 100 leaves it at 24.
    // The lower bound of 1 keeps a tiny fixed column from vanishing.
    if (AConstraint.HasFixedWidth && AConstraint.FixedWidth > 0)
        return std::min(floor, std::max(1.0f, AConstraint.FixedWidth));
    if (AConstraint.Seeded && AConstraint.SpecifiedWidth > 0 && AConstraint.SpecifiedWidth < floor)
        return std::max(1.0f, AConstraint.SpecifiedWidth);
    return floor;
}

// The part of the way from its base to its content width that a column may grow: the first table
// serves the content rung, the second the relaxed rung. The order of the tests matters, since a
// column can meet several of them and the first one decides.
float ColumnGrowthWeight(const THtmlTableColumnConstraint& AConstraint, bool ASecondTable)
{
    if (AConstraint.IsPhantom)
        return 0;
    if (AConstraint.HasFixedWidth)
        return ASecondTable ? 1.0f : 0.0f;
    if (!AConstraint.Seeded)
        return ASecondTable ? 1.0f : 0.68f;
    // Has to come before the two tests below, which a column with both a width and a percent would
    // also meet.
    if (AConstraint.SpecifiedWidth > 0 && AConstraint.PercentWidth > 0)
        return ASecondTable ? 0.12f : 0.22f;
    // A column with only a specified width does not grow on the content rung and takes just 0.08
    // of the way on the relaxed one, leaving the space to more flexible columns.
    if (AConstraint.SpecifiedWidth > 0)
        return ASecondTable ? 0.08f : 0.0f;
    if (AConstraint.PercentWidth > 0 || AConstraint.IntrinsicPercentWidth > 0)
        return ASecondTable ? 0.15f : 0.26f;
    return ASecondTable ? 1.0f : 0.68f;
}

// Brings percents that add up to more than 100 back into range. The first percent column keeps its
// value, capped at 100, and the later ones are scaled into the rest: 50, 50, 50 becomes 50, 25,
// 25. Fixed columns take no part, and a sum of 100 or less is left alone.
void NormalizeColumnPercents(THtmlTableColumnConstraints& AConstraints, float AAvailableWidth)
{
    double sum = 0;
    int32_t first = -1;
    for (size_t i = 0; i < AConstraints.size(); ++i) {
        if (!AConstraints[i].HasFixedWidth && AConstraints[i].PercentWidth > 0) {
            sum += AConstraints[i].PercentWidth;
            if (first < 0)
                first = static_cast<int32_t>(i);
        }
    }
    if (sum <= 100)
        return;
    const double b = std::min(100.0f, AConstraints[static_cast<size_t>(first)].PercentWidth);
    const double e = std::max(0.0, sum - b);
    const double f = std::max(0.0, 100 - b);
    // The second factor covers a first column of 100 or more, which leaves no rest to share. For
    // 100 and 50 it is 100/150, and the second column becomes 33.3.
    const double factor = b > 0 && b < 100 && e > 0 ? f / e : 100 / sum;
    for (size_t i = 0; i < AConstraints.size(); ++i) {
        THtmlTableColumnConstraint& constraint = AConstraints[i];
        if (constraint.HasFixedWidth || constraint.PercentWidth <= 0)
            continue;
        if (static_cast<int32_t>(i) == first)
            constraint.PercentWidth = static_cast<float>(b);
        else
            constraint.PercentWidth = static_cast<float>(constraint.PercentWidth * factor);
        // This field is a width in pixels derived from the percent, so it must follow the new
        // value; the percent rung would otherwise still be built from the old one. At 800
        // available, 25 percent gives 200, or MinWidth if that is larger.
        if (AAvailableWidth > 0)
            constraint.IntrinsicPercentWidth
                = std::max(constraint.MinWidth, static_cast<float>(double(AAvailableWidth) * constraint.PercentWidth / 100.0));
    }
}

// Fills the four rungs that depend on the constraints and the target alone; the content and
// relaxed rungs are built on top of them. The output vectors are resized here and may come in
// empty.
void BuildColumnWidthLadder(const THtmlTableColumnConstraints& AConstraints, float ATarget, bool ALayoutFixed,
    std::vector<float>& AMin, std::vector<float>& APercent, std::vector<float>& ASoft, std::vector<float>& AMax)
{
    const size_t n = AConstraints.size();
    AMin.resize(n);
    APercent.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const THtmlTableColumnConstraint& c = AConstraints[i];
        // The floor applies to narrow content too: a MinWidth of 10 gives 24, a fixed width of 100
        // gives 100, and a fixed width of 10 stays 10 because its floor is lowered with it.
        AMin[i] = std::max(ColumnShrinkFloor(c, FloorBase), c.HasFixedWidth ? c.FixedWidth : c.MinWidth);
        APercent[i] = std::max(AMin[i], c.IntrinsicPercentWidth);
        // The percent is taken of the target, so 30 percent of 500 asks for 150, but it cannot
        // push the column below its minimum.
        if (c.PercentWidth > 0)
            APercent[i] = std::max(APercent[i], static_cast<float>(double(ATarget) * c.PercentWidth / 100.0));
    }
    if (!ALayoutFixed)
        SqueezePercentWidths(AConstraints, ATarget, AMin, APercent);
    // Must follow the squeeze, because the soft and max rungs start from the percent widths as
    // they are then.
    DeriveSoftAndMax(AConstraints, APercent, ASoft, AMax);
}

std::vector<float> BuildIntrinsicColumnWidths(const THtmlTableColumnConstraints& AConstraints,
    const std::vector<float>& AMin)
{
    std::vector<float> result(AConstraints.size());
    for (size_t i = 0; i < AConstraints.size(); ++i) {
        const THtmlTableColumnConstraint& c = AConstraints[i];
        const float base = SameLength(AMin, AConstraints) ? AMin[i]
                                                          : std::max(FloorBase, c.HasFixedWidth ? c.FixedWidth : c.MinWidth);
        float width = std::max({ base, c.IntrinsicPercentWidth, c.SpecifiedWidth });
        // The content width counts only for a column with neither a width nor a percent. With a
        // base of 24 and content of 180, a specified width of 100 gives 100, and no specified
        // width gives 180.
        if (c.SpecifiedWidth <= 0 && c.IntrinsicPercentWidth <= 0)
            width = std::max(width, c.MaxContentWidth);
        result[i] = width;
    }
    return result;
}

// The soft rung plus a share of the way to the full content width. An unseeded column with base
// 100 and content 200 has weight 0.68 and gets 168.
std::vector<float> BuildContentColumnWidths(const THtmlTableColumnConstraints& AConstraints,
    const std::vector<float>& AMin, const std::vector<float>& APercent, const std::vector<float>& ASoft)
{
    std::vector<float> result(AConstraints.size());
    for (size_t i = 0; i < AConstraints.size(); ++i) {
        const THtmlTableColumnConstraint& c = AConstraints[i];
        const float base = BaseOf(i, AConstraints, { &ASoft, &APercent, &AMin });
        if (c.HasFixedWidth) {
            result[i] = std::max(base, c.FixedWidth);
            continue;
        }
        // Content narrower than the base makes the distance 0, so a column does not shrink on this
        // rung.
        const float e = std::max(base, c.MaxContentWidth);
        result[i] = std::max(base, std::min(e, static_cast<float>(base + (double(e) - base) * ColumnGrowthWeight(c, false))));
    }
    return result;
}

// Goes on from the content rung toward the max rung with the second set of weights. A seeded
// percent column at 200 with a maximum of 300 has weight 0.15 and gets 215, while an unseeded one
// goes all the way.
std::vector<float> BuildRelaxedColumnWidths(const THtmlTableColumnConstraints& AConstraints,
    const std::vector<float>& AMin, const std::vector<float>& APercent, const std::vector<float>& ASoft,
    const std::vector<float>& AContent, const std::vector<float>& AMax)
{
    std::vector<float> result(AConstraints.size());
    for (size_t i = 0; i < AConstraints.size(); ++i) {
        const THtmlTableColumnConstraint& c = AConstraints[i];
        const float base = BaseOf(i, AConstraints, { &AContent, &ASoft, &APercent, &AMin });
        const float max = SameLength(AMax, AConstraints) ? AMax[i] : std::max(base, c.MaxContentWidth);
        // Fixed columns take their max rung entry at once, without a weight.
        if (c.HasFixedWidth) {
            result[i] = std::max(base, max);
            continue;
        }
        result[i] = std::max(base,
            std::min(max, static_cast<float>(base + std::max(0.0, double(max) - base) * ColumnGrowthWeight(c, true))));
    }
    return result;
}

// Gives all of AExtra to the lowest class from 0 to 2 that has a column, in proportion to the
// weights, and nothing to the later classes. Lengths that differ or an extra of 0 or less leave
// the widths as they are.
void DistributeExtraColumnWidth(std::vector<float>& AWidths, const THtmlTableColumnConstraints& AConstraints,
    float AExtra)
{
    if (AExtra <= 0 || AWidths.empty() || !SameLength(AWidths, AConstraints))
        return;
    for (int32_t klass = 0; klass <= 2; ++klass) {
        std::vector<size_t> members;
        std::vector<double> weights;
        double weightSum = 0;
        for (size_t i = 0; i < AConstraints.size(); ++i) {
            if (ColumnExtraWidthClass(AConstraints[i]) != klass)
                continue;
            const THtmlTableColumnConstraint& c = AConstraints[i];
            double weight;
            if (klass == 0) {
                // Weighs by the room left to the content width, or by the content width itself
                // once there is none. ResolveColumnWidths calls this at the max rung, where the
                // room is used up, so contents of 100 and 300 share an extra of 80 as 20 and 60.
                const double room = double(c.MaxContentWidth) - AWidths[i];
                weight = std::max(1.0, room > 0.01 ? room : double(c.MaxContentWidth));
            } else if (klass == 1) {
                // The percent dominates and the pixel width adds a little: 50 percent with 400
                // pixels weighs 54.
                weight = std::max(1.0, double(c.PercentWidth) + 0.01 * c.IntrinsicPercentWidth);
            } else {
                // Proportional to the specified width from 100 pixels up; below that every column
                // weighs 1.
                weight = std::max(1.0, 0.01 * c.SpecifiedWidth);
            }
            members.push_back(i);
            weights.push_back(weight);
            weightSum += weight;
        }
        if (members.empty())
            continue;
        for (size_t k = 0; k < members.size(); ++k) {
            const double share
                = weightSum > 0 ? double(AExtra) * weights[k] / weightSum : double(AExtra) / double(members.size());
            AWidths[members[k]] = static_cast<float>(AWidths[members[k]] + share);
        }
        return;
    }
    // Reached when no column is in classes 0 to 2. The extra is split evenly over the columns that
    // are not phantom, or over all of them if there are no others, so that it is not lost.
    std::vector<size_t> members;
    for (size_t i = 0; i < AConstraints.size(); ++i)
        if (!AConstraints[i].IsPhantom)
            members.push_back(i);
    if (members.empty())
        for (size_t i = 0; i < AConstraints.size(); ++i)
            members.push_back(i);
    const double share = double(AExtra) / double(members.size());
    for (size_t i : members)
        AWidths[i] = static_cast<float>(AWidths[i] + share);
}

// Lifts columns to their minimum at the expense of those above theirs, keeping the total. Widths
// 10 and 90 with minimums 24 and 50 have a deficit of 14 and a surplus of 40, and become 24 and
// 76.
void RestoreColumnMinWidths(std::vector<float>& AWidths, const std::vector<float>& AMin)
{
    if (AWidths.size() != AMin.size())
        return;
    double deficit = 0;
    double surplus = 0;
    for (size_t i = 0; i < AWidths.size(); ++i) {
        if (AWidths[i] < AMin[i])
            deficit += double(AMin[i]) - AWidths[i];
        else
            surplus += double(AWidths[i]) - AMin[i];
    }
    // If the surplus cannot pay for the deficit, nothing changes, since lifting the columns would
    // raise the total. The 0.01 allows for rounding.
    if (deficit <= 0 || deficit > surplus + 0.01)
        return;
    for (size_t i = 0; i < AWidths.size(); ++i) {
        if (AWidths[i] < AMin[i])
            AWidths[i] = AMin[i];
        else if (surplus > 0)
            AWidths[i] = std::max(AMin[i], static_cast<float>(AWidths[i] - (double(AWidths[i]) - AMin[i]) * deficit / surplus));
    }
}

// Takes the excess over the target from the columns in proportion to their room above the floors.
// Widths 200 and 100 with floors 100 and 80 and target 260 lose 40 out of a room of 120 and become
// 166.7 and 93.3. If the room is smaller than the excess, the columns stop at their floors and the
// total stays above the target.
void ShrinkColumnWidthsToFloors(std::vector<float>& AWidths, const THtmlTableColumnConstraints& AConstraints,
    float ATarget, const std::vector<float>& AFloors, bool AProtectFixed)
{
    if (!SameLength(AWidths, AConstraints) || AFloors.size() != AWidths.size())
        return;
    const double sum = SumColumnWidths(AWidths);
    if (ATarget >= sum)
        return;
    std::vector<float> floors(AWidths.size());
    double room = 0;
    for (size_t i = 0; i < AWidths.size(); ++i) {
        // Capped at the current width, so a column already below its floor is neither widened nor
        // counted as room.
        floors[i] = std::min(AWidths[i], std::max(ColumnShrinkFloor(AConstraints[i], FloorBase), AFloors[i]));
        if (AWidths[i] > floors[i] && !(AProtectFixed && AConstraints[i].HasFixedWidth))
            room += double(AWidths[i]) - floors[i];
    }
    if (room <= 0)
        return;
    const double excess = sum - ATarget;
    for (size_t i = 0; i < AWidths.size(); ++i) {
        // The condition must stay the same as the one that summed the room, or the reductions no
        // longer add up to the excess.
        if (AWidths[i] > floors[i] && !(AProtectFixed && AConstraints[i].HasFixedWidth))
            AWidths[i] = std::max(floors[i], static_cast<float>(AWidths[i] - (double(AWidths[i]) - floors[i]) * excess / room));
    }
}

// The last reduction, which may go below the minimum rung down to the shrink floors. The first
// pass spares fixed columns and the second includes them. The floors win over the target: three
// columns with a floor of 24 keep a total of 72 even for a target of 50.
void SqueezeColumnWidthsToTarget(std::vector<float>& AWidths, const THtmlTableColumnConstraints& AConstraints,
    float ATarget, float AFloorBase)
{
    if (!SameLength(AWidths, AConstraints))
        return;
    std::vector<float> floors(AWidths.size());
    for (size_t i = 0; i < AWidths.size(); ++i)
        floors[i] = ColumnShrinkFloor(AConstraints[i], AFloorBase);
    for (int pass = 0; pass < 2 && ATarget < SumColumnWidths(AWidths); ++pass) {
        const double sum = SumColumnWidths(AWidths);
        double room = 0;
        for (size_t i = 0; i < AWidths.size(); ++i)
            if (AWidths[i] > floors[i] && !(pass == 0 && AConstraints[i].HasFixedWidth))
                room += double(AWidths[i]) - floors[i];
        // Goes on to the next pass instead of returning, because the fixed columns may still have
        // room when the others have none.
        if (room <= 0)
            continue;
        const double excess = sum - ATarget;
        for (size_t i = 0; i < AWidths.size(); ++i)
            if (AWidths[i] > floors[i] && !(pass == 0 && AConstraints[i].HasFixedWidth))
                AWidths[i]
                    = std::max(floors[i], static_cast<float>(AWidths[i] - (double(AWidths[i]) - floors[i]) * excess / room));
    }
    // What is still over the target here is rounding, or an excess larger than all the room, in
    // which case the floors hold.
    const double sum = SumColumnWidths(AWidths);
    if (ATarget < sum && sum > 0)
        for (size_t i = 0; i < AWidths.size(); ++i)
            AWidths[i] = std::max(floors[i], static_cast<float>(AWidths[i] * ATarget / sum));
}

// Normalizes the percents, builds the six rungs, picks or interpolates a width vector for the
// target and then corrects it. Fixed layout starts from the soft rung instead and skips the
// interpolation and its corrections. No constraints give an empty result.
std::vector<float> ResolveColumnWidths(const THtmlTableColumnConstraints& AConstraints, float ATarget, bool ALayoutFixed)
{
    if (AConstraints.empty())
        return {};
    // A copy, because the normalization rewrites percents and the caller's constraints must stay
    // as they are.
    THtmlTableColumnConstraints constraints = AConstraints;
    if (!ALayoutFixed)
        NormalizeColumnPercents(constraints, ATarget);
    std::vector<float> minRung;
    std::vector<float> percentRung;
    std::vector<float> softRung;
    std::vector<float> maxRung;
    BuildColumnWidthLadder(constraints, ATarget, ALayoutFixed, minRung, percentRung, softRung, maxRung);
    // The order matters: the content rung is based on the soft one, and the relaxed rung below on
    // the content one.
    const std::vector<float> contentRung = BuildContentColumnWidths(constraints, minRung, percentRung, softRung);
    const std::vector<float> relaxedRung
        = BuildRelaxedColumnWidths(constraints, minRung, percentRung, softRung, contentRung, maxRung);
    // The totals of the rungs from lowest to highest. The tests below go up in this order, so the
    // first total that reaches the target marks the upper of the two rungs to interpolate between.
    const float m = SumColumnWidths(minRung);
    const float o = SumColumnWidths(percentRung);
    const float t = SumColumnWidths(softRung);
    const float u = SumColumnWidths(contentRung);
    const float v = SumColumnWidths(relaxedRung);
    const float w = SumColumnWidths(maxRung);

    std::vector<float> result;
    if (ALayoutFixed) {
        result = softRung;
        const float sum = SumColumnWidths(result);
        int32_t free = 0;
        for (const THtmlTableColumnConstraint& c : constraints)
            free += c.HasFixedWidth ? 0 : 1;
        // With a target of 600 and a soft rung of 100 fixed, 24 and 24, the share is (600 - 148) /
        // 2 = 226, and the columns become 100, 226 and 226.
        if (ATarget > sum && free > 0) {
            // Raised to the share, not increased by it.
            const float share = static_cast<float>((double(ATarget) - sum) / free);
            for (size_t i = 0; i < constraints.size(); ++i)
                if (!constraints[i].HasFixedWidth && constraints[i].PercentWidth <= 0)
                    result[i] = std::max(result[i], share);
        }
    } else {
        // Even the minimums do not fit. They are taken as they are, and the final squeeze reduces
        // them: 100 and 100 at a target of 150 end at 75 each.
        if (m >= ATarget) {
            result = minRung;
        } else if (o > m && o >= ATarget) {
            result = Lerp(minRung, percentRung, ATarget);
        } else if (t > o && t >= ATarget) {
            bool allSpecified = true;
            // One column that is unseeded, has no specified width or has a percent sends the whole
            // table to the plain interpolation.
            for (const THtmlTableColumnConstraint& c : constraints)
                allSpecified = allSpecified && c.Seeded && c.SpecifiedWidth > 0 && c.PercentWidth <= 0;
            if (allSpecified && m > 0 && m < ATarget) {
                // Explicit px widths: a blend of both rungs scaled to the target, leaning to
                // the soft rung as the target approaches it.
                const double scaleMin = double(ATarget) / m;
                // Both scaled rungs add up to the target, so any blend of them does too. Minimums
                // 24 and 24, soft widths 200 and 400 and target 300 give scaled pairs 150, 150 and
                // 100, 200; with a = 0.707 the columns get about 114.6 and 185.4.
                const double scaleSoft = double(ATarget) / t;
                const double a = std::sqrt(std::clamp(double(ATarget) / t, 0.0, 1.0));
                result.resize(constraints.size());
                for (size_t i = 0; i < constraints.size(); ++i)
                    result[i] = static_cast<float>(minRung[i] * scaleMin * (1 - a) + softRung[i] * scaleSoft * a);
            } else {
                result = Lerp(percentRung, softRung, ATarget);
            }
        } else if (u > t && u >= ATarget) {
            result = Lerp(softRung, contentRung, ATarget);
        } else if (v > u && v >= ATarget) {
            result = Lerp(contentRung, relaxedRung, ATarget);
        } else if (w > v && w >= ATarget) {
            result = Lerp(relaxedRung, maxRung, ATarget);
        } else {
            // The target lies beyond the highest rung, so each column has its maximum and only the
            // remainder is shared out.
            result = maxRung;
            const float sum = SumColumnWidths(result);
            if (sum < ATarget)
                DistributeExtraColumnWidth(result, constraints, ATarget - sum);
        }
        // The minimums are restored first, then any excess is taken in steps with ever lower
        // floors: soft, percent, minimum. Columns thus give up their least important width first,
        // and fixed columns are touched only in the last step. Each call does nothing once the
        // total fits.
        RestoreColumnMinWidths(result, minRung);
        ShrinkColumnWidthsToFloors(result, constraints, ATarget, softRung, true);
        ShrinkColumnWidthsToFloors(result, constraints, ATarget, percentRung, true);
        ShrinkColumnWidthsToFloors(result, constraints, ATarget, minRung, false);
    }
    // Runs for fixed layout as well, where it is the only step that brings a soft rung wider than
    // the target back down.
    SqueezeColumnWidthsToTarget(result, constraints, ATarget, FloorBase);
    return result;
}

}
