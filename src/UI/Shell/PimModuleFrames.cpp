/*
 * Lets four different frames be driven through one module interface: each adapter takes its own
 * part of the shared snapshot and forwards the other calls to its frame. The frames are held by
 * bare pointer and not deleted here, so a frame must outlive the calls made through its adapter.
 * The calendar adapter also keeps an item count of its own, while the others ask their frame.
 */
#include "UI/Shell/PimModuleFrames.h"

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Tasks/TasksFrame.h"

namespace Velmora::UI {

void TVelCalendarModuleFrame::ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot)
{
    // Counts appointments, not calendars, and does so before the frame gets the lists by way of a
    // mutable snapshot.
    FItemCount = static_cast<int32_t>(ASnapshot.Appointments.size());
    FFrame->ApplyCalendarSnapshot(ASnapshot.Calendars, ASnapshot.Appointments);
}

void TVelCalendarModuleFrame::SaveDockLayout() { FFrame->SaveDockLayout(); }

void TVelCalendarModuleFrame::RestoreSidebarWidth(int32_t AWidth) { FFrame->RestoreSidebarWidth(AWidth); }

void TVelCalendarModuleFrame::GetQueryRange(Core::TDateTime& AFromUtc, Core::TDateTime& AToUtc) const
{
    FFrame->GetQueryRange(AFromUtc, AToUtc);
}

void TVelContactsModuleFrame::ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) { FFrame->ApplyContacts(ASnapshot.Contacts); }

void TVelContactsModuleFrame::SaveDockLayout() { FFrame->SaveDockLayout(); }

// Asked of the frame on every call, whereas the calendar's count changes only with the next
// ApplyModuleData.
int32_t TVelContactsModuleFrame::ItemCount() const { return FFrame->ItemCount(); }

void TVelContactsModuleFrame::RestoreSidebarWidth(int32_t AWidth) { FFrame->RestoreSidebarWidth(AWidth); }

std::string TVelContactsModuleFrame::CurrentSearchText() const { return FFrame->CurrentSearchText(); }

void TVelTasksModuleFrame::ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) { FFrame->ApplyTasks(ASnapshot.Tasks); }

void TVelTasksModuleFrame::SaveDockLayout() { FFrame->SaveDockLayout(); }

int32_t TVelTasksModuleFrame::ItemCount() const { return FFrame->ItemCount(); }

void TVelTasksModuleFrame::RestoreSidebarWidth(int32_t AWidth) { FFrame->RestoreSidebarWidth(AWidth); }

void TVelNotesModuleFrame::ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot) { FFrame->ApplyNotes(ASnapshot.Notes); }

void TVelNotesModuleFrame::SaveDockLayout() { FFrame->SaveDockLayout(); }

int32_t TVelNotesModuleFrame::ItemCount() const { return FFrame->ItemCount(); }

void TVelNotesModuleFrame::RestoreSidebarWidth(int32_t AWidth) { FFrame->RestoreSidebarWidth(AWidth); }

}
