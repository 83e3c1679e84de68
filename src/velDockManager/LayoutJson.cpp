// The layout's JSON form: format "velDockManager.Layout", version 3 (versions 1 and 2 read
// alike). Keys are written in a fixed order and every number but "version" is rounded to
// six decimals; a split's shares are written as reading will normalise them and reading
// keeps shares that already sum to 1, so that saving what was read gives the same text
// again. Reading builds the whole new layout aside and commits it only when the document
// read without error; what is odd but harmless (bad or duplicate ids, duplicate panels,
// bad sizes, numbers beyond the range of their field) is repaired silently. Reading is
// linear in the document: members are found through the parser's sorted objects, panel,
// group and site ids through hash sets. The steps are counted (Core/ScanWork.h), so that
// tests can show the growth without a clock.

#include "velDockManager/Layout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace velDockManager {

using Json = nlohmann::ordered_json;
// What is read: objects in sorted maps, so that a look-up or a duplicate member costs a
// logarithm, not a scan of the members before it.
using ReadJson = nlohmann::json;

namespace {

constexpr const char* KFormat = "velDockManager.Layout";
constexpr int KVersion = 3;
// Trees this deep come from no layout the program writes; refusing them keeps the reader's
// recursion bounded on hostile input.
constexpr int KMaxNodeDepth = 200;

double Round6(double AValue)
{
    const double scaled = AValue * 1e6;
    // From 2^52 on a double has no room for a fraction of the millionths: the value is as
    // rounded as it can be, and dividing again would move it by an ulp at every save.
    if (!std::isfinite(scaled) || std::abs(scaled) >= 4503599627370496.0)
        return AValue;
    return std::nearbyint(scaled) / 1e6; // halves to even under the default rounding mode
}

// A number member as a finite double, or none.
bool FiniteNumber(const ReadJson* AValue, double& AResult)
{
    if (!AValue || !AValue->is_number())
        return false;
    AResult = AValue->get<double>();
    return std::isfinite(AResult);
}

std::string LowerAscii(std::string_view AText)
{
    std::string lower(AText);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// AShare is the node's share as reading will take it.
Json WriteNode(TvelDockNode* ANode, double AShare)
{
    Json node = Json::object();
    Velmora::Core::CountScanWork(1);
    if (TvelDockTabNode* group = ANode->AsTabNode()) {
        node["type"] = "tabs";
        node["id"] = group->Id();
        node["size"] = Round6(AShare);
        node["active"] = group->ActivePanel();
        Json panels = Json::array();
        Velmora::Core::CountScanWork(static_cast<uint64_t>(group->Count()));
        for (int i = 0; i < group->Count(); ++i)
            panels.push_back(group->GetPanel(i));
        node["panels"] = std::move(panels);
        return node;
    }
    TvelDockSplitNode* split = ANode->AsSplitNode();
    node["type"] = "split";
    node["orientation"] = std::string(DockOrientationName(split->Orientation()));
    node["size"] = Round6(AShare);
    // A share that reading would repair (0, negative, not finite) is written repaired, so
    // that the text reads back as it was written.
    std::vector<double> shares;
    shares.reserve(static_cast<size_t>(split->Count()));
    for (int i = 0; i < split->Count(); ++i)
        shares.push_back(Round6(split->GetChild(i)->Size()));
    shares = NormalizedDockShares(std::move(shares));
    Json children = Json::array();
    for (int i = 0; i < split->Count(); ++i)
        children.push_back(WriteNode(split->GetChild(i), shares[static_cast<size_t>(i)]));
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
        bounds["width"] = Round6(b.width());
        bounds["height"] = Round6(b.height());
        site["bounds"] = std::move(bounds);
        if (ASite.Inner())
            site["inner"] = true;
    }
    // A root's share is 1 (reading sets it so).
    site["root"] = ASite.Root() ? WriteNode(ASite.Root(), 1.0) : Json(nullptr);
    return site;
}

const ReadJson* Member(const ReadJson& AObj, const char* AKey)
{
    auto it = AObj.find(AKey);
    return it == AObj.end() ? nullptr : &*it;
}

// Reads one document's nodes, remembering the panel ids (exactly) and the group ids
// (ignoring ASCII case, as every look-up of a group does) met so far.
struct TNodeReader {
    std::unordered_set<std::string> SeenPanels;
    std::unordered_set<std::string> SeenGroups; // lower-cased

