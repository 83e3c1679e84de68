/*
 * Converts HTML into the program's line-based markup. Parse cleans the raw string and gathers
 * class rules from its style elements, then Walk cuts it into text runs and tags in one pass,
 * without building a tree. HandleText adds each run to FLine with its inline marks already in
 * place, and FlushLine moves the finished line to FOutput with its prefix and attribute group;
 * images and rules go to FOutput directly. Each start tag saves the formatting state in a frame
 * and PopFrame puts it back, so a style change needs no undo of its own.
 */
#include "velRichEditor/Import/HtmlMarkupParser.h"

#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "velRichEditor/Document/MarkupSupport.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace velRichEditor {

namespace {

const QString kImportCrLf = QStringLiteral("\r\n");

bool ImportIsSpace(QChar AChar) {
  const char16_t c = AChar.unicode();
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The colon belongs to the name so that a prefixed tag such as "o:p" is read whole; Walk cuts the
// prefix off afterwards.
bool ImportIsNameChar(QChar AChar) {
  const char16_t c = AChar.unicode();
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
      c == u'-' || c == u':' || c == u'_';
}

// These tags end the current line at their start and at their end. Table cells are not among them,
// so the cells of a row share one line.
bool ImportIsBlockTag(const QString& AName) {
  static const QStringList tags = {"p", "div", "section", "article", "header", "footer", "aside", "main", "figure",
      "figcaption", "address", "tr", "li", "blockquote", "pre", "h1", "h2", "h3", "h4", "h5", "h6"};
  return tags.contains(AName);
}

// No end tag is expected for these, so HandleStartTag drops their frame at once. A frame left open
// would carry the tag's style into the text behind it.
bool ImportIsVoidTag(const QString& AName) {
  static const QStringList tags = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
      "param", "source", "track", "wbr"};
  return tags.contains(AName);
}

// Text inside these is dropped through FHiddenDepth. The list overlaps ImportRemoveHiddenElements,
// which removes complete elements from the string; a script without an end tag is left standing
// there and is hidden here.
bool ImportIsHiddenTag(const QString& AName) {
  static const QStringList tags = {"script", "style", "title", "head", "noscript", "template", "svg"};
  return tags.contains(AName);
}

// HTML's named references that end in a semicolon, by name with the semicolon.
const std::unordered_map<std::string, const char*>& ImportHtmlNamedReferences() {
  // Built on the first call and shared afterwards. Names listed without a semicolon are left out,
  // so "&copy" without one is not looked up.
  static const std::unordered_map<std::string, const char*> names = [] {
    std::unordered_map<std::string, const char*> table;
    for (size_t i = 0; i < HtmlViewer::HtmlNamedReferenceCount; ++i) {
      const std::string_view name = HtmlViewer::HtmlNamedReferences[i].Name;
      if (name.ends_with(';')) table.emplace(name, HtmlViewer::HtmlNamedReferences[i].Value);
    }
    return table;
  }();
  return names;
}

// Numeric references and named ones, case-sensitive: the five XML entities and every other
// name HTML defines, written with its semicolon ("caf&eacute;" reads "café", not the
// reference as text); a name HTML does not know ("&AUML;") stays as written.
QString ImportDecodeBasic(const QString& AText) {
  if (!AText.contains(u'&')) return AText;
  QString out;
  out.reserve(AText.size());
  qsizetype p = 0;
  while (p < AText.size()) {
    if (AText[p] != u'&') {
      out.append(AText[p++]);
      continue;
    }
    const qsizetype semicolon = AText.indexOf(u';', p + 1);
    // The name must have 1 to 32 characters, so a lone "&" in running text does not pair up with a
    // distant semicolon.
    if (semicolon > p + 1 && semicolon - p <= 33) {
      const QStringView name = QStringView(AText).mid(p + 1, semicolon - p - 1);
      if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        // Surrogates and values above U+10FFFF are no characters, so such a reference stays as
        // written. "&#233;" and "&#xE9;" both give "é".
        if (ok && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
          out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
          p = semicolon + 1;
          continue;
        }
      } else {
        static const struct {
          const char* Name;
          char16_t Char;
        } kBasic[] = {{"amp", u'&'}, {"apos", u'\''}, {"gt", u'>'}, {"lt", u'<'}, {"quot", u'"'}};
        bool found = false;
        for (const auto& entity : kBasic) {
          if (name == QLatin1StringView(entity.Name)) {
            out.append(QChar(entity.Char));
            p = semicolon + 1;
            found = true;
            break;
          }
        }
        if (found) continue;
        // The names HTML defines consist of ASCII letters and digits, so anything else is not
        // worth a lookup.
        const bool plainName = std::all_of(name.begin(), name.end(),
            [](QChar AChar) { return AChar.unicode() < 128 && AChar.isLetterOrNumber(); });
        if (plainName) {
          const auto& names = ImportHtmlNamedReferences();
          const auto known = names.find(name.toString().toStdString() + ';');
          if (known != names.end()) {
            out += QString::fromUtf8(known->second);
            p = semicolon + 1;
            continue;
          }
        }
      }
    }
    // An "&" that starts no known reference is copied alone and reading goes on right behind it.
    // What was decoded is not read again here: "&amp;lt;" gives "&lt;", not "<".
    out.append(AText[p++]);
  }
  return out;
}

