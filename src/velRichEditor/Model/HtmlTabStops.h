#pragma once

// The tab stops of the HTML editor: positions in px from the line start, each with an
// alignment and a leader. Items keep the order they were added in (not sorted by
// position); the owner hears of every change of one item through a callback.

#include "HtmlViewer/Editing/EditorTypes.h"

#include <functional>
#include <memory>
#include <vector>

namespace velRichEditor {

class TVelHtmlTabStops;

class TVelHtmlTabStopItem {
public:
  static constexpr float kMinPositionPx = 8;
  static constexpr float kMaxPositionPx = 100000;

  float PositionPx() const { return FPositionPx; }
  // Clamped to 8..100000; a change below 0.001 px is no change.
  void SetPositionPx(float AValue);
  HtmlViewer::THtmlEditorTabAlignment Alignment() const { return FAlignment; }
  void SetAlignment(HtmlViewer::THtmlEditorTabAlignment AValue);
  HtmlViewer::THtmlEditorTabLeader Leader() const { return FLeader; }
  void SetLeader(HtmlViewer::THtmlEditorTabLeader AValue);
  int Index() const;

private:
  friend class TVelHtmlTabStops;
  explicit TVelHtmlTabStopItem(TVelHtmlTabStops* ACollection) : FCollection(ACollection) {}
  void ReportChange();

  TVelHtmlTabStops* FCollection;
  HtmlViewer::THtmlEditorTabAlignment FAlignment = HtmlViewer::hetaLeft;
  HtmlViewer::THtmlEditorTabLeader FLeader = HtmlViewer::hetlNone;
  float FPositionPx = 0;
};

class TVelHtmlTabStops {
public:
  // Called with the item that changed; nullptr when the whole list changed.
  using TChangeHandler = std::function<void(TVelHtmlTabStopItem*)>;

  TVelHtmlTabStops() = default;
  TVelHtmlTabStops(const TVelHtmlTabStops&) = delete;
  TVelHtmlTabStops& operator=(const TVelHtmlTabStops&) = delete;

  void SetOnChange(TChangeHandler AHandler) { FOnChange = std::move(AHandler); }

  // A new stop at (index + 1) * 48 px, left aligned, no leader.
  TVelHtmlTabStopItem* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  // AIndex must lie in 0..Count()-1.
  TVelHtmlTabStopItem* GetItem(int AIndex) const { return FItems.at(static_cast<size_t>(AIndex)).get(); }
  void Delete(int AIndex);
  void Clear();
  // Replaces the items by copies of ASource's (the list's change is reported once).
  void Assign(const TVelHtmlTabStops& ASource);

  // The stop with the smallest position greater than APositionPx + 0.5; of equal
  // positions the lowest index. False (and nullptr) when there is none.
  bool FindNextAfter(float APositionPx, TVelHtmlTabStopItem*& AItem) const;

private:
  friend class TVelHtmlTabStopItem;
  void Changed(TVelHtmlTabStopItem* AItem) {
    if (FOnChange) FOnChange(AItem);
  }

  std::vector<std::unique_ptr<TVelHtmlTabStopItem>> FItems;
  TChangeHandler FOnChange;
};

}  // namespace velRichEditor
