// The reminder window: three due items (two appointments and a task), and the empty state.

#include "../GalleryScene.h"

#include "Core/DateTime.h"
#include "UI/Dialogs/Reminder/ReminderDialog.h"

#include <QtGui/QPalette>

#include <memory>

namespace {

using namespace Velmora;

// A fixed list of due reminders; snooze and dismiss forget nothing, as the gallery shows
// one state.
class TGalleryReminderStore final : public Application::IReminderRepository {
public:
    explicit TGalleryReminderStore(std::vector<Domain::TReminderItem> AItems)
        : FItems(std::move(AItems))
    {
    }
    // The time argument is ignored, so every item counts as due whatever the clock says. The
    // caller gets a copy and cannot change the fixed list.
    std::vector<Domain::TReminderItem> GetDueReminders(Core::TDateTime) override { return FItems; }
    void Snooze(const Core::TEntityId&, Domain::TReminderKind, Core::TDateTime) override { }
    void Dismiss(const Core::TEntityId&, Domain::TReminderKind) override { }

private:
    std::vector<Domain::TReminderItem> FItems;
};

// Starts from the widget's current palette, so roles not set here keep their values. Each
// background role is paired with its text role: Window, Base and Button.
void ReminderDarkPalette(QWidget& AWidget)
{
    QPalette palette = AWidget.palette();
    palette.setColor(QPalette::Window, QColor(0x1F, 0x23, 0x29));
    palette.setColor(QPalette::WindowText, QColor(0xE6, 0xEA, 0xF0));
    palette.setColor(QPalette::Base, QColor(0x26, 0x2B, 0x31));
    palette.setColor(QPalette::Text, QColor(0xE6, 0xEA, 0xF0));
    palette.setColor(QPalette::Button, QColor(0x2A, 0x30, 0x38));
    palette.setColor(QPalette::ButtonText, QColor(0xE6, 0xEA, 0xF0));
    AWidget.setPalette(palette);
}

// Both scenes run the same path. For the empty one the list simply stays empty, and the dialog
// still loads it from the store, so its empty state comes from a real load.
std::unique_ptr<QWidget> MakeReminderWindow(const GalleryScenes::TSceneOptions& AOptions, bool AEmpty)
{
    std::vector<Domain::TReminderItem> items;
    if (!AEmpty) {
        auto item = [](const char* AId, Domain::TReminderKind AKind, const char* ASubject, Core::TDateTime AEvent,
                        const char* ADetails) {
            Domain::TReminderItem result;
            result.EntityId = AId;
            result.Kind = AKind;
            result.Subject = ASubject;
            result.EventUtc = AEvent;
            // Each reminder lies 15 minutes before its event: 08:30 gives 08:15, which is before
            // the dialog's fixed time of 08:20, while 14:00 gives 13:45, which is after it. The
            // second item still appears because the store does not filter by time.
            result.ReminderUtc = AEvent.AddMinutes(-15);
            result.Details = ADetails;
            return result;
        };
        items.push_back(item("a1", Domain::rmkAppointment, "Projektbesprechung Q1", Core::TDateTime::Encode(2026, 12, 18, 8, 30),
            "Besprechungsraum 2.14"));
        items.push_back(item("a2", Domain::rmkAppointment, "Zahnarzt", Core::TDateTime::Encode(2026, 12, 18, 14, 0), "Praxis Dr. Weber"));
        items.push_back(item("t1", Domain::rmkTask, "Reisekostenabrechnung einreichen", Core::TDateTime::Encode(2026, 12, 19),
            "Aufgabe"));
    }
    auto dialog = std::make_unique<UI::TVelReminderDialog>();
    // A fixed clock keeps the picture the same on each run; at 08:20 the first appointment is ten
    // minutes ahead. It is set before the reminders load, so that loading already works with this
    // time.
    dialog->Presenter().FNowUtc = [] { return Core::TDateTime::Encode(2026, 12, 18, 8, 20); };
    // The list is moved into the store and is not used here afterwards. Binding comes before
    // loading, as the presenter reads from the store it was given.
    dialog->Bind(std::make_shared<TGalleryReminderStore>(std::move(items)));
    dialog->Presenter().LoadReminders();
    if (AOptions.Dark)
        ReminderDarkPalette(*dialog);
    return dialog;
}

const GalleryScenes::Registration kReminderThree("reminder.three",
    "Reminder window: two appointments and a task due, the first selected, snooze 15 minutes",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeReminderWindow(AOptions, false); });
const GalleryScenes::Registration kReminderEmpty("reminder.empty",
    "Reminder window: nothing due, Keine Erinnerungen and the commands disabled",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeReminderWindow(AOptions, true); });

}
