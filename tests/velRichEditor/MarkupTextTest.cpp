/*
 * Feeds markup to the inline reader and the document reader, flattens the resulting runs and
 * blocks into plain strings, and compares these with expected strings or with the dump of a second
 * read. The inline tests go from markup to runs and source ranges, and back through RunsToMarkup.
 * The document tests load lines into a TVelRichDocument, look at its blocks and page layout, and
 * write it out with ToMarkupText. The round-trip tests rest on one rule: text written once must
 * read back to the same blocks and be written identically again.
 */
#include "velRichEditor/Document/RichDocument.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace velRichEditor;

namespace {

using S = TVelRichInlineStyle;

QString Q(const char* AText) { return QString::fromUtf8(AText); }

// One run as text: "text|styles bits|link|family|size|colour".
std::string DescribeRuns(const TVelRichRuns& ARuns) {
  std::ostringstream out;
  for (const TVelRichRun& run : ARuns) {
    // Text and style bits are printed even for a plain run, which shows bits 0; the other fields
    // appear only when set. The order link, face, size, color is fixed, so expected strings must
    // list their extras in that order.
    out << '[' << run.Text().toStdString() << '|' << int(run.Styles().Bits());
    if (!run.LinkUrl().isEmpty()) out << "|link=" << run.LinkUrl().toStdString();
    if (!run.FontFamily().isEmpty()) out << "|face=" << run.FontFamily().toStdString();
    if (run.FontSize() > 0) out << "|size=" << run.FontSize();
    if (!run.TextColor().isEmpty()) out << "|color=" << run.TextColor().toStdString();
    out << ']';
  }
  return out.str();
}

// Gives the same integer that DescribeRuns prints, so the expected strings name styles and do not
// depend on the numeric value of a flag.
int Bits(std::initializer_list<S> AStyles) { return TVelRichInlineStyles(AStyles).Bits(); }

// Builds the expected dump of one run; several are joined with + in reading order. AExtra is
// appended as it stands and so brings its own leading bar, as in "|size=9|color=#00ff00".
std::string MarkupRun(const char* AText, std::initializer_list<S> AStyles = {}, const char* AExtra = "") {
  return std::string("[") + AText + "|" + std::to_string(Bits(AStyles)) + AExtra + "]";
}

// Writes one line per block. A paragraph's text is dumped with its inline marks unresolved, so the
// asterisks of a bold word still show and run parsing is left to the inline tests. Page layout is
// not in the dump and has to be compared separately.
std::string DescribeBlocks(const TVelRichDocument& ADocument) {
  std::ostringstream out;
  for (const auto& block : ADocument.Blocks()) {
    out << int(block->Kind()) << ':' << block->Level() << ':' << block->Text().toStdString() << ':'
        << int(block->Alignment()) << ':' << block->Indent() << ':' << block->LineSpacing() << ':'
        << block->OffsetX() << ':' << block->Reference().toStdString() << ':' << block->ImageWidth() << 'x'
        << block->ImageHeight() << ":n" << block->Number() << ":cols";
    // A comma follows each width and a bar precedes each row, which keeps empty cells visible: two
    // rows of one empty cell at width 160 come out as "cols160,||".
    for (int width : block->ColumnWidths()) out << width << ',';
    for (const QStringList& row : block->Rows()) out << "|" << row.join(u';').toStdString();
    out << '\n';
  }
  return out.str();
}

}

