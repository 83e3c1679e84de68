#include "velRichEditor/Model/HtmlTabStops.h"

#include <algorithm>
#include <cmath>

namespace velRichEditor {

void TVelHtmlTabStopItem::SetPositionPx(float AValue) {
  const float clamped = std::clamp(AValue, kMinPositionPx, kMaxPositionPx);
  if (std::fabs(static_cast<double>(clamped) - static_cast<double>(FPositionPx)) < 0.001) return;
  FPositionPx = clamped;
  ReportChange();
}

void TVelHtmlTabStopItem::SetAlignment(HtmlViewer::THtmlEditorTabAlignment AValue) {
  if (AValue == FAlignment) return;
  FAlignment = AValue;
  ReportChange();
}

void TVelHtmlTabStopItem::SetLeader(HtmlViewer::THtmlEditorTabLeader AValue) {
  if (AValue == FLeader) return;
  FLeader = AValue;
  ReportChange();
}

int TVelHtmlTabStopItem::Index() const {
  const auto& items = FCollection->FItems;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == this) return static_cast<int>(i);
  return -1;
}

void TVelHtmlTabStopItem::ReportChange() {
  if (FCollection) FCollection->Changed(this);
}

TVelHtmlTabStopItem* TVelHtmlTabStops::Add() {
  auto item = std::unique_ptr<TVelHtmlTabStopItem>(new TVelHtmlTabStopItem(this));
  item->FPositionPx = static_cast<float>((FItems.size() + 1) * 48);
  FItems.push_back(std::move(item));
  Changed(nullptr);
  return FItems.back().get();
}

void TVelHtmlTabStops::Delete(int AIndex) {
  FItems.erase(FItems.begin() + AIndex);
  Changed(nullptr);
}

void TVelHtmlTabStops::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed(nullptr);
}

void TVelHtmlTabStops::Assign(const TVelHtmlTabStops& ASource) {
  if (&ASource == this) return;
  std::vector<std::unique_ptr<TVelHtmlTabStopItem>> copies;
  copies.reserve(ASource.FItems.size());
  for (const auto& source : ASource.FItems) {
    auto item = std::unique_ptr<TVelHtmlTabStopItem>(new TVelHtmlTabStopItem(this));
    item->FPositionPx = source->FPositionPx;
    item->FAlignment = source->FAlignment;
    item->FLeader = source->FLeader;
    copies.push_back(std::move(item));
  }
  FItems = std::move(copies);
  Changed(nullptr);
}

bool TVelHtmlTabStops::FindNextAfter(float APositionPx, TVelHtmlTabStopItem*& AItem) const {
  AItem = nullptr;
  const double limit = static_cast<double>(APositionPx) + 0.5;
  for (const auto& item : FItems) {
    if (static_cast<double>(item->FPositionPx) <= limit) continue;
    if (!AItem || item->FPositionPx < AItem->FPositionPx) AItem = item.get();
  }
  return AItem != nullptr;
}

}  // namespace velRichEditor