// Runs the exact-case decoding first and then takes what is still written as a reference in a
// second round, which ignores case for the signs in the first table: "&MDASH;" becomes a dash
// here.
QString ImportDecodeEntities(const QString& AText) {
  QString text = ImportDecodeBasic(AText);
  if (!text.contains(u'&')) return text;
  static const struct {
    const char* Name;
    const char16_t* Text;
  } kNamed[] = {{"&nbsp;", u" "}, {"&shy;", u""}, {"&ndash;", u"\u2013"}, {"&mdash;", u"\u2014"}, {"&hellip;", u"\u2026"},
      {"&bull;", u"\u2022"}, {"&middot;", u"\u00B7"}, {"&copy;", u"\u00A9"}, {"&reg;", u"\u00AE"}, {"&trade;", u"\u2122"},
      {"&euro;", u"\u20AC"}, {"&pound;", u"\u00A3"}, {"&cent;", u"\u00A2"}, {"&yen;", u"\u00A5"}, {"&laquo;", u"\u00AB"},
      {"&raquo;", u"\u00BB"}, {"&lsquo;", u"\u2018"}, {"&rsquo;", u"\u2019"}, {"&ldquo;", u"\u201C"}, {"&rdquo;", u"\u201D"},
      {"&bdquo;", u"\u201E"}};
  for (const auto& entity : kNamed)
    text.replace(QString::fromLatin1(entity.Name), QString::fromUtf16(entity.Text), Qt::CaseInsensitive);
  static const struct {
    const char* Name;
    char16_t Char;
  } kUmlauts[] = {{"&Auml;", u'\u00C4'}, {"&Ouml;", u'\u00D6'}, {"&Uuml;", u'\u00DC'}, {"&szlig;", u'\u00DF'},
      {"&auml;", u'\u00E4'}, {"&ouml;", u'\u00F6'}, {"&uuml;", u'\u00FC'}};
  // Case matters for these, because it tells the capital from the small letter.
  for (const auto& entity : kUmlauts) text.replace(QString::fromLatin1(entity.Name), QString(QChar(entity.Char)));
  return text;
}

// Blanks and parentheses are percent-encoded because the address will stand between "(" and ")" in
// the markup, where a bare ")" would end it. ADecode is false for an address that was decoded
// already, as decoding twice could change it.
QString ImportCleanUrl(const QString& AUrl, bool ADecode) {
  QString url = MarkupTrim(AUrl);
  if (ADecode) url = ImportDecodeBasic(url);
  url.replace(u' ', QStringLiteral("%20"));
  url.replace(u'(', QStringLiteral("%28"));
  url.replace(u')', QStringLiteral("%29"));
  return url;
}

// Accepts a decimal comma as well as a point. AValue is left untouched on failure, and "inf" or
// "nan" count as failure, so later arithmetic gets finite numbers.
bool ImportReadNumber(QString AText, double& AValue) {
  AText.replace(u',', u'.');
  bool ok = false;
  const double value = AText.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return false;
  AValue = value;
  return true;
}

// Returns CSS pixels. 12pt is 12 * 96 / 72 = 16; em, rem and percent all refer to a fixed 16
// pixels, so 1.5em and 150% both give 24. Keywords and unreadable numbers give ADefault, but an
// unreadable percentage counts as 100%.
double ImportCssLength(const QString& AValue, double ADefault) {
  QString value = MarkupTrim(AValue).toLower();
  if (value.endsWith(QStringLiteral("!important"))) value = MarkupTrim(value.chopped(10));
  if (value.isEmpty() || value == u"auto" || value == u"inherit" || value == u"initial" || value == u"normal" || value == u"none")
    return ADefault;
  double number = 0;
  if (value.endsWith(u"px")) return ImportReadNumber(value.chopped(2), number) ? number : ADefault;
  if (value.endsWith(u"pt")) return ImportReadNumber(value.chopped(2), number) ? number * 96.0 / 72.0 : ADefault;
  // Has to come before "em", since "2rem" ends in "em" too and the number left over would be "2r".
  if (value.endsWith(u"rem")) return ImportReadNumber(value.chopped(3), number) ? number * 16.0 : ADefault;
  if (value.endsWith(u"em")) return ImportReadNumber(value.chopped(2), number) ? number * 16.0 : ADefault;
  if (value.endsWith(u'%')) return (ImportReadNumber(value.chopped(1), number) ? number : 100.0) * 16.0 / 100.0;
  return ImportReadNumber(value, number) ? number : ADefault;
}

// Gives "#" with six hex digits, or an empty string for no colour, which is also the answer for a
// name not in the table. Callers assign the result as it is, so "inherit" or an unknown colour
// clears the one in force.
QString ImportCssColor(const QString& AValue) {
  const QString value = MarkupTrim(AValue).toLower();
  if (value.isEmpty() || value == u"inherit" || value == u"transparent") return QString();
  static const QRegularExpression hex3(QStringLiteral("^#[0-9a-f]{3}$"));
  static const QRegularExpression hex6(QStringLiteral("^#[0-9a-f]{6}$"));
  static const QRegularExpression rgb(QStringLiteral("^rgba?\\s*\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)"));
  if (hex3.match(value).hasMatch()) return QStringLiteral("#") + value[1] + value[1] + value[2] + value[2] + value[3] + value[3];
  if (hex6.match(value).hasMatch()) return value.toUpper();
  if (const QRegularExpressionMatch m = rgb.match(value); m.hasMatch()) {
    QString color = QStringLiteral("#");
    for (int i = 1; i <= 3; ++i) {
      bool ok = false;
      const qlonglong n = m.captured(i).toLongLong(&ok);
      // Channels are held to 0..255, and one too large even for 64 bits counts as 255: "rgb(300,
      // 0, 16)" gives "#FF0010". The alpha of rgba is not read.
      const int channel = ok ? static_cast<int>(std::clamp<qlonglong>(n, 0, 255)) : 255;
      color += QStringLiteral("%1").arg(channel, 2, 16, QLatin1Char('0')).toUpper();
    }
    return color;
  }
  static const QHash<QString, QString> names = {{"black", "#000000"}, {"white", "#FFFFFF"}, {"red", "#FF0000"},
      {"blue", "#0000FF"}, {"green", "#008000"}, {"gray", "#808080"}, {"grey", "#808080"}, {"silver", "#C0C0C0"},
      {"navy", "#000080"}, {"maroon", "#800000"}};
  return names.value(value);
}

