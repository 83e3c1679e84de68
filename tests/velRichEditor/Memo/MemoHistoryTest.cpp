// The memo's snapshot history and change batches, the loaded HTML document that stands in
// for the markup text until the text changes (by any path), and its text files.

#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Memo/RichEditorActions.h"
#include "velRichEditor/Model/HtmlDocumentModel.h"

#include "MemoTestSupport.h"

#include "Core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

using velRichEditor::TVelMemo;
using velRichEditor::TVelMemoKey;
using velRichEditor::TVelRichEditorActions;

namespace {

// Typing as the user does: a replacement outside a batch, recorded by the change event.
void HistoryType(TVelMemo& AMemo, const QString& AText) { AMemo.ReplaceText(AMemo.SelStart(), AMemo.SelLength(), AText); }

// The bold part is a <b> tag, while HTML rendered from the markup writes <strong>. That difference
// lets a test tell the loaded document from a rendered one.
const QString kHistoryHtml = QStringLiteral("<html><head></head><body><p>Hallo <b>Welt</b></p></body></html>");

}  // namespace

// A replacement outside a batch records one step, so "a" and "b" make two. Each undo moves a state
// to the redo side and brings back the caret along with the text.
TEST(MemoHistory, TypedStepsUndoAndRedoInOrder) {
  TVelMemo memo;
  HistoryType(memo, QStringLiteral("a"));
  HistoryType(memo, QStringLiteral("b"));
  EXPECT_EQ(memo.UndoCount(), 2);
  memo.UndoDocumentChange();
  EXPECT_EQ(MemoTest::Marked(memo), "a‸");
  memo.UndoDocumentChange();
  EXPECT_EQ(MemoTest::Marked(memo), "‸");
  EXPECT_FALSE(memo.CanUndoDocument());
  memo.RedoDocumentChange();
  memo.RedoDocumentChange();
  EXPECT_EQ(MemoTest::Marked(memo), "ab‸");
  EXPECT_FALSE(memo.CanRedoDocument());
}

// Batches nest, and only the commit that closes the first begin records. Four replacements here
// become one step, so a single undo goes from ">eins zwei drei" straight back to the empty text.
TEST(MemoHistory, BatchesRecordOneStepAtTheOutermostCommit) {
  TVelMemo memo;
  memo.BeginDocumentChange();
  // A replacement of length 0 leaves the caret behind the inserted word, so the next word is
  // appended rather than put in front.
  for (const char* word : {"eins ", "zwei ", "drei"}) memo.ReplaceText(memo.SelStart(), 0, QString::fromLatin1(word));
  memo.BeginDocumentChange();
  memo.ReplaceText(0, 0, QStringLiteral(">"));
  memo.CommitDocumentChange();
  EXPECT_EQ(memo.UndoCount(), 0) << "the inner commit records nothing";
  memo.CommitDocumentChange();
  EXPECT_EQ(memo.UndoCount(), 1);
  memo.UndoDocumentChange();
  EXPECT_EQ(memo.Text(), QString());
  // A commit without a begin does nothing.
  memo.CommitDocumentChange();
  // The undo above moved the one step to the redo side. A count of 0 therefore shows that the
  // stray commit added nothing.
  EXPECT_EQ(memo.UndoCount(), 0);
}

// The undo leaves "abc" with one step on each side, the start for both halves: a batch without any
// change must keep the redo step, while a batch that only moves the selection records a step and
// drops it.
TEST(MemoHistory, EmptyBatchKeepsRedoAndSelectionBatchRecords) {
  TVelMemo memo;
  HistoryType(memo, QStringLiteral("abc"));
  HistoryType(memo, QStringLiteral("d"));
  memo.UndoDocumentChange();
  ASSERT_EQ(memo.RedoCount(), 1);
  memo.BeginDocumentChange();
  memo.CommitDocumentChange();
  EXPECT_EQ(memo.UndoCount(), 1);
  EXPECT_EQ(memo.RedoCount(), 1) << "a batch that changes nothing keeps the redo stack";

  memo.BeginDocumentChange();
  memo.SetSelection(0, 2);
  memo.CommitDocumentChange();
  EXPECT_EQ(memo.UndoCount(), 2) << "a selection-only batch is a step";
  EXPECT_EQ(memo.RedoCount(), 0);
  // Only the selection differs between the two states, so this undo shows that a step stores the
  // caret too: it returns from 0, 2 to the end of "abc".
  memo.UndoDocumentChange();
  EXPECT_EQ(MemoTest::Marked(memo), "abc‸");
}

