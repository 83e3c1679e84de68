#include "HtmlViewer/Script/EventRuntime.h"

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssText.h"

namespace HtmlViewer {

void THtmlViewerJavaScriptEventRuntime::Clear()
{
    FDocumentNodeId = 0;
    FStartupDispatches.clear();
    FParentByNodeId.clear();
    FNodeByElementId.clear();
    FListeners.Clear();
}

void THtmlViewerJavaScriptEventRuntime::LoadDocument(std::string_view AHtml, const THtmlNode* ARoot)
{
    Clear();
    if (ARoot != nullptr) {
        FDocumentNodeId = ARoot->NodeId;
        FParentByNodeId[ARoot->NodeId] = WindowNodeId;
        WalkPreOrder(const_cast<THtmlNode*>(ARoot), [&](THtmlNode* ANode) {
            for (int i = 0; i < ANode->Children.Count(); ++i)
                FParentByNodeId[ANode->Children[i]->NodeId] = ANode->NodeId;
            if (ANode->IsElement()) {
                std::string id = AsciiLower(ANode->Attr("id"));
                if (!id.empty())
                    FNodeByElementId.emplace(std::move(id), ANode->NodeId);
            }
            return true;
        });
    }
    if (FStandIn.OnLoad)
        FStandIn.OnLoad(*this, AHtml);
    // Dispatch runs the listeners of one node and phase in source order.
    FListeners.SortBySourceIndex();
}

bool THtmlViewerJavaScriptEventRuntime::TryGetStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const
{
    AResult = {};
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FStartupDispatches.size())
        return false;
    AResult = FStartupDispatches[static_cast<size_t>(AIndex)];
    return true;
}

bool THtmlViewerJavaScriptEventRuntime::TryFindElementNodeId(std::string_view AElementId, uint64_t& ANodeId) const
{
    ANodeId = 0;
    auto found = FNodeByElementId.find(CssTrimLower(AElementId));
    if (found == FNodeByElementId.end())
        return false;
    ANodeId = found->second;
    return true;
}

}