// Takes the first family of the list without its outer quotes and blanks. The three generic names
// give an empty string, so the text is written without a font face.
QString ImportCssFontFamily(const QString& AValue) {
  QString family = MarkupTrim(AValue.section(u',', 0, 0));
  auto isTrimmed = [](QChar c) { return c == u'"' || c == u'\'' || c == u' '; };
  qsizetype start = 0;
  qsizetype end = family.size();
  while (start < end && isTrimmed(family[start])) ++start;
  while (end > start && isTrimmed(family[end - 1])) --end;
  family = family.mid(start, end - start);
  const QString lower = family.toLower();
  if (lower == u"sans-serif" || lower == u"system-ui" || lower == u"-apple-system") return QString();
  return family;
}

float ImportHtmlFontSize(const QString& AValue) {
  static const float sizes[] = {10, 13, 16, 18, 24, 32, 48};
  bool ok = false;
  int size = MarkupTrim(AValue).toInt(&ok);
  if (!ok) size = 3;
  // Sizes 1 to 7 map to pixels and others are held to that range: 9 gives 48. Text that is no
  // number counts as 3, which gives 16.
  return sizes[std::clamp(size, 1, 7) - 1];
}

// Removes every element from "<NAME ...>" to its end tag, and (ANames empty) every
// comment; a start without an end removes nothing, as no later one can have an end.
QString ImportRemoveComments(const QString& AText) {
  QString out;
  qsizetype p = 0;
  while (true) {
    const qsizetype open = AText.indexOf(QStringLiteral("<!--"), p);
    if (open < 0) break;
    const qsizetype close = AText.indexOf(QStringLiteral("-->"), open + 4);
    // Leaving the loop here lets the rest, the open comment included, be copied below.
    if (close < 0) break;
    out += QStringView(AText).mid(p, open - p);
    p = close + 3;
  }
  out += QStringView(AText).mid(p);
  return out;
}

// Copies the text between hidden elements to a new string in one forward pass. It must run after
// CollectClassRules, which needs the style elements that are cut out here.
QString ImportRemoveHiddenElements(const QString& AText) {
  static const QStringList names = {"script", "style", "title", "noscript", "template"};
  QString out;
  qsizetype p = 0;
  // A name whose end tag was searched for in vain is not tried again. No later start can find one
  // either, and repeating the search for each start would cost quadratic time.
  QStringList unclosed;
  qsizetype scan = 0;
  while (true) {
    const qsizetype open = AText.indexOf(u'<', scan);
    if (open < 0) break;
    scan = open + 1;
    QString name;
    for (const QString& candidate : names) {
      if (unclosed.contains(candidate)) continue;
      if (QStringView(AText).mid(open + 1, candidate.size()).compare(candidate, Qt::CaseInsensitive) != 0) continue;
      const qsizetype after = open + 1 + candidate.size();
      // The name must end here, or "<titles>" would pass for "<title>".
      if (after < AText.size() && (AText[after].isLetterOrNumber() || AText[after] == u'_')) continue;
      name = candidate;
      break;
    }
    if (name.isEmpty()) continue;
    const qsizetype tagEnd = AText.indexOf(u'>', open);
    if (tagEnd < 0) break;
    qsizetype closeAt = -1;
    qsizetype closeEnd = -1;
    // An end tag may have white space before its ">", as in "</script >". A match followed by
    // something else is passed over and the search goes on.
    for (qsizetype search = tagEnd + 1;;) {
      const qsizetype candidate = AText.indexOf(QStringLiteral("</") + name, search, Qt::CaseInsensitive);
      if (candidate < 0) break;
      qsizetype q = candidate + 2 + name.size();
      while (q < AText.size() && AText[q].isSpace()) ++q;
      if (q < AText.size() && AText[q] == u'>') {
        closeAt = candidate;
        closeEnd = q + 1;
        break;
      }
      search = candidate + 1;
    }
    if (closeAt < 0) {
      unclosed.append(name);
      continue;
    }
    out += QStringView(AText).mid(p, open - p);
    p = closeEnd;
    scan = closeEnd;
  }
  out += QStringView(AText).mid(p);
  return out;
}

// Cuts off a second document that follows the first in the same string. This happens when a second
// doctype is found with more than 15 "<br" in front of it; in all other cases the text comes back
// unchanged.
QString ImportRepairDuplicate(const QString& AText) {
  const QString lower = AText.toLower();
  const qsizetype first = lower.indexOf(QStringLiteral("<!doctype"));
  if (first < 0) return AText;
  const qsizetype second = lower.indexOf(QStringLiteral("<!doctype"), first + 9);
  if (second < 0) return AText;
  int breaks = 0;
  for (qsizetype at = lower.indexOf(QStringLiteral("<br")); at >= 0 && at < second; at = lower.indexOf(QStringLiteral("<br"), at + 3))
    ++breaks;
  if (breaks <= 15) return AText;
  QString text = AText.left(second);
  // Peels off breaks and white space in turn from the end, until a round finds no more breaks.
  while (true) {
    while (!text.isEmpty() && text.back().unicode() < 33) text.chop(1);
    bool dropped = false;
    for (const char* tag : {"<br>", "<br/>", "<br />", "</br>"}) {
      if (text.endsWith(QLatin1StringView(tag), Qt::CaseInsensitive)) {
        text.chop(static_cast<qsizetype>(strlen(tag)));
        dropped = true;
        break;
      }
    }
    if (!dropped) break;
  }
  // The end tags may have gone with the second document, so each is put back if its start tag is
  // there and no end tag is.
  if (text.contains(QStringLiteral("<body"), Qt::CaseInsensitive) && !text.contains(QStringLiteral("</body"), Qt::CaseInsensitive))
    text += QStringLiteral("</body>");
  if (text.contains(QStringLiteral("<html"), Qt::CaseInsensitive) && !text.contains(QStringLiteral("</html"), Qt::CaseInsensitive))
    text += QStringLiteral("</html>");
  return text;
}