TEST(MemoHistory, LimitKeepsTheNewestSteps) {
  TVelMemo memo;
  // A step holds the text from before its change. The 101 changes would store "", "0", "01" and so
  // on; at 100 steps the first of them, "", is dropped and "0" moves to the front.
  for (int i = 0; i < 101; ++i) HistoryType(memo, QString::number(i % 10));
  EXPECT_EQ(memo.UndoCount(), 100);
  // The oldest step (from the empty text) is gone: the oldest state left is "0".
  EXPECT_EQ(memo.UndoStack().front()->Text(), QStringLiteral("0"));

  // A limit below 1 is raised to 1, and the stack is cut at once, from 100 steps to the newest
  // one.
  memo.SetHistoryLimit(0);
  EXPECT_EQ(memo.HistoryLimit(), 1);
  EXPECT_EQ(memo.UndoCount(), 1);
  memo.UndoDocumentChange();
  HistoryType(memo, QStringLiteral("x"));
  memo.UndoDocumentChange();
  // By now the only step has been undone, so this second undo finds nothing to apply and must
  // still leave both stacks within the limit.
  memo.UndoDocumentChange();
  EXPECT_LE(memo.UndoCount(), 1);
  EXPECT_LE(memo.RedoCount(), 1);
}

TEST(MemoHistory, RestoredSelectionIsClampedAndApplyingRecordsNothing) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("kurz"));
  // Assigning text records a step of its own, so the history is cleared to let the counts below
  // start from 0.
  memo.ClearHistory();
  memo.BeginDocumentChange();
  memo.AssignText(QStringLiteral("ein viel längerer Text"));
  memo.SetSelection(10, 12);
  memo.CommitDocumentChange();
  // Undo puts the long state on the redo stack; shorten the text so that redo must clamp.
  memo.UndoDocumentChange();
  EXPECT_EQ(memo.UndoCount(), 0) << "applying a snapshot records no step";
  EXPECT_EQ(memo.RedoCount(), 1);
  memo.RedoDocumentChange();
  // The text has 22 characters and the selection 10, 12 ends at 22, so the restored selection runs
  // from the "ä" to the very end.
  EXPECT_EQ(MemoTest::Marked(memo), "ein viel l⟦ängerer Text⟧");
}

// Loading records no step. While the document stands in, the e-mail and the plain rendering return
// it character for character, but the paged one is built from the markup and so shows <strong>.
TEST(MemoHistory, LoadedHtmlStandsInUntilTheFirstChange) {
  TVelMemo memo;
  memo.LoadHtmlDocument(kHistoryHtml, QStringLiteral("Hallo **Welt**"));
  EXPECT_TRUE(memo.HasHtmlDocument());
  EXPECT_EQ(memo.UndoCount(), 0);
  EXPECT_EQ(memo.RenderEmailHtmlDocument(QStringLiteral("T")), kHistoryHtml);
  EXPECT_EQ(memo.RenderHtmlDocument(QStringLiteral("T")), kHistoryHtml);
  const QString paged = memo.RenderPagedHtmlDocument(QStringLiteral("T"));
  EXPECT_TRUE(paged.contains(QStringLiteral("<strong>Welt</strong>"))) << paged.toStdString();
  EXPECT_NE(paged, kHistoryHtml);
  // A selection-only step keeps the loaded document.
  memo.BeginDocumentChange();
  memo.SetSelection(0, 5);
  memo.CommitDocumentChange();
  EXPECT_TRUE(memo.HasHtmlDocument());
}

