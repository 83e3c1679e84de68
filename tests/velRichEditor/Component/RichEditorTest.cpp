// The HTML import with its shared conversion cache, the HTML export, and the rich editor
// that owns its formatting actions.

#include "velRichEditor/Component/HtmlImportExport.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Import/HtmlMarkupParser.h"

#include "../Memo/MemoTestSupport.h"
#include "../Memo/MemoWidgetSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using velRichEditor::TVelHtmlExport;
using velRichEditor::TVelHtmlImport;
using velRichEditor::TVelMemo;
using velRichEditor::TVelRichEditor;

namespace {

// A file that can't be opened reads as an empty array, so a missing output shows up as a failed
// comparison in the calling test rather than as an error here.
QByteArray EditorReadFile(const QString& APath) {
  QFile file(APath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The helper returns void because ASSERT_TRUE leaves the function with a plain return. A failed
// open therefore ends only this helper and marks the test failed; the caller runs on. Truncate
// matters when one path is reused for a shorter fixture.
void EditorWriteFile(const QString& APath, const QByteArray& ABytes) {
  QFile file(APath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(ABytes);
}

}  // namespace

// The second argument, 30, is the length of the text without its terminating null. The third one
// seeds the hash: the same text gives different values for 0 and 1, and an empty input still gives
// a fixed non-zero value.
TEST(HtmlImportCache, HashAndKeyForm) {
  const char* text = "Four score and seven years ago";
  EXPECT_EQ(velRichEditor::HashLittle(text, 30, 0), 0x17770551u);
  EXPECT_EQ(velRichEditor::HashLittle(text, 30, 1), 0xcd628161u);
  EXPECT_EQ(velRichEditor::HashLittle("", 0, 0), 0xdeadbeefu);
  const QString key = velRichEditor::HtmlImportCacheKey(QStringLiteral("<p>ä</p>"), "mail-v3");
  // The key joins the version prefix, the text length and two hashes of eight upper-case hex
  // digits. The length counts UTF-16 units: "<p>ä</p>" is 3 + 1 + 4 = 8, while its UTF-8 form
  // would have 9 bytes.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^mail-v3:8:[0-9A-F]{8}:[0-9A-F]{8}$")).match(key).hasMatch())
      << key.toStdString();
  // Both texts are 8 units long under the same prefix, so only the hash parts can tell these keys
  // apart.
  EXPECT_NE(key, velRichEditor::HtmlImportCacheKey(QStringLiteral("<p>ö</p>"), "mail-v3"));
}

TEST(HtmlImportCache, ProfilesEvictionAndClearing) {
  TVelHtmlImport::ClearCache();
  const QString html = QStringLiteral("<h1>Titel</h1><p>Text</p>");
  // The same markup is converted under both profiles. Two entries afterwards show that the profile
  // belongs to the cache's identity, so a mail result can't be handed out for a document import.
  const QString document = TVelHtmlImport::ImportHtml(html);
  const QString mail = TVelHtmlImport::ImportEmailHtml(html);
  EXPECT_FALSE(document.isEmpty());
  EXPECT_FALSE(mail.isEmpty());
  EXPECT_EQ(TVelHtmlImport::CacheCount(), 2) << "one entry per profile";
  // Empty input gives empty output and takes no entry, so the count stays at 2.
  EXPECT_EQ(TVelHtmlImport::ImportHtml(QString()), QString());
  EXPECT_EQ(TVelHtmlImport::CacheCount(), 2);

  TVelHtmlImport::ClearCache();
  auto numbered = [](int AIndex) { return QStringLiteral("<p>Absatz %1</p>").arg(AIndex); };
  // Texts 0 to 255 fill the cache to exactly its limit of 256 without pushing anything out.
  for (int i = 0; i < 256; ++i) TVelHtmlImport::ImportHtml(numbered(i));
  EXPECT_EQ(TVelHtmlImport::CacheCount(), 256);
  // The oldest used again survives; the next oldest goes.
  EXPECT_EQ(TVelHtmlImport::ImportHtml(numbered(0)), QStringLiteral("Absatz 0"));
  // This is the 257th distinct text, so one entry has to go. Reading text 0 just before made it
  // the most recently used, which leaves text 1 as the oldest and the one dropped.
  TVelHtmlImport::ImportHtml(numbered(256));
  EXPECT_EQ(TVelHtmlImport::CacheCount(), 256);
  EXPECT_TRUE(TVelHtmlImport::IsCached(numbered(0), false));
  EXPECT_FALSE(TVelHtmlImport::IsCached(numbered(1), false));
  EXPECT_TRUE(TVelHtmlImport::IsCached(numbered(256), false));
  TVelHtmlImport::ClearCache();
  EXPECT_FALSE(TVelHtmlImport::IsCached(numbered(0), false));
  EXPECT_EQ(TVelHtmlImport::ImportHtml(numbered(0)), QStringLiteral("Absatz 0"));
}

TEST(HtmlImportCache, FailedConversionReachesTheCallerAndIsNotCached) {
  TVelHtmlImport::ClearCache();
  int conversions = 0;
  // The replacement converter counts its calls and always throws. It holds a reference to a local
  // counter and is set for the whole class, so it must be taken out again before this test ends.
  TVelHtmlImport::SetConverter([&conversions](const QString&, velRichEditor::TVelHtmlImportProfile) -> QString {
    ++conversions;
    throw velRichEditor::EHtmlImportError("HTML import failed at tokenize: forced failure");
  });
  const QString html = QStringLiteral("<p>kaputt</p>");
  // The second attempt with the same text is the point: had the failure been stored, the converter
  // would run only once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      TVelHtmlImport::ImportHtml(html);
      ADD_FAILURE() << "no exception";
    } catch (const velRichEditor::EHtmlImportError& error) {
      EXPECT_STREQ(error.what(), "HTML import failed at tokenize: forced failure");
    }
  }
  // An empty function brings the regular conversion back, as the last check of this test shows by
  // getting the real text. Later tests rely on it too.
  TVelHtmlImport::SetConverter({});
  EXPECT_EQ(conversions, 2) << "tried again: nothing was cached";
  EXPECT_EQ(TVelHtmlImport::CacheCount(), 0);
  EXPECT_EQ(TVelHtmlImport::ImportHtml(html), QStringLiteral("kaputt"));
}

TEST(HtmlImportCache, ThreadsShareTheCache) {
  TVelHtmlImport::ClearCache();
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the counters need no lock; they are read after the
  // joins.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 200; ++i) {
        // Even steps use the ten numbers 0, 2, … 18 that the threads share, and odd steps use
        // numbers of the thread's own, such as 3007 for t = 3 and i = 7. That makes 10 + 8 * 100 =
        // 810 distinct texts against 256 places, so hits, inserts and evictions overlap.
        const int n = (i % 2 == 0) ? i % 20 : t * 1000 + i;
        const QString markup = TVelHtmlImport::ImportEmailHtml(QStringLiteral("<p>Nr %1</p>").arg(n));
        if (markup != QStringLiteral("Nr %1").arg(n)) ++wrong[static_cast<size_t>(t)];
      }
    });
  for (auto& thread : threads) thread.join();
  for (int count : wrong) EXPECT_EQ(count, 0);
  EXPECT_LE(TVelHtmlImport::CacheCount(), 256);
}

