#pragma once

// The script help window: a search box, the catalogue's entries listed under their group
// headers and the details of the selected entry, whose example can be handed to the script
// panel. One window at a time, not modal, freed when closed.
//
// Main thread only.

#include "velDockManager/Theme.h"
#include "velReport/Rendering/ScriptHelp.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

// The catalogue in the language of ACatalog (as it stands without one): its groups and
// descriptions, the names that are words and the examples' signatures; code stays.
std::vector<TvrScriptHelpEntry> VrLocalizedScriptHelp(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog);

// The list of the help window without a window: items under group headers for one search
// text and the selected item.
class TvrScriptHelpBrowser {
public:
    struct TItem {
        std::string Text;
        int Tag = -1; // -1 for a group header, else the entry's index in the catalogue
    };

    TvrScriptHelpBrowser();

    // Lists every entry that matches, a header before each new group, and selects the first
    // entry item (or nothing).
    void Refresh(const std::string& ASearch);
    const std::vector<TItem>& Items() const { return FItems; }
    int VisibleCount() const;
    int Selected() const { return FSelected; }
    // A header that is not the last item passes the selection on to the entry under it.
    void Select(int AIndex);
    bool SelectEntry(const std::string& AName);
    // The selected entry, or none for a header or no selection.
    const TvrScriptHelpEntry* SelectedEntry() const;
    const std::vector<TvrScriptHelpEntry>& Entries() const { return FEntries; }
    bool CanInsert() const;

private:
    std::vector<TvrScriptHelpEntry> FEntries;
    std::vector<TItem> FItems;
    int FSelected = -1;
};

class TvrScriptHelpForm : public QWidget {
public:
    using TInsertCallback = std::function<void(const std::string&)>;

    // Shows the one help window (made when there is none) with the search text and the
    // callback; a search that finds nothing shows the whole catalogue.
    static TvrScriptHelpForm* Execute(const std::string& ASearch, TInsertCallback AOnInsert);
    // The palette of windows made from now on; an open window keeps its colours.
    static void SetPalette(const velDockManager::TvelDockPalette& APalette);
    static TvrScriptHelpForm* Current();

    ~TvrScriptHelpForm() override;

    QWidget* Root() const { return FRoot; }
    QLineEdit* Search() const { return FSearch; }
    QListWidget* List() const { return FList; }
    QLabel* SignatureLabel() const { return FSignature; }
    QLabel* DescriptionLabel() const { return FDescription; }
    QPlainTextEdit* Example() const { return FExample; }
    QPushButton* InsertButton() const { return FInsert; }
    QPushButton* CloseButton() const { return FClose; }
    QWidget* HeaderLine() const { return FHeaderLine; }
    const TvrScriptHelpBrowser& Browser() const { return FBrowser; }

    int VisibleCount() const { return FBrowser.VisibleCount(); }
    bool SelectEntry(const std::string& AName);
    void InsertSelected();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TvrScriptHelpForm();
    void BuildControls();
    void ApplyColors();
    void RefreshList();
    void ListChanged();
    void ShowSelected();

    QWidget* FRoot = nullptr;
    QLineEdit* FSearch = nullptr;
    QListWidget* FList = nullptr;
    QLabel* FSignature = nullptr;
    QLabel* FDescription = nullptr;
    QPlainTextEdit* FExample = nullptr;
    QPushButton* FInsert = nullptr;
    QPushButton* FClose = nullptr;
    QWidget* FHeaderLine = nullptr;
    TvrScriptHelpBrowser FBrowser;
    TInsertCallback FOnInsert;
    bool FFilling = false;
};

} // namespace velReport
