#include "UI/Shell/PimModuleFrames.h"

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Contacts/ContactsFrame.h"

namespace Velmora::UI {

void TVelCalendarModuleFrame::ApplyModuleData(TVelmoraModuleSnapshot& ASnapshot)
{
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

int32_t TVelContactsModuleFrame::ItemCount() const { return FFrame->ItemCount(); }

void TVelContactsModuleFrame::RestoreSidebarWidth(int32_t AWidth) { FFrame->RestoreSidebarWidth(AWidth); }

std::string TVelContactsModuleFrame::CurrentSearchText() const { return FFrame->CurrentSearchText(); }

}
