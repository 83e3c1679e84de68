#pragma once

// The gallery's interface language (--language TAG) and its check for German left in
// another language (--german-check): every visible widget's texts of a scene, its own and
// the painted ones, against the German texts of the language tables.

#include <QtCore/QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace GalleryScenes {

// Starts the catalogue in ATag (an empty tag leaves the scenes their own languages).
void UseGalleryLanguage(const std::string& ATag);
// Before a scene is built: the gallery's language in place, as the program has its catalogue
// before it makes a window (an earlier scene may have ended it or chosen another language),
// so that texts a scene's code sets while it is made come from the tables.
void PrepareSceneLanguage(const std::string& ATag);
// After a scene was built: back to the gallery's language when the scene chose another,
// then the scene's windows translated from their designed texts.
void LocalizeScene(QWidget* AWidget, const std::string& ATag);

// Where each text of a widget was seen.
using TSeenTexts = std::map<QString, std::string>;
TSeenTexts CollectSceneTexts(QWidget* AWidget);

class TGermanCheck {
public:
    TGermanCheck();
    ~TGermanCheck();
    // The texts that equal a German table text whose key the current language gives
    // another text, each with its key and translation; the few texts of another language
    // that read like German (kept in one list with their reasons) pass.
    std::vector<std::string> Leftovers(const TSeenTexts& ATexts, const std::string& AScene) const;

private:
    struct TData;
    std::unique_ptr<TData> FData;
};

// The German left in the texts the program makes outside any widget, in the current
// language ATag: a blocked picture's stand-in, a reply's and a forward's subject prefix, the
// folder export's file name and file types, each through the code that makes it, and the
// reading pane's date, which is left German (or English) when it equals its German (or, in
// another language than English, its English) form.
std::vector<std::string> ProducedTextLeftovers(const TGermanCheck& ACheck, const std::string& ATag);

}
