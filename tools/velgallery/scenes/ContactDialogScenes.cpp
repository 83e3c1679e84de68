// The contact dialog: a filled business contact, and the same contact with a picture.

#include "../GalleryScene.h"

#include "Core/DateTime.h"
#include "UI/Dialogs/Contact/ContactDialog.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

namespace {

using namespace Velmora;

// A small portrait drawn for the scene, written once to the temporary folder.
std::string ContactScenePicture()
{
    // The name is fixed, so each call draws the portrait again and overwrites the same file.
    const QString path = QDir::temp().filePath(QStringLiteral("velgallery-contact.png"));
    QImage image(96, 96, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(QColor(0xDD, 0xE7, 0xF3));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2B, 0x57, 0x9A));
    // The head is centred: 30 + 36 / 2 = 48, half of the 96 px width.
    painter.drawEllipse(QRectF(30, 14, 36, 36));
    // The shoulders share that centre (16 + 64 / 2 = 48). They reach down to 56 + 44 = 100, so the
    // lowest 4 px are cut off by the image edge.
    painter.drawRoundedRect(QRectF(16, 56, 64, 44), 22, 22);
    // Painting has to be finished before the image is saved.
    painter.end();
    image.save(path);
    return path.toStdString();
}

// Fills the contact completely before BeginEdit, since the dialog gets it in that one call and has
// no store to read more from. APicture is the only difference between the two scenes.
std::unique_ptr<QWidget> MakeContactScene(const GalleryScenes::TSceneOptions&, bool APicture)
{
    auto dialog = std::make_unique<UI::TVelContactDialog>();
    Domain::TContact contact;
    contact.Id = "2b7f6c1e-0d3a-4c55-9a61-7e2f1b9c4d08";
    contact.Kind = Domain::ckPerson;
    contact.DisplayName = "Lena Berger";
    contact.GivenName = "Lena";
    contact.Surname = "Berger";
    contact.Company = "Muster GmbH";
    contact.Department = "Vertrieb";
    contact.JobTitle = "Leiterin Vertrieb";
    contact.OfficeLocation = "Haus B, 3. OG";
    contact.Email1 = "lena.berger@example.org";
    contact.PhoneBusiness = "+49 30 1234567";
    contact.PhoneMobile = "+49 171 2345678";
    contact.Birthday = Core::TDateTime::Encode(1985, 4, 12);
    contact.WebPage = "https://example.org";
    contact.PostalAddress = "Musterstraße 1\n10115 Berlin";
    contact.Notes = "Ansprechpartnerin für die Messe im Frühjahr.";
    contact.Categories = "Kunde";
    contact.CertificatesJson = "[{\"subject\":\"Lena Berger\"}]";
    // The portrait is drawn and written to disk only when the scene asks for it; otherwise
    // PhotoPath stays empty.
    if (APicture)
        contact.PhotoPath = ContactScenePicture();
    dialog->BeginEdit(contact);
    return dialog;
}

// The lambda supplies the fixed flag, because a scene factory receives only the options.
const GalleryScenes::Registration kContactFilled("contactdialog.filled",
    "Contact dialog: a business contact with addresses, dates, notes and a certificate",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeContactScene(AOptions, false); });
const GalleryScenes::Registration kContactPicture("contactdialog.picture",
    "Contact dialog: the same contact with a picture in the preview card",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeContactScene(AOptions, true); });

}
