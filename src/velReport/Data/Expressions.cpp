/*
 * Turns an expression text into a tree of nodes and evaluates that tree against a context that
 * supplies names and aggregates. TExprParser pulls tokens one at a time from TExprTokenizer and
 * builds the nodes; TvrExpression owns the finished root. Evaluation walks the tree from the root,
 * with operators going to Arithmetic and ordinary functions to CallBuiltIn. VrEvaluateTemplate
 * sits on top: it splits a text at its brackets, compiles the pieces through a cache per thread
 * and joins the formatted results. Errors travel as exceptions up to there, where a failing piece
 * is left standing in the output.
 */
#include "velReport/Data/Expressions.h"

#include "velReport/Data/TextUnits.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace velReport {

namespace {

// Marked noreturn so that a function with a result may end in this call without a return
// statement, as ParsePrimary does.
[[noreturn]] void RaiseExpr(std::string message) { throw EvrExpressionError(std::move(message)); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

[[noreturn]] void RaiseTooDeep(size_t position, int limit)
{
    RaiseExpr("Zu tiefe Verschachtelung an Position " + std::to_string(position) + " (höchstens " + std::to_string(limit)
        + " Ebenen).");
}

// Only the first argument is folded, and only its ASCII letters, so the second has to be passed in
// lower case: "OR" matches "or", but nothing matches "OR" as the second argument.
bool SameWord(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != lowerWord[k])
            return false;
    }
    return true;
}

// ---- Tokens ----------------------------------------------------------------------------

class TExprTokenizer {
public:
    // The tokenizer keeps a view, so the text has to outlive it. Tokens copy their characters and
    // do not depend on the text afterwards.
    explicit TExprTokenizer(std::string_view text)
        : FText(text)
    {
    }

    // Skips white space, then decides by the first character which kind of token follows. The
    // numbers, strings and names are tested before the operators, so whatever is left over at the
    // end is an operator or an error.
    TToken Next()
    {
        char32_t c = 0;
        // White space of every kind.
        while (FPos < FText.size()) {
            // Reads ahead on a copy of the offset. FPos moves only if the character was white
            // space, so after the loop c holds the first character of the token and FPos still
            // points at it.
            size_t at = FPos;
            c = VrNextCodePoint(FText, at);
            if (!u_isUWhiteSpace(static_cast<UChar32>(c)))
                break;
            FPos = at;
            ++FPoint;
        }
        TToken token;
        token.Position = FPoint;
        // At the end of the text the token carries nothing but its position; Parse relies on such
        // a token having the kind tkEnd.
        if (FPos >= FText.size())
            return token;
        // Digits of other scripts also start a number here. NumberValue then rejects them, so they
        // are reported as an invalid number and not as an unexpected character.
        if (c < 0x80 ? (c >= '0' && c <= '9') : u_isdigit(static_cast<UChar32>(c))) {
            token.Kind = tkNumber;
            while (FPos < FText.size()) {
                size_t at = FPos;
                char32_t d = VrNextCodePoint(FText, at);
                // Points are taken in without counting them: "1.2.3" becomes one token, which
                // NumberValue refuses.
                if (d != '.' && !(d < 0x80 ? (d >= '0' && d <= '9') : u_isdigit(static_cast<UChar32>(d))))
                    break;
                token.Text.append(FText.substr(FPos, at - FPos));
                FPos = at;
                ++FPoint;
            }
            return token;
        }
        // Either quote opens a text and only the same one closes it, so "it's" needs no escape.
        // Inside, the doubled quote stands for one: 'it''s' yields it's.
        if (c == '\'' || c == '"') {
            token.Kind = tkString;
            char quote = static_cast<char>(c);
            ++FPos, ++FPoint;
            for (;;) {
                if (FPos >= FText.size())
                    RaiseExpr("Text ohne schließendes Anführungszeichen.");
                if (FText[FPos] == quote) {
                    // The doubled quote has to be tested before the closing one, or 'it''s' would
                    // end after "it".
                    if (FPos + 1 < FText.size() && FText[FPos + 1] == quote) {
                        token.Text += quote;
                        FPos += 2, FPoint += 2;
                        continue;
                    }
                    ++FPos, ++FPoint;
                    return token;
                }
                // Copies a whole code point, so that FPoint grows by one per character even where
                // the character takes several bytes.
                size_t at = FPos;
                VrNextCodePoint(FText, at);
                token.Text.append(FText.substr(FPos, at - FPos));
                FPos = at;
                ++FPoint;
            }
        }
        if (IsNameStart(c)) {
            token.Kind = tkName;
            for (;;) {
                // One segment per turn. The segments are joined with points into a single name,
                // with the back-quotes removed: a.`b c` gives the name "a.b c".
                ReadSegment(token.Text);
                // A point continues the name only before a letter, "_" or a back-quote.
                if (FPos + 1 < FText.size() && FText[FPos] == '.') {
                    // Looks at the character after the point without consuming either. In "a.1"
                    // the name ends at "a", and the next call meets the point and raises an error.
                    size_t at = FPos + 1;
                    char32_t after = VrNextCodePoint(FText, at);
                    if (IsNameStart(after)) {
                        token.Text += '.';
                        ++FPos, ++FPoint;
                        continue;
                    }
                }
                return token;
            }
        }
        if (c == '(' || c == ')' || c == ',') {
            token.Kind = c == '(' ? tkLParen : (c == ')' ? tkRParen : tkComma);
            ++FPos, ++FPoint;
            return token;
        }
        token.Kind = tkOp;
        // A raw byte is enough for the look-ahead, as the second characters sought are ASCII. At
        // the end of the text it is 0 and matches none of them.
        char next = FPos + 1 < FText.size() ? FText[FPos + 1] : 0;
        // The two-character operators come first; otherwise "<=" would be read as "<" followed by
        // "=".
        if (c == '<' && (next == '=' || next == '>')) {
            token.Text = next == '=' ? "<=" : "<>";
            FPos += 2, FPoint += 2;
            return token;
        }
        if (c == '>' && next == '=') {
            token.Text = ">=";
            FPos += 2, FPoint += 2;
            return token;
        }
        switch (c) {
        case '&':
            token.Text = "+";
            break; // concatenation and addition are one operator
        case '*':
        case '+':
        case '-':
        case '/':
        case '<':
        case '=':
        case '>':
            token.Text = std::string(1, static_cast<char>(c));
            break;
        // The character is encoded again from its code point, so the message shows it whole and
        // not just its first byte.
        default: {
            std::string character;
            VrAppendUtf8(character, c);
            RaiseExpr("Unerwartetes Zeichen " + Quoted(character) + ".");
        }
        }
        ++FPos, ++FPoint;
        return token;
    }

private:
    // A back-quote may start a segment but is no part of one in IsNamePart, because ReadSegment
    // handles the quoted form separately.
    static bool IsNameStart(char32_t c)
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '`';
        return u_isalpha(static_cast<UChar32>(c));
    }

    static bool IsNamePart(char32_t c)
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        return u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
    }

    // Expects FPos to stand on a character that IsNameStart accepted; Next has tested this for the
    // first segment and again after every point. Appends to out, so earlier segments are kept.
    void ReadSegment(std::string& out)
    {
        if (FText[FPos] == '`') {
            size_t end = FText.find('`', FPos + 1);
            if (end == std::string_view::npos)
                RaiseExpr("Name ohne schließendes `.");
            // Between back-quotes any character is taken as it is, blanks and points included.
            // There is no escape for a back-quote itself.
            std::string_view inner = FText.substr(FPos + 1, end - FPos - 1);
            out.append(inner);
            // The 2 counts the back-quotes, which are not in inner but take up positions in the
            // text.
            FPoint += VrCodePointCount(inner) + 2;
            FPos = end + 1;
            return;
        }
        while (FPos < FText.size()) {
            size_t at = FPos;
            char32_t c = VrNextCodePoint(FText, at);
            if (!IsNamePart(c))
                break;
            out.append(FText.substr(FPos, at - FPos));
            FPos = at;
            ++FPoint;
        }
    }

    std::string_view FText;
    // FPos is a byte offset and FPoint the matching position in code points, counted from 1 for
    // messages. They have to move together; after "ü" in UTF-8, FPos is 2 and FPoint is 2, and
    // after another "ü" they are 4 and 3.
    size_t FPos = 0;
    size_t FPoint = 1;
};

