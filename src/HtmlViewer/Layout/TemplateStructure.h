#pragma once

// Structural measurements of a subtree that the newsletter rules share: descendant
// counts that stop at a limit (a result equal to the limit stands for "that many or
// more", so a huge cell is never counted in full) and table tests. They read the tree
// only, through element children (text and comments are not descended into).

#include <string_view>

namespace HtmlViewer {

class THtmlNode;

int CountDescendantTags(const THtmlNode* ANode, std::string_view ATag, int ALimit);
int CountDescendantElements(const THtmlNode* ANode, int ALimit);

}