// One "name: value" pair, both trimmed, with the case of the source. Readers lower or compare the
// name themselves.
struct TImportDeclaration {
  QString Name;
  QString Value;
};

// Splits a declaration list in source order, so a later declaration overrides an earlier one when
// applied. A semicolon inside quotes or parentheses does not split: "color:red;
// background:url(a;b)" gives two pairs. An empty value is kept, an empty name is not.
std::vector<TImportDeclaration> ImportReadDeclarations(const QString& AText) {
  std::vector<TImportDeclaration> result;
  qsizetype p = 0;
  const qsizetype n = AText.size();
  while (p < n) {
    while (p < n && (AText[p].isSpace() || AText[p] == u';')) ++p;
    if (p >= n) break;
    const qsizetype nameStart = p;
    while (p < n && AText[p] != u':' && AText[p] != u';') ++p;
    // A piece without a colon is no declaration; the next round skips its semicolon and goes on.
    if (p >= n || AText[p] != u':') continue;
    const QString name = MarkupTrim(AText.mid(nameStart, p - nameStart));
    ++p;
    const qsizetype valueStart = p;
    QChar quote;
    int depth = 0;
    while (p < n) {
      const QChar c = AText[p];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'(') {
        ++depth;
      } else if (c == u')') {
        // A stray ")" must not make the depth negative, or no later semicolon would end the value.
        if (depth > 0) --depth;
      } else if (c == u';' && depth == 0) {
        break;
      }
      ++p;
    }
    if (!name.isEmpty()) result.push_back({name, MarkupTrim(AText.mid(valueStart, p - valueStart))});
  }
  return result;
}

}

// Records the step that is under way, which Parse puts into the error message. When FFailStage is
// set, reaching the stage of that name throws.
void TVelHtmlMarkupParser::SetStage(const QString& AStage) {
  FStage = AStage;
  if (!FFailStage.isEmpty() && AStage == FFailStage) throw std::runtime_error("forced failure");
}

