#pragma once

// A click on an appointment as the calendar shows it, for the window tests.

#include "Core/Ids.h"
#include "Domain/PimEntities.h"
#include "UI/Calendar/CalendarBoard.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarSurface.h"

#include <QtCore/QRectF>

namespace Velmora::UI::CalendarTesting {

// Selects the first shown appointment of that id (an occurrence by its series) by a click
// in its box; true when the frame then has it selected.
inline bool SelectShownAppointment(TVelCalendarFrame& AFrame, const Core::TEntityId& AId)
{
    const TVelCalendarBoard* board = AFrame.CalendarSurface();
    for (int pane = 0; pane < board->PaneCount(); ++pane) {
        TVelCalendarSurface* surface = board->Pane(pane).Surface;
        surface->UpdateLayout();
        const auto& shown = surface->Appointments();
        for (size_t i = 0; i < shown.size(); ++i) {
            QRectF bounds;
            if ((shown[i].Id == AId || shown[i].SeriesMasterId == AId)
                && surface->TryGetHitBounds(static_cast<int32_t>(i), bounds)) {
                surface->SelectAt(static_cast<float>(bounds.center().x()), static_cast<float>(bounds.center().y()));
                Domain::TAppointment selected;
                return AFrame.TryGetSelectedAppointment(selected) && (selected.Id == AId || selected.SeriesMasterId == AId);
            }
        }
    }
    return false;
}

}
