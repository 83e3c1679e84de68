// Find and replace in the memo, and the built-in document templates.

#include "velRichEditor/Component/DocumentTemplates.h"
#include "velRichEditor/Component/EditorSearch.h"

#include "velRichEditor/Memo/Memo.h"

#include "../Memo/MemoTestSupport.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

using velRichEditor::TVelDocumentTemplates;
using velRichEditor::TVelEditorSearch;
using velRichEditor::TVelMemo;

// Each row gets a new memo and search object, so options and positions cannot leak between cases.
// Results are zero-based character positions, with -1 for no match.
TEST(EditorSearch, FindNextCases) {
  struct TCase {
    const char* Text;
    const char* Search;
    int Start;
    bool MatchCase;
    bool WholeWord;
    int Expected;
  };
  // A start inside the text does not wrap: "b" from 2 in "abc" fails, while 3, the text's length,
  // begins again at 0. For whole words an underscore counts as part of the word, and in "concat
  // cat" the hit at 3 is passed over for the one at 7. Capital ẞ matches ß but not SS, so the
  // search from 1 skips the word at 6 and finds the one at 13. An empty search text finds nothing.
  const TCase cases[] = {
      {"abc", "b", 0, false, false, 1},
      {"abc", "b", 2, false, false, -1},
      {"abc", "b", 3, false, false, 1},  // at the end: starts over
      {"xabcx", "ABC", 0, false, false, 1},
      {"xabcx", "ABC", 0, true, false, -1},
      {"a cat.", "cat", 0, false, true, 2},
      {"concat", "cat", 0, false, true, -1},
      {"cats", "cat", 0, false, true, -1},
      {"cat_1", "cat", 0, false, true, -1},
      {"concat cat", "cat", 0, true, true, 7},
      {"Grüße GRÜSSE grüße", "GRÜẞE", 1, false, false, 13},
      {"ab", "abc", 0, false, false, -1},
      {"abc", "", 0, false, false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " / " + c.Search);
    TVelMemo memo;
    memo.AssignText(QString::fromUtf8(c.Text));
    TVelEditorSearch search;
    search.SetEditor(&memo);
    search.SetMatchCase(c.MatchCase);
    search.SetWholeWord(c.WholeWord);
    EXPECT_EQ(search.FindNext(QString::fromUtf8(c.Search), c.Start), c.Expected);
  }
}

// In the marked strings ⟦ and ⟧ enclose the selection and ‸ is the caret; neither is part of the
// text.
TEST(EditorSearch, SelectionStartAndSelectNext) {
  TVelMemo memo;
  TVelEditorSearch search;
  search.SetEditor(&memo);
  MemoTest::SetMarked(memo, QStringLiteral("⟦x⟧x"));
  // A start of -1 means the current selection's end, here 1. Searching from its beginning would
  // return 0, the selected x itself.
  EXPECT_EQ(search.FindNext(QStringLiteral("x"), -1), 1) << "from the end of the selection";
  MemoTest::SetMarked(memo, QStringLiteral("a‸bc"));
  // A failed search must leave caret and selection as they were.
  EXPECT_FALSE(search.SelectNext(QStringLiteral("z"), 0));
  EXPECT_EQ(MemoTest::Marked(memo), "a‸bc");
  // Case is ignored unless SetMatchCase was called, so "BC" selects "bc".
  EXPECT_TRUE(search.SelectNext(QStringLiteral("BC"), 0));
  EXPECT_EQ(MemoTest::Marked(memo), "a⟦bc⟧");
  // Finds from the given start, not from the selection, and leaves the inserted text selected.
  EXPECT_TRUE(search.ReplaceNext(QStringLiteral("b"), QStringLiteral("XY"), 0));
  EXPECT_EQ(MemoTest::Marked(memo), "a⟦XY⟧c");
  // Only the replacement is counted; selecting and setting the marked text add no undo step.
  EXPECT_EQ(memo.UndoCount(), 1);
}

TEST(EditorSearch, ReplaceAllEnds) {
  struct TCase {
    const char* Before;
    const char* Search;
    const char* Replace;
    int Count;
    const char* After;
  };
  // The search goes on behind each inserted text and never looks into it; otherwise "a" to "aa"
  // would not end. With the caret at 2 in "a a a", the first a is kept and two are replaced.
  const TCase cases[] = {
      {"‸aaa", "a", "aa", 3, "aaaaaa"},
      {"‸a", "a", "ba", 1, "ba"},
      {"‸x a b a", "a", "", 2, "x  b "},
      {"a ‸a a", "A", "b", 2, "a b b"},  // from the caret on
      {"‸abc", "z", "y", 0, "abc"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Before);
    TVelMemo memo;
    MemoTest::SetMarked(memo, QString::fromUtf8(c.Before));
    TVelEditorSearch search;
    search.SetEditor(&memo);
    EXPECT_EQ(search.ReplaceAll(QString::fromUtf8(c.Search), QString::fromUtf8(c.Replace)), c.Count);
    EXPECT_EQ(memo.Text().toStdString(), c.After);
    // All replacements of a call are undone together, and a call that replaces nothing leaves no
    // undo step.
    EXPECT_EQ(memo.UndoCount(), c.Count > 0 ? 1 : 0) << "one undo step";
  }
}

