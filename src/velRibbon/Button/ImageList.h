#pragma once

// TVelImageList: pictures by index, each kept at the sizes it was added in; a request at
// another size is scaled from the largest.

#include <QtCore/QObject>
#include <QtGui/QImage>

#include <map>
#include <utility>
#include <vector>

namespace velRibbon {

class TVelImageList : public QObject {
public:
    explicit TVelImageList(QObject* AOwner = nullptr) : QObject(AOwner) {}

    // Adds a picture; returns its index.
    int Add(const QImage& AImage);
    int Count() const { return static_cast<int>(FImages.size()); }
    // The picture at AIndex, ASize by ASize device pixels; a null image for a bad index.
    const QImage* Bitmap(int AIndex, int ASize) const;

private:
    std::vector<QImage> FImages;
    // Node-based, so that handed-out pictures stay where they are.
    mutable std::map<std::pair<int, int>, QImage> FScaled;
};

}
