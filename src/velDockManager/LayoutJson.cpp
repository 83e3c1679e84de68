// The layout's JSON form: format "velDockManager.Layout", version 3 (versions 1 and 2 read
// alike). Keys are written in a fixed order and every number but "version" is rounded to
// six decimals, so that saving what was read gives the same text again. Reading builds the
// whole new layout aside and commits it only when the document read without error; what is
// odd but harmless (bad or duplicate ids, duplicate panels, bad sizes) is repaired silently.

#include "velDockManager/Layout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace velDockManager {

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* KFormat = "velDockManager.Layout";
constexpr int KVersion = 3;
// Trees this deep come from no layout the program writes; refusing them keeps the reader's
// recursion bounded on hostile input.
constexpr int KMaxNodeDepth = 200;

double Round6(double AValue)
{
    const double scaled = AValue * 1e6;
    if (!std::isfinite(scaled))
        return AValue;
    return std::nearbyint(scaled) / 1e6; // halves to even under the default rounding mode
}

std::string LowerAscii(std::string_view AText)
{
    std::string lower(AText);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

Json WriteNode(TvelDockNode* ANode)
{
    Json node = Json::object();
    if (TvelDockTabNode* group = ANode->AsTabNode()) {
        node["type"] = "tabs";
        node["id"] = group->Id();
        node["size"] = Round6(group->Size());
        node["active"] = group->ActivePanel();
        Json panels = Json::array();
        for (int i = 0; i < group->Count(); ++i)
            panels.push_back(group->GetPanel(i));
        node["panels"] = std::move(panels);
        return node;
    }
    TvelDockSplitNode* split = ANode->AsSplitNode();
    node["type"] = "split";
    node["orientation"] = std::string(DockOrientationName(split->Orientation()));
    node["size"] = Round6(split->Size());
    Json children = Json::array();
    for (int i = 0; i < split->Count(); ++i)
        children.push_back(WriteNode(split->GetChild(i)));
    node["children"] = std::move(children);
    return node;
}

Json WriteSite(const TvelDockSite& ASite)
{
    Json site = Json::object();
    site["id"] = ASite.Id();
    if (ASite.Floating()) {
        const QRectF& b = ASite.Bounds();
        Json bounds = Json::object();
        bounds["x"] = Round6(b.left());
        bounds["y"] = Round6(b.top());
        bounds["width"] = Round6(b.right() - b.left());
        bounds["height"] = Round6(b.bottom() - b.top());
        site["bounds"] = std::move(bounds);
        if (ASite.Inner())
            site["inner"] = true;
    }
    site["root"] = ASite.Root() ? WriteNode(ASite.Root()) : Json(nullptr);
    return site;
}

const Json* Member(const Json& AObj, const char* AKey)
{
    auto it = AObj.find(AKey);
    return it == AObj.end() ? nullptr : &*it;
}

// Reads one document's nodes, remembering the panel ids (exactly) and the group ids
// (ignoring ASCII case, as every look-up of a group does) met so far.
struct TNodeReader {
    std::unordered_set<std::string> SeenPanels;
    std::unordered_set<std::string> SeenGroups; // lower-cased

    std::unique_ptr<TvelDockNode> ReadNode(const Json* AValue, int ADepth)
    {
        if (!AValue || !AValue->is_object())
            return nullptr;
        if (ADepth > KMaxNodeDepth)
            throw EvelDockLayoutError("Layoutknoten zu tief verschachtelt.");
        const Json* type = Member(*AValue, "type");
        if (!type || !type->is_string())
            throw EvelDockLayoutError("Layoutknoten ohne \"type\".");
        const std::string& typeName = type->get_ref<const std::string&>();
        const Json* size = Member(*AValue, "size");
        const double share = (size && size->is_number()) ? size->get<double>() : 1.0;

        if (SameDockId(typeName, "tabs")) {
            std::string id;
            const Json* idValue = Member(*AValue, "id");
            if (idValue && idValue->is_string()) {
                const std::string& candidate = idValue->get_ref<const std::string&>();
                if (IsValidDockId(candidate) && !SeenGroups.count(LowerAscii(candidate)))
                    id = candidate;
            }
            auto group = std::make_unique<TvelDockTabNode>(id);
            group->SetSize(share);
            if (const Json* panels = Member(*AValue, "panels"); panels && panels->is_array())
                for (const Json& panel : *panels) {
                    if (!panel.is_string())
                        continue;
                    const std::string& panelId = panel.get_ref<const std::string&>();
                    if (!IsValidDockId(panelId) || SeenPanels.count(panelId))
                        continue;
                    group->Insert(-1, panelId);
                    SeenPanels.insert(panelId);
                }
            if (const Json* active = Member(*AValue, "active"); active && active->is_string())
                group->Activate(active->get_ref<const std::string&>());
            if (!id.empty())
                SeenGroups.insert(LowerAscii(id));
            return group;
        }
        if (SameDockId(typeName, "split")) {
            TvelDockOrientation orientation;
            const Json* name = Member(*AValue, "orientation");
            if (!name || !name->is_string()
                || !TryParseDockOrientation(name->get_ref<const std::string&>(), orientation))
                throw EvelDockLayoutError("Splitterknoten ohne gültige \"orientation\".");
            auto split = std::make_unique<TvelDockSplitNode>(orientation);
            split->SetSize(share);
            if (const Json* children = Member(*AValue, "children"); children && children->is_array())
                for (const Json& child : *children)
                    if (auto node = ReadNode(&child, ADepth + 1))
                        split->Add(std::move(node));
            return split;
        }
        throw EvelDockLayoutError(Velmora::Core::FormatMessage("Unbekannter Layoutknoten \"%s\".", {typeName}));
    }
};

}