// Styles add up while marks are nested, and an inner font tag keeps what the outer one set: the
// "a" of size 9 still has the outer colour. A closing tag without an opener vanishes, an opening
// tag without its ">" stays as text, and an unclosed bold mark holds to the end of the text. A
// decimal comma in a size counts as a point, so "1,5" gives 1.5.
TEST(InlineMarkup, ReadsRuns) {
  const struct {
    const char* Markup;
    std::string Runs;
  } cases[] = {
      {"**a*b*c**", MarkupRun("a", {S::vrisBold}) + MarkupRun("b", {S::vrisBold, S::vrisItalic}) + MarkupRun("c", {S::vrisBold})},
      {"<font face=\"Arial\" size=\"12px\">x</font>y", MarkupRun("x", {}, "|face=Arial|size=12") + MarkupRun("y")},
      {"</font>x", MarkupRun("x")},
      {"<font color=\"00ff00\"><font size=\"9\">a</font>b</font>c",
          MarkupRun("a", {}, "|size=9|color=#00ff00") + MarkupRun("b", {}, "|color=#00ff00") + MarkupRun("c")},
      {"<font x", MarkupRun("<font x")},
      {"![a](b) text", MarkupRun("!") + MarkupRun("a", {S::vrisLink}, "|link=b") + MarkupRun(" text")},
      {"[](u)", ""},
      {"x [y](z", MarkupRun("x [y](z")},
      {"**open", MarkupRun("open", {S::vrisBold})},
      {"__u__ ~~s~~ ,,b,, ^^p^^ `c`", MarkupRun("u", {S::vrisUnderline}) + MarkupRun(" ") + MarkupRun("s", {S::vrisStrikeout}) +
              MarkupRun(" ") + MarkupRun("b", {S::vrisSubscript}) + MarkupRun(" ") + MarkupRun("p", {S::vrisSuperscript}) + MarkupRun(" ") +
              MarkupRun("c", {S::vrisCode})},
      {"<FONT FACE='A &amp; B' SIZE=\"1,5\">x</FONT>", MarkupRun("x", {}, "|face=A & B|size=1.5")},
      // The backslash stands for the mark character that follows it.
      {"5\\*3\\*2", MarkupRun("5*3*2")},
      {"a\\__b", MarkupRun("a__b")},
      {"1\\,,2", MarkupRun("1,,2")},
      {"\\[x](y)", MarkupRun("[x](y)")},
      {"[a\\]b](u\\)v)", MarkupRun("a]b", {S::vrisLink}, "|link=u)v")},
      {"C:\\temp", MarkupRun("C:\\temp")},
      {"\\\\*x*", MarkupRun("\\") + MarkupRun("x", {S::vrisItalic})},
      // Later brackets find the same closing marks as the first one looked for.
      {"[a](x [b](c) [d](e)", MarkupRun("a", {S::vrisLink}, "|link=x [b](c") + MarkupRun(" ") + MarkupRun("d", {S::vrisLink}, "|link=e")},
      {"[a [b] [c](d)", MarkupRun("[a [b] ") + MarkupRun("c", {S::vrisLink}, "|link=d")},
      {"[a\\](b) [c](d)", MarkupRun("a](b) [c", {S::vrisLink}, "|link=d")},
      {"<font x <font size=\"2\">a</font>", MarkupRun("a", {}, "|size=2")},
  };
  for (const auto& c : cases) {
    TVelRichRuns runs;
    BuildRunsFromMarkup(Q(c.Markup), runs);
    EXPECT_EQ(DescribeRuns(runs), c.Runs) << c.Markup;
  }
}

// Unclosed links and font tags cost one scan of the text together, not one each.
TEST(InlineMarkup, UnclosedBracketsAndTags) {
  // No time is measured. A reader that searched the rest of the text again for each opener would
  // show up as a very long run: 80000 times "[a](" is 320000 characters, or about 12.8 billion
  // steps in total.
  for (int count : {40000, 80000}) {
    for (const char* unit : {"[a](", "[", "<font "}) {
      const QString markup = Q(unit).repeated(count);
      TVelRichRuns runs;
      BuildRunsFromMarkup(markup, runs);
      // Must be fatal, because the next check reads runs[0]. Openers that find no closing mark are
      // plain text and merge into a single run holding the whole input.
      ASSERT_EQ(runs.size(), 1u) << unit;
      EXPECT_EQ(runs[0].Text(), markup) << unit;
      EXPECT_EQ(BuildRunTextRanges(markup).size(), 1u) << unit;
    }
    // A link closed at the very end takes the whole rest as its target.
    const QString open = Q("[a](").repeated(count);
    TVelRichRuns runs;
    BuildRunsFromMarkup(open + Q("[b](c)"), runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Text(), Q("a"));
    // mid(4) drops the first "[a](", which became the link itself. What remains, up to but not
    // including the final bracket, is the target, so the later openers in it are not links of
    // their own.
    EXPECT_EQ(runs[0].LinkUrl(), open.mid(4) + Q("[b](c"));
  }
}

