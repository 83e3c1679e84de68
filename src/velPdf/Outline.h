#pragma once

// Outlines (bookmarks, ISO 32000-1 §12.3.3): reading into a tree of items and writing a
// tree back as a new outline. Destinations reduce to a page index and a view kind.

#include <memory>
#include <string>
#include <vector>

#include "velPdf/Objects.h"

namespace velPdf {

class TpdfDocument;

struct TpdfDestination {
    int PageIndex = -1;
    std::string Kind = "XYZ";
    double Left, Top, Zoom; // NaN when not given
    TpdfDestination();
    static TpdfDestination ToPage(int APageIndex, double ATop);
};

class TpdfOutlineItem {
public:
    TpdfOutlineItem(const std::string& ATitle, int APageIndex);
    const std::vector<std::unique_ptr<TpdfOutlineItem>>& Children() const { return FChildren; }
    TpdfOutlineItem* Add(const std::string& ATitle, int APageIndex, double ATop);
    TpdfOutlineItem* Append(std::unique_ptr<TpdfOutlineItem> AItem);
    int Count() const;

    std::string Title;
    TpdfDestination Destination;
    std::string Uri;
    bool Open = false;
    bool Bold = false;
    bool Italic = false;
    std::vector<double> Color;

private:
    std::vector<std::unique_ptr<TpdfOutlineItem>> FChildren;
};

std::unique_ptr<TpdfOutlineItem> PdfReadOutline(TpdfDocument* ADocument);
void PdfWriteOutline(TpdfDocument* ADocument, const TpdfOutlineItem* ARoot);
TpdfDestination PdfReadDestination(TpdfDocument* ADocument, TpdfObject* ADest);
std::unique_ptr<TpdfArray> PdfWriteDestination(TpdfDocument* ADocument, const TpdfDestination& ADest);
bool PdfReadAction(TpdfDocument* ADocument, TpdfDict* AAction, TpdfDestination& ADest, std::string& AUri);
TpdfObject* PdfFindNamedDest(TpdfDocument* ADocument, const TBytes& AName);
int PdfDestPageIndex(TpdfDocument* ADocument, TpdfObject* APage);
// A URI as 7-bit ASCII: bytes of non-ASCII characters (UTF-8) become %XX (RFC 3986 §2.1).
std::string PdfUriToAscii(const std::string& AUri);

}