// Each path by which the text changes ends the loaded document, so that the edit reaches
// the rendered mail.
TEST(MemoHistory, EveryChangePathEndsTheLoadedHtml) {
  // Change edits the memo by one path; Expected is a piece of HTML that appears in the mail only
  // if that edit was rendered.
  struct TCase {
    const char* Name;
    std::function<void(TVelMemo&)> Change;
    const char* Expected;
  };
  const TCase cases[] = {
      {"typing", [](TVelMemo& AMemo) { AMemo.ReplaceText(AMemo.SelStart(), 0, QStringLiteral("X")); }, "X"},
      {"ReplaceAndSelect (link)", [](TVelMemo& AMemo) { TVelRichEditorActions(&AMemo).ApplyLink(QStringLiteral("https://example.test/")); },
          "https://example.test/"},
      {"Enter continuation",
          [](TVelMemo& AMemo) {
            TVelMemoKey key{13, QChar(13), 0};
            // In a lambda this assertion leaves only the lambda, so the checks after the call
            // still run for the case.
            ASSERT_TRUE(AMemo.KeyDown(key));
          },
          "<li"},
      {"Tab indentation",
          [](TVelMemo& AMemo) {
            AMemo.SetSelection(0, 3);
            TVelMemoKey key{9, QChar(9), 0};
            ASSERT_TRUE(AMemo.KeyDown(key));
          },
          "<li"},
      {"AssignText", [](TVelMemo& AMemo) { AMemo.AssignText(QStringLiteral("neu")); }, "neu"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVelMemo memo;
    memo.LoadHtmlDocument(kHistoryHtml, QStringLiteral("- eins"));
    // "- eins" has six characters, so the caret stands at the end of the list item, where Enter
    // continues the list.
    memo.SetSelection(6, 0);
    c.Change(memo);
    EXPECT_FALSE(memo.HasHtmlDocument());
    const QString html = memo.RenderEmailHtmlDocument(QStringLiteral("T"));
    EXPECT_NE(html, kHistoryHtml);
    EXPECT_TRUE(html.contains(QString::fromUtf8(c.Expected))) << html.toStdString();
    EXPECT_GE(memo.UndoCount(), 1);
  }
}

// A loaded file arrives with CR LF between its lines and without the line break at its end; saving
// writes UTF-8 and puts that last line break back.
TEST(MemoHistory, TextFilesReadUtf8OrWindows1252AndSaveWhole) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("text.txt"));
  struct TCase {
    QByteArray Bytes;
    QString Expected;
  };
  // The first case starts with a UTF-8 byte order mark, which must not reach the text. In the
  // second, FC DF is not valid UTF-8, so the bytes are read as Windows-1252, where 80 is the euro
  // sign. The literals are split before "e" because it would otherwise count as a further hex
  // digit of the escape.
  const TCase cases[] = {
      {QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\r\n# Titel\r\n"), QStringLiteral("Grüße\r\n# Titel")},
      {QByteArray("Gr\xFC\xDF" "e \x80 5\n- a\n"), QStringLiteral("Grüße € 5\r\n- a")},
      {QByteArray("eins\rzwei"), QStringLiteral("eins\r\nzwei")},
  };
  for (const TCase& c : cases) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.Bytes);
    file.close();
    TVelMemo memo;
    // A document is loaded first to show that reading a file ends it. It adds no step, so the one
    // step counted below belongs to the file.
    memo.LoadHtmlDocument(kHistoryHtml, QStringLiteral("x"));
    memo.LoadTextFile(path);
    EXPECT_EQ(memo.Text(), c.Expected);
    EXPECT_FALSE(memo.HasHtmlDocument());
    EXPECT_EQ(memo.UndoCount(), 1) << "loading a file is one undo step";
  }

  TVelMemo memo;
  memo.AssignText(QStringLiteral("Grüße\r\n- Punkt"));
  memo.SaveTextFile(path);
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("Gr\xC3\xBC\xC3\x9F" "e\r\n- Punkt\r\n"));
  saved.close();

  // A missing file raises and changes nothing.
  EXPECT_THROW(memo.LoadTextFile(folder.filePath(QStringLiteral("fehlt.txt"))), Velmora::Core::Exception);
  EXPECT_EQ(memo.Text(), QStringLiteral("Grüße\r\n- Punkt"));
}

TEST(MemoHistory, FailedSaveLeavesTheEarlierFileWhole) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("text.txt"));
  {
    // The file object closes at the end of this block, so the old content is on disk before the
    // memo saves over it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("alter Inhalt\r\n");
  }
  TVelMemo memo;
  // The 20000 letters take one byte each in UTF-8, well above the limit of 4096 bytes set below.
  memo.AssignText(QString(20000, u'x'));
  // A file size limit makes the write fail part-way (as a full disk would), also for root.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error that the memo can turn into an exception.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The outcome is kept in a flag so that the limit and the signal handler are put back before it
  // is checked.
  bool raised = false;
  try {
    memo.SaveTextFile(path);
  } catch (const Velmora::Core::Exception&) {
    raised = true;
  }
  // Both settings hold for the whole process and would reach the tests that run later.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(raised);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("alter Inhalt\r\n"));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left";
}
