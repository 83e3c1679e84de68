#pragma once

// The thirty shared dialog windows: created once per process by the entry routine,
// before the main window exists (so without owner and parent), in a fixed order of five
// groups, and used by the main window's commands for the rest of the process.
//
// A dialog whose window is not built yet is held by a TVelPendingDialog: a plain dialog
// with the class name as object name and the caption of the form description, so that
// every row of the table exists and the commands that open it get a window that says
// what it is. A component that builds its dialog registers a maker for its class name;
// CreateApplicationDialogs then creates the real one in its place.

#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <string>

#include <functional>
#include <span>
#include <string_view>

class QLabel;

namespace Velmora::UI {

enum TSharedDialogGroup : uint8_t { sdgSystem, sdgCompose, sdgPeople, sdgItems, sdgSettings };

struct TSharedDialogInfo {
    std::string_view ClassName;
    std::string_view Caption;
    TSharedDialogGroup Group;
};

// The rows in creation order.
std::span<const TSharedDialogInfo> SharedDialogTable();
// The trace step written after the last dialog of the group.
std::string_view SharedDialogGroupTraceStep(TSharedDialogGroup AGroup);

using TSharedDialogMaker = std::function<QDialog*()>;
// Registers the maker of a class of the table (before CreateApplicationDialogs runs).
void RegisterSharedDialogMaker(std::string_view AClassName, TSharedDialogMaker AMaker);

// Creates every dialog in table order, writing the group's trace step after its last
// dialog, and calling AAfterEach (when given) after each dialog but the last, so that
// the start can run waiting events between them. A second call creates nothing.
void CreateApplicationDialogs(const std::function<void()>& AAfterEach = {});
// The dialog of a class, or null when it does not exist (not created, or destroyed).
QDialog* SharedDialog(std::string_view AClassName);
template <typename TDialog>
TDialog* SharedDialogAs(std::string_view AClassName)
{
    return dynamic_cast<TDialog*>(SharedDialog(AClassName));
}
// Deletes every shared dialog (at the end of the process).
void DestroyApplicationDialogs();

// Stand-in of a dialog whose window is not built yet.
class TVelPendingDialog : public QDialog, public IVelLocalizationRefresh {
public:
    TVelPendingDialog(std::string_view AClassName, std::string_view ACaption);
    // The caption and the notice in the current language.
    void RefreshLocalization() override;

private:
    std::string FClassName;
    std::string FCaption;
    QLabel* FText = nullptr;
};

}