TEST(EditorSearch, WithoutAnEditorEveryOperationRaises) {
  TVelEditorSearch search;
  // The last entry searches for an empty text, which gives -1 with an editor; without one it must
  // raise as well, so the editor is checked first.
  const std::function<void()> operations[] = {
      [&] { search.FindNext(QStringLiteral("a"), 0); }, [&] { search.SelectNext(QStringLiteral("a"), 0); },
      [&] { search.ReplaceNext(QStringLiteral("a"), QStringLiteral("b"), 0); },
      [&] { search.ReplaceAll(QStringLiteral("a"), QStringLiteral("b")); }, [&] { search.FindNext(QString(), 0); }};
  for (const auto& operation : operations) {
    try {
      operation();
      // Reached only if the operation returned normally. An exception of another type is not
      // caught here and fails the test.
      ADD_FAILURE() << "no exception";
    } catch (const Velmora::Core::EInvalidOperation& error) {
      EXPECT_STREQ(error.what(), "Editor ist nicht zugewiesen.");
    }
  }
}

TEST(DocumentTemplates, TemplatesAsTheirLines) {
  TVelMemo memo;
  TVelDocumentTemplates templates;
  // Unlike the search, which raises, a template without an editor is silently skipped.
  templates.LoadEmailTemplate(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
  EXPECT_EQ(memo.Text(), QString()) << "no editor, nothing happens";
  templates.SetEditor(&memo);

  templates.LoadEmailTemplate(QStringLiteral("Angebot"), QStringLiteral("Team Einkauf"), QStringLiteral("Danke für Ihre Anfrage."));
  QStringList lines = memo.Text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 13);
  EXPECT_EQ(lines[2], QStringLiteral("Guten Tag Team Einkauf,"));
  EXPECT_EQ(lines[4], QStringLiteral("Danke für Ihre Anfrage."));
  EXPECT_EQ(lines[11], QStringLiteral("Mit freundlichen Gruessen"));
  EXPECT_EQ(lines[12], QStringLiteral("velRichEditor Team"));
  // Loading a whole template is a single undo step.
  EXPECT_EQ(memo.UndoCount(), 1);

  // An empty name is not treated specially: the blank and the comma around it stay. The greeting
  // is at index 2 again, so the new template replaced the old text instead of being added to it.
  templates.LoadEmailTemplate(QStringLiteral("A"), QString(), QStringLiteral("B"));
  EXPECT_EQ(memo.Text().split(QStringLiteral("\r\n"))[2], QStringLiteral("Guten Tag ,"));

  templates.SetDefaultGreeting(QStringLiteral("Hallo"));
  templates.LoadLetterTemplate(QStringLiteral("Frau Muster"), QStringLiteral("Angebot"), QStringLiteral("Text"));
  lines = memo.Text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 14);
  EXPECT_EQ(lines[0], QStringLiteral("Angebot"));
  EXPECT_EQ(lines[2], QStringLiteral("Frau Muster"));
  EXPECT_EQ(lines[4], QStringLiteral("Hallo,"));

  templates.LoadMeetingNotesTemplate(QStringLiteral("Protokoll"));
  EXPECT_EQ(memo.Text().split(QStringLiteral("\r\n")).size(), 12);
  using velRichEditor::TVelRichBlockKind;
  // One kind for each of the 12 lines: list items become blocks of their own, two bullets and two
  // numbered ones, and the rest are paragraphs.
  const TVelRichBlockKind expected[] = {TVelRichBlockKind::vrbkParagraph, TVelRichBlockKind::vrbkParagraph,
      TVelRichBlockKind::vrbkParagraph, TVelRichBlockKind::vrbkBulletItem, TVelRichBlockKind::vrbkBulletItem,
      TVelRichBlockKind::vrbkParagraph, TVelRichBlockKind::vrbkParagraph, TVelRichBlockKind::vrbkNumberItem,
      TVelRichBlockKind::vrbkNumberItem, TVelRichBlockKind::vrbkParagraph, TVelRichBlockKind::vrbkParagraph,
      TVelRichBlockKind::vrbkParagraph};
  const auto document = memo.BuildDocument();
  ASSERT_EQ(document->Blocks().size(), 12u);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(document->Blocks()[i]->Kind(), expected[i]) << i;
  // An empty line is kept as a paragraph with empty text, so line and block indexes agree.
  EXPECT_EQ(document->Blocks()[1]->Text(), QString());
  EXPECT_EQ(document->Blocks()[0]->Text(), QStringLiteral("Protokoll"));
}
