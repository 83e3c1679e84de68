/*
 * Decides which topics the help dialog lists and which page it shows. Filling the list records the
 * visible ids in the same order as the titles, and row numbers from the view are looked up there.
 * Searches, row changes and "help:" links all end in ShowTopic, which loads the page and remembers
 * its id.
 */
#include "UI/Help/HelpDialogPresenter.h"

#include "Core/Utf8.h"
#include "UI/Help/HelpTopics.h"

#include <QString>

namespace Velmora::UI {

namespace {

std::string HelpDialogLower(const std::string& AText) { return QString::fromStdString(AText).toLower().toStdString(); }

// Ignores case but also wants equal byte lengths, so ids that match only by case folding to a
// different UTF-8 length stay distinct.
bool HelpDialogSameId(const std::string& A, const std::string& B)
{
    return QString::fromStdString(A).compare(QString::fromStdString(B), Qt::CaseInsensitive) == 0
        && A.size() == B.size();
}

}

void TVelHelpDialogPresenter::Prepare(const std::string& ATopicId)
{
    FInitialTopic = Core::TrimCopy(ATopicId);
    if (FInitialTopic.empty())
        FInitialTopic = "start";
}

void TVelHelpDialogPresenter::Shown()
{
    // Filling comes first because SelectTopic searches the visible ids. It shows the first topic
    // for a moment; the next call replaces it.
    FillTopics({});
    SelectTopic(FInitialTopic);
    FView.FocusSearch();
}

void TVelHelpDialogPresenter::SearchButtonClick()
{
    FillTopics(FView.SearchText());
}

bool TVelHelpDialogPresenter::SearchKey(bool AEnter)
{
    if (!AEnter)
        return false;
    SearchButtonClick();
    return true;
}

void TVelHelpDialogPresenter::TopicsListChange(int ARow)
{
    // An emptied list reports row -1, which is ignored and leaves the page standing.
    if (ARow >= 0 && static_cast<size_t>(ARow) < FVisibleTopicIds.size())
        ShowTopic(FVisibleTopicIds[static_cast<size_t>(ARow)]);
}

void TVelHelpDialogPresenter::LinkClicked(const std::string& AHref)
{
    // "HELP:Mail" passes the test and yields "Mail", whose case does not matter later; other links
    // do nothing.
    if (AHref.size() >= 5 && HelpDialogLower(AHref.substr(0, 5)) == "help:")
        SelectTopic(AHref.substr(5));
}

bool TVelHelpDialogPresenter::FormKey(bool AEscape)
{
    if (!AEscape)
        return false;
    FView.CloseCancelled();
    return true;
}

// Matches the filter as a substring of title, group or questions, ignoring case; a blank filter
// lists everything. Without a match the list is empty and the old page stays.
void TVelHelpDialogPresenter::FillTopics(const std::string& AFilter)
{
    const std::string filter = HelpDialogLower(Core::TrimCopy(AFilter));
    std::vector<std::string> titles;
    FVisibleTopicIds.clear();
    for (const TVelmoraHelpTopic& topic : BuiltInHelpTopics()) {
        const bool match = filter.empty() || HelpDialogLower(topic.Title).find(filter) != std::string::npos
            || HelpDialogLower(topic.GroupName).find(filter) != std::string::npos
            || HelpDialogLower(topic.Questions).find(filter) != std::string::npos;
        if (!match)
            continue;
        titles.push_back(topic.Title);
        FVisibleTopicIds.push_back(topic.Id);
    }
    FView.SetTopicTitles(titles);
    if (!FVisibleTopicIds.empty()) {
        // Selecting the first entry shows it, as the list's change would.
        FView.SelectTopicRow(0);
        TopicsListChange(0);
    }
}

void TVelHelpDialogPresenter::SelectTopic(const std::string& AId)
{
    for (size_t i = 0; i < FVisibleTopicIds.size(); ++i) {
        if (HelpDialogSameId(FVisibleTopicIds[i], AId)) {
            FView.SelectTopicRow(static_cast<int>(i));
            ShowTopic(FVisibleTopicIds[i]);
            return;
        }
    }
    // Reached when no listed id matches; the selected row is left alone.
    ShowTopic("start");
}

void TVelHelpDialogPresenter::ShowTopic(const std::string& AId)
{
    TVelmoraHelpTopic topic;
    // An unknown id changes neither the page nor FShownTopic.
    if (!TryGetHelpTopic(AId, topic))
        return;
    FView.LoadPage(HelpTopicHtml(topic));
    FShownTopic = topic.Id;
}

}
