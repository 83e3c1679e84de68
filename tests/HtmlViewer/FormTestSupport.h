#pragma once

// Helpers of the form tests: a form state loaded from a fixture, node ids by element id
// (the same HTML parsed again gives the same ids), and a stand-in for the document's
// listeners that records every event the form state dispatches.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/ScriptEventRuntime.h"
#include "TestHelpers.h"

namespace HtmlViewerTests {

class TFormFixture {
public:
    explicit TFormFixture(const std::string& AHtml, bool AScripts = false, const std::string& AScriptSource = {})
        : FHtml(AHtml)
        , FDocument(HtmlViewer::THtmlDomDocument::Parse(AHtml))
    {
        if (AScripts) {
            State.SetScriptEventsEnabled(true);
            Record();
        }
        State.LoadHtml(AHtml, AScriptSource);
    }

    // The node id of the element with that id attribute (0 when there is none).
    uint64_t Id(const std::string& AElementId) const
    {
        HtmlViewer::THtmlNode* node = FindElementById(FDocument->Root(), AElementId);
        return node != nullptr ? node->NodeId : 0;
    }

    HtmlViewer::THtmlViewerFormControlSnapshot Snapshot(const std::string& AElementId) const
    {
        HtmlViewer::THtmlViewerFormControlSnapshot snapshot;
        EXPECT_TRUE(State.TryGetControl(Id(AElementId), snapshot)) << AElementId;
        return snapshot;
    }

    // Every dispatched event as "type@element-id", in order.
    std::string TakeEvents()
    {
        std::string text;
        for (const std::string& event : FEvents)
            text += (text.empty() ? "" : " ") + event;
        FEvents.clear();
        return text;
    }

    HtmlViewer::THtmlViewerFormState State;

private:
    void Record()
    {
        State.ScriptEventRuntime().SetDispatchObserver([this](const HtmlViewer::THtmlViewerDomEventResult& AResult) {
            std::string name = std::to_string(AResult.TargetNodeId);
            HtmlViewer::WalkPreOrder(FDocument->Root(), [&](HtmlViewer::THtmlNode* ANode) {
                if (ANode->NodeId == AResult.TargetNodeId && !ANode->Attr("id").empty())
                    name = ANode->Attr("id");
                return true;
            });
            FEvents.push_back(AResult.EventType + "@" + name);
        });
    }

    std::string FHtml;
    std::unique_ptr<HtmlViewer::THtmlDomDocument> FDocument;
    std::vector<std::string> FEvents;
};

}
