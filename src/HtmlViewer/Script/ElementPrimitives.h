#pragma once

// Single-node changes the way one DOM call makes them: attributes, dataset entries,
// reflected and boolean properties, and text content. Each answers true only when it
// changed the node; a null node or one that is not an element is refused. An element
// whose attribute list changes is marked for the serializer to write from its fields.

#include <string>
#include <string_view>

namespace HtmlViewer {

class THtmlNode;

// True for a name a start tag can carry: ^[A-Za-z_:][-A-Za-z0-9_:.]*$. The attribute
// primitives refuse any other name (silently: no change, false).
bool IsScriptAttributeName(std::string_view AName);

// The name is lower-cased. A value equal to the present one (trimmed, case-blind) is
// no change; an empty value removes the attribute; otherwise the value is stored
// untrimmed in place, or appended.
bool SetElementAttribute(THtmlNode* ANode, std::string_view AName, std::string_view AValue);
bool RemoveElementAttribute(THtmlNode* ANode, std::string_view AName);
// Adds a bare attribute or removes it; with AHasForce, AForce says which is wanted.
bool ToggleElementAttribute(THtmlNode* ANode, std::string_view AName, bool AHasForce, bool AForce);

// "userID" -> "data-user-i-d"; false for a name that is empty, longer than 128
// characters or not ^[A-Za-z_][A-Za-z0-9_]*$ (after trimming).
bool DatasetNameToAttributeName(std::string_view APropertyName, std::string& AAttributeName);
bool SetDatasetValue(THtmlNode* ANode, std::string_view APropertyName, std::string_view AValue);
bool DeleteDatasetValue(THtmlNode* ANode, std::string_view APropertyName);

// The attribute of a reflected string property or a boolean property; AAttributeName
// is the mapped name, or the lower-cased name when the property is not in the table.
bool TryMapReflectedProperty(std::string_view APropertyName, std::string& AAttributeName);
bool TryMapBooleanProperty(std::string_view APropertyName, std::string& AAttributeName);

// Replaces the element's children by one text node (no change when its only child is
// already that text).
bool SetElementTextContent(THtmlNode* ANode, std::string_view AText);
// Adds a text node as the first or the last child.
bool InsertElementTextChild(THtmlNode* ANode, std::string_view AText, bool AAtStart);

}
