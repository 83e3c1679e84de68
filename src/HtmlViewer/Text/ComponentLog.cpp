/*
 * Gates log writes on a predicate and a sink set by the host, so text goes out only when both are
 * installed and the predicate answers true.
 */
#include "HtmlViewer/Text/ComponentLog.h"

namespace HtmlViewer {

bool IsComponentLogEnabled()
{
    const auto sink = ComponentLogSink.load(std::memory_order_acquire);
    const auto predicate = ComponentLogEnabledPredicate.load(std::memory_order_acquire);
    if (sink == nullptr || predicate == nullptr)
        return false;
    try {
        return predicate();
    } catch (...) {
        return false;
    }
}

void WriteComponentLog(const std::string& AChannel, const std::string& AText)
{
    if (!IsComponentLogEnabled())
        return;
    // Loaded afresh and tested again, because the check above read the pointer separately.
    if (const auto sink = ComponentLogSink.load(std::memory_order_acquire))
        sink(AChannel, AText);
}

}