// ---- Functions -------------------------------------------------------------------------

enum TExprFunction : int {
    efFormat,
    efFormatDate,
    efUpper,
    efLower,
    efTrim,
    efLen,
    efLeft,
    efRight,
    efMid,
    efRound,
    efAbs,
    efInt,
    efStr,
    efYear,
    efMonth,
    efDay,
    efIsNull,
    efIf,
    efCoalesce,
    // From here on the entries are aggregates: TCallNode tests for them with Function >= efSum and
    // uses the distance from efSum as an index into its kinds table. Other functions belong above
    // this line, and the order below has to match that table.
    efSum,
    efCount,
    efAvg,
    efMin,
    efMax
};

// Expects the name in upper case, as ParseCall supplies it. An unknown name gives -1 and no error,
// so the expression still compiles and CallBuiltIn raises the error on evaluation.
int LookUpFunction(const std::string& upperName)
{
    static const std::unordered_map<std::string, int> functions = { { "FORMAT", efFormat }, { "FORMATDATE", efFormatDate },
        { "UPPER", efUpper }, { "LOWER", efLower }, { "TRIM", efTrim }, { "LEN", efLen }, { "LEFT", efLeft },
        { "RIGHT", efRight }, { "MID", efMid }, { "ROUND", efRound }, { "ABS", efAbs }, { "INT", efInt }, { "STR", efStr },
        { "YEAR", efYear }, { "MONTH", efMonth }, { "DAY", efDay }, { "ISNULL", efIsNull }, { "IF", efIf }, { "IIF", efIf },
        { "COALESCE", efCoalesce }, { "SUM", efSum }, { "COUNT", efCount }, { "AVG", efAvg }, { "MIN", efMin },
        { "MAX", efMax } };
    auto found = functions.find(upperName);
    return found == functions.end() ? -1 : found->second;
}

[[noreturn]] void RaiseArgumentCount(const std::string& name, size_t count)
{
    RaiseExpr(name + ": falsche Anzahl Argumente (" + std::to_string(count) + ").");
}

[[noreturn]] void RaiseDivisionByZero() { RaiseExpr("Division durch null."); }

