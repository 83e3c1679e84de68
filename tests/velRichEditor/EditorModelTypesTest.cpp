/*
 * Checks the small value types of the editor model: object layouts with their ids, paragraph
 * presets, page layout and the list of HTML tab stops. The layouts are plain values, tested by
 * setting fields and comparing. The tab stops own their items and report changes through a
 * callback, so their tests also count notifications.
 */
#include "velRichEditor/Model/EditorModel.h"
#include "velRichEditor/Model/HtmlTabStops.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velRichEditor;

namespace {

// Tests the shape only: a GUID has 36 characters without braces and 38 with them. It does not
// check that the characters are hex digits.
bool IsNormalisedObjectId(const QString& AId) {
  return AId.size() == 36 && AId == AId.toLower() && !AId.contains(QLatin1Char('{'));
}

}  // namespace

TEST(EditorObjectLayout, EnsureObjectIdNormalisesGuids) {
  const QString expected = QStringLiteral("1b4e28ba-2fa1-11d2-883f-b9a761bde3fb");
  // The same GUID with braces, in capitals, with blanks around it and already in its stored form.
  // All four must end as one text, so that ids can be compared as strings.
  for (const char* input : {"{1B4E28BA-2FA1-11D2-883F-B9A761BDE3FB}", "1B4E28BA-2FA1-11D2-883F-B9A761BDE3FB",
           "  1b4e28ba-2fa1-11d2-883f-b9a761bde3fb ", "1b4e28ba-2fa1-11d2-883f-b9a761bde3fb"}) {
    TVelEditorObjectLayout layout;
    layout.ObjectId = QString::fromLatin1(input);
    layout.EnsureObjectId();
    EXPECT_EQ(layout.ObjectId, expected) << input;
  }
}

