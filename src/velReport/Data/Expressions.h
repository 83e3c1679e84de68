#pragma once
// The report expression language: band conditions, filters, table cells and the
// bracketed parts of texts ("Summe: [SUM(Betrag)]"). An expression is compiled once into
// a tree and evaluated many times against a context that the caller supplies: it resolves
// names (data fields, parameters, Page, ...) and computes the aggregates SUM, COUNT, AVG,
// MIN and MAX over its current rows.
//
// Outside text compiles safely: nesting deeper than kVrMaxExpressionNesting levels (or a
// tree taller than kVrMaxExpressionHeight) is refused with a positioned error, and trees
// are destroyed without recursion.

#include "velReport/Data/Values.h"

#include <memory>
#include <string>
#include <vector>

namespace velReport {

enum TvrAggregate : uint8_t { agSum, agCount, agAvg, agMin, agMax };

struct TvrTextPart {
    bool IsExpression = false;
    std::string Text;
    bool operator==(const TvrTextPart&) const = default;
};

enum TTokenKind : uint8_t { tkEnd, tkNumber, tkString, tkName, tkOp, tkLParen, tkRParen, tkComma };

struct TToken {
    TTokenKind Kind = tkEnd;
    std::string Text;
    size_t Position = 1; // 1-based, in code points
};

inline constexpr int kVrMaxExpressionNesting = 256;
inline constexpr int kVrMaxExpressionHeight = 1024;

class TvrExprNode;
class TvrExpressionContext;

// Frees a tree from the top without recursing into it.
struct TvrExprNodeDeleter {
    void operator()(TvrExprNode* node) const;
};
using TvrExprNodePtr = std::unique_ptr<TvrExprNode, TvrExprNodeDeleter>;

class TvrExprNode {
public:
    virtual ~TvrExprNode() = default;
    virtual TvrValue Evaluate(TvrExpressionContext* context) const = 0;
    // Appends the names the subtree refers to (tree order), skipping those already listed.
    virtual void CollectNames(std::vector<std::string>& names) const;
    virtual bool HasAggregate() const;
    // Moves the node's children out (for destruction without recursion).
    virtual void ReleaseChildren(std::vector<TvrExprNode*>& out);
    // Levels below and including this node.
    int Height = 1;
};

class TConstNode final : public TvrExprNode {
public:
    explicit TConstNode(TvrValue value)
        : Value(std::move(value))
    {
    }
    TvrValue Evaluate(TvrExpressionContext* context) const override;
    TvrValue Value;
};

class TNameNode final : public TvrExprNode {
public:
    explicit TNameNode(std::string name)
        : Name(std::move(name))
    {
    }
    TvrValue Evaluate(TvrExpressionContext* context) const override;
    void CollectNames(std::vector<std::string>& names) const override;
    std::string Name; // as written, dots included, back-quotes removed
};

class TUnaryNode final : public TvrExprNode {
public:
    TUnaryNode(std::string op, TvrExprNodePtr arg);
    TvrValue Evaluate(TvrExpressionContext* context) const override;
    void CollectNames(std::vector<std::string>& names) const override;
    bool HasAggregate() const override;
    void ReleaseChildren(std::vector<TvrExprNode*>& out) override;
    std::string Op; // "not" or "-"
    TvrExprNodePtr Arg;
};

class TBinaryNode final : public TvrExprNode {
public:
    enum TOperator : uint8_t { boAnd, boOr, boAdd, boSub, boMul, boDiv, boMod, boEq, boNe, boLt, boGt, boLe, boGe };
    TBinaryNode(std::string op, TvrExprNodePtr left, TvrExprNodePtr right);
    TvrValue Evaluate(TvrExpressionContext* context) const override;
    void CollectNames(std::vector<std::string>& names) const override;
    bool HasAggregate() const override;
    void ReleaseChildren(std::vector<TvrExprNode*>& out) override;
    std::string Op; // "and", "or", "+", "-", "*", "/", "mod", "=", "<>", "<", ">", "<=", ">="
    TOperator Operator;
    TvrExprNodePtr Left, Right;
};

class TCallNode final : public TvrExprNode {
public:
    TCallNode(std::string name, std::vector<TvrExprNodePtr> args);
    TvrValue Evaluate(TvrExpressionContext* context) const override;
    void CollectNames(std::vector<std::string>& names) const override;
    bool HasAggregate() const override;
    void ReleaseChildren(std::vector<TvrExprNode*>& out) override;
    std::string Name; // upper case
    std::vector<TvrExprNodePtr> Args;
    int Function; // the built-in it names, looked up once (-1: none)
};

// What an expression sees of its surroundings. Exceptions it raises pass through the
// evaluation unchanged.
class TvrExpressionContext {
public:
    virtual ~TvrExpressionContext() = default;
    // True when the name is known, with its value.
    virtual bool ResolveName(const std::string& name, TvrValue& value) = 0;
    // The aggregate over the context's current rows, evaluating argument (none for
    // "COUNT()") once per row with the context itself. False (the base answer): no aggregate
    // is possible here.
    virtual bool Aggregate(TvrAggregate aggregate, const TvrExprNode* argument, TvrValue& value);
};

class TvrExpression {
public:
    // Compiles text; EvrExpressionError on any syntax error.
    explicit TvrExpression(std::string text);
    TvrExpression(const TvrExpression&) = delete;
    TvrExpression& operator=(const TvrExpression&) = delete;

    // context may be null: every name and aggregate then fails.
    TvrValue Evaluate(TvrExpressionContext* context) const;
    bool HasAggregate() const;
    void CollectNames(std::vector<std::string>& names) const;
    const std::string& Text() const { return FText; }
    const TvrExprNode* Root() const { return FRoot.get(); }

private:
    TvrExprNodePtr FRoot;
    std::string FText;
};

// The literal and expression parts of a text with bracketed expressions ("[[" is a
// literal "[").
std::vector<TvrTextPart> VrSplitTextParts(const std::string& text);

// The text with each bracketed part replaced by its value under displayFormat. Never
// fails: a part that does not compile or evaluate stays as written ("[...]") and, with a
// message list, adds the line "[part]: message". Compiled texts are kept per thread by
// their text, so a text shown on every row compiles once.
std::string VrEvaluateTemplate(const std::string& text, TvrExpressionContext* context, std::string_view displayFormat,
    std::vector<std::string>* messages = nullptr);

} // namespace velReport
