// The HTML the editing model hands out, read by html5lib (python3-html5lib): each layout
// fragment of a break parses as a document of its own, and the export of a document is
// the editing HTML without the editor's placeholders and scaffolds (a tree diff).

#include "velRichEditor/Model/HtmlDocumentModel.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace velRichEditor;

namespace {

// Prints one line per file: OK or the first difference.
constexpr const char* kHtml5libTreeScript = R"PY(
import sys, html5lib
def strip(node):
    for child in list(node):
        if child.get('data-vel-editor-placeholder') == '1' or child.get('data-vel-editor-scaffold') == '1':
            node.remove(child)
            continue
        for name in list(child.attrib):
            if name.startswith('data-vel-editor-'):
                del child.attrib[name]
        strip(child)
def dump(node, out, depth=0):
    out.append('  ' * depth + node.tag.split('}')[-1] + ' ' + repr(sorted(node.attrib.items())) + ' ' + repr((node.text or '')))
    for child in node:
        dump(child, out, depth + 1)
        out.append('  ' * (depth + 1) + 'tail ' + repr(child.tail or ''))
    return out
mode = sys.argv[1]
if mode == 'parse':
    for name in sys.argv[2:]:
        tree = html5lib.parse(open(name, encoding='utf-8').read(), namespaceHTMLElements=False)
        body = tree.find('body')
        print('OK' if body is not None and len(body) > 0 else 'EMPTY ' + name)
else:
    editing = html5lib.parse(open(sys.argv[2], encoding='utf-8').read(), namespaceHTMLElements=False)
    export = html5lib.parse(open(sys.argv[3], encoding='utf-8').read(), namespaceHTMLElements=False)
    strip(editing)
    a, b = dump(editing, []), dump(export, [])
    if a == b:
        print('OK')
    else:
        for x, y in zip(a + ['<end>'] * len(b), b + ['<end>'] * len(a)):
            if x != y:
                print('DIFF', x, '|', y)
                break
)PY";

// Error output is appended to the result, so a Python traceback makes the comparison with "OK"
// fail and shows up in the test message.
QString RunHtml5lib(const QTemporaryDir& ADir, const QStringList& AArguments) {
  const QString script = ADir.filePath(QStringLiteral("tree.py"));
  // The temporary stream is closed at the end of this statement, so the script is completely
  // written before Python starts.
  std::ofstream(script.toStdString()) << kHtml5libTreeScript;
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + AArguments);
  // A value of -1 waits without a time limit, so false here means the process did not run rather
  // than that it was slow.
  if (!python.waitForFinished(-1)) return QStringLiteral("python3 did not run");
  return QString::fromUtf8(python.readAllStandardOutput()).trimmed() +
         QString::fromUtf8(python.readAllStandardError()).trimmed();
}

// Writes in binary mode so that html5lib gets the model's bytes unchanged, and returns the path
// for the command line.
QString WriteHtml5libInput(const QTemporaryDir& ADir, const QString& AName, const std::string& AText) {
  const QString path = ADir.filePath(AName);
  std::ofstream(path.toStdString(), std::ios::binary) << AText;
  return path;
}

HtmlViewer::THtmlNode* Html5libTextNode(TVelHtmlDocumentModel& AModel, std::string_view ANeedle) {
  for (auto* node : AModel.Document()->EditableTextNodes())
    if (node->Text.find(ANeedle) != std::string::npos) return node;
  return nullptr;
}

}  // namespace

TEST(HtmlModelHtml5lib, FragmentsParseAndExportIsEditingWithoutPlaceholders) {
  const char* documents[] = {
      "<html><body><p>eins zwei</p><p></p><ul><li>a b</li><li></li></ul></body></html>",
      "<html><body><table><tr><td><p>x y</p></td><td></td></tr></table><p>nach &amp; vor</p></body></html>",
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Numbers the files across both documents, since they share one directory. The prefixes f, e and
  // x keep fragments, editing HTML and export apart.
  int file = 0;
  for (const char* html : documents) {
    TVelHtmlDocumentModel model;
    model.LoadHtml(QString::fromUtf8(html));
    QStringList fragments;
    // Each document holds two of these four texts; the others are skipped.
    for (const char* needle : {"zwei", "a b", "x y", "nach"}) {
      auto* node = Html5libTextNode(model, needle);
      if (!node) continue;
      // The caret sits behind the first character, so "x y" is split into "x" and " y".
      THtmlTextSourceRange caret{node->NodeId, 1, node->NodeId, 1};
      std::string fragment;
      // Fills the caret behind the break and the layout fragment. An empty fragment is allowed and
      // simply not collected.
      ASSERT_TRUE(model.InsertParagraphBreak(caret, caret, fragment)) << needle;
      if (!fragment.empty())
        fragments << WriteHtml5libInput(dir, QStringLiteral("f%1.html").arg(file++), fragment);
      THtmlTextSourceRange rebased;
      // The caret from the break is carried over to the edited document before it is typed at. The
      // letter typed is non-ASCII, so the files compared below also contain multi-byte text.
      ASSERT_TRUE(model.RebaseSelectionAfterIncrementalEdit(caret, rebased));
      ASSERT_TRUE(model.ReplaceTextInputRange(rebased, QStringLiteral("ü"), {}, caret));
    }
    // Without this check an empty list would pass unnoticed: the script would print nothing, and
    // the expected text would be empty too.
    ASSERT_FALSE(fragments.isEmpty()) << html;
    const QString parsed = RunHtml5lib(dir, QStringList{QStringLiteral("parse")} + fragments);
    // Expects one line per fragment, for example "OK", a line end and "OK" for two. A fragment
    // whose body has no element prints EMPTY and its name instead.
    EXPECT_EQ(parsed, QStringList(QVector<QString>(fragments.size(), QStringLiteral("OK"))).join(QLatin1Char('\n')))
        << html;
    const QString editing = WriteHtml5libInput(dir, QStringLiteral("e%1.html").arg(file), model.EditingHtml().toStdString());
    // The counter moves on only here, so the editing HTML and the export of one document carry the
    // same number.
    const QString exported = WriteHtml5libInput(dir, QStringLiteral("x%1.html").arg(file++), model.Html().toStdString());
    // The script strips editor attributes, placeholders and scaffolds from the editing tree only.
    // One left over in the export therefore shows up as a difference.
    EXPECT_EQ(RunHtml5lib(dir, {QStringLiteral("diff"), editing, exported}), QStringLiteral("OK")) << html;
  }
}
