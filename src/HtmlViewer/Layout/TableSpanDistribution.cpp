// How a cell's width or percentage requirement is spread over the columns it spans:
// columns are admitted in stages by class (auto before percent, percent before
// specified, specified before fixed), and within a stage the requirement is divided in
// proportion to the columns' current widths.

#include "HtmlViewer/Layout/TableSolver.h"

#include <algorithm>

namespace HtmlViewer {

namespace {

// The span clipped to the columns: start clamped into the table, end at the last column.
bool NormalizeSpan(const THtmlTableColumnConstraints& AConstraints, int32_t AStart, int32_t ASpan, int32_t& AFirst,
    int32_t& ALast)
{
    const int32_t n = static_cast<int32_t>(AConstraints.size());
    // Must come before the clamp, whose upper bound would be -1 without columns.
    if (n == 0)
        return false;
    AFirst = std::clamp(AStart, 0, n - 1);
    // A span of 0 or less counts as 1, and the 64-bit sum keeps a huge span from overflowing. In a
    // table of 4 columns, start 2 with span 5 covers columns 2 and 3.
    ALast = static_cast<int32_t>(std::min<int64_t>(n - 1, int64_t(AFirst) + std::max(1, ASpan) - 1));
    return true;
}

}

// Each level includes the ones below it, so the value never falls as the level rises. Minimum 40,
// percent-min 0, specified 100 and max-content 80 read as 40, 40, 100 and 100 at levels 0 to 3.
float ColumnMetricAtLevel(const THtmlTableColumnConstraint& AConstraint, int32_t ALevel)
{
    float value = AConstraint.MinWidth;
    if (ALevel >= 1)
        value = std::max(value, AConstraint.IntrinsicPercentWidth);
    if (ALevel >= 2)
        value = std::max(value, AConstraint.SpecifiedWidth);
    if (ALevel >= 3)
        value = std::max(value, AConstraint.MaxContentWidth);
    return value;
}

// Raises one field and never lowers it. The stored value is at least the metric of the levels
// below, while the fields of higher levels stay as they are: a minimum raised to 60 may exceed a
// specified width of 50, and ColumnMetricAtLevel then reads 60 at level 2 as well.
void RaiseColumnMetric(THtmlTableColumnConstraint& AConstraint, int32_t ALevel, float AValue)
{
    switch (ALevel) {
    case 0:
        AConstraint.MinWidth = std::max(AConstraint.MinWidth, AValue);
        break;
    case 1:
        AConstraint.IntrinsicPercentWidth = std::max({ AConstraint.IntrinsicPercentWidth, AConstraint.MinWidth, AValue });
        break;
    case 2:
        AConstraint.SpecifiedWidth = std::max({ AConstraint.SpecifiedWidth, ColumnMetricAtLevel(AConstraint, 1), AValue });
        break;
    default:
        AConstraint.MaxContentWidth = std::max({ AConstraint.MaxContentWidth, ColumnMetricAtLevel(AConstraint, 2), AValue });
        break;
    }
}

// Widens the spanned columns until together they reach ARequired at ALevel. The widths vector is
// the working copy that the gap is measured on; each change to it is written through to the
// constraints at once. Nothing is narrowed, and a span that is already wide enough stays
// untouched.
void DistributeSpanningWidth(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
    float ARequired, int32_t ALevel)
{
    int32_t first = 0;
    int32_t last = 0;
    if (ARequired <= 0 || !NormalizeSpan(AConstraints, AStartColumn, ASpan, first, last))
        return;
    const int32_t level = std::clamp(ALevel, 0, 3);
    const size_t count = static_cast<size_t>(last - first + 1);
    std::vector<double> widths(count);
    std::vector<int32_t> classes(count);
    for (size_t i = 0; i < count; ++i) {
        const THtmlTableColumnConstraint& c = AConstraints[static_cast<size_t>(first) + i];
        classes[i] = ColumnSpanClass(c);
        double w = ColumnMetricAtLevel(c, level);
        // A column of a higher class counts with its width at that class's level: a
        // fixed column weighs in with its max-content width even at level 0.
        if (classes[i] > level)
            w = std::max(w, double(ColumnMetricAtLevel(c, std::min(classes[i], 3))));
        widths[i] = w;
    }
    // Measured over the whole span, including columns that the current stage does not admit.
    auto missing = [&] {
        double sum = 0;
        for (double w : widths)
            sum += w;
        return double(ARequired) - sum;
    };
    // Writes the column's new total width, not the increment. A fixed column that counts with 100
    // and gains 20 at level 0 therefore gets a minimum of 120, even if its minimum was 30 before.
    auto raise = [&](size_t AIndex, double AAmount) {
        widths[AIndex] += AAmount;
        RaiseColumnMetric(AConstraints[static_cast<size_t>(first) + AIndex], level, static_cast<float>(widths[AIndex]));
    };
    double gap = missing();
    if (gap <= 0)
        return;
    // Level 1 admits auto and percent columns together from the start, and level 2 all but fixed
    // ones. Levels 0 and 3 begin with auto columns alone.
    const int32_t firstStage = level == 1 ? 1 : level == 2 ? 2 : 0;
    // The first stage that finds participants closes the gap apart from rounding, so fixed columns
    // grow by more than a rounding rest only when the span holds no column of a lower class.
    for (int32_t stage = firstStage; stage <= 3 && gap > 0; ++stage) {
        std::vector<size_t> participants;
        for (size_t i = 0; i < count; ++i)
            if (classes[i] <= stage)
                participants.push_back(i);
        if (participants.empty())
            continue;
        std::vector<double> weights;
        double weightSum = 0;
        for (size_t i : participants) {
            double weight = std::max(0.0, widths[i]);
            // A column without width at this level is weighed by the next level, and by 1 if that
            // is 0 too, so empty columns still get a share and the weights never sum to 0.
            if (weight == 0)
                weight = ColumnMetricAtLevel(AConstraints[static_cast<size_t>(first) + i], std::min(level + 1, 3));
            if (weight == 0)
                weight = 1;
            weights.push_back(weight);
            weightSum += weight;
        }
        std::vector<double> deficits;
        double deficitSum = 0;
        for (size_t k = 0; k < participants.size(); ++k) {
            // The share is taken from the whole requirement, the handout only from the gap.
            // Columns of 100 and 50 beside a fixed one of 90, with 300 required at level 0, have
            // shares 200 and 100 and deficits 100 and 50; the gap of 60 is split into 40 and 20.
            const double share = weightSum != 0 ? double(ARequired) * weights[k] / weightSum
                                                : double(ARequired) / double(participants.size());
            const double deficit = std::max(0.0, share - widths[participants[k]]);
            deficits.push_back(deficit);
            deficitSum += deficit;
        }
        if (deficitSum > 0.01) {
            const double available = gap;
            for (size_t k = 0; k < participants.size(); ++k)
                if (deficits[k] > 0)
                    raise(participants[k], available * deficits[k] / deficitSum);
            gap = missing();
            if (gap <= 0)
                return;
        }
        // What is left here is a tiny remainder, so it is split evenly without weights.
        const double each = gap / double(participants.size());
        for (size_t i : participants)
            raise(i, each);
        gap = missing();
    }
}

// Follows the same stages as DistributeSpanningWidth, but the amounts are percent units and the
// columns' px widths serve only as weights. Afterwards the percentages in the span are turned into
// px minimums against AAvailableWidth.
void DistributeSpanPercent(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
    float ARequiredPercent, float AAvailableWidth)
{
    int32_t first = 0;
    int32_t last = 0;
    if (ARequiredPercent <= 0 || !NormalizeSpan(AConstraints, AStartColumn, ASpan, first, last))
        return;
    auto missing = [&] {
        double sum = 0;
        for (int32_t c = first; c <= last; ++c)
            sum += std::max(0.0f, AConstraints[static_cast<size_t>(c)].PercentWidth);
        return double(ARequiredPercent) - sum;
    };
    double gap = missing();
    for (int32_t stage = 0; stage <= 3 && gap > 0; ++stage) {
        std::vector<int32_t> participants;
        for (int32_t c = first; c <= last; ++c)
            if (ColumnSpanClass(AConstraints[static_cast<size_t>(c)]) <= stage)
                participants.push_back(c);
        if (participants.empty())
            continue;
        std::vector<double> weights;
        double weightSum = 0;
        for (int32_t c : participants) {
            // The level is capped at 2, so max-content never counts, and the floor of 1 keeps the
            // sum above 0. With 60 percent required, two auto columns weighing 200 and 100 and
            // holding no percentage get 40 and 20.
            const double weight
                = std::max(1.0f, ColumnMetricAtLevel(AConstraints[static_cast<size_t>(c)], std::min(stage + 1, 2)));
            weights.push_back(weight);
            weightSum += weight;
        }
        std::vector<double> deficits;
        double deficitSum = 0;
        for (size_t k = 0; k < participants.size(); ++k) {
            const double share = weightSum != 0 ? double(ARequiredPercent) * weights[k] / weightSum
                                                : double(ARequiredPercent) / double(participants.size());
            const double deficit
                = std::max(0.0, share - std::max(0.0f, AConstraints[static_cast<size_t>(participants[k])].PercentWidth));
            deficits.push_back(deficit);
            deficitSum += deficit;
        }
        if (deficitSum > 0.01) {
            const double available = gap;
            for (size_t k = 0; k < participants.size(); ++k) {
                if (deficits[k] > 0) {
                    float& percent = AConstraints[static_cast<size_t>(participants[k])].PercentWidth;
                    percent = static_cast<float>(percent + available * deficits[k] / deficitSum);
                }
            }
            gap = missing();
            // Leaves only the loop, since the conversion to px below has to run in any case, even
            // when the span had enough percent from the start.
            if (gap <= 0)
                break;
        }
        const double each = gap / double(participants.size());
        for (int32_t c : participants) {
            float& percent = AConstraints[static_cast<size_t>(c)].PercentWidth;
            percent = static_cast<float>(percent + each);
        }
        gap = missing();
    }
    for (int32_t c = first; c <= last; ++c) {
        THtmlTableColumnConstraint& constraint = AConstraints[static_cast<size_t>(c)];
        // Covers columns that had their percentage before this call as well: 25 percent of 600
        // makes the percent-min width at least 150. Columns without a percentage are left alone.
        if (constraint.PercentWidth > 0)
            constraint.IntrinsicPercentWidth = std::max({ constraint.IntrinsicPercentWidth, constraint.MinWidth,
                static_cast<float>(double(AAvailableWidth) * constraint.PercentWidth / 100.0) });
    }
}

// Splits the missing width equally, whatever the columns' current widths or classes.
// AIntoMaxContent selects whether the max-content or the minimum width is raised.
void DistributeFixedSpanWidth(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
    float ARequired, bool AIntoMaxContent, bool AMarkFixed)
{
    int32_t first = 0;
    int32_t last = 0;
    if (ARequired <= 0 || !NormalizeSpan(AConstraints, AStartColumn, ASpan, first, last))
        return;
    double sum = 0;
    for (int32_t c = first; c <= last; ++c) {
        const THtmlTableColumnConstraint& constraint = AConstraints[static_cast<size_t>(c)];
        sum += AIntoMaxContent ? std::max(constraint.MinWidth, constraint.MaxContentWidth) : constraint.MinWidth;
    }
    // A span that is already wide enough returns before anything is marked, so its columns become
    // neither Seeded nor fixed here.
    if (double(ARequired) - sum <= 0)
        return;
    // Minimums of 40 and 60 with 160 required leave 60 missing, so each column gains 30 and they
    // become 70 and 90.
    const double share = (double(ARequired) - sum) / std::max(1, last - first + 1);
    for (int32_t c = first; c <= last; ++c) {
        THtmlTableColumnConstraint& constraint = AConstraints[static_cast<size_t>(c)];
        if (AIntoMaxContent)
            constraint.MaxContentWidth = std::max(constraint.MaxContentWidth, static_cast<float>(constraint.MinWidth + share));
        else
            constraint.MinWidth = static_cast<float>(constraint.MinWidth + share);
        // Tested on the clipped span, so a wider span cut down to the last column also fixes that
        // column at ARequired.
        if (AMarkFixed && first == last) {
            constraint.FixedWidth = std::max(constraint.FixedWidth, ARequired);
            constraint.SpecifiedWidth = std::max(constraint.SpecifiedWidth, ARequired);
            constraint.HasFixedWidth = true;
        }
        // SolveTableColumnWidths counts a seeded column as one with a px width, unless it has a
        // percentage, and not as auto.
        constraint.Seeded = true;
    }
}

// Turns each fragment of a spanning cell into a requirement of its own for
// DistributeSpanningWidth, which adds only what the earlier fragments left missing. Cells of a
// single column are ignored.
void DistributeCellFragmentsOverSpan(IHtmlTableIntrinsicContext& AContext, THtmlTableColumnConstraints& AConstraints,
    int32_t AStartColumn, int32_t ASpan, const THtmlLayoutCell& ACell, int32_t ALevel, bool AUsePreferredWidths,
    float AMeasureLimit)
{
    if (ASpan < 2)
        return;
    const std::vector<THtmlCellIntrinsicFragment> fragments = BuildCellIntrinsicFragments(AContext, ACell, AMeasureLimit);
    auto valueOf = [&](const THtmlCellIntrinsicFragment& AFragment) {
        return AUsePreferredWidths ? AFragment.PreferredWidth : AFragment.MinWidth;
    };
    int32_t widest = -1;
    float widestValue = 0;
    for (size_t i = 0; i < fragments.size(); ++i) {
        // The strict comparison picks the first of equally wide fragments and leaves widest at -1
        // when none is wider than 0.
        if (valueOf(fragments[i]) > widestValue) {
            widestValue = valueOf(fragments[i]);
            widest = static_cast<int32_t>(i);
        }
    }
    // Each fragment must fit the span on its own; they are not added up.
    for (size_t i = 0; i < fragments.size(); ++i) {
        float value = valueOf(fragments[i]);
        if (value <= 0)
            continue;
        // The cell's chrome is needed once, so only the widest fragment carries it: fragments of
        // 80 and 120 with chrome 10 ask for 80 and 130.
        if (static_cast<int32_t>(i) == widest)
            value += CellHorizontalChromeWidth(ACell);
        DistributeSpanningWidth(AConstraints, AStartColumn, ASpan, value, ALevel);
    }
}

}