TEST(InlineMarkup, RangesPointIntoTheSource) {
  const struct {
    const char* Markup;
    // x is the start of a run's text in the source and y its length there. In "a ~~b~~ [c](u)" the
    // b stands at 4, behind two characters of text and two tildes, which gives {4, 1}. An escape
    // counts with its backslash: the first range of "5\*3 **b**" is 5 long although the run's text
    // has 4 characters.
    std::vector<QPoint> Ranges;
  } cases[] = {
      {"a ~~b~~ [c](u)", {{0, 2}, {4, 1}, {7, 1}, {9, 1}}},
      {"[](u)", {}},
      {"<font size=\"3\">ab</font>c", {{15, 2}, {24, 1}}},
      {"5\\*3 **b**", {{0, 5}, {7, 1}}},
      {"[a\\]b](u)", {{1, 4}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildRunTextRanges(Q(c.Markup)), c.Ranges) << c.Markup;
    TVelRichRuns runs;
    BuildRunsFromMarkup(Q(c.Markup), runs);
    // Ranges and runs have to match one to one, so that they can be paired by index. A link with
    // empty text yields neither.
    EXPECT_EQ(runs.size(), c.Ranges.size()) << c.Markup;
  }
}

// A character is escaped only where it would be read as markup: a single underscore between
// letters stays, a double one gets a backslash. A backslash is doubled at the end of the text but
// not before an ordinary letter. Braces are escaped when they hold a known attribute such as
// align, while "{Vorname}" stays as it is.
TEST(InlineMarkup, WriterEscapesOnlyWhatWouldFormAMark) {
  const struct {
    const char* Text;
    std::initializer_list<S> Styles;
    const char* Link;
    const char* Markup;
  } cases[] = {
      {"5*3*2", {}, "", "5\\*3\\*2"},
      {"a__b", {}, "", "a\\__b"},
      {"a_b ~x, y^", {}, "", "a_b ~x, y\\^"},
      {"1,,2", {}, "", "1\\,,2"},
      {"[x](y)", {}, "", "\\[x](y)"},
      {"C:\\temp\\", {}, "", "C:\\temp\\\\"},
      {"<font>", {}, "", "\\<font>"},
      {"Hallo {Vorname}", {}, "", "Hallo {Vorname}"},
      {"x {align=center}", {}, "", "x \\{align=center}"},
      {"bold", {S::vrisBold, S::vrisItalic}, "", "***bold***"},
      {"a]b", {S::vrisLink}, "u)v", "[a\\]b](u\\)v)"},
  };
  for (const auto& c : cases) {
    TVelRichRuns runs;
    runs.emplace_back(Q(c.Text), TVelRichInlineStyles(c.Styles), Q(c.Link));
    const QString markup = RunsToMarkup(runs);
    EXPECT_EQ(markup, Q(c.Markup)) << c.Text;
    TVelRichRuns back;
    // Comparing the markup alone would not show that the reader undoes the escapes, so the written
    // text is read again and must give the original run.
    BuildRunsFromMarkup(markup, back);
    EXPECT_EQ(DescribeRuns(back), DescribeRuns(runs)) << c.Text;
  }
}

TEST(InlineMarkup, AdjacentRunsReadBackAsWritten) {
  TVelRichRuns runs;
  runs.emplace_back(Q("a_"), TVelRichInlineStyles{});
  // The plain run ends and the underlined run begins with an underscore, so with the opening mark
  // between them four stand in a row. The reader must still find the mark in the right place.
  runs.emplace_back(Q("_u"), TVelRichInlineStyles{S::vrisUnderline});
  // Left single, this trailing backslash would stand directly before the closing asterisk and turn
  // it into text.
  runs.emplace_back(Q("x\\"), TVelRichInlineStyles{S::vrisItalic});
  runs.emplace_back(Q("A&\"B"), TVelRichInlineStyles{}, QString(), Q("Fam \"Q\""), 10.25f, Q("abcdef"));
  const QString markup = RunsToMarkup(runs);
  TVelRichRuns back;
  BuildRunsFromMarkup(markup, back);
  EXPECT_EQ(DescribeRuns(back), DescribeRuns(runs)) << markup.toStdString();
  // Quotes inside an attribute value are written as an entity, since a bare one would end the
  // value early. The colour was given without "#" and is written with it.
  EXPECT_TRUE(markup.contains(Q("<font face=\"Fam &quot;Q&quot;\" size=\"10.25\" color=\"#abcdef\">")));
}

// A marker counts only with a space behind it, and a heading has at most three "#". One unknown
// name in a brace group leaves the whole group as text, whereas known names with values out of
// range are consumed and fall back to the default: indent -4 gives 0, spacing 0.5 gives 1.
TEST(MarkupText, ReadsLineForms) {
  const struct {
    const char* Markup;
    // For "cols=100,20,x" the dump shows 100,60,160: a width that is too small is raised to 60 and
    // an unreadable one becomes 160. A table directive waits across an empty line for its table,
    // but a line of text in between cancels it.
    std::string Blocks;
  } cases[] = {
      {"# Title\nSome **bold** text {align=center}", "1:1:Title:0:0:1:0::0x0:n0:cols\n0:0:Some **bold** text:1:0:1:0::0x0:n0:cols\n"},
      {"#### Deep", "0:0:#### Deep:0:0:1:0::0x0:n0:cols\n"},
      {"-item\r\n1.item", "0:0:-item:0:0:1:0::0x0:n0:cols\n0:0:1.item:0:0:1:0::0x0:n0:cols\n"},
      {"12.  Twelve", "3:0:Twelve:0:0:1:0::0x0:n12:cols\n"},
      {"%%page", "0:0:%%page:0:0:1:0::0x0:n0:cols\n"},
      {"Hallo {Vorname}", "0:0:Hallo {Vorname}:0:0:1:0::0x0:n0:cols\n"},
      {"Hallo {align=right name=x}", "0:0:Hallo {align=right name=x}:0:0:1:0::0x0:n0:cols\n"},
      {"x {indent=-4 spacing=0.5}", "0:0:x:0:0:1:0::0x0:n0:cols\n"},
      {"x {indent=24 spacing=1.5}", "0:0:x:0:24:1.5:0::0x0:n0:cols\n"},
      {"![Logo](logo.png){width=120 height=40 align=center offset=16}",
          "6:0:Logo:1:0:1:16:logo.png:120x40:n0:cols\n"},
      {"%%table cols=100,20,x align=right offset=-12\n\n| a | b |\n|---|:-:|\n| c | d |",
          "0:0::0:0:1:0::0x0:n0:cols\n7:0::2:0:1:-12::0x0:n0:cols100,60,160,|a;b|c;d\n"},
      {"%%table cols=100\nlost\n| a |", "0:0:lost:0:0:1:0::0x0:n0:cols\n7:0::0:0:1:0::0x0:n0:cols160,|a\n"},
      {"|\n---\n***", "7:0::0:0:1:0::0x0:n0:cols\n5:0::0:0:1:0::0x0:n0:cols\n5:0::0:0:1:0::0x0:n0:cols\n"},
      {"||\n|  |", "7:0::0:0:1:0::0x0:n0:cols160,||\n"},
  };
  for (const auto& c : cases) {
    TVelRichDocument document;
    document.LoadFromMarkupText(Q(c.Markup));
    EXPECT_EQ(DescribeBlocks(document), c.Blocks) << c.Markup;
  }
}

TEST(MarkupText, PageDirectives) {
  TVelRichDocument document;
  document.LoadFromMarkupText(Q("%%page width=100 margin-left=-5 page-numbers=Yes"));
  // Values out of range are raised to the limit and not dropped: width 100 becomes 320 and margin
  // -5 becomes 0.
  EXPECT_EQ(document.PageLayout().PageWidth, 320);
  EXPECT_EQ(document.PageLayout().MarginLeft, 0);
  EXPECT_TRUE(document.PageLayout().ShowPageNumbers);
  document.LoadFromMarkupText(Q("%%PAGE width=800\n%%page width=abc height=\"900\"\n%%header  Kopf \n%%footer Fuss"));
  // The unreadable "abc" leaves the 800 from the line before in place, while the height on the
  // same line is still taken. Directive names are matched without regard to case.
  EXPECT_EQ(document.PageLayout().PageWidth, 800);
  EXPECT_EQ(document.PageLayout().PageHeight, 900);
  EXPECT_EQ(document.PageLayout().HeaderText, u"Kopf");
  EXPECT_EQ(document.PageLayout().FooterText, u"Fuss");
  EXPECT_TRUE(document.Blocks().empty());
}

TEST(MarkupText, WritesBlocks) {
  TVelRichDocument document;
  document.LoadFromMarkupText(Q("# Title\nSome **bold** text {align=center}"));
  EXPECT_EQ(document.ToMarkupText(), Q("# Title\r\nSome **bold** text {align=center}"));

  TVelRichDocument built;
  built.AddBlock(TVelRichBlockKind::vrbkHeading, Q("Deep"), 4);
  built.AddBlock(TVelRichBlockKind::vrbkHeading, Q("Zero"), 0);
  built.AddBlock(TVelRichBlockKind::vrbkNumberItem, Q("one"), 0);
  built.AddBlock(TVelRichBlockKind::vrbkNumberItem, Q("two"), 0);
  built.AddBlock(TVelRichBlockKind::vrbkParagraph, QString(), 0);
  // The paragraph before this item ends the list. Items without a number of their own count up
  // from their predecessor, so the first two get 1 and 2 and this one starts at 1 again.
  built.AddBlock(TVelRichBlockKind::vrbkNumberItem, Q("again"), 0);
  built.AddImage(Q("alt"), Q("a.png"), 0, 0).SetIndent(8);
  TVelRichBlock& table = built.AddTable();
  table.AddTableRow(QStringList{Q("h1"), Q("h2")});
  // A short row is written with the cells it has and is not padded to the two columns of the
  // header.
  table.AddTableRow(QStringList{Q("c")});
  built.AddBlock(TVelRichBlockKind::vrbkParagraph, QString(), 0);
  EXPECT_EQ(built.ToMarkupText(),
      Q("#### Deep\r\n Zero\r\n1. one\r\n2. two\r\n\r\n1. again\r\n![alt](a.png)\r\n| h1 | h2 |\r\n| --- | --- |\r\n| c |"));
}

// A number that was read is written back: "24. Dezember" stays the 24th.
TEST(MarkupText, ListNumbersSurvive) {
  TVelRichDocument document;
  document.LoadFromMarkupText(Q("24. Dezember geschlossen\n3. a\n10. b\n11. c\nx\n1. y"));
  EXPECT_EQ(document.ToMarkupText(), Q("24. Dezember geschlossen\r\n3. a\r\n10. b\r\n11. c\r\nx\r\n1. y"));
  // Number 0 means none was given. The item then follows its predecessor, 24, and is written as 25
  // in place of the 3 that was read.
  document.Blocks()[1]->SetNumber(0);
  EXPECT_EQ(document.ToMarkupText().split(Q("\r\n"))[1], Q("25. a"));
}

TEST(MarkupText, WriteThenReadKeepsEveryBlock) {
  // Directives and tables at the start, in the middle and at the end, with empty
  // paragraphs next to them.
  const char* documents[] = {
      "%%page width=800 height=1123 margin-left=72 margin-top=72 margin-right=72 margin-bottom=72 page-numbers=0\n"
      "%%header Kopf\n%%footer Fuss\n\n| a | b |\n| --- | --- |\n\n\n%%table cols=200,100 align=center offset=5\n| x |\n\n"
      "| y |\n\n# H {align=right indent=3 spacing=2.25}\n- b\n> q\n7. n\n---\n![i](s){width=3 height=4 align=justify offset=-2}\n"
      "| last |",
      "%%page width=900 height=1123 margin-left=72 margin-top=72 margin-right=72 margin-bottom=72 page-numbers=1\n\n\nText",
      "%%page width=900 height=1123 margin-left=72 margin-top=72 margin-right=72 margin-bottom=72 page-numbers=1",
      "| only |",
      "\n\nx\n| t |\n\n\ny",
      "Hallo {Vorname}\nx \\{align=center}\n5\\*3\\*2",
  };
  for (const char* text : documents) {
    TVelRichDocument first;
    first.LoadFromMarkupText(Q(text));
    const QString written = first.ToMarkupText();
    TVelRichDocument second;
    second.LoadFromMarkupText(written);
    EXPECT_EQ(DescribeBlocks(second), DescribeBlocks(first)) << written.toStdString();
    // Equal blocks are not enough: the writer must also give the same text again, or a document
    // would change with each load and save.
    EXPECT_EQ(second.ToMarkupText(), written);
    EXPECT_EQ(second.PageLayout().PageWidth, first.PageLayout().PageWidth);
    EXPECT_EQ(second.PageLayout().HeaderText, first.PageLayout().HeaderText);
  }
}

TEST(MarkupText, LoadKeepsTitleAndSubject) {
  TVelRichDocument document;
  document.SetTitle(Q("T"));
  document.SetSubject(Q("S"));
  // Title and subject have no place in the markup, so loading must leave them alone. Page layout
  // does belong to it: the width 500 set here has to be gone after the next load, which names no
  // page.
  document.LoadFromMarkupText(Q("%%page width=500\nx"));
  document.LoadFromMarkupText(Q("y"));
  EXPECT_EQ(document.Title(), u"T");
  EXPECT_EQ(document.Subject(), u"S");
  EXPECT_TRUE(document.PageLayout().IsDefault());
  ASSERT_EQ(document.Blocks().size(), 1u);
}

// What the fuzz target checks for any text, here for texts that once broke it.
TEST(MarkupText, SecondWriteEqualsTheFirst) {
  const char* texts[] = {
      "| a\\|\n|",
      "#  {align=center}\n- \n>\n1. 2. x",
      "%%page width=900\n%%table cols=1\n\n| x |\n| y |\n\n\n| z |\n%%footer f",
      "![a](b)(c){width=0}\n![](){}\n**x\\",
      "x {align=center} {indent=3}\n{spacing=2}\n\\{width=1}",
      "<font size=\"3\"><font color=\"red\">a</font>\\<font>b\n[a\\]](\\)) ``",
      "\r\r\n\n\t\x01\n|||\n| --- |\n|:-:|",
  };
  for (const char* text : texts) {
    TVelRichDocument first;
    first.LoadFromMarkupText(Q(text));
    // The written form may differ from the input, for instance in line breaks or escapes. Only
    // from here on must nothing change any more.
    const QString written = first.ToMarkupText();
    TVelRichDocument second;
    second.LoadFromMarkupText(written);
    EXPECT_EQ(second.ToMarkupText(), written) << text;
    EXPECT_EQ(DescribeBlocks(second), DescribeBlocks(first)) << text;
    for (const auto& block : second.Blocks()) {
      TVelRichRuns back;
      // Sends the runs of each block through the inline writer and reader on their own. Only the
      // joined text is compared, so another split into runs with the same characters passes.
      BuildRunsFromMarkup(RunsToMarkup(block->Runs()), back);
      QString before, after;
      for (const auto& run : block->Runs()) before += run.Text();
      for (const auto& run : back) after += run.Text();
      EXPECT_EQ(after, before) << text;
    }
  }
  // A number too large to keep is written as the count.
  TVelRichDocument huge;
  huge.LoadFromMarkupText(Q("99999999999. x"));
  EXPECT_EQ(huge.ToMarkupText(), Q("1. x"));
}
