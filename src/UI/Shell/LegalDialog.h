#pragma once

// The terms-of-use dialog "Velmora: Lizenzbedingungen": the licence and usage terms and the
// terms of sale as one styled page in the HTML viewer (remote images and scripts off),
// with tabs between the two. Opened at start with acceptance required, when the documents
// changed since the user last accepted them: then the window has no close box, every close
// but the two buttons is refused, and "Akzeptieren" records the acceptance. From the File
// view it opens on the licence terms only to read them.

#include "Application/Legal/LegalDocuments.h"
#include "UI/Views/UiLocalization.h"

#include <QDialog>

#include <functional>
#include <string>

class QPushButton;

namespace HtmlViewer {
class THtmlViewer;
}

namespace Velmora::UI {

// The four characters that matter in HTML text and attributes: " & < >.
std::string LegalHtmlEncode(const std::string& AText);
// One run of text: trimmed, encoded, **bold** runs and https:// links.
std::string LegalInlineMarkdown(const std::string& AText);
// The Markdown of the legal documents: headings #, ## and ###, rules, ordered and unordered
// lists with continuation lines, and paragraphs whose lines join with single blanks.
std::string LegalMarkdownToHtml(const std::string& AMarkdown);

// The whole page of a document: the band with the title and lead line, the two tabs, the
// document and, when acceptance is required, the notice.
std::string LegalPageHtml(bool AAcceptanceRequired, Application::TVelmoraLegalDocument ADocument, const std::string& AVersions,
    const std::string& ADocumentMarkdown);

class TVelmoraLegalDialog : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelmoraLegalDialog(QWidget* AParent = nullptr);
    ~TVelmoraLegalDialog() override;

    // The caption set in code, in the current language.
    void RefreshLocalization() override;

    // Where the documents and the acceptance record live; the program's places with the
    // data root given by the main window.
    void SetDocumentPlaces(Application::TLegalDocumentPlaces APlaces) { FPlaces = std::move(APlaces); }

    // Shows the dialog modally on the document. True when the accept button was pressed
    // ("Schließen" when no acceptance is required); with acceptance required, the
    // acceptance is recorded for the current language first.
    bool Execute(bool AAcceptanceRequired, Application::TVelmoraLegalDocument ADocument);
    // What Execute does before it shows the dialog: buttons, window frame and the page.
    void Prepare(bool AAcceptanceRequired, Application::TVelmoraLegalDocument ADocument);

    // Builds the document's page and loads it (also what a tab link does).
    void ShowDocument(Application::TVelmoraLegalDocument ADocument);
    // A link of the page: the tabs switch the document after the click has been handled;
    // https:// and mailto: go to the desktop; anything else does nothing.
    void LinkClicked(const std::string& ATarget);

    Application::TVelmoraLegalDocument CurrentDocument() const { return FCurrentDocument; }
    const std::string& PageHtml() const { return FPageHtml; }
    HtmlViewer::THtmlViewer* Viewer() const { return FViewer; }
    QPushButton* AcceptButton() const { return FAccept; }
    QPushButton* DeclineButton() const { return FDecline; }
    bool AcceptanceRequired() const { return FAcceptanceRequired; }

    // Opens a link outside the program (tests record it instead).
    std::function<void(const std::string&)> FOpenExternal;
    // Records the acceptance (tests may fail it); the legal documents service by default.
    std::function<void(const Application::TLegalDocumentPlaces&, const std::string&)> FSaveAcceptance;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void reject() override;

private:
    void CloseByButton(bool AAccepted);

    HtmlViewer::THtmlViewer* FViewer = nullptr;
    QPushButton* FAccept = nullptr;
    QPushButton* FDecline = nullptr;
    Application::TLegalDocumentPlaces FPlaces;
    Application::TVelmoraLegalDocument FCurrentDocument = Application::vldLicenseTerms;
    bool FAcceptanceRequired = false;
    bool FClosingByButton = false;
    std::string FPageHtml;
};

}
