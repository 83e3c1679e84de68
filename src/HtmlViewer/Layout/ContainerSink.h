#pragma once

// Who hears of the top-level containers of one document layout as its walk appends them.
//
// A caller that can use a container before the layout ends (to lay out the container's
// nested HTML on another processor while the walk goes on) puts a sink in place for the
// next layout on its thread. That layout takes the sink for itself: layouts started
// inside it (nested measurements) see none, and so does any later layout on the thread.
// The sink is told each container as the walk has finished it; the body's insets and the
// table pass may still change the array afterwards, so what the sink does with a block
// must not matter to the layout's result.

#include "HtmlViewer/Layout/LayoutModel.h"

#include <memory>
#include <string>

namespace HtmlViewer {

class IHtmlLayoutContainerSink {
public:
    virtual ~IHtmlLayoutContainerSink() = default;
    // Called on the layout's thread, with the block as the walk appended it.
    virtual void ContainerAppended(const THtmlLayoutBlock& ABlock) = 0;
};

// Puts ASink (may be null) in place for the next layout on this thread, and takes it away
// again at the end of the scope whether or not a layout took it.
class THtmlLayoutContainerSinkScope {
public:
    explicit THtmlLayoutContainerSinkScope(IHtmlLayoutContainerSink* ASink);
    ~THtmlLayoutContainerSinkScope();
    THtmlLayoutContainerSinkScope(const THtmlLayoutContainerSinkScope&) = delete;
    THtmlLayoutContainerSinkScope& operator=(const THtmlLayoutContainerSinkScope&) = delete;

private:
    IHtmlLayoutContainerSink* FSaved;
};

// Makes the sink that lays out the nested HTML of a prepared document's containers beside
// its layout at AWidth (the document keeps APreparedHtml unchanged until the sink is
// destroyed, which waits for its helpers); null when no such sink is registered or no
// processor is free for it.
using THtmlContainerWarmupFactory
    = std::unique_ptr<IHtmlLayoutContainerSink> (*)(float AWidth, const std::string& APreparedHtml);
void SetLayoutContainerWarmupFactory(THtmlContainerWarmupFactory AFactory);
std::unique_ptr<IHtmlLayoutContainerSink> CreateLayoutContainerWarmup(float AWidth, const std::string& APreparedHtml);

// The layout walk: the sink of the layout in progress on this thread for AContext, if any.
IHtmlLayoutContainerSink* LayoutContainerSink(const THtmlLayoutBuildContext& AContext);

}