TEST(HtmlImportExport, LoadFilesAndExport) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("in.html"));
  // The same word as UTF-8 with a byte order mark, as UTF-8 without one, and in a single-byte
  // charset where ü is FC and ß is DF. The literal is split before the "e" because that letter
  // would otherwise be read as another hex digit of the escape.
  const QByteArray fixtures[] = {
      QByteArray("\xEF\xBB\xBF<p>Gr\xC3\xBC\xC3\x9F" "e</p>"),
      QByteArray("<p>Gr\xC3\xBC\xC3\x9F" "e</p>"),
      QByteArray("<p>Gr\xFC\xDF" "e</p>"),
  };
  for (const QByteArray& bytes : fixtures) {
    EditorWriteFile(path, bytes);
    TVelMemo memo;
    TVelHtmlImport import;
    import.SetEditor(&memo);
    import.LoadFromFile(path);
    EXPECT_EQ(memo.Text(), QStringLiteral("Grüße"));
    EXPECT_TRUE(memo.HasHtmlDocument());
  }
  // Emptied first, so that an entry found below could only come from the import without an editor.
  TVelHtmlImport::ClearCache();
  TVelHtmlImport detached;
  detached.LoadFromHtml(QStringLiteral("<p>nie</p>"));
  EXPECT_FALSE(TVelHtmlImport::IsCached(QStringLiteral("<p>nie</p>"), false)) << "no editor, no conversion";

  TVelMemo memo;
  memo.AssignText(QStringLiteral("# Grüße"));
  TVelHtmlExport exporter;
  // Without an editor the exporter has nothing to render and returns an empty string.
  EXPECT_EQ(exporter.BuildHtml(), QString());
  exporter.SetEditor(&memo);
  exporter.SetTitle(QStringLiteral("A"));
  exporter.SetSubject(QStringLiteral("B"));
  // With both set, the title wins over the subject; the subject steps in once the title is empty.
  EXPECT_EQ(exporter.BuildHtml(), memo.RenderHtmlDocument(QStringLiteral("A")));
  exporter.SetTitle(QString());
  EXPECT_EQ(exporter.BuildHtml(), memo.RenderHtmlDocument(QStringLiteral("B")));
  exporter.SetMode(velRichEditor::vhemEmail);
  EXPECT_EQ(exporter.BuildHtml(), memo.RenderEmailHtmlDocument(QStringLiteral("B")));
  const QString out = folder.filePath(QStringLiteral("out.html"));
  exporter.SaveToFile(out);
  const QByteArray saved = EditorReadFile(out);
  EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF"));
  // The file holds exactly the UTF-8 bytes of the HTML for the current mode, here e-mail, without
  // a byte order mark in front.
  EXPECT_EQ(saved, memo.RenderEmailHtmlDocument(QStringLiteral("B")).toUtf8());
}