// These helpers calculate in unsigned numbers because signed overflow is undefined in C++. The
// result wraps: the largest int64_t plus 1 becomes the smallest.
int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }
// The truncating remainder; INT64_MIN mod -1 is 0 (the hardware would trap).
int64_t TruncMod(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
// Keeps the low 64 bits, so a decimal result that is too large wraps as in the helpers above.
int64_t Narrow(__int128 value) { return static_cast<int64_t>(static_cast<unsigned __int128>(value)); }

// n / d rounded to the nearest integer, an exact half to the even neighbour.
__int128 DivideHalfEven(__int128 n, __int128 d)
{
    // The division truncates and r takes the sign of n. 25 / 10 gives 2 remainder 5, an exact half
    // with an even 2, so 2 stays; 35 / 10 gives 3 remainder 5 and goes to 4.
    __int128 q = n / d, r = n % d;
    if (r == 0)
        return q;
    // Doubling the remainder avoids halving d, which would lose the half for an odd d.
    __int128 twice = r < 0 ? -2 * r : 2 * r;
    __int128 magnitude = d < 0 ? -d : d;
    // The sign comes from the operands, since q may be 0 and has none then: -3 / 4 truncates to 0
    // but has to be rounded to -1.
    bool negative = (n < 0) != (d < 0);
    if (twice > magnitude || (twice == magnitude && (q & 1) != 0))
        q += negative ? -1 : 1;
    return q;
}

// The first matching rule decides, so the order matters. Null comes before the texts, so null +
// 'x' is null and not 'x'; dates with numbers come before the general number rules, so the result
// remains a date.
TvrValue Arithmetic(TBinaryNode::TOperator op, const TvrValue& a, const TvrValue& b)
{
    // 1. Null in, null out.
    if (a.IsNull() || b.IsNull())
        return TvrValue::Null();
    // 2. and 3. Date arithmetic.
    if (a.Kind == vkDate && b.IsNumeric() && (op == TBinaryNode::boAdd || op == TBinaryNode::boSub))
        return TvrValue::FromDate(op == TBinaryNode::boAdd ? a.T + b.AsFloat() : a.T - b.AsFloat());
    // The difference of two dates is a plain number of days with a fraction, no longer a date.
    if (a.Kind == vkDate && b.Kind == vkDate && op == TBinaryNode::boSub)
        return TvrValue::FromFloat(a.T - b.T);
    // 4. Texts concatenate.
    if (op == TBinaryNode::boAdd && (a.Kind == vkString || b.Kind == vkString))
        return TvrValue::FromString(a.AsText() + b.AsText());
    // 5. Float, integer or decimal.
    if (a.Kind == vkFloat || b.Kind == vkFloat) {
        // A single float operand makes the whole operation a float one, even if the other is a
        // decimal.
        double x = a.AsFloat(), y = b.AsFloat();
        switch (op) {
        case TBinaryNode::boAdd:
            return TvrValue::FromFloat(x + y);
        case TBinaryNode::boSub:
            return TvrValue::FromFloat(x - y);
        case TBinaryNode::boMul:
            return TvrValue::FromFloat(x * y);
        case TBinaryNode::boDiv:
            // Raised explicitly, as a floating-point division would go on with infinity or NaN.
            if (y == 0)
                RaiseDivisionByZero();
            return TvrValue::FromFloat(x / y);
        default:
            // Only mod is left here, as logic and comparisons do not reach this function. The
            // result follows the sign of x: -7.5 mod 2 is -7.5 - (-3 * 2) = -1.5.
            if (y == 0)
                RaiseDivisionByZero();
            return TvrValue::FromFloat(x - std::trunc(x / y) * y);
        }
    }
    // Two integers stay integers except in a division, which falls through to the decimals so that
    // 10 / 4 gives 2.5 and not 2.
    if (a.Kind == vkInt && b.Kind == vkInt && op != TBinaryNode::boDiv) {
        switch (op) {
        case TBinaryNode::boAdd:
            return TvrValue::FromInt(WrapAdd(a.I, b.I));
        case TBinaryNode::boSub:
            return TvrValue::FromInt(WrapSub(a.I, b.I));
        case TBinaryNode::boMul:
            return TvrValue::FromInt(WrapMul(a.I, b.I));
        default:
            // Has to precede TruncMod, which guards against -1 but not against a zero divisor.
            if (b.I == 0)
                RaiseDivisionByZero();
            return TvrValue::FromInt(TruncMod(a.I, b.I));
        }
    }
    // What remains is calculated as decimals: whole numbers in units of the fourth place, so 1.5
    // is 15000. Both sides have the same scale, so sums, differences and remainders need no
    // correction.
    int64_t x = a.AsDecimal(), y = b.AsDecimal();
    switch (op) {
    case TBinaryNode::boAdd:
        return TvrValue::FromDecimal(WrapAdd(x, y));
    case TBinaryNode::boSub:
        return TvrValue::FromDecimal(WrapSub(x, y));
    case TBinaryNode::boMul:
        // The product carries the scale twice and is divided by it once: 1.5 * 2.5 is 15000 *
        // 25000 = 375000000, then 37500, which is 3.75. The 128 bits keep the intermediate product
        // from overflowing.
        return TvrValue::FromDecimal(Narrow(DivideHalfEven(static_cast<__int128>(x) * y, kVrDecimalScale)));
    case TBinaryNode::boDiv:
        // The exact quotient, rounded half to even on the fourth place.
        if (y == 0)
            RaiseDivisionByZero();
        // Scaling x first keeps the four places that the division would otherwise cancel: 10 / 4
        // is 100000 * 10000 / 40000 = 25000, which is 2.5.
        return TvrValue::FromDecimal(Narrow(DivideHalfEven(static_cast<__int128>(x) * kVrDecimalScale, y)));
    default:
        if (y == 0)
            RaiseDivisionByZero();
        return TvrValue::FromDecimal(TruncMod(x, y));
    }
}

// Strips control characters such as tabs and line breaks along with blanks. The cast to unsigned
// char matters: where char is signed, bytes of non-ASCII characters would be negative and count as
// blanks.
std::string TrimControl(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

// Rounds an exact half away from zero, unlike the half-to-even rule in Arithmetic. Null and
// integers come back unchanged whatever the digits, and the kind of the value is kept for floats
// and decimals.
TvrValue RoundValue(const TvrValue& value, int64_t digits)
{
    if (value.IsNull() || value.Kind == vkInt)
        return value;
    if (value.Kind == vkFloat) {
        // x / 10^-n, plus or minus a half, truncated, times 10^-n; the power of ten is always
        // taken as the exact whole one (10^2 rather than 0.01).
        int n = static_cast<int>(std::clamp<int64_t>(digits, -37, 37));
        // With digits -2, 1250 is divided by 100 to 12.5, becomes 13 after adding the half and
        // truncating, and 1300 when multiplied back.
        double power = std::pow(10.0, n < 0 ? -n : n);
        double x = n >= 0 ? value.F * power : value.F / power;
        // The half takes the sign of x because trunc cuts towards zero: -2.5 becomes -3 and not
        // -2.
        x = std::trunc(x < 0 ? x - 0.5 : x + 0.5);
        return TvrValue::FromFloat(n >= 0 ? x / power : x * power);
    }
    int64_t d = value.AsDecimal();
    // A decimal has four places, so more digits change nothing and negative ones count as 0.
    int n = static_cast<int>(std::clamp<int64_t>(digits, 0, 4));
    // The unit is the value of the last place kept. For 2.345 and two digits, d is 23450 and unit
    // 100; q is 234 remainder 50, twice that reaches 100, so q becomes 235 and the result 23500,
    // which is 2.35.
    int64_t unit = 1;
    for (int k = n; k < 4; ++k)
        unit *= 10;
    __int128 q = d / unit, r = d % unit;
    __int128 twice = r < 0 ? -2 * r : 2 * r;
    // The direction comes from d, since q is 0 for values such as -0.5 and shows no sign.
    if (twice >= unit)
        q += d < 0 ? -1 : 1; // half away from zero
    return TvrValue::FromDecimal(Narrow(q * unit));
}

// Serves YEAR, MONTH and DAY; a function value other than the first two returns the day. A number
// that cannot be decoded as a date raises an error that shows it.
TvrValue DatePart(TExprFunction function, const TvrValue& value)
{
    double date = value.AsDateTime();
    int y, m, d;
    if (!VrDecodeDate(date, y, m, d))
        RaiseExpr(Quoted(VrFloatToReportText(date)) + " ist kein Datum.");
    return TvrValue::FromInt(function == efYear ? y : (function == efMonth ? m : d));
}

// Runs the functions whose arguments are already evaluated. The aggregates, IF and COALESCE are
// handled in TCallNode::Evaluate and do not get here; an unknown function arrives as -1 and ends
// in the default branch.
TvrValue CallBuiltIn(int function, const std::string& name, const std::vector<TvrValue>& a)
{
    // Both bounds are inclusive. Every case has to call it before touching a, because the index
    // access does not check the size.
    auto need = [&](size_t low, size_t high) {
        if (a.size() < low || a.size() > high)
            RaiseArgumentCount(name, a.size());
    };
    switch (function) {
    case efFormat:
        need(2, 2);
        return TvrValue::FromString(VrFormatValue(a[0], a[1].AsText()));
    case efFormatDate:
        need(2, 2);
        // A missing date gives an empty text, so it is not passed on to be formatted.
        if (a[0].IsNull())
            return TvrValue::FromString({});
        return TvrValue::FromString(VrFormatDate(a[1].AsText(), a[0].AsDateTime()));
    case efUpper:
        need(1, 1);
        return TvrValue::FromString(VrUpperText(a[0].AsText()));
    case efLower:
        need(1, 1);
        return TvrValue::FromString(VrLowerText(a[0].AsText()));
    case efTrim:
        need(1, 1);
        return TvrValue::FromString(TrimControl(a[0].AsText()));
    case efLen:
        need(1, 1);
        // LEN counts UTF-16 units, while LEFT, RIGHT and MID count code points. A character
        // outside the basic plane, such as an emoji, has length 2 but is taken as one by LEFT.
        return TvrValue::FromInt(static_cast<int64_t>(VrUtf16Length(a[0].AsText())));
    case efLeft: {
        need(2, 2);
        std::string text = a[0].AsText();
        int64_t n = a[1].AsInteger();
        // Caught before the cast, as a negative number would become a huge size_t.
        if (n <= 0)
            return TvrValue::FromString({});
        // The count is turned into a byte offset first, so the cut never falls inside a UTF-8
        // character.
        return TvrValue::FromString(text.substr(0, VrCodePointOffset(text, static_cast<size_t>(n))));
    }
    case efRight: {
        need(2, 2);
        std::string text = a[0].AsText();
        int64_t n = a[1].AsInteger();
        if (n <= 0)
            return TvrValue::FromString({});
        int64_t length = static_cast<int64_t>(VrCodePointCount(text));
        // Start counts from 1. RIGHT('abc', 2) gives 3 - 2 + 1 = 2 and therefore "bc"; asking for
        // more than there is gives a start below 1, which is raised to 1 for the whole text.
        int64_t start = length - n + 1;
        if (start < 1)
            start = 1;
        return TvrValue::FromString(text.substr(VrCodePointOffset(text, static_cast<size_t>(start - 1))));
    }
    case efMid: {
        need(2, 3);
        std::string text = a[0].AsText();
        int64_t start = a[1].AsInteger();
        int64_t length = static_cast<int64_t>(VrCodePointCount(text));
        // Without a third argument the count is the whole length, which the limit further down
        // reduces to the rest of the text. A negative count becomes 0.
        int64_t count = a.size() == 3 ? std::max<int64_t>(a[2].AsInteger(), 0) : length;
        // The start is raised to 1 without shortening the count: MID('abcdef', -1, 3) gives "abc".
        if (start < 1)
            start = 1;
        if (start > length)
            return TvrValue::FromString({});
        size_t from = VrCodePointOffset(text, static_cast<size_t>(start - 1));
        // Limits the count to what follows the start: MID('abcdef', 5, 9) has 6 - 4 = 2 characters
        // available and gives "ef".
        int64_t available = length - (start - 1);
        size_t take = static_cast<size_t>(std::min(count, available));
        // The offset is measured from the start of the part, so from has to be added again.
        size_t to = from + VrCodePointOffset(std::string_view(text).substr(from), take);
        return TvrValue::FromString(text.substr(from, to - from));
    }
    case efRound:
        need(1, 2);
        return RoundValue(a[0], a.size() == 2 ? a[1].AsInteger() : 0);
    case efAbs: {
        need(1, 1);
        const TvrValue& v = a[0];
        if (v.IsNull())
            return v;
        if (v.Kind == vkInt)
            return TvrValue::FromInt(v.I < 0 ? WrapNeg(v.I) : v.I);
        if (v.Kind == vkFloat)
            return TvrValue::FromFloat(std::fabs(v.F));
        // Other kinds are converted, so their result is a decimal. WrapNeg leaves the smallest
        // int64_t as it is, since it has no positive counterpart.
        int64_t d = v.AsDecimal();
        return TvrValue::FromDecimal(d < 0 ? WrapNeg(d) : d);
    }
    case efInt:
        need(1, 1);
        return TvrValue::FromInt(a[0].AsInteger());
    case efStr:
        need(1, 1);
        return TvrValue::FromString(a[0].AsText());
    case efYear:
    case efMonth:
    case efDay:
        need(1, 1);
        return DatePart(static_cast<TExprFunction>(function), a[0]);
    case efIsNull:
        need(1, 1);
        // An empty text counts as null here, but COALESCE tests only for real null: ISNULL('') is
        // true, while COALESCE('', 'x') returns the empty text.
        return TvrValue::FromBool(a[0].IsNull() || (a[0].Kind == vkString && a[0].S.empty()));
    default:
        RaiseExpr("Unbekannte Funktion " + Quoted(name) + ".");
    }
}

// ---- Parser ----------------------------------------------------------------------------

class TExprParser {
public:
    explicit TExprParser(std::string_view text)
        : FTokens(text)
    {
    }

    // The parser looks one token ahead. Each parsing method expects FToken to be the first token
    // of its part and leaves it on the first token behind, so the initial Advance is needed before
    // any of them. From weakest to strongest the levels are or, and, not, comparison, sum,
    // product, sign, single value.
    TvrExprNodePtr Parse()
    {
        Advance();
        if (FToken.Kind == tkEnd)
            RaiseExpr("Leerer Ausdruck.");
        TvrExprNodePtr root = ParseOr();
        // ParseOr stops at the first token it cannot use; without this test "1 2" would pass as 1.
        if (FToken.Kind != tkEnd)
            RaiseExpr("Unerwartet: " + Quoted(FToken.Text) + ".");
        return root;
    }

private:
    // Counts one level of nesting while it lives.
    struct TNestingLevel {
        // Placed where the grammar calls itself: in not, a minus sign, parentheses and calls. This
        // bounds the depth of the parser's own recursion, and the destructor takes the level back
        // on every way out of the method.
        TNestingLevel(TExprParser& parser, size_t position)
            : FParser(parser)
        {
            if (++FParser.FDepth > kVrMaxExpressionNesting)
                RaiseTooDeep(position, kVrMaxExpressionNesting);
        }
        ~TNestingLevel() { --FParser.FDepth; }
        TExprParser& FParser;
    };

    void Advance() { FToken = FTokens.Next(); }
    // Words such as "or" and "mod" arrive as name tokens, so they are compared without regard to
    // case; the word passed in must be lower case.
    bool AtWord(std::string_view word) const { return FToken.Kind == tkName && SameWord(FToken.Text, word); }
    bool AtOp(std::string_view op) const { return FToken.Kind == tkOp && FToken.Text == op; }

    // Guards the height of the tree, which the nesting count does not cover: 1 + 1 + 1 and so on
    // is parsed in a loop without nesting, yet every operator adds a level that Evaluate later
    // descends by recursion.
    static void CheckHeight(const TvrExprNode& node, size_t position)
    {
        if (node.Height > kVrMaxExpressionHeight)
            RaiseTooDeep(position, kVrMaxExpressionHeight);
    }

    TvrExprNodePtr Binary(const std::string& op, TvrExprNodePtr left, TvrExprNodePtr right, size_t position)
    {
        TvrExprNodePtr node(new TBinaryNode(op, std::move(left), std::move(right)));
        CheckHeight(*node, position);
        return node;
    }

    // Builds the chain from the left: the node so far becomes the left side of the next one. The
    // position is saved before Advance, which overwrites FToken.
    TvrExprNodePtr ParseOr()
    {
        TvrExprNodePtr left = ParseAnd();
        while (AtWord("or")) {
            size_t at = FToken.Position;
            Advance();
            left = Binary("or", std::move(left), ParseAnd(), at);
        }
        return left;
    }

    // Called for both sides of an or, so it binds tighter: a or b and c means a or (b and c).
    TvrExprNodePtr ParseAnd()
    {
        TvrExprNodePtr left = ParseNot();
        while (AtWord("and")) {
            size_t at = FToken.Position;
            Advance();
            left = Binary("and", std::move(left), ParseNot(), at);
        }
        return left;
    }

    // Sits above the comparisons, so not a = b negates the whole comparison. It calls itself for
    // the operand, which allows not not a.
    TvrExprNodePtr ParseNot()
    {
        if (!AtWord("not"))
            return ParseComparison();
        size_t at = FToken.Position;
        TNestingLevel level(*this, at);
        Advance();
        TvrExprNodePtr node(new TUnaryNode("not", ParseNot()));
        CheckHeight(*node, at);
        return node;
    }

    // Comparisons may be chained but are taken from the left: 1 < 2 < 3 compares the truth value
    // of 1 < 2 with 3.
    TvrExprNodePtr ParseComparison()
    {
        TvrExprNodePtr left = ParseAdditive();
        while (FToken.Kind == tkOp
            && (FToken.Text == "=" || FToken.Text == "<>" || FToken.Text == "<" || FToken.Text == ">" || FToken.Text == "<="
                || FToken.Text == ">=")) {
            std::string op = FToken.Text;
            size_t at = FToken.Position;
            Advance();
            left = Binary(op, std::move(left), ParseAdditive(), at);
        }
        return left;
    }

    // Grouping from the left matters for the minus: 10 - 4 - 3 is (10 - 4) - 3 = 3.
    TvrExprNodePtr ParseAdditive()
    {
        TvrExprNodePtr left = ParseMultiplicative();
        while (AtOp("+") || AtOp("-")) {
            std::string op = FToken.Text;
            size_t at = FToken.Position;
            Advance();
            left = Binary(op, std::move(left), ParseMultiplicative(), at);
        }
        return left;
    }

    TvrExprNodePtr ParseMultiplicative()
    {
        TvrExprNodePtr left = ParseUnary();
        while (AtOp("*") || AtOp("/") || AtWord("mod")) {
            // The word may have been typed as MOD, and OperatorOf knows only the lower-case
            // spelling.
            std::string op = FToken.Kind == tkOp ? FToken.Text : "mod";
            size_t at = FToken.Position;
            Advance();
            left = Binary(op, std::move(left), ParseUnary(), at);
        }
        return left;
    }

    // A sign binds tighter than a product, and the right side of an operator may have one as well,
    // as in 2 * -3. The minus becomes a node of its own and is not part of the number.
    TvrExprNodePtr ParseUnary()
    {
        if (AtOp("-")) {
            size_t at = FToken.Position;
            TNestingLevel level(*this, at);
            Advance();
            TvrExprNodePtr node(new TUnaryNode("-", ParseUnary()));
            CheckHeight(*node, at);
            return node;
        }
        if (AtOp("+"))
            Advance(); // one "+" directly before a primary is dropped
        return ParsePrimary();
    }

    TvrExprNodePtr ParsePrimary()
    {
        switch (FToken.Kind) {
        case tkNumber: {
            TvrExprNodePtr node(new TConstNode(NumberValue(FToken.Text)));
            Advance();
            return node;
        }
        case tkString: {
            TvrExprNodePtr node(new TConstNode(TvrValue::FromString(FToken.Text)));
            Advance();
            return node;
        }
        case tkName: {
            // Copied before Advance replaces the token.
            std::string name = FToken.Text;
            size_t at = FToken.Position;
            Advance();
            // The parenthesis is tested before the constants, so a name followed by "(" is a call
            // in any case.
            if (FToken.Kind == tkLParen)
                return ParseCall(name, at);
            if (SameWord(name, "true"))
                return TvrExprNodePtr(new TConstNode(TvrValue::FromBool(true)));
            if (SameWord(name, "false"))
                return TvrExprNodePtr(new TConstNode(TvrValue::FromBool(false)));
            if (SameWord(name, "null"))
                return TvrExprNodePtr(new TConstNode(TvrValue::Null()));
            // Whether the name exists is not known here; the context decides on evaluation.
            return TvrExprNodePtr(new TNameNode(std::move(name)));
        }
        case tkLParen: {
            TNestingLevel level(*this, FToken.Position);
            Advance();
            TvrExprNodePtr inner = ParseOr();
            if (FToken.Kind != tkRParen)
                RaiseExpr("\")\" erwartet.");
            Advance();
            return inner;
        }
        // Reached by an operator, a comma, a closing parenthesis or the end, as in "1 +".
        default:
            RaiseExpr("Wert erwartet.");
        }
    }

    // Enters with FToken on the "(" and leaves it behind the ")". Empty parentheses give no
    // arguments, but after a comma another one has to follow. The number of arguments is not
    // checked until evaluation.
    TvrExprNodePtr ParseCall(const std::string& name, size_t at)
    {
        TNestingLevel level(*this, at);
        Advance(); // "("
        std::vector<TvrExprNodePtr> args;
        if (FToken.Kind != tkRParen) {
            for (;;) {
                args.push_back(ParseOr());
                if (FToken.Kind != tkComma)
                    break;
                Advance();
            }
        }
        if (FToken.Kind != tkRParen)
            RaiseExpr(name + ": \")\" erwartet.");
        Advance();
        // Upper case is what LookUpFunction needs, and it is also how the function appears in
        // messages.
        TvrExprNodePtr node(new TCallNode(VrUpperText(name), std::move(args)));
        CheckHeight(*node, at);
        return node;
    }

    // The point decides the kind: 3 is an integer and 3.0 a decimal. A number too large for its
    // kind is an error and does not wrap, unlike the results of calculations.
    static TvrValue NumberValue(const std::string& text)
    {
        if (text.find('.') == std::string::npos) {
            int64_t value = 0;
            auto result = std::from_chars(text.data(), text.data() + text.size(), value);
            // Checking the end pointer catches digits of other scripts, at which from_chars stops
            // without reporting an error if ASCII digits came first.
            if (result.ec != std::errc() || result.ptr != text.data() + text.size())
                RaiseExpr("Ungültige Zahl " + Quoted(text) + ".");
            return TvrValue::FromInt(value);
        }
        int64_t value = 0;
        bool plain = true;
        // Lets only ASCII digits and points through, as the tokenizer also accepts other digits;
        // the count below then insists on exactly one point.
        for (char c : text)
            plain &= (c >= '0' && c <= '9') || c == '.';
        if (!plain || std::count(text.begin(), text.end(), '.') != 1 || !VrTryTextToDecimal(text, value))
            RaiseExpr("Ungültige Zahl " + Quoted(text) + ".");
        return TvrValue::FromDecimal(value);
    }

    TExprTokenizer FTokens;
    TToken FToken;
    int FDepth = 0;
};

} // namespace

// ---- Nodes -----------------------------------------------------------------------------

void TvrExprNodeDeleter::operator()(TvrExprNode* node) const
{
    // Deletes with a list of its own in place of recursion, so a tall tree does not use up the
    // call stack. ReleaseChildren has to come before delete: it empties the child pointers, and
    // the node's destructor then finds nothing to descend into.
    std::vector<TvrExprNode*> pending { node };
    while (!pending.empty()) {
        TvrExprNode* next = pending.back();
        pending.pop_back();
        if (!next)
            continue;
        next->ReleaseChildren(pending);
        delete next;
    }
}

// The defaults suit nodes without children; TConstNode uses them as they are.
void TvrExprNode::CollectNames(std::vector<std::string>&) const { }
bool TvrExprNode::HasAggregate() const { return false; }
void TvrExprNode::ReleaseChildren(std::vector<TvrExprNode*>&) { }

TvrValue TConstNode::Evaluate(TvrExpressionContext*) const { return Value; }

// Without a context no name can be resolved, so an expression that contains one raises the same
// error as for an unknown name.
TvrValue TNameNode::Evaluate(TvrExpressionContext* context) const
{
    TvrValue value;
    if (!context || !context->ResolveName(Name, value))
        RaiseExpr("Unbekannter Name " + Quoted(Name) + ".");
    return value;
}

// Adds the name unless the list already has it, so the spelling found first is kept.
void TNameNode::CollectNames(std::vector<std::string>& names) const
{
    // A name list finds its entries ignoring the case of ASCII letters, as names resolve.
    for (const std::string& known : names) {
        if (known.size() != Name.size())
            continue;
        bool same = true;
        for (size_t k = 0; k < Name.size() && same; ++k) {
            char a = known[k], b = Name[k];
            // Setting bit 0x20 folds a letter to lower case, but other pairs such as "@" and the
            // back-quote differ in that bit too, hence the test for a letter.
            same = a == b || ((a | 0x20) == (b | 0x20) && (a | 0x20) >= 'a' && (a | 0x20) <= 'z');
        }
        if (same)
            return;
    }
    names.push_back(Name);
}

TUnaryNode::TUnaryNode(std::string op, TvrExprNodePtr arg)
    : Op(std::move(op))
    , Arg(std::move(arg))
{
    // One more than the operand, which must not be null. The parser reads this value in
    // CheckHeight.
    Height = Arg->Height + 1;
}

TvrValue TUnaryNode::Evaluate(TvrExpressionContext* context) const
{
    TvrValue v = Arg->Evaluate(context);
    // "not" always gives a truth value, while the minus further down passes null through and keeps
    // the kind of a number.
    if (Op == "not")
        return TvrValue::FromBool(!v.AsBoolean());
    switch (v.Kind) {
    case vkNull:
        return v;
    case vkInt:
        return TvrValue::FromInt(WrapNeg(v.I));
    case vkDecimal:
        return TvrValue::FromDecimal(WrapNeg(v.D));
    case vkFloat:
        return TvrValue::FromFloat(-v.F);
    // Other kinds, such as texts, are negated through their decimal value.
    default:
        return TvrValue::FromDecimal(WrapNeg(v.AsDecimal()));
    }
}

void TUnaryNode::CollectNames(std::vector<std::string>& names) const { Arg->CollectNames(names); }
bool TUnaryNode::HasAggregate() const { return Arg->HasAggregate(); }
void TUnaryNode::ReleaseChildren(std::vector<TvrExprNode*>& out) { out.push_back(Arg.release()); }

namespace {

// Compares exactly, so words have to arrive in lower case. The operator is looked up once, when
// the node is built, and evaluation needs no string comparison.
TBinaryNode::TOperator OperatorOf(const std::string& op)
{
    static const std::pair<const char*, TBinaryNode::TOperator> table[] = { { "and", TBinaryNode::boAnd },
        { "or", TBinaryNode::boOr }, { "+", TBinaryNode::boAdd }, { "-", TBinaryNode::boSub }, { "*", TBinaryNode::boMul },
        { "/", TBinaryNode::boDiv }, { "mod", TBinaryNode::boMod }, { "=", TBinaryNode::boEq }, { "<>", TBinaryNode::boNe },
        { "<", TBinaryNode::boLt }, { ">", TBinaryNode::boGt }, { "<=", TBinaryNode::boLe }, { ">=", TBinaryNode::boGe } };
    for (const auto& [text, value] : table)
        if (op == text)
            return value;
    RaiseExpr("Unerwartet: " + Quoted(op) + ".");
}

} // namespace

// OperatorOf reads the member Op, as the parameter has been moved from. Members are initialised in
// the order of their declaration, so Op has to be declared before Operator.
TBinaryNode::TBinaryNode(std::string op, TvrExprNodePtr left, TvrExprNodePtr right)
    : Op(std::move(op))
    , Operator(OperatorOf(Op))
    , Left(std::move(left))
    , Right(std::move(right))
{
    Height = std::max(Left->Height, Right->Height) + 1;
}

TvrValue TBinaryNode::Evaluate(TvrExpressionContext* context) const
{
    switch (Operator) {
    // The right side is evaluated only if the left leaves the result open, so false and 1 / 0 = 1
    // is false without an error. The result is a truth value, not one of the operands.
    case boAnd:
        if (!Left->Evaluate(context).AsBoolean())
            return TvrValue::FromBool(false);
        return TvrValue::FromBool(Right->Evaluate(context).AsBoolean());
    case boOr:
        if (Left->Evaluate(context).AsBoolean())
            return TvrValue::FromBool(true);
        return TvrValue::FromBool(Right->Evaluate(context).AsBoolean());
    case boEq:
    case boNe:
    case boLt:
    case boGt:
    case boLe:
    case boGe: {
        TvrValue l = Left->Evaluate(context);
        TvrValue r = Right->Evaluate(context);
        // One three-way comparison serves the six operators; only the test of its sign differs.
        int c = l.CompareTo(r);
        switch (Operator) {
        case boEq:
            return TvrValue::FromBool(c == 0);
        case boNe:
            return TvrValue::FromBool(c != 0);
        case boLt:
            return TvrValue::FromBool(c < 0);
        case boGt:
            return TvrValue::FromBool(c > 0);
        case boLe:
            return TvrValue::FromBool(c <= 0);
        default:
            return TvrValue::FromBool(c >= 0);
        }
    }
    // Arithmetic needs both values, so both sides are evaluated here, the left one first.
    default: {
        TvrValue l = Left->Evaluate(context);
        TvrValue r = Right->Evaluate(context);
        return Arithmetic(Operator, l, r);
    }
    }
}

void TBinaryNode::CollectNames(std::vector<std::string>& names) const
{
    Left->CollectNames(names);
    Right->CollectNames(names);
}

bool TBinaryNode::HasAggregate() const { return Left->HasAggregate() || Right->HasAggregate(); }

void TBinaryNode::ReleaseChildren(std::vector<TvrExprNode*>& out)
{
    out.push_back(Left.release());
    out.push_back(Right.release());
}

// The function is looked up through the member Name, which therefore has to be declared before
// Function.
TCallNode::TCallNode(std::string name, std::vector<TvrExprNodePtr> args)
    : Name(std::move(name))
    , Args(std::move(args))
    , Function(LookUpFunction(Name))
{
    // The tallest argument determines the height; a call without arguments keeps the initial
    // value.
    for (const TvrExprNodePtr& arg : Args)
        Height = std::max(Height, arg->Height + 1);
}

TvrValue TCallNode::Evaluate(TvrExpressionContext* context) const
{
    // 1. Aggregates are the context's work; the argument is handed over unevaluated.
    if (Function >= efSum) {
        // COUNT may stand without an argument and then passes a null pointer to the context; the
        // others need exactly one.
        size_t low = Function == efCount ? 0 : 1;
        if (Args.size() < low || Args.size() > 1)
            RaiseArgumentCount(Name, Args.size());
        // Indexed by the distance from efSum, so the order is that of the aggregates in
        // TExprFunction.
        static const TvrAggregate kinds[] = { agSum, agCount, agAvg, agMin, agMax };
        TvrValue value;
        if (!context || !context->Aggregate(kinds[Function - efSum], Args.empty() ? nullptr : Args[0].get(), value))
            RaiseExpr(Name + " ist hier nicht möglich (nur im Gruppen- oder Reportfuß).");
        return value;
    }
    // 2. The lazy ones.
    if (Function == efIf) {
        if (Args.size() != 3)
            RaiseArgumentCount(Name, Args.size());
        // Only the chosen branch is evaluated, so IF(x = 0, 0, 10 / x) raises no error when x is
        // 0.
        return Args[0]->Evaluate(context).AsBoolean() ? Args[1]->Evaluate(context) : Args[2]->Evaluate(context);
    }
    if (Function == efCoalesce) {
        if (Args.empty() || Args.size() > 99)
            RaiseArgumentCount(Name, Args.size());
        // Stops at the first value that is not null; arguments after it are not evaluated and
        // cannot raise an error.
        for (const TvrExprNodePtr& arg : Args) {
            TvrValue value = arg->Evaluate(context);
            if (!value.IsNull())
                return value;
        }
        return TvrValue::Null();
    }
    // 3. Everything else: all arguments first, then the name, then the count.
    std::vector<TvrValue> values;
    // Because the arguments are evaluated first, an error in one of them hides an unknown name:
    // NOPE(1 / 0) reports the division.
    values.reserve(Args.size());
    for (const TvrExprNodePtr& arg : Args)
        values.push_back(arg->Evaluate(context));
    return CallBuiltIn(Function, Name, values);
}

// Collects the names in the arguments; the function's own name is not among them.
void TCallNode::CollectNames(std::vector<std::string>& names) const
{
    for (const TvrExprNodePtr& arg : Args)
        arg->CollectNames(names);
}

bool TCallNode::HasAggregate() const
{
    // The argument of an aggregate need not be searched. For other functions it is, so
    // ROUND(SUM(x), 2) counts as having an aggregate.
    if (Function >= efSum)
        return true;
    for (const TvrExprNodePtr& arg : Args)
        if (arg->HasAggregate())
            return true;
    return false;
}

void TCallNode::ReleaseChildren(std::vector<TvrExprNode*>& out)
{
    for (TvrExprNodePtr& arg : Args)
        out.push_back(arg.release());
    Args.clear();
}

// A context that does not override this offers no aggregates: false makes TCallNode raise its
// error.
bool TvrExpressionContext::Aggregate(TvrAggregate, const TvrExprNode*, TvrValue& value)
{
    value = TvrValue::Null();
    return false;
}

// ---- Compiled expressions --------------------------------------------------------------

TvrExpression::TvrExpression(std::string text)
    : FText(std::move(text))
{
    // Parsed from the member, which is already set at this point. A faulty text throws here, so a
    // finished object has a tree that Evaluate can follow without a test.
    FRoot = TExprParser(FText).Parse();
}

TvrValue TvrExpression::Evaluate(TvrExpressionContext* context) const { return FRoot->Evaluate(context); }
bool TvrExpression::HasAggregate() const { return FRoot->HasAggregate(); }
void TvrExpression::CollectNames(std::vector<std::string>& names) const { FRoot->CollectNames(names); }

// ---- Texts with bracketed expressions --------------------------------------------------

std::vector<TvrTextPart> VrSplitTextParts(const std::string& text)
{
    // Cuts the text into literals and expressions in their order: "Seite [Page] von [TotalPages]"
    // gives "Seite ", Page, " von " and TotalPages, the second and fourth marked as expressions.
    std::vector<TvrTextPart> parts;
    std::string buffer;
    auto flush = [&] {
        // Empty literals are left out. The clear is needed after the move, which leaves the buffer
        // in an unspecified state.
        if (!buffer.empty())
            parts.push_back({ false, std::move(buffer) });
        buffer.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '[') {
            buffer += c;
            ++i;
            continue;
        }
        // Tested before an expression is opened, so a doubled bracket in a literal always means
        // one "[" as text. A single "]" outside an expression is ordinary text.
        if (i + 1 < text.size() && text[i + 1] == '[') {
            buffer += '[';
            i += 2;
            continue;
        }
        flush();
        size_t start = ++i;
        int depth = 1;
        // Brackets inside a quoted text do not count, so [FORMAT(x, ']')] ends at the last
        // bracket. A doubled quote closes and reopens the text at once, which leaves the state
        // right.
        char quote = 0;
        for (; i < text.size(); ++i) {
            char d = text[i];
            if (quote) {
                if (d == quote)
                    quote = 0;
            } else if (d == '\'' || d == '"') {
                quote = d;
            } else if (d == '[') {
                ++depth;
            } else if (d == ']' && --depth == 0) {
                break;
            }
        }
        // For "a [b" the literal "a " has been flushed already, and "[b" follows as a second
        // literal.
        if (i >= text.size()) {
            // Never closed: a literal with its "[".
            buffer = "[" + text.substr(start);
            break;
        }
        // The part holds what lies between the brackets without them. It may be empty, and
        // compiling it then fails with the message for an empty expression.
        parts.push_back({ true, text.substr(start, i - start) });
        ++i;
    }
    flush();
    return parts;
}