    std::unique_ptr<TvelDockNode> ReadNode(const ReadJson* AValue, int ADepth)
    {
        if (!AValue || !AValue->is_object())
            return nullptr;
        if (ADepth > KMaxNodeDepth)
            throw EvelDockLayoutError("Layoutknoten zu tief verschachtelt.");
        Velmora::Core::CountScanWork(1);
        const ReadJson* type = Member(*AValue, "type");
        if (!type || !type->is_string())
            throw EvelDockLayoutError("Layoutknoten ohne \"type\".");
        const std::string& typeName = type->get_ref<const std::string&>();
        const ReadJson* size = Member(*AValue, "size");
        const double share = (size && size->is_number()) ? size->get<double>() : 1.0;

        if (SameDockId(typeName, "tabs")) {
            std::string id;
            const ReadJson* idValue = Member(*AValue, "id");
            if (idValue && idValue->is_string()) {
                const std::string& candidate = idValue->get_ref<const std::string&>();
                if (IsValidDockId(candidate) && !SeenGroups.count(LowerAscii(candidate)))
                    id = candidate;
            }
            auto group = std::make_unique<TvelDockTabNode>(id);
            group->SetSize(share);
            if (const ReadJson* panels = Member(*AValue, "panels"); panels && panels->is_array())
                for (const ReadJson& panel : *panels) {
                    Velmora::Core::CountScanWork(1);
                    if (!panel.is_string())
                        continue;
                    const std::string& panelId = panel.get_ref<const std::string&>();
                    if (!IsValidDockId(panelId) || !SeenPanels.insert(panelId).second)
                        continue;
                    group->AppendDistinct(panelId);
                }
            if (const ReadJson* active = Member(*AValue, "active"); active && active->is_string())
                group->Activate(active->get_ref<const std::string&>());
            if (!id.empty())
                SeenGroups.insert(LowerAscii(id));
            return group;
        }
        if (SameDockId(typeName, "split")) {
            TvelDockOrientation orientation;
            const ReadJson* name = Member(*AValue, "orientation");
            if (!name || !name->is_string()
                || !TryParseDockOrientation(name->get_ref<const std::string&>(), orientation))
                throw EvelDockLayoutError("Splitterknoten ohne gültige \"orientation\".");
            auto split = std::make_unique<TvelDockSplitNode>(orientation);
            split->SetSize(share);
            if (const ReadJson* children = Member(*AValue, "children"); children && children->is_array())
                for (const ReadJson& child : *children)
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
    const ReadJson doc = ReadJson::parse(AText.begin(), AText.end(), nullptr, false);
    if (!doc.is_object())
        throw EvelDockLayoutError("Layoutdaten sind kein gültiges JSON-Objekt.");
    LoadFromJSON(&doc);
}

void TvelDockLayout::LoadFromJSON(const ReadJson* AObj)
{
    if (!AObj || !AObj->is_object())
        throw EvelDockLayoutError("Kein Layout-JSON übergeben.");
    const ReadJson& doc = *AObj;
    if (const ReadJson* format = Member(doc, "format")) {
        const std::string found = format->is_string() ? format->get<std::string>() : format->dump();
        if (!format->is_string() || found != KFormat)
            throw EvelDockLayoutError(Velmora::Core::FormatMessage("Unbekanntes Layoutformat \"%s\".", {found}));
    }
    const ReadJson* versionValue = Member(doc, "version");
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
    if (const ReadJson* main = Member(doc, "main"); main && main->is_object())
        mainRoot = reader.ReadNode(Member(*main, "root"), 0);

    std::vector<std::unique_ptr<TvelDockSite>> floating;
    std::unordered_set<std::string> siteIds; // lower-cased
    if (const ReadJson* sites = Member(doc, "floating"); sites && sites->is_array())
        for (const ReadJson& element : *sites) {
            Velmora::Core::CountScanWork(1);
            if (!element.is_object())
                continue;
            std::string id;
            if (const ReadJson* idValue = Member(element, "id"); idValue && idValue->is_string()) {
                const std::string& candidate = idValue->get_ref<const std::string&>();
                if (IsValidDockId(candidate) && siteIds.insert(LowerAscii(candidate)).second)
                    id = candidate;
            }
            auto site = std::make_unique<TvelDockSite>(id, true);
            if (const ReadJson* bounds = Member(element, "bounds"); bounds && bounds->is_object()) {
                // Kept as left, top, width and height: a right edge computed at 1e308 would
                // lose the width or overflow. A number too large for a double keeps the
                // default bounds.
                double left = 0, top = 0, width = 0, height = 0;
                if (FiniteNumber(Member(*bounds, "x"), left) && FiniteNumber(Member(*bounds, "y"), top)
                    && FiniteNumber(Member(*bounds, "width"), width) && FiniteNumber(Member(*bounds, "height"), height))
                    site->SetBounds(QRectF(left, top, std::max(width, 50.0), std::max(height, 50.0)));
            }
            const ReadJson* inner = Member(element, "inner");
            site->SetInner(inner && inner->is_boolean() && inner->get<bool>());
            site->SetRoot(reader.ReadNode(Member(element, "root"), 0));
            floating.push_back(std::move(site));
        }

    std::string activeGroup;
    if (const ReadJson* active = Member(doc, "activeGroup"); active && active->is_string())
        activeGroup = active->get<std::string>();

    std::array<std::vector<TvelDockAutoHideItem>, 6> autoHide;
    if (const ReadJson* lists = Member(doc, "autoHide"); lists && lists->is_object())
        for (TvelDockPosition side : {dkLeft, dkTop, dkRight, dkBottom}) {
            const ReadJson* items = Member(*lists, std::string(DockPositionName(side)).c_str());
            if (!items || !items->is_array())
                continue;
            for (const ReadJson& item : *items) {
                Velmora::Core::CountScanWork(1);
                if (!item.is_object())
                    continue;
                const ReadJson* panel = Member(item, "panel");
                if (!panel || !panel->is_string())
                    continue;
                const std::string& panelId = panel->get_ref<const std::string&>();
                if (!IsValidDockId(panelId) || reader.SeenPanels.count(panelId))
                    continue;
                const ReadJson* size = Member(item, "size");
                const ReadJson* group = Member(item, "group");
                TvelDockAutoHideItem entry;
                entry.PanelId = panelId;
                // The size is kept as a float: a number beyond its range is its largest value.
                double pixels = 0;
                entry.Size = FiniteNumber(size, pixels)
                    ? static_cast<float>(std::clamp(pixels, 40.0, static_cast<double>(std::numeric_limits<float>::max())))
                    : 240.0f;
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
    // New ids for the sites and groups that had none usable, skipping the ids in use (as
    // NewFloatId and NewGroupId do, but with one set instead of a scan per id).
    const auto freshId = [](const char* APrefix, int64_t& ACounter, std::unordered_set<std::string>& AUsed) {
        std::string id;
        do {
            Velmora::Core::CountScanWork(1);
            id = APrefix + std::to_string(ACounter++);
        } while (!AUsed.insert(id).second);
        return id;
    };
    siteIds.insert("main");
    for (auto& site : FFloating)
        if (site->Id().empty())
            site->FId = freshId("f", FFloatCounter, siteIds);
    std::vector<TvelDockTabNode*> groups;
    CollectTabNodes(groups);
    for (TvelDockTabNode* group : groups)
        AdvanceIdCounter(group->Id(), "g", FGroupCounter);
    for (TvelDockTabNode* group : groups)
        if (group->Id().empty())
            group->FId = freshId("g", FGroupCounter, reader.SeenGroups);
    FActiveGroupId = activeGroup;
    FAutoHide = std::move(autoHide);
    Normalize();
    Changed();
}

}