TEST(RichEditor, OwnsAndRebindsItsActions) {
  // Has to come before the widget, since Qt can't create widgets without an application object.
  MemoTest::EnsureMemoApplication();
  velRichEditor::TVelRichEditorWidget widget;
  TVelRichEditor& editor = widget.Editor();
  EXPECT_EQ(editor.DocumentFormat(), velRichEditor::vredfRichText);
  EXPECT_EQ(editor.Actions().Editor(), &editor);
  EXPECT_EQ(widget.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(editor.AutoSelectAll());

  // The editor's own actions are pointed at a different, empty memo. Asking the editor for its
  // style must still answer from its own bold text, and doing so sets the binding back to the
  // editor.
  TVelMemo other;
  editor.Actions().SetEditor(&other);
  MemoTest::SetMarked(editor, QStringLiteral("**fe‸tt**"));
  EXPECT_TRUE(editor.SelectionHasBold()) << "read through the editor's own binding";
  EXPECT_EQ(editor.Actions().Editor(), &editor);

  // Declared outside the inner scope so that it outlives the editor using it. The editor has to
  // let go of it when destroyed, or the component would keep a pointer to a dead editor.
  velRichEditor::TVelRichEditorActions outside;
  {
    TVelRichEditor plain;
    plain.SetActions(&outside);
    EXPECT_EQ(outside.Editor(), &plain);
    EXPECT_EQ(&plain.Actions(), &outside);
  }
  EXPECT_EQ(outside.Editor(), nullptr) << "the outside component outlives the editor";
}

TEST(RichEditor, DocumentsClipboardAndStyles) {
  MemoTest::EnsureMemoApplication();
  QTemporaryDir folder;
  velRichEditor::TVelRichEditorWidget widget;
  TVelRichEditor& editor = widget.Editor();
  editor.AssignText(QStringLiteral("# Titel\r\nText"));
  const QString html = folder.filePath(QStringLiteral("doc.html"));
  // Saving also changes the editor's document format to the one it was saved in.
  editor.SaveDocument(html, velRichEditor::vredfHtml);
  EXPECT_EQ(editor.DocumentFormat(), velRichEditor::vredfHtml);
  EXPECT_EQ(EditorReadFile(html), editor.RenderHtmlDocument(QString()).toUtf8()) << "document HTML, empty title";
  const QString text = folder.filePath(QStringLiteral("doc.txt"));
  editor.SaveDocument(text, velRichEditor::vredfPlainText);
  // One file is loaded under both formats: the text is the same, and only the recorded format
  // differs.
  for (auto format : {velRichEditor::vredfPlainText, velRichEditor::vredfRichText}) {
    TVelRichEditor loaded;
    loaded.LoadDocument(text, format);
    EXPECT_EQ(loaded.Text(), editor.Text());
    EXPECT_EQ(loaded.DocumentFormat(), format);
  }
  TVelRichEditor fromHtml;
  fromHtml.LoadDocument(html, velRichEditor::vredfHtml);
  EXPECT_TRUE(fromHtml.HasHtmlDocument());
  EXPECT_TRUE(fromHtml.Text().contains(QStringLiteral("Titel")));

  // A cut and a paste: one undo each, and the loaded document ends.
  editor.LoadHtmlDocument(QStringLiteral("<p>eins zwei</p>"), QStringLiteral("eins zwei"));
  // The five characters are "eins" and the blank after it, so "zwei" remains. Pasting at position
  // 4 then gives "zweieins " with the blank at the end.
  editor.SetSelection(0, 5);
  editor.CutToClipboard();
  EXPECT_FALSE(editor.HasHtmlDocument());
  EXPECT_EQ(editor.Text(), QStringLiteral("zwei"));
  editor.SetSelection(4, 0);
  editor.PasteFromClipboard();
  EXPECT_EQ(editor.Text(), QStringLiteral("zweieins "));
  editor.Undo();
  EXPECT_EQ(editor.Text(), QStringLiteral("zwei"));
  editor.Undo();
  EXPECT_EQ(editor.Text(), QStringLiteral("eins zwei"));

  // Styles: family, size, colour, bold, italic, underline and code, not strike-out.
  TVelRichEditor source;
  // The source carries every style at once, strike-out included, so a copy that took over too much
  // would show up below.
  MemoTest::SetMarked(source,
      QStringLiteral("<font face=\"Arial\" size=\"20\" color=\"#FF0000\">⟦**~~__x__~~**⟧</font>"));
  TVelRichEditor target;
  MemoTest::SetMarked(target, QStringLiteral("a ⟦**y**⟧ b"));
  target.CopyStylesFromSelection(&source);
  EXPECT_EQ(target.UndoCount(), 1) << "one step";
  // The position is searched for because the tags written in front of the character have moved it.
  target.SetSelection(static_cast<int>(target.Text().indexOf(u'y')), 1);
  EXPECT_TRUE(target.SelectionHasBold()) << "bold stays on bold text: " << target.Text().toStdString();
  EXPECT_TRUE(target.SelectionHasUnderline());
  EXPECT_FALSE(target.SelectionHasStrikeout());
  EXPECT_EQ(target.SelectionFontFamily(), QStringLiteral("Arial"));
  EXPECT_EQ(target.SelectionFontSize(), 20.0f);
  EXPECT_EQ(target.SelectionTextColor().toUpper(), QStringLiteral("#FF0000"));
  EXPECT_TRUE(target.Text().startsWith(QStringLiteral("a <font"))) << "only the selected characters";
  // A missing source is allowed; the call only has to return.
  target.CopyStylesFromSelection(nullptr);
}