namespace {

struct TTemplatePiece {
    bool IsExpression = false;
    std::string Text;
    // Set only for an expression that compiled. If it is null while IsExpression is true,
    // CompileError holds the reason.
    std::shared_ptr<const TvrExpression> Compiled;
    std::string CompileError;
};

using TTemplatePlan = std::vector<TTemplatePiece>;

// An error is stored with its piece and not thrown, so the other pieces stay usable and the faulty
// one is not parsed again while the plan is cached.
std::shared_ptr<const TTemplatePlan> BuildTemplatePlan(const std::string& text)
{
    auto plan = std::make_shared<TTemplatePlan>();
    for (TvrTextPart& part : VrSplitTextParts(text)) {
        TTemplatePiece piece;
        piece.IsExpression = part.IsExpression;
        piece.Text = std::move(part.Text);
        if (piece.IsExpression) {
            try {
                piece.Compiled = std::make_shared<const TvrExpression>(piece.Text);
            } catch (const std::exception& error) {
                piece.CompileError = error.what();
            }
        }
        plan->push_back(std::move(piece));
    }
    return plan;
}

// Compiled texts of this thread, by text. Bounded in count and in the bytes of the texts
// kept (a long text is compiled on every call instead); when full it starts again.
std::shared_ptr<const TTemplatePlan> TemplatePlanFor(const std::string& text)
{
    constexpr size_t kMaxPlans = 4096;
    constexpr size_t kMaxKeptText = 16 * 1024;
    constexpr size_t kMaxKeptBytes = 8 * 1024 * 1024;
    // One cache per thread, so no lock is needed.
    thread_local std::unordered_map<std::string, std::shared_ptr<const TTemplatePlan>> plans;
    thread_local size_t keptBytes = 0;
    if (text.size() > kMaxKeptText)
        return BuildTemplatePlan(text);
    auto found = plans.find(text);
    if (found != plans.end())
        return found->second;
    // Everything is dropped at once, and keptBytes has to be reset with it. Plans still in use
    // elsewhere survive through their shared pointers.
    if (plans.size() >= kMaxPlans || keptBytes + text.size() > kMaxKeptBytes) {
        plans.clear();
        keptBytes = 0;
    }
    keptBytes += text.size();
    return plans.emplace(text, BuildTemplatePlan(text)).first->second;
}

} // namespace

