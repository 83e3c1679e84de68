#pragma once

// A forgiving one-pass converter of an HTML text (a mail body, a pasted or opened
// document) into the line-based markup text of the rich document. It builds no tree: it
// repairs a few malformed shapes, gathers the class rules of the style sheets, strips
// what never shows, and walks the text tag by tag with a stack of element frames.

#include <QHash>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace velRichEditor {

enum class TVelHtmlImportProfile { vhipDocument, vhipEmail };

// A failure inside one step of the conversion: "HTML import failed at <step>: <cause>".
class EHtmlImportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TVelHtmlInlineState {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strikeout = false;
  bool Subscript = false;
  bool Superscript = false;
  bool Code = false;
  QString FontFamily;
  float FontSize = 0;
  QString TextColor;
  QString LinkUrl;
};

struct TVelHtmlListState {
  bool Ordered = false;
  int NextIndex = 1;
};

struct TVelHtmlParserFrame {
  QString TagName;
  TVelHtmlInlineState State;
  QString Alignment;
  int Indent = 0;
  float LineSpacing = 1.0f;
  QString Prefix;
  int HiddenDepth = 0;
  int PreDepth = 0;
};

class TVelHtmlMarkupParser {
public:
  explicit TVelHtmlMarkupParser(TVelHtmlImportProfile AProfile) : FProfile(AProfile) {}

  // Converts one document; a parser converts one document only.
  QString Parse(const QString& AHtml);

  // For tests: a step that fails, to see the failure reach the caller.
  void FailAtStageForTest(const QString& AStage) { FFailStage = AStage; }

private:
  void SetStage(const QString& AStage);
  void CollectClassRules(const QString& AText);
  void Walk(const QString& AText);
  void HandleText(const QString& AText);
  void HandleStartTag(const QString& AName, const QString& ATag, bool ASelfClosing);
  void HandleEndTag(const QString& AName);
  void ApplyAttributes(const QString& AName, const QString& ATag);
  void ApplyDeclarations(const QString& ADeclarations);
  void ApplyDeclaration(const QString& AName, QString AValue);
  void EmitImage(const QString& ATag);
  void FlushLine(bool AForced);
  void PopFrame(qsizetype AIndex);
  QString FormatRun(const QString& AText) const;

  QString FAlignment;
  QHash<QString, QString> FClassStyles;
  std::vector<TVelHtmlParserFrame> FFrames;
  // The head frames among FFrames: a body start tag looks for one only while one is
  // open, so that a run of body start tags (each left open) is not searched once each.
  int FOpenHeads = 0;
  int FHiddenDepth = 0;
  int FIndent = 0;
  QString FLine;
  float FLineSpacing = 1.0f;
  std::vector<TVelHtmlListState> FListStack;
  QStringList FOutput;
  int FPreDepth = 0;
  QString FPrefix;
  TVelHtmlImportProfile FProfile;
  TVelHtmlInlineState FState;
  QString FStage;
  QString FFailStage;
  bool FLineHasText = false;
};

QString ConvertHtmlToMarkup(const QString& AHtml, TVelHtmlImportProfile AProfile);

}
