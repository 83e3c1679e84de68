#pragma once

// Node paths held by the layout records ("html[0]/body[0]/div[3]"). Every block, fragment
// and constraint space of an element carries its path, and the prepared document, the
// viewport and the scene hold the blocks again, so a path is never a text of its own: a
// THtmlNodePath is a link to its last segment, which links to its parent's path, as a
// list that shares its tail. An element nested 500 deep costs one segment, not the
// kilobytes of its whole path, and the paths of a document grow with its elements.
// THtmlFragmentPath is a block path with a short suffix of its own (a line box, a cell,
// a flex line below the block).
//
// The text is made only when asked for (dumps, editing); comparisons, hashes, parents
// and last segments read the links (LayoutSourceIds.cpp holds the code, beside the
// memo that builds the paths). Paths compare by their text: a path made from a
// string is cut at every "/" into the same links as one made segment by segment.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace HtmlViewer {

class THtmlNodePath {
public:
    THtmlNodePath() = default;
    THtmlNodePath(std::string_view AText);
    THtmlNodePath(const std::string& AText)
        : THtmlNodePath(std::string_view(AText))
    {
    }
    THtmlNodePath(const char* AText)
        : THtmlNodePath(std::string_view(AText))
    {
    }

    // AParent's path and "/" ASegment (ASegment alone below an empty parent); ASegment
    // holds no "/".
    static THtmlNodePath Child(const THtmlNodePath& AParent, std::string_view ASegment);

    // The path without its last segment (empty for a path of one segment).
    THtmlNodePath Parent() const;
    std::string_view LastSegment() const { return FNode != nullptr ? std::string_view(FNode->Segment) : std::string_view(); }

    std::string Text() const;
    operator std::string() const { return Text(); }

    // Whether both are the same links (equal paths built apart are not).
    bool SharesTextWith(const THtmlNodePath& AOther) const { return FNode == AOther.FNode; }
    // The last link, for counting distinct paths; null for the empty path.
    const void* Identity() const { return FNode.get(); }
    // Bytes of the last link's own record and segment (what this path adds to its parent).
    size_t OwnBytes() const;

    bool empty() const { return FNode == nullptr; }
    size_t size() const { return FNode != nullptr ? FNode->Length : 0; }
    // A hash of the text (equal texts hash equal, however they were built).
    uint64_t Hash() const { return FNode != nullptr ? FNode->Hash : 0; }
    void clear() { FNode.reset(); }
    size_t rfind(char AChar, size_t APos = std::string::npos) const { return Text().rfind(AChar, APos); }
    size_t find(std::string_view AText, size_t APos = 0) const { return Text().find(AText, APos); }
    std::string substr(size_t APos, size_t ALength = std::string::npos) const { return Text().substr(APos, ALength); }
    int compare(size_t APos, size_t ALength, std::string_view AText) const { return Text().compare(APos, ALength, AText); }
    bool starts_with(std::string_view AText) const { return AText.size() <= size() && Text().starts_with(AText); }
    bool ends_with(std::string_view AText) const { return EndsWith(AText); }

    // Whether the text is ATail's end (or ATail whole), read from the last link back.
    bool EndsWith(std::string_view ATail) const;
    // Whether the text equals AText, without making it.
    bool Equals(std::string_view AText) const { return AText.size() == size() && EndsWith(AText); }

    friend bool operator==(const THtmlNodePath& A, const THtmlNodePath& B);
    friend bool operator==(const THtmlNodePath& A, std::string_view B) { return A.Equals(B); }
    friend bool operator==(const THtmlNodePath& A, const std::string& B) { return A.Equals(B); }
    friend bool operator==(const THtmlNodePath& A, const char* B) { return A.Equals(B); }
    friend std::string operator+(const THtmlNodePath& A, std::string_view B)
    {
        std::string text = A.Text();
        text += B;
        return text;
    }
    friend std::string operator+(std::string_view A, const THtmlNodePath& B)
    {
        std::string text(A);
        text += B.Text();
        return text;
    }
    friend std::ostream& operator<<(std::ostream& AOut, const THtmlNodePath& APath) { return AOut << APath.Text(); }

private:
    struct TNode {
        TNode() = default;
        TNode(const TNode&) = delete;
        TNode& operator=(const TNode&) = delete;
        // Iterative, so that a long path is not freed by one call per segment.
        ~TNode();

        std::shared_ptr<TNode> Parent;
        std::string Segment;
        size_t Length = 0;
        uint64_t Hash = 0;
    };

    explicit THtmlNodePath(std::shared_ptr<TNode> ANode)
        : FNode(std::move(ANode))
    {
    }

    std::shared_ptr<TNode> FNode;
};

// Hashes a path by its text, for unordered containers keyed by paths.
struct THtmlNodePathHash {
    size_t operator()(const THtmlNodePath& APath) const { return static_cast<size_t>(APath.Hash()); }
};

class THtmlFragmentPath {
public:
    THtmlFragmentPath() = default;
    THtmlFragmentPath(THtmlNodePath ABase, std::string ASuffix = {})
        : FBase(std::move(ABase))
        , FSuffix(std::move(ASuffix))
    {
    }
    THtmlFragmentPath(const std::string& AText)
        : FBase(AText)
    {
    }
    THtmlFragmentPath(const char* AText)
        : FBase(AText)
    {
    }

    const THtmlNodePath& Base() const { return FBase; }
    const std::string& Suffix() const { return FSuffix; }
    std::string Text() const { return FBase + FSuffix; }

    bool empty() const { return FBase.empty() && FSuffix.empty(); }
    size_t size() const { return FBase.size() + FSuffix.size(); }
    bool ends_with(std::string_view AText) const
    {
        if (AText.size() <= FSuffix.size())
            return FSuffix.ends_with(AText);
        return AText.ends_with(FSuffix) && FBase.EndsWith(AText.substr(0, AText.size() - FSuffix.size()));
    }

    friend bool operator==(const THtmlFragmentPath& A, std::string_view B)
    {
        return B.size() == A.size() && B.ends_with(A.FSuffix) && A.FBase.Equals(B.substr(0, B.size() - A.FSuffix.size()));
    }
    friend bool operator==(const THtmlFragmentPath& A, const std::string& B) { return A == std::string_view(B); }
    friend bool operator==(const THtmlFragmentPath& A, const char* B) { return A == std::string_view(B); }
    friend bool operator==(const THtmlFragmentPath& A, const THtmlFragmentPath& B)
    {
        if (A.size() != B.size())
            return false;
        if (A.FSuffix == B.FSuffix)
            return A.FBase == B.FBase;
        return A.Text() == B.Text();
    }
    friend std::ostream& operator<<(std::ostream& AOut, const THtmlFragmentPath& APath)
    {
        return AOut << APath.FBase.Text() << APath.FSuffix;
    }

private:
    THtmlNodePath FBase;
    std::string FSuffix;
};

}