// Evaluates the pieces in order and appends their formatted values. A failing piece appears in the
// output as written: "Summe: [1/0]" comes back unchanged, with the message "[1/0]: Division durch
// null." if messages is given.
std::string VrEvaluateTemplate(
    const std::string& text, TvrExpressionContext* context, std::string_view displayFormat, std::vector<std::string>* messages)
{
    // Without a bracket there is nothing to evaluate, so such texts neither build a plan nor take
    // up room in the cache.
    if (text.find('[') == std::string::npos)
        return text;
    // The plan stays alive even if evaluating a part (through the context) fills the cache.
    std::string out;
    const std::shared_ptr<const TTemplatePlan> plan = TemplatePlanFor(text);
    auto keep = [&](const TTemplatePiece& piece, const std::string& message) {
        out += '[';
        out += piece.Text;
        out += ']';
        if (messages)
            messages->push_back("[" + piece.Text + "]: " + message);
    };
    for (const TTemplatePiece& piece : *plan) {
        if (!piece.IsExpression) {
            out += piece.Text;
            continue;
        }
        if (!piece.Compiled) {
            keep(piece, piece.CompileError);
            continue;
        }
        try {
            // The value is added only after evaluation and formatting have succeeded, so a failure
            // leaves no partial result in front of the kept piece.
            out += VrFormatValue(piece.Compiled->Evaluate(context), displayFormat);
        } catch (const std::exception& error) {
            keep(piece, error.what());
        } catch (...) {
            // Exceptions not derived from std::exception, which a context might throw, are held to
            // this one piece as well.
            keep(piece, "Unbekannter Fehler.");
        }
    }
    return out;
}

} // namespace velReport
