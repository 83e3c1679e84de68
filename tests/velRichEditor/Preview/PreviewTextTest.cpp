// The preview's text helpers: grapheme clusters by the preview's own rule, word and blank
// chunks, the caret's line and word steps, binding tags and colours.

#include "velRichEditor/Preview/PreviewText.h"

#include <gtest/gtest.h>

namespace {

using namespace velRichEditor::PreviewText;

// Two regional indicators, each a surrogate pair, so this one cluster is 4 QChars long. The joined
// emoji below takes 2 + 1 + 2 + 2 = 7. Offsets and lengths in these tests count QChars.
const QString kFlagDe = QString::fromUcs4(U"\U0001F1E9\U0001F1EA");
// Woman, ZWJ, laptop with a medium skin tone on the second emoji.
const QString kJoinedEmoji = QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB\U0001F3FD");
// "e" with a combining acute and a combining diaeresis.
const QString kAccentedLetter = QString::fromUcs4(U"e\u0301\u0308");

// Each case lists the full split, so a cluster cut too early and one that swallows its neighbour
// both fail.
TEST(PreviewText, ClustersKeepFlagsJoinsModifiersAndMarksTogether) {
  struct Case {
    QString Text;
    QStringList Clusters;
  };
  const Case cases[] = {
      {kFlagDe, {kFlagDe}},
      {kJoinedEmoji, {kJoinedEmoji}},
      {kAccentedLetter, {kAccentedLetter}},
      {QStringLiteral("a") + kFlagDe + QStringLiteral("b"), {QStringLiteral("a"), kFlagDe, QStringLiteral("b")}},
      // Three regional indicators: a pair, then one alone.
      {kFlagDe + QString::fromUcs4(U"\U0001F1E6"), {kFlagDe, QString::fromUcs4(U"\U0001F1E6")}},
      {kAccentedLetter + QStringLiteral("x"), {kAccentedLetter, QStringLiteral("x")}},
      // A variation selector stays with its character.
      {QString::fromUcs4(U"\u2764\uFE0Fa"), {QString::fromUcs4(U"\u2764\uFE0F"), QStringLiteral("a")}},
      {QString(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitGraphemes(c.Text), c.Clusters) << c.Text.toStdString();

  // NextGrapheme reads from the index and moves it behind the cluster, here from 1 to 8. At the
  // end of the text and at a negative index it returns an empty string, which lets a loop stop.
  int index = 1;
  const QString text = QStringLiteral("a") + kJoinedEmoji + QStringLiteral("z");
  EXPECT_EQ(NextGrapheme(text, index), kJoinedEmoji);
  EXPECT_EQ(index, 1 + kJoinedEmoji.size());
  index = static_cast<int>(text.size());
  EXPECT_TRUE(NextGrapheme(text, index).isEmpty());
  index = -1;
  EXPECT_TRUE(NextGrapheme(text, index).isEmpty());
}

TEST(PreviewText, CodePointsReadSurrogatePairsAsOne) {
  // The text has 5 QChars: "a" and two surrogate pairs. Index 1 yields the whole code point with
  // length 2, and index 5 equals the size and is refused.
  const QString text = QStringLiteral("a") + kFlagDe;
  char32_t code = 0;
  int length = 0;
  ASSERT_TRUE(CodePointAt(text, 1, code, length));
  EXPECT_EQ(code, 0x1F1E9u);
  EXPECT_EQ(length, 2);
  ASSERT_TRUE(CodePointAt(text, 0, code, length));
  EXPECT_EQ(length, 1);
  EXPECT_FALSE(CodePointAt(text, -1, code, length));
  EXPECT_FALSE(CodePointAt(text, 5, code, length));
  EXPECT_TRUE(ContainsRightToLeft(QString::fromUtf8("abc \u05D0")));
  EXPECT_FALSE(ContainsRightToLeft(QStringLiteral("abc")));
}

TEST(PreviewText, WordsAndSpacesChunks) {
  struct Case {
    QString Text;
    QStringList Chunks;
  };
  const Case cases[] = {
      // The first blank of a chunk is written as one space, the second kept.
      {QStringLiteral("a  b"), {QStringLiteral("a"), QStringLiteral("  "), QStringLiteral("b")}},
      {QStringLiteral("a\tb"), {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b")}},
      // A line break ends the chunk and disappears.
      {QStringLiteral("eins\r\nzwei"), {QStringLiteral("eins"), QStringLiteral("zwei")}},
      {QStringLiteral("eins\nzwei"), {QStringLiteral("eins"), QStringLiteral("zwei")}},
      {QStringLiteral("\t\tx"), {QStringLiteral(" \t"), QStringLiteral("x")}},
      {kAccentedLetter + QStringLiteral(" ") + kFlagDe, {kAccentedLetter, QStringLiteral(" "), kFlagDe}},
  };
  // Joining the chunks does not give the text back: line breaks are dropped and a leading tab
  // turns into a space, so chunk lengths cannot serve as source offsets.
  for (const Case& c : cases) EXPECT_EQ(SplitWordsAndSpaces(c.Text), c.Chunks) << c.Text.toStdString();
  EXPECT_TRUE(IsBlankText(QStringLiteral(" \t\r\n\v\f")));
  // Empty text does not count as blank, and neither does a no-break space; a caller that wants to
  // treat empty text the same way has to test for it.
  EXPECT_FALSE(IsBlankText(QString()));
  EXPECT_FALSE(IsBlankText(QString::fromUcs4(U"\u00A0")));
}

TEST(PreviewText, LineAndWordSteps) {
  // "def" stands at 4 to 6, the breaks at 7 to 10, "x_1" at 11 to 13, and the size is 17. The
  // expected offsets below follow from these.
  const QString text = QStringLiteral("abc def\r\n\r\nx_1, y");
  EXPECT_EQ(LineStartOffset(text, 5), 0);
  // The line end lies before the CR, not behind the break.
  EXPECT_EQ(LineEndOffset(text, 5), 7);
  EXPECT_EQ(LineStartOffset(text, 11), 11);
  EXPECT_EQ(LineEndOffset(text, 11), 17);
  // An offset beyond the text is clamped to its end.
  EXPECT_EQ(LineEndOffset(text, 40), 17);
  // The step first skips what is no word, then runs to the word's end: from the blank at 3 over
  // "def" to 7. The underscore belongs to a word, the comma ends it.
  EXPECT_EQ(NextWordEnd(text, 3), 7);
  EXPECT_EQ(NextWordEnd(text, 7), 14);  // over the breaks into "x_1"
  EXPECT_EQ(PreviousWordStart(text, 7), 4);
  // Going back from the start of the last line crosses both breaks and the empty line to "def" at
  // 4.
  EXPECT_EQ(PreviousWordStart(text, 11), 4);
  EXPECT_EQ(PreviousWordStart(text, 0), 0);
  EXPECT_TRUE(IsAtLineEnd(text, 7));
  // Zero-width spaces up to the end do not keep the caret from being at the line end.
  EXPECT_TRUE(IsAtLineEnd(QString::fromUcs4(U"ab\u200B\u200B"), 2));
  EXPECT_FALSE(IsAtLineEnd(text, 6));
}

TEST(PreviewText, GraphemeLengthsAroundTheCaret) {
  const QString emoji = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600");
  // Deleting backwards must take both halves of the surrogate pair, so the length is 2 although
  // one character is shown.
  EXPECT_EQ(PreviousGraphemeLength(emoji, 3), 2);
  EXPECT_EQ(PreviousGraphemeLength(QStringLiteral("abc"), 1), 1);
  EXPECT_EQ(PreviousGraphemeLength(QStringLiteral("abc"), 0), 0);
  const QString joined = QStringLiteral("x") + kJoinedEmoji;
  EXPECT_EQ(PreviousGraphemeLength(joined, static_cast<int>(joined.size())), kJoinedEmoji.size());
  EXPECT_EQ(NextGraphemeLength(joined, 1), kJoinedEmoji.size());
  // Inside a cluster: up to its end.
  EXPECT_EQ(NextGraphemeLength(joined, 2), kJoinedEmoji.size() - 1);
  EXPECT_EQ(NextGraphemeLength(joined, static_cast<int>(joined.size())), 0);
}

TEST(PreviewText, BindingsAndColours) {
  // The second argument is the last index to write, inclusive: 3 writes four values, 1 writes two,
  // and -1 writes none.
  EXPECT_EQ(BindingText({3, 5, 1, 2}, 3), QStringLiteral("3|5|1|2"));
  EXPECT_EQ(BindingText({3, 5, 1, 2}, 1), QStringLiteral("3|5"));
  EXPECT_TRUE(BindingText({3, 5, 1, 2}, -1).isEmpty());
  std::vector<int> values;
  ASSERT_TRUE(ParseBinding(QStringLiteral("1|x|2"), values));
  // A part that is no number becomes -1 and keeps its place, so the later values do not shift.
  // Only the empty binding fails here.
  EXPECT_EQ(values, (std::vector<int>{1, -1, 2}));
  EXPECT_FALSE(ParseBinding(QString(), values));

  // A colour that none of the parsed strings yields, so a fallback cannot be mistaken for a parsed
  // value.
  const QColor fallback(Qt::darkGreen);
  EXPECT_EQ(ParseRunColor(QStringLiteral("#A0B0C0"), fallback), QColor::fromRgba(0xFFA0B0C0u));
  EXPECT_EQ(ParseRunColor(QStringLiteral("A0B0C0"), fallback), QColor::fromRgba(0xFFA0B0C0u));
  // With eight digits the first pair is the alpha, 80 here; six digits are taken as opaque. The
  // leading "#" may be missing.
  EXPECT_EQ(ParseRunColor(QStringLiteral("#80A0B0C0"), fallback), QColor::fromRgba(0x80A0B0C0u));
  EXPECT_EQ(ParseRunColor(QStringLiteral("xyz"), fallback), fallback);
  EXPECT_EQ(ParseRunColor(QStringLiteral("  "), fallback), fallback);
  // Not a short form: the number F00.
  EXPECT_EQ(ParseRunColor(QStringLiteral("#F00"), fallback), QColor::fromRgba(0xFF000F00u));
  // From index 1 the sum is 2 + 3 and stops at the list's end although 5 reaches beyond it.
  EXPECT_DOUBLE_EQ(SumRange({1, 2, 3}, 1, 5), 5);
  EXPECT_DOUBLE_EQ(SumRange({1, 2, 3}, 0, 0), 0);
}

}  // namespace
