#pragma once

// The commands a context menu of a module frame can raise, and the event that hands a
// chosen command to the host. A menu item carries its command's ordinal as its data, so
// the order of the values is fixed.

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace Velmora::UI {

enum TVelOutlookContextCommand : uint8_t {
    occOpenWindow, occNewFolder, occHideFolder, occOverlay, occColor, occRename, occCopy, occMove, occDelete,
    occMoveUp, occMoveDown, occShare, occProperties, occNewAppointment, occNewAllDayEvent, occNewMeeting,
    occNewAppointmentSeries, occNewEventSeries, occNewMeetingSeries, occToday, occGoToDate, occCalendarOptions,
    occViewSettings, occOpen, occQuickPrint, occInviteAttendees, occForward, occPrivate, occShowAs, occCategorize,
    occNewContact, occForwardContact, occCreateFromContact, occCallContact, occFollowUp, occNewTask, occReply,
    occReplyAll, occMarkComplete, occAssignTask, occRenameItem, occNewNote, occCalendarColorBlue,
    occCalendarColorGreen, occCalendarColorPurple, occCalendarColorOrange, occCalendarColorRed, occCalendarColorTeal,
    occCalendarColorPink, occCalendarColorGray
};
inline constexpr int OutlookContextCommandCount = 50;

using TVelOutlookContextCommandEvent = std::function<void(QObject* ASender, TVelOutlookContextCommand ACommand)>;

// The command of a chosen menu item: ASender must be a menu action whose data is an
// ordinal of 0 to 49.
bool TryGetContextCommand(const QObject* ASender, TVelOutlookContextCommand& ACommand);

}