Json TvelDockLayout::SaveToJSON() const
{
    Json doc = Json::object();
    doc["format"] = KFormat;
    doc["version"] = KVersion;
    doc["activeGroup"] = FActiveGroupId;
    doc["main"] = WriteSite(FMain);
    Json floating = Json::array();
    for (auto& site : FFloating)
        floating.push_back(WriteSite(*site));
    doc["floating"] = std::move(floating);
    Json autoHide = Json::object();
    for (TvelDockPosition side : {dkLeft, dkTop, dkRight, dkBottom}) {
        Json items = Json::array();
        for (const auto& item : FAutoHide[side]) {
            Json entry = Json::object();
            entry["panel"] = item.PanelId;
            entry["size"] = Round6(item.Size);
            entry["group"] = item.GroupKey;
            items.push_back(std::move(entry));
        }
        autoHide[std::string(DockPositionName(side))] = std::move(items);
    }
    doc["autoHide"] = std::move(autoHide);
    return doc;
}

std::string TvelDockLayout::SaveToString(bool AIndent) const
{
    const Json doc = SaveToJSON();
    // Texts set through the interface (the active group, group keys) need not be valid UTF-8;
    // they are written with replacement characters rather than refused.
    if (AIndent)
        return doc.dump(2, ' ', false, Json::error_handler_t::replace);
    return doc.dump(-1, ' ', true, Json::error_handler_t::replace);
}

void TvelDockLayout::LoadFromString(std::string_view AText)
{
    const Json doc = Json::parse(AText.begin(), AText.end(), nullptr, false);
    if (!doc.is_object())
        throw EvelDockLayoutError("Layoutdaten sind kein gültiges JSON-Objekt.");
    LoadFromJSON(&doc);
}