TEST(EditorObjectLayout, EnsureObjectIdReplacesNonGuidsByNewOnes) {
  for (const char* input : {"abc", "", "{}", "{1B4E28BA-2FA1-11D2-883F}"}) {
    TVelEditorObjectLayout first;
    first.ObjectId = QString::fromLatin1(input);
    first.EnsureObjectId();
    // A second layout with the same bad input shows that the new id is made afresh each time and
    // not derived from the text.
    TVelEditorObjectLayout second;
    second.ObjectId = QString::fromLatin1(input);
    second.EnsureObjectId();
    EXPECT_TRUE(IsNormalisedObjectId(first.ObjectId)) << input << " -> " << first.ObjectId.toStdString();
    EXPECT_NE(first.ObjectId, second.ObjectId) << input;
    EXPECT_NE(first.ObjectId, QStringLiteral("00000000-0000-0000-0000-000000000000")) << input;
  }
  // The all-zero id is a well-formed GUID, so it is kept and not replaced.
  TVelEditorObjectLayout nil;
  nil.ObjectId = QStringLiteral("00000000-0000-0000-0000-000000000000");
  nil.EnsureObjectId();
  EXPECT_EQ(nil.ObjectId, QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

TEST(EditorObjectLayout, CreateDefault) {
  const auto layout = TVelEditorObjectLayout::CreateDefault(TVelEditorObjectKind::veokTable);
  EXPECT_EQ(layout.Kind, TVelEditorObjectKind::veokTable);
  EXPECT_EQ(layout.Anchor, TVelEditorObjectAnchor::veoaInline);
  EXPECT_EQ(layout.Wrap, TVelEditorTextWrap::vetwInline);
  TVelEditorObjectLayout zeroed;
  zeroed.Kind = TVelEditorObjectKind::veokTable;
  // CreateDefault makes an id of its own, so it is copied before the two are compared. Apart from
  // kind and id, the default then equals a freshly constructed layout.
  zeroed.ObjectId = layout.ObjectId;
  EXPECT_EQ(layout, zeroed);
  EXPECT_TRUE(IsNormalisedObjectId(layout.ObjectId));
}

TEST(EditorParagraphLayout, Presets) {
  const struct {
    TVelEditorParagraphLayout Layout;
    float LineHeight, SpaceAfter;
  } cases[] = {{TVelEditorParagraphLayout::Compact(), 1.0f, 0}, {TVelEditorParagraphLayout::Normal(), 1.25f, 4},
      {TVelEditorParagraphLayout::Comfortable(), 1.5f, 8}};
  for (const auto& c : cases) {
    // Starting from a default layout shows that a preset changes nothing but line height and the
    // space after.
    TVelEditorParagraphLayout expected;
    expected.LineHeight = c.LineHeight;
    expected.SpaceAfter = c.SpaceAfter;
    EXPECT_EQ(c.Layout, expected);
  }
}

TEST(EditorPageLayout, DefaultsAssignAndReset) {
  TVelEditorPageLayout layout;
  EXPECT_TRUE(layout.ShowPageNumbers());
  EXPECT_EQ(layout.PageWidth(), 794);
  EXPECT_EQ(layout.PageHeight(), 1123);
  EXPECT_EQ(layout.MarginLeft(), 72);
  TVelEditorPageLayout other;
  other.SetShowPageNumbers(false);
  other.SetHeaderText(QStringLiteral("Kopf"));
  other.SetMarginTop(10.5f);
  layout.Assign(other);
  EXPECT_FALSE(layout.ShowPageNumbers());
  EXPECT_EQ(layout.HeaderText(), QStringLiteral("Kopf"));
  EXPECT_EQ(layout.MarginTop(), 10.5f);
  layout.ResetDefaults();
  EXPECT_TRUE(layout.ShowPageNumbers());
  EXPECT_TRUE(layout.HeaderText().isEmpty());
  EXPECT_EQ(layout.MarginTop(), 72);
}

namespace {

// A tab stop list that logs each changed item. The callback holds this object's address, so the
// object must stay where it was built; a copy or move would leave the callback pointing at the old
// one.
struct TTabStopsWithLog {
  TVelHtmlTabStops Stops;
  std::vector<TVelHtmlTabStopItem*> Changes;
  TTabStopsWithLog() {
    Stops.SetOnChange([this](TVelHtmlTabStopItem* AItem) { Changes.push_back(AItem); });
  }
  void AddAt(std::initializer_list<float> APositions) {
    // Adding and positioning can both leave entries in the log, so tests that count changes clear
    // it afterwards.
    for (float position : APositions) Stops.Add()->SetPositionPx(position);
  }
};

}  // namespace

TEST(HtmlTabStops, NewItemsStartAtMultiplesOf48) {
  TVelHtmlTabStops stops;
  // A new item lands at 48 times its place in the list, counted from one, so the third stands at 3
  // * 48 = 144.
  EXPECT_EQ(stops.Add()->PositionPx(), 48);
  EXPECT_EQ(stops.Add()->PositionPx(), 96);
  auto* third = stops.Add();
  EXPECT_EQ(third->PositionPx(), 144);
  EXPECT_EQ(third->Alignment(), HtmlViewer::hetaLeft);
  EXPECT_EQ(third->Leader(), HtmlViewer::hetlNone);
  EXPECT_EQ(third->Index(), 2);
}

TEST(HtmlTabStops, FindNextAfter) {
  // The nearest stop wins, not the first in the list, and it must lie more than half a pixel
  // ahead: 48 is found from 47.4 but not from 47.5. Of two stops at the same place the lower index
  // is taken, and {200, 100} shows that the list itself is not sorted.
  const struct {
    std::vector<float> Stops;
    float Position;
    int ExpectedIndex;  // -1: none
  } cases[] = {
      {{}, 0, -1},
      {{48, 96}, 47.4f, 0},
      {{48, 96}, 47.5f, 1},
      {{48, 96}, 96, -1},
      {{200, 100}, 0, 1},
      {{100, 100}, 0, 0},
      {{300, 100, 100}, 50, 1},
  };
  for (const auto& c : cases) {
    TTabStopsWithLog log;
    for (float position : c.Stops) log.Stops.Add()->SetPositionPx(position);
    // A pointer that is neither null nor a real item, and is not followed. It proves that a failed
    // search writes null instead of leaving the variable alone.
    TVelHtmlTabStopItem* item = reinterpret_cast<TVelHtmlTabStopItem*>(1);
    const bool found = log.Stops.FindNextAfter(c.Position, item);
    EXPECT_EQ(found, c.ExpectedIndex >= 0) << c.Position;
    EXPECT_EQ(item, c.ExpectedIndex >= 0 ? log.Stops.GetItem(c.ExpectedIndex) : nullptr) << c.Position;
  }
}

TEST(HtmlTabStops, PositionIsClampedAndSmallChangesAreNoChange) {
  // Values are held between 8 and 100000, and the change is judged after that: -3 on a stop at 8
  // becomes 8 again and notifies nobody. A step of 0.0004 is dropped as no change, while one of
  // 0.002 is stored and reported.
  const struct {
    float Start, Set, Stored;
    bool Notified;
  } cases[] = {{48, 5, 8, true}, {48, 250000, 100000, true}, {100, 100.0004f, 100, false},
      {100, 100.002f, 100.002f, true}, {8, -3, 8, false}};
  for (const auto& c : cases) {
    TTabStopsWithLog log;
    auto* item = log.Stops.Add();
    item->SetPositionPx(c.Start);
    log.Changes.clear();
    item->SetPositionPx(c.Set);
    EXPECT_FLOAT_EQ(item->PositionPx(), c.Stored) << c.Set;
    EXPECT_EQ(log.Changes.size(), c.Notified ? 1u : 0u) << c.Set;
    if (c.Notified) {
      EXPECT_EQ(log.Changes.front(), item);
    }
  }
}

TEST(HtmlTabStops, AlignmentAndLeaderNotifyOnlyOnChange) {
  TTabStopsWithLog log;
  auto* item = log.Stops.Add();
  log.Changes.clear();
  // Left and no leader are what a new item starts with, so neither call is a change.
  item->SetAlignment(HtmlViewer::hetaLeft);
  item->SetLeader(HtmlViewer::hetlNone);
  EXPECT_TRUE(log.Changes.empty());
  item->SetAlignment(HtmlViewer::hetaDecimal);
  item->SetLeader(HtmlViewer::hetlDots);
  EXPECT_EQ(log.Changes, (std::vector<TVelHtmlTabStopItem*>{item, item}));
}

TEST(HtmlTabStops, AssignCopiesItems) {
  TTabStopsWithLog source;
  source.AddAt({200, 60});
  source.Stops.GetItem(1)->SetLeader(HtmlViewer::hetlDashes);
  TTabStopsWithLog target;
  target.AddAt({10});
  target.Changes.clear();
  target.Stops.Assign(source.Stops);
  // The old stop at 10 is replaced and not added to, and the order 200, 60 is kept unsorted.
  ASSERT_EQ(target.Stops.Count(), 2);
  EXPECT_EQ(target.Stops.GetItem(0)->PositionPx(), 200);
  EXPECT_EQ(target.Stops.GetItem(1)->Leader(), HtmlViewer::hetlDashes);
  EXPECT_NE(target.Stops.GetItem(0), source.Stops.GetItem(0));
  // The whole assignment counts as one change, however many items it brings.
  EXPECT_EQ(target.Changes.size(), 1u);
  // Moving the copy must leave the source at 200, since each list has items of its own.
  target.Stops.GetItem(0)->SetPositionPx(300);
  EXPECT_EQ(source.Stops.GetItem(0)->PositionPx(), 200);
}
