/*
 * Frees syntax trees in a loop instead of by nested destructor calls, and answers two lookups on
 * routines and programs. The collector detaches the children of one node onto a work list, the
 * node is deleted, and the next one is taken until the list is empty. Ownership passes from the
 * smart pointers to that list and ends at the delete.
 */
#include "velPascalScript/Ast.h"

namespace velPascalScript {

namespace {

// Moves every child of the node into the work list, so that deleting the node itself
// recurses no further.
class ChildCollector {
 public:
  explicit ChildCollector(std::vector<TvpsNode*>& work) : FWork(work) {}

  template <class T>
  void Take(TvpsOwned<T>& child) {
    // release() gives up ownership without running the deleter, so from here the raw pointer in
    // the work list is the one owner. Absent children, such as a missing else branch, are not
    // listed.
    if (child) FWork.push_back(child.release());
  }
  template <class T>
  void Take(std::vector<TvpsOwned<T>>& children) {
    for (auto& child : children) Take(child);
    children.clear();
  }
  void Take(std::vector<TvpsSetElement>& elements) {
    for (auto& element : elements) {
      Take(element.Low);
      Take(element.High);
    }
    elements.clear();
  }

  // A child pointer left out here would still be freed, but by its own deleter inside the parent's
  // destructor, which costs native stack for each level of the tree.
  void Collect(TvpsNode& node) {
    switch (node.NodeClass) {
      case ncLiteral:
      case ncIdentExpr:
      case ncBreak:
      case ncContinue:
        break;
      case ncMemberExpr:
        Take(static_cast<TvpsMemberExpr&>(node).Obj);
        break;
      case ncIndexExpr: {
        auto& n = static_cast<TvpsIndexExpr&>(node);
        Take(n.Base);
        Take(n.Indexes);
        break;
      }
      case ncCallExpr: {
        auto& n = static_cast<TvpsCallExpr&>(node);
        Take(n.Callee);
        Take(n.Args);
        break;
      }
      case ncUnaryExpr:
        Take(static_cast<TvpsUnaryExpr&>(node).Operand);
        break;
      case ncBinaryExpr: {
        auto& n = static_cast<TvpsBinaryExpr&>(node);
        Take(n.Left);
        Take(n.Right);
        break;
      }
      case ncSetExpr:
        Take(static_cast<TvpsSetExpr&>(node).Elements);
        break;
      case ncCompound:
        Take(static_cast<TvpsCompound&>(node).Stmts);
        break;
      case ncAssign: {
        auto& n = static_cast<TvpsAssign&>(node);
        Take(n.Target);
        Take(n.Value);
        break;
      }
      case ncExprStmt:
        Take(static_cast<TvpsExprStmt&>(node).Expr);
        break;
      case ncIf: {
        auto& n = static_cast<TvpsIf&>(node);
        Take(n.Cond);
        Take(n.ThenStmt);
        Take(n.ElseStmt);
        break;
      }
      case ncWhile: {
        auto& n = static_cast<TvpsWhile&>(node);
        Take(n.Cond);
        Take(n.Body);
        break;
      }
      case ncRepeat: {
        auto& n = static_cast<TvpsRepeat&>(node);
        Take(n.Body);
        Take(n.Cond);
        break;
      }
      case ncFor: {
        auto& n = static_cast<TvpsFor&>(node);
        Take(n.Variable);
        Take(n.FromExpr);
        Take(n.ToExpr);
        Take(n.Body);
        break;
      }
      case ncForIn: {
        auto& n = static_cast<TvpsForIn&>(node);
        Take(n.Variable);
        Take(n.Collection);
        Take(n.Body);
        break;
      }
      case ncCase: {
        auto& n = static_cast<TvpsCase&>(node);
        Take(n.Expr);
        // Branches are plain objects, not nodes: their labels and statements are moved out first,
        // then clear() frees the emptied shells.
        for (auto& branch : n.Branches) {
          Take(branch->Labels);
          Take(branch->Stmt);
        }
        n.Branches.clear();
        Take(n.ElseStmt);
        break;
      }
      case ncTry: {
        auto& n = static_cast<TvpsTry&>(node);
        Take(n.Body);
        Take(n.ExceptBody);
        Take(n.FinallyBody);
        Take(n.OnStmt);
        break;
      }
      case ncRaise:
        Take(static_cast<TvpsRaise&>(node).Expr);
        break;
      case ncExit:
        Take(static_cast<TvpsExit&>(node).Value);
        break;
      case ncVarDecl:
        Take(static_cast<TvpsVarDecl&>(node).Init);
        break;
      case ncRoutine: {
        auto& n = static_cast<TvpsRoutine&>(node);
        for (auto& param : n.Params) Take(param.Default);
        Take(n.Locals);
        Take(n.Body);
        break;
      }
    }
  }

 private:
  std::vector<TvpsNode*>& FWork;
};

}  // namespace

// For (1 + 2) + 3 the list holds the outer sum, then 1 + 2 and 3; 3 goes first, then the inner
// sum, whose operands 2 and 1 follow.
void TvpsNodeDeleter::operator()(TvpsNode* node) const {
  if (!node) return;
  std::vector<TvpsNode*> work;
  ChildCollector collector(work);
  work.push_back(node);
  while (!work.empty()) {
    TvpsNode* current = work.back();
    work.pop_back();
    collector.Collect(*current);
    delete current;  // childless now: its destructor frees no further nodes
  }
}

// Counts back from the end and stops at the first parameter without a default: for (a; b = 1; c; d
// = 2) the result is 3, since c still has to be passed.
int32_t TvpsRoutine::MinArgs() const {
  int32_t count = static_cast<int32_t>(Params.size());
  while (count > 0 && Params[static_cast<size_t>(count) - 1].Default) --count;
  return count;
}

// The index returned is what a bkRoutine binding stores, so Routines must keep its order once
// names are bound.
int32_t TvpsProgram::FindRoutine(const TvpsText& name) const {
  for (size_t i = 0; i < Routines.size(); ++i)
    if (VpsSameName(Routines[i]->Name, name)) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace velPascalScript
