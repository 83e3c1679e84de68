#pragma once

// The logic of the help topic dialog without the window: the topic list and its search,
// the topic shown, "help:" links and the keys. The view shows the titles it is given, the
// row the presenter selects and the pages it loads.

#include <string>
#include <vector>

namespace Velmora::UI {

class IVelHelpDialogView {
public:
    virtual ~IVelHelpDialogView() = default;
    virtual void SetTopicTitles(const std::vector<std::string>& ATitles) = 0;
    // Selects a row without reporting it back as a change; -1 selects none.
    virtual void SelectTopicRow(int ARow) = 0;
    virtual int SelectedTopicRow() const = 0;
    virtual void LoadPage(const std::string& AHtml) = 0;
    virtual std::string SearchText() const = 0;
    virtual void FocusSearch() = 0;
    // Ends the dialog with the result Cancel.
    virtual void CloseCancelled() = 0;
};

class TVelHelpDialogPresenter {
public:
    explicit TVelHelpDialogPresenter(IVelHelpDialogView& AView) : FView(AView) {}

    // The topic to open on: the trimmed id, "start" when blank.
    void Prepare(const std::string& ATopicId);
    const std::string& InitialTopic() const { return FInitialTopic; }
    // The dialog comes up: every topic listed, the initial one selected, focus on the search.
    void Shown();
    void SearchButtonClick();
    // Enter in the search box searches; true when the key was consumed.
    bool SearchKey(bool AEnter);
    void TopicsListChange(int ARow);
    void LinkClicked(const std::string& AHref);
    // Escape closes the dialog; true when the key was consumed.
    bool FormKey(bool AEscape);

    const std::vector<std::string>& VisibleTopicIds() const { return FVisibleTopicIds; }
    const std::string& ShownTopic() const { return FShownTopic; }

private:
    void FillTopics(const std::string& AFilter);
    void SelectTopic(const std::string& AId);
    void ShowTopic(const std::string& AId);

    IVelHelpDialogView& FView;
    std::string FInitialTopic = "start";
    std::vector<std::string> FVisibleTopicIds;
    std::string FShownTopic;
};

}