// Fills FClassStyles from every style element. Selectors are reduced to the class names in them:
// "p.a .b{color:red}" files the declarations under "a" and under "b", without regard to tag or
// nesting.
void TVelHtmlMarkupParser::CollectClassRules(const QString& AText) {
  static const QRegularExpression rules(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
  static const QRegularExpression classes(QStringLiteral("\\.([a-zA-Z_][a-zA-Z0-9_-]*)"));
  qsizetype p = 0;
  while (true) {
    qsizetype open = AText.indexOf(QStringLiteral("<style"), p, Qt::CaseInsensitive);
    if (open < 0) break;
    const qsizetype after = open + 6;
    p = after;
    if (after < AText.size() && (AText[after].isLetterOrNumber() || AText[after] == u'_')) continue;
    const qsizetype tagEnd = AText.indexOf(u'>', after);
    if (tagEnd < 0) break;
    qsizetype close = AText.indexOf(QStringLiteral("</style"), tagEnd + 1, Qt::CaseInsensitive);
    // Moves on until a "</style" is followed by ">" with at most white space between.
    while (close >= 0) {
      qsizetype q = close + 7;
      while (q < AText.size() && AText[q].isSpace()) ++q;
      if (q < AText.size() && AText[q] == u'>') break;
      close = AText.indexOf(QStringLiteral("</style"), close + 1, Qt::CaseInsensitive);
    }
    if (close < 0) break;
    const QString sheet = AText.mid(tagEnd + 1, close - tagEnd - 1);
    for (auto it = rules.globalMatch(sheet); it.hasNext();) {
      const QRegularExpressionMatch rule = it.next();
      const QString declarations = rule.captured(2);
      for (auto names = classes.globalMatch(rule.captured(1)); names.hasNext();) {
        const QString key = names.next().captured(1).toLower();
        auto existing = FClassStyles.find(key);
        // Declarations for a class seen before are joined with a semicolon, so the later rule is
        // applied later and wins.
        if (existing == FClassStyles.end()) FClassStyles.insert(key, declarations);
        else *existing += u';' + declarations;
      }
    }
    p = close + 7;
  }
}

// Returns the markup with CR LF between lines and without blank lines at either end. The members
// are not reset here, so a parser object serves for one document.
QString TVelHtmlMarkupParser::Parse(const QString& AHtml) {
  if (AHtml.isEmpty()) return QString();
  try {
    QString text = ImportRepairDuplicate(AHtml);
    SetStage(QStringLiteral("CSS rules"));
    // Has to come before the cleanup, which removes the style elements.
    CollectClassRules(text);
    SetStage(QStringLiteral("HTML cleanup"));
    text.remove(QChar(0));
    if (text.contains(QStringLiteral("<!--"))) text = ImportRemoveComments(text);
    text = ImportRemoveHiddenElements(text);
    if (text.contains(QStringLiteral("<!doctype"), Qt::CaseInsensitive)) {
      static const QRegularExpression doctype(QStringLiteral("<!DOCTYPE[^>]*>"), QRegularExpression::CaseInsensitiveOption);
      text.remove(doctype);
    }
    Walk(text);
    SetStage(QStringLiteral("final block"));
    // Text behind the last block tag is still in FLine at this point.
    FlushLine(false);
  } catch (const EHtmlImportError&) {
    // An import error goes on as it is; any other exception is wrapped below with the stage it
    // happened in.
    throw;
  } catch (const std::exception& error) {
    throw EHtmlImportError(QStringLiteral("HTML import failed at %1: %2").arg(FStage, QString::fromUtf8(error.what())).toStdString());
  }
  while (!FOutput.isEmpty() && MarkupTrim(FOutput.front()).isEmpty()) FOutput.removeFirst();
  while (!FOutput.isEmpty() && MarkupTrim(FOutput.back()).isEmpty()) FOutput.removeLast();
  return MarkupTrim(FOutput.join(kImportCrLf));
}

void TVelHtmlMarkupParser::Walk(const QString& AText) {
  const qsizetype n = AText.size();
  qsizetype p = 0;
  while (p < n) {
    if (AText[p] != u'<') {
      qsizetype next = AText.indexOf(u'<', p);
      if (next < 0) next = n;
      SetStage(QStringLiteral("text node"));
      HandleText(AText.mid(p, next - p));
      p = next;
      continue;
    }
    qsizetype q = p + 1;
    // Looks for the ">" of this tag and jumps over quoted values, so the one in title="a > b" does
    // not end it. A quote that is never closed is treated like a missing ">".
    while (q < n && AText[q] != u'>') {
      if (AText[q] == u'"' || AText[q] == u'\'') {
        const qsizetype close = AText.indexOf(AText[q], q + 1);
        if (close < 0) {
          q = n;
          break;
        }
        q = close;
      }
      ++q;
    }
    // A "<" with no ">" behind it ends the walk with what was gathered.
    if (q >= n) return;
    SetStage(QStringLiteral("tag recognition"));
    const QString tag = AText.mid(p, q - p + 1);
    p = q + 1;
    qsizetype t = 1;
    while (t < tag.size() && ImportIsSpace(tag[t])) ++t;
    bool end = false;
    if (t < tag.size() && tag[t] == u'/') {
      end = true;
      ++t;
      while (t < tag.size() && ImportIsSpace(tag[t])) ++t;
    }
    const qsizetype nameStart = t;
    while (t < tag.size() && ImportIsNameChar(tag[t])) ++t;
    QString name = tag.mid(nameStart, t - nameStart);
    // Drops doctypes, processing instructions and other markup whose name does not begin with a
    // letter.
    if (name.isEmpty() || !name[0].isLetter()) continue;
    name = name.toLower();
    // "o:p" is handled as "p".
    if (const qsizetype colon = name.indexOf(u':'); colon >= 0) name = name.mid(colon + 1);
    if (name.isEmpty()) continue;
    // "<div/>" counts as closed at once, so its style does not reach the text behind it.
    const bool selfClosing = MarkupTrim(tag).endsWith(QStringLiteral("/>")) || ImportIsVoidTag(name);
    SetStage(QStringLiteral("tag ") + name);
    if (end) HandleEndTag(name);
    else HandleStartTag(name, tag, selfClosing);
  }
}

void TVelHtmlMarkupParser::HandleText(const QString& AText) {
  if (FHiddenDepth > 0) return;
  QString text = ImportDecodeEntities(AText);
  // A null character can come back through "&#0;" after Parse has removed the raw ones.
  text.remove(QChar(0));
  if (FPreDepth > 0) {
    // Line breaks in preformatted text are reduced to "\n" and stay inside the run.
    text.replace(kImportCrLf, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
  } else {
    QString collapsed;
    collapsed.reserve(text.size());
    bool pending = false;
    // White space at the start of a line is dropped, but behind earlier text of the same line it
    // counts, as it may be the gap between two words in different tags.
    bool textBefore = !FLine.isEmpty();
    for (QChar c : text) {
      if (c.isSpace() || c.unicode() == 0xA0) {
        if (textBefore) pending = true;
        continue;
      }
      if (pending) collapsed.append(u' ');
      pending = false;
      collapsed.append(c);
      textBefore = true;
    }
    // Trailing white space leaves one blank, so "one <b>two</b>" keeps its words apart. FlushLine
    // trims it if the line ends there.
    if (pending) collapsed.append(u' ');
    text = collapsed;
  }
  if (text.isEmpty()) return;
  FLine += FormatRun(text);
}

// Wraps one run from the inside out: link, font tag, code, then the other marks, with bold
// outermost. Each text run carries its full set of marks, so a bold italic "x" becomes "***x***"
// whatever surrounds it.
QString TVelHtmlMarkupParser::FormatRun(const QString& AText) const {
  const TVelHtmlInlineState& s = FState;
  QString t;
  if (!s.LinkUrl.isEmpty())
    t = u'[' + EscapeMarkupLinkPart(AText, u']') + QStringLiteral("](") + EscapeMarkupLinkPart(s.LinkUrl, u')') + u')';
  else
    t = EscapeMarkupText(AText);
  if (!s.FontFamily.isEmpty() || !s.TextColor.isEmpty() || s.FontSize > 0) {
    QString tag = QStringLiteral("<font");
    if (!s.FontFamily.isEmpty()) {
      QString family = s.FontFamily;
      // ImportCssFontFamily strips outer quotes, not inner ones, and an inner one would end the
      // face attribute.
      family.replace(u'"', QStringLiteral("&quot;"));
      tag += QStringLiteral(" face=\"") + family + u'"';
    }
    if (s.FontSize > 0) tag += QStringLiteral(" size=\"") + FormatMarkupDecimal(s.FontSize) + u'"';
    if (!s.TextColor.isEmpty()) tag += QStringLiteral(" color=\"") + s.TextColor + u'"';
    t = tag + u'>' + t + QStringLiteral("</font>");
  }
  auto wrap = [&t](bool AOn, const char* AMark) {
    if (AOn) t = QLatin1StringView(AMark) + t + QLatin1StringView(AMark);
  };
  wrap(s.Code, "`");
  wrap(s.Superscript, "^^");
  wrap(s.Subscript, ",,");
  wrap(s.Strikeout, "~~");
  wrap(s.Underline, "__");
  wrap(s.Italic, "*");
  wrap(s.Bold, "**");
  return t;
}

void TVelHtmlMarkupParser::HandleStartTag(const QString& AName, const QString& ATag, bool ASelfClosing) {
  // A body start ends a head that is still open: a head nobody closed hides no body.
  if (AName == u"body" && FOpenHeads > 0) {
    for (qsizetype i = static_cast<qsizetype>(FFrames.size()) - 1; i >= 0; --i) {
      if (FFrames[static_cast<size_t>(i)].TagName == u"head") {
        PopFrame(i);
        break;
      }
    }
  }
  // A cell starts where the one before it was left open ("<td>one<td>two"): it is
  // separated as its end tag would have separated it.
  if ((AName == u"td" || AName == u"th") && !FLine.isEmpty() && !FLine.endsWith(u' ')) FLine += u' ';
  // The text before the block has to go out first, while the old prefix, alignment and indent are
  // still in force.
  if (ImportIsBlockTag(AName)) FlushLine(false);
  // Saved before the tag changes anything, so popping this frame undoes the tag's own effects and
  // those of its attributes, the hidden and preformatted counters included.
  FFrames.push_back({AName, FState, FAlignment, FIndent, FLineSpacing, FPrefix, FHiddenDepth, FPreDepth});
  if (AName == u"head") ++FOpenHeads;
  if (ImportIsHiddenTag(AName)) ++FHiddenDepth;
  if (AName == u"pre") ++FPreDepth;
  if (AName == u"b" || AName == u"strong") FState.Bold = true;
  else if (AName == u"i" || AName == u"em") FState.Italic = true;
  else if (AName == u"u") FState.Underline = true;
  else if (AName == u"s" || AName == u"strike" || AName == u"del") FState.Strikeout = true;
  else if (AName == u"sub") FState.Subscript = true;
  else if (AName == u"sup") FState.Superscript = true;
  else if (AName == u"code" || AName == u"kbd" || AName == u"samp") FState.Code = true;
  if (AName.size() == 2 && AName[0] == u'h' && AName[1] >= u'1' && AName[1] <= u'6') {
    const int level = AName[1].unicode() - u'0';
    FState.Bold = true;
    if (FProfile == TVelHtmlImportProfile::vhipEmail) {
      static const float sizes[] = {30, 24, 20, 17, 17, 17};
      // The email profile shows a heading by size and bold; the other branch writes a "#" prefix
      // of at most three, so h5 becomes "### ".
      FState.FontSize = sizes[level - 1];
    } else {
      FPrefix = QString(u'#').repeated(std::min(level, 3)) + u' ';
    }
  } else if (AName == u"blockquote") {
    FPrefix = QStringLiteral("> ");
  } else if (AName == u"li") {
    if (!FListStack.empty() && FListStack.back().Ordered) {
      // A readable value attribute sets the number, and counting goes on from it: value="5" gives
      // "5. " and the next item 6. Numbers below 1 become 1, and the largest int is not counted
      // past.
      bool ok = false;
      int number = MarkupTrim(ReadRawTagAttribute(ATag, QStringLiteral("value"))).toInt(&ok);
      if (!ok) number = FListStack.back().NextIndex;
      number = std::max(number, 1);
      FPrefix = QString::number(number) + QStringLiteral(". ");
      FListStack.back().NextIndex = number < INT32_MAX ? number + 1 : number;
    } else {
      FPrefix = QStringLiteral("- ");
    }
  } else if (AName == u"ul") {
    // The list stack is not part of the frames; the ul and ol end tags in HandleEndTag pop it.
    FListStack.push_back({false, 1});
  } else if (AName == u"ol") {
    bool ok = false;
    const int start = MarkupTrim(ReadRawTagAttribute(ATag, QStringLiteral("start"))).toInt(&ok);
    FListStack.push_back({true, ok ? std::max(start, 1) : 1});
  }
  // Comes after the defaults of the tag so that attributes can override them: a b element with
  // font-weight:normal is not bold.
  ApplyAttributes(AName, ATag);
  if (AName == u"br") {
    // Forced, because a break on an empty line stands for an empty line.
    FlushLine(true);
  } else if (AName == u"hr") {
    FlushLine(false);
    // Written straight to FOutput, past the escaping in FlushLine that keeps a typed "---" from
    // being read as a rule.
    FOutput.append(QStringLiteral("---"));
  } else if (AName == u"img") {
    EmitImage(ATag);
  }
  // Nothing above has pushed another frame, so the last one is the one of this tag.
  if (ASelfClosing) PopFrame(static_cast<qsizetype>(FFrames.size()) - 1);
}

void TVelHtmlMarkupParser::ApplyAttributes(const QString& AName, const QString& ATag) {
  SetStage(QStringLiteral("class attribute on ") + AName);
  static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]+"));
  // Classes come before the style attribute so that the inline declarations win. They are applied
  // in the order the attribute names them, not in that of the style sheet.
  if (!FClassStyles.isEmpty()) {
    for (const QString& part : ReadRawTagAttribute(ATag, QStringLiteral("class")).split(blanks, Qt::SkipEmptyParts)) {
      const auto rules = FClassStyles.constFind(part.toLower());
      if (rules != FClassStyles.constEnd()) ApplyDeclarations(*rules);
    }
  }
  SetStage(QStringLiteral("style attribute on ") + AName);
  ApplyDeclarations(ReadRawTagAttribute(ATag, QStringLiteral("style")));
  SetStage(QStringLiteral("alignment attribute on ") + AName);
  const QString align = MarkupTrim(ReadRawTagAttribute(ATag, QStringLiteral("align"))).toLower();
  if (align == u"left" || align == u"center" || align == u"right" || align == u"justify") FAlignment = align;
  SetStage(QStringLiteral("font attributes on ") + AName);
  const QString face = ReadRawTagAttribute(ATag, QStringLiteral("face"));
  if (!face.isEmpty()) FState.FontFamily = ImportCssFontFamily(face);
  if (AName == u"font") {
    const QString size = ReadRawTagAttribute(ATag, QStringLiteral("size"));
    if (!size.isEmpty()) FState.FontSize = ImportHtmlFontSize(size);
  }
  const QString color = ReadRawTagAttribute(ATag, QStringLiteral("color"));
  if (!color.isEmpty()) FState.TextColor = ImportCssColor(color);
  SetStage(QStringLiteral("visibility attributes on ") + AName);
  if (!ReadRawTagAttribute(ATag, QStringLiteral("hidden")).isEmpty() ||
      ReadRawTagAttribute(ATag, QStringLiteral("aria-hidden")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
    ++FHiddenDepth;
  if (AName == u"a") {
    // Decoded once, then checked as it will be followed: "&#106;avascript:", a leading
    // blank or a control character does not slip a script link through.
    QString href = ImportDecodeBasic(ReadRawTagAttribute(ATag, QStringLiteral("href")));
    href.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    href = MarkupTrim(href);
    // A target that is not allowed leaves LinkUrl as it was, which is empty unless an outer link
    // set it, so the text itself is kept. The address is decoded already, hence the false.
    if (!href.isEmpty() && HtmlViewer::IsAllowedLinkUrl(href.toStdString())) FState.LinkUrl = ImportCleanUrl(href, false);
  }
}

void TVelHtmlMarkupParser::ApplyDeclarations(const QString& ADeclarations) {
  for (const TImportDeclaration& declaration : ImportReadDeclarations(ADeclarations))
    ApplyDeclaration(declaration.Name.toLower(), declaration.Value);
}

// Changes the current state for one property; unknown ones are ignored. The hidden and
// preformatted counters are raised here and never lowered, as PopFrame restores them.
void TVelHtmlMarkupParser::ApplyDeclaration(const QString& AName, QString AValue) {
  if (AValue.endsWith(QStringLiteral("!important"), Qt::CaseInsensitive)) AValue = MarkupTrim(AValue.chopped(10));
  const QString lower = AValue.toLower();
  if (AName == u"font-family") {
    FState.FontFamily = ImportCssFontFamily(AValue);
  } else if (AName == u"font-size") {
    // A size that cannot be read keeps the one in force.
    FState.FontSize = static_cast<float>(ImportCssLength(AValue, FState.FontSize));
  } else if (AName == u"color") {
    FState.TextColor = ImportCssColor(AValue);
  } else if (AName == u"font-weight") {
    bool ok = false;
    const int weight = lower.toInt(&ok);
    // Weights from 600 up count as bold; any other value, including an unknown word, turns bold
    // off.
    FState.Bold = lower == u"bold" || lower == u"bolder" || (ok && weight >= 600);
  } else if (AName == u"font-style") {
    FState.Italic = lower == u"italic" || lower == u"oblique";
  } else if (AName == u"text-decoration") {
    FState.Underline = lower.contains(QStringLiteral("underline"));
    FState.Strikeout = lower.contains(QStringLiteral("line-through"));
  } else if (AName == u"text-align") {
    if (lower == u"left" || lower == u"center" || lower == u"right" || lower == u"justify") FAlignment = lower;
  } else if (AName == u"margin-left" || AName == u"padding-left") {
    const double length = std::max(0.0, std::round(ImportCssLength(AValue, 0)));
    // Indents add up through nested blocks, so 40 inside 40 gives 80, with 240 as the limit.
    // Negative lengths count as 0.
    FIndent = static_cast<int>(std::min(240.0, FIndent + std::min(length, 240.0)));
  } else if (AName == u"line-height") {
    double factor = 1;
    double number = 0;
    if (lower.endsWith(u'%')) {
      factor = (ImportReadNumber(lower.chopped(1), number) ? number : 100.0) / 100.0;
    } else if (ImportReadNumber(lower, number)) {
      factor = number;
    } else {
      const double length = ImportCssLength(AValue, 0);
      // A length becomes a factor of the font size set so far, or of 16 when there is none: 30px
      // without a size gives 30 / 16 = 1.875. A font-size declared later in the same list does not
      // count.
      if (length > 0) factor = length / std::max(1.0, FState.FontSize > 0 ? double(FState.FontSize) : 16.0);
    }
    // Lines are never set closer than single spacing, so 0.8 gives 1.
    FLineSpacing = static_cast<float>(std::max(1.0, std::min(factor, 1000.0)));
  } else if (AName == u"white-space") {
    if (lower == u"pre" || lower == u"pre-wrap" || lower == u"break-spaces") ++FPreDepth;
  } else if (AName == u"display") {
    if (lower == u"none") ++FHiddenDepth;
  } else if (AName == u"visibility") {
    if (lower == u"hidden") ++FHiddenDepth;
  } else if (AName == u"mso-hide") {
    if (lower == u"all") ++FHiddenDepth;
  } else if (AName == u"opacity") {
    if (AValue == u"0") ++FHiddenDepth;
  }
}

void TVelHtmlMarkupParser::EmitImage(const QString& ATag) {
  if (FHiddenDepth > 0) return;
  QString source;
  for (const char* name : {"data-original", "data-lazy-src", "data-src", "src"}) {
    source = ImportCleanUrl(ReadRawTagAttribute(ATag, QString::fromLatin1(name)), true);
    if (!source.isEmpty()) break;
  }
  if (source.isEmpty()) {
    // Takes the first candidate of the set, up to its first blank or comma, without its size note.
    for (const char* name : {"data-srcset", "srcset"}) {
      const QString set = MarkupTrim(ReadRawTagAttribute(ATag, QString::fromLatin1(name)));
      qsizetype end = 0;
      while (end < set.size() && !set[end].isSpace() && set[end] != u',') ++end;
      source = ImportCleanUrl(set.left(end), true);
      if (!source.isEmpty()) break;
    }
  }
  if (source.isEmpty()) return;
  // An image takes a line of its own, so the text before it is written first.
  FlushLine(false);
  QString alt;
  for (const char* name : {"alt", "aria-label", "title"}) {
    alt = ImportDecodeEntities(ReadRawTagAttribute(ATag, QString::fromLatin1(name)));
    if (!alt.isEmpty()) break;
  }
  // A bare "]" would end the alt part of the markup.
  alt.replace(u']', QStringLiteral("&#93;"));
  const QString style = ReadRawTagAttribute(ATag, QStringLiteral("style"));
  // The attribute counts first, then the first style declaration of that name. 0 stands for not
  // given, and the upper limit keeps the conversion to int in range.
  auto dimension = [&](const QString& AName) {
    double value = std::nearbyint(ImportCssLength(ReadRawTagAttribute(ATag, AName), 0));
    if (!(value > 0)) {
      for (const TImportDeclaration& declaration : ImportReadDeclarations(style))
        if (declaration.Name.compare(AName, Qt::CaseInsensitive) == 0) {
          value = std::nearbyint(ImportCssLength(declaration.Value, 0));
          break;
        }
    }
    return value > 0 ? static_cast<int>(std::min(value, 1e9)) : 0;
  };
  const int width = dimension(QStringLiteral("width"));
  const int height = dimension(QStringLiteral("height"));
  // Tracking pixels.
  if (alt.isEmpty() && (width == 1 || width == 2) && (height == 1 || height == 2)) return;
  QStringList parts;
  if (width > 0) parts.append(QStringLiteral("width=%1").arg(width));
  if (height > 0) parts.append(QStringLiteral("height=%1").arg(height));
  // ApplyAttributes has run for this tag, so an align attribute on the image itself is in here
  // already.
  if (!FAlignment.isEmpty() && FAlignment != u"left") parts.append(QStringLiteral("align=") + FAlignment);
  QString line = QStringLiteral("![") + alt + QStringLiteral("](") + source + u')';
  // A complete line reads "![Logo](a.png){width=120 height=40 align=center}".
  if (!parts.isEmpty()) line += u'{' + parts.join(u' ') + u'}';
  FOutput.append(line);
  FLine.clear();
}

void TVelHtmlMarkupParser::HandleEndTag(const QString& AName) {
  // The line is written before the frame goes, so it still gets the prefix and alignment of the
  // block that ends here.
  if (ImportIsBlockTag(AName)) FlushLine(false);
  if ((AName == u"td" || AName == u"th") && !FLine.isEmpty() && !FLine.endsWith(u' ')) FLine += u' ';
  if ((AName == u"ul" || AName == u"ol") && !FListStack.empty()) FListStack.pop_back();
  // Finds the innermost open frame of that name; frames above it go with it, so in "<b><i>x</b>y"
  // the y is neither bold nor italic. An end tag without a start finds no frame and leaves the
  // formatting alone.
  for (qsizetype i = static_cast<qsizetype>(FFrames.size()) - 1; i >= 0; --i) {
    if (FFrames[static_cast<size_t>(i)].TagName == AName) {
      PopFrame(i);
      return;
    }
  }
}

void TVelHtmlMarkupParser::PopFrame(qsizetype AIndex) {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FFrames.size()) return;
  // A copy, as the frame itself is dropped by the resize below.
  const TVelHtmlParserFrame frame = FFrames[static_cast<size_t>(AIndex)];
  FState = frame.State;
  FAlignment = frame.Alignment;
  FIndent = frame.Indent;
  FLineSpacing = frame.LineSpacing;
  FPrefix = frame.Prefix;
  FHiddenDepth = frame.HiddenDepth;
  FPreDepth = frame.PreDepth;
  // Counted before the resize, so that every head dropped along with this frame is taken off as
  // well.
  for (size_t i = static_cast<size_t>(AIndex); i < FFrames.size(); ++i)
    if (FFrames[i].TagName == u"head") --FOpenHeads;
  FFrames.resize(static_cast<size_t>(AIndex));
}

// Writes FLine as one entry of FOutput. An empty line is written when AForced is set, with
// whatever prefix and attributes are in force.
void TVelHtmlMarkupParser::FlushLine(bool AForced) {
  QString text = MarkupTrim(FLine);
  FLine.clear();
  if (text.isEmpty() && !AForced) return;
  QStringList parts;
  if (!FAlignment.isEmpty() && FAlignment != u"left") parts.append(QStringLiteral("align=") + FAlignment);
  if (FIndent > 0) parts.append(QStringLiteral("indent=%1").arg(FIndent));
  if (FLineSpacing > 1.001f) parts.append(QStringLiteral("spacing=") + FormatMarkupDecimal(FLineSpacing));
  const QString suffix = parts.isEmpty() ? QString() : QStringLiteral(" {") + parts.join(u' ') + u'}';
  // At most two plain empty lines in a row are written; further ones are dropped.
  if (text.isEmpty() && FPrefix.isEmpty() && suffix.isEmpty() && FOutput.size() >= 2 &&
      MarkupTrim(FOutput[FOutput.size() - 1]).isEmpty() && MarkupTrim(FOutput[FOutput.size() - 2]).isEmpty())
    return;
  if (!text.isEmpty()) {
    // Plain text that would read as a line marker or an attribute group stays text.
    static const QRegularExpression marker(QStringLiteral("^(#{1,3} |- |> |%%|---$)"));
    static const QRegularExpression number(QStringLiteral("^\\d+(?=\\.\\s)"));
    // Behind a prefix the text no longer stands at the start of the line, so a marker in it needs
    // no backslash. Without one, "# x" becomes "\# x" and "12. x" becomes "12\. x".
    if (FPrefix.isEmpty()) {
      if (marker.match(text).hasMatch() || text.startsWith(u'|')) {
        text.insert(0, u'\\');
      } else if (const QRegularExpressionMatch digits = number.match(text); digits.hasMatch()) {
        // Digits are no mark character: the point after them takes the backslash.
        text.insert(digits.capturedEnd(0), u'\\');
      }
    }
    // A brace group at the end of the text would be taken for the attributes of the line. It is
    // looked up after the marker backslash went in, since that shifts the position.
    const qsizetype brace = FindTrailingAttributeBrace(text);
    if (brace >= 0) text.insert(brace, u'\\');
  }
  FOutput.append(FPrefix + text + suffix);
}

// Uses a new parser for each call, so no class rule, frame or output line carries over from one
// document to the next.
QString ConvertHtmlToMarkup(const QString& AHtml, TVelHtmlImportProfile AProfile) {
  TVelHtmlMarkupParser parser(AProfile);
  return parser.Parse(AHtml);
}

}