void TvelDockLayout::LoadFromJSON(const Json* AObj)
{
    if (!AObj || !AObj->is_object())
        throw EvelDockLayoutError("Kein Layout-JSON übergeben.");
    const Json& doc = *AObj;
    if (const Json* format = Member(doc, "format")) {
        const std::string found = format->is_string() ? format->get<std::string>() : format->dump();
        if (!format->is_string() || found != KFormat)
            throw EvelDockLayoutError(Velmora::Core::FormatMessage("Unbekanntes Layoutformat \"%s\".", {found}));
    }
    const Json* versionValue = Member(doc, "version");
    if (!versionValue || !versionValue->is_number_integer())
        throw EvelDockLayoutError("Layout-JSON ohne \"version\".");
    const int64_t version = versionValue->get<int64_t>();
    if (version > KVersion)
        throw EvelDockLayoutError(Velmora::Core::FormatMessage(
            "Layout-Version %s ist neuer als die unterstützte Version %s.",
            {std::to_string(version), std::to_string(KVersion)}));
    if (version < 1)
        throw EvelDockLayoutError(
            Velmora::Core::FormatMessage("Ungültige Layout-Version %s.", {std::to_string(version)}));

    // Everything is read aside first; an error frees it all and leaves the layout as it was.
    TNodeReader reader;
    std::unique_ptr<TvelDockNode> mainRoot;
    if (const Json* main = Member(doc, "main"); main && main->is_object())
        mainRoot = reader.ReadNode(Member(*main, "root"), 0);

    std::vector<std::unique_ptr<TvelDockSite>> floating;
    std::unordered_set<std::string> siteIds; // lower-cased
    if (const Json* sites = Member(doc, "floating"); sites && sites->is_array())
        for (const Json& element : *sites) {
            if (!element.is_object())
                continue;
            std::string id;
            if (const Json* idValue = Member(element, "id"); idValue && idValue->is_string()) {
                const std::string& candidate = idValue->get_ref<const std::string&>();
                if (IsValidDockId(candidate) && !siteIds.count(LowerAscii(candidate)))
                    id = candidate;
            }
            if (!id.empty())
                siteIds.insert(LowerAscii(id));
            auto site = std::make_unique<TvelDockSite>(id, true);
            if (const Json* bounds = Member(element, "bounds"); bounds && bounds->is_object()) {
                const Json* x = Member(*bounds, "x");
                const Json* y = Member(*bounds, "y");
                const Json* w = Member(*bounds, "width");
                const Json* h = Member(*bounds, "height");
                if (x && y && w && h && x->is_number() && y->is_number() && w->is_number() && h->is_number()) {
                    const double left = x->get<double>();
                    const double top = y->get<double>();
                    site->SetBounds(QRectF(QPointF(left, top),
                        QPointF(left + std::max(w->get<double>(), 50.0), top + std::max(h->get<double>(), 50.0))));
                }
            }
            const Json* inner = Member(element, "inner");
            site->SetInner(inner && inner->is_boolean() && inner->get<bool>());
            site->SetRoot(reader.ReadNode(Member(element, "root"), 0));
            floating.push_back(std::move(site));
        }

    std::string activeGroup;
    if (const Json* active = Member(doc, "activeGroup"); active && active->is_string())
        activeGroup = active->get<std::string>();

    std::array<std::vector<TvelDockAutoHideItem>, 6> autoHide;
    if (const Json* lists = Member(doc, "autoHide"); lists && lists->is_object())
        for (TvelDockPosition side : {dkLeft, dkTop, dkRight, dkBottom}) {
            const Json* items = Member(*lists, std::string(DockPositionName(side)).c_str());
            if (!items || !items->is_array())
                continue;
            for (const Json& item : *items) {
                if (!item.is_object())
                    continue;
                const Json* panel = Member(item, "panel");
                if (!panel || !panel->is_string())
                    continue;
                const std::string& panelId = panel->get_ref<const std::string&>();
                if (!IsValidDockId(panelId) || reader.SeenPanels.count(panelId))
                    continue;
                const Json* size = Member(item, "size");
                const Json* group = Member(item, "group");
                TvelDockAutoHideItem entry;
                entry.PanelId = panelId;
                entry.Size = size && size->is_number() ? std::max(40.0f, size->get<float>()) : 240.0f;
                entry.GroupKey = group && group->is_string() ? group->get<std::string>() : panelId;
                reader.SeenPanels.insert(panelId);
                autoHide[side].push_back(std::move(entry));
            }
        }

    // Commit.
    FMain.SetRoot(std::move(mainRoot));
    FFloating = std::move(floating);
    FGroupCounter = 1;
    FFloatCounter = 1;
    for (auto& site : FFloating)
        AdvanceIdCounter(site->Id(), "f", FFloatCounter);
    for (auto& site : FFloating)
        if (site->Id().empty())
            site->FId = NewFloatId();
    std::vector<TvelDockTabNode*> groups;
    CollectTabNodes(groups);
    for (TvelDockTabNode* group : groups)
        AdvanceIdCounter(group->Id(), "g", FGroupCounter);
    for (TvelDockTabNode* group : groups)
        if (group->Id().empty())
            group->FId = NewGroupId();
    FActiveGroupId = activeGroup;
    FAutoHide = std::move(autoHide);
    Normalize();
    Changed();
}

}
