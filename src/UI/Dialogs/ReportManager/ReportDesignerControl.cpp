/*
 * Passes the report manager's calls on to an embedded designer control that it creates itself. The
 * operations go through Designer(), which first checks that the control still exists, because a
 * window that took it in may have deleted it. DesignerWidget hands out the pointer as it is, null
 * included.
 */
#include "UI/Dialogs/ReportManager/ReportDesignerControl.h"

#include "Core/Exceptions.h"
#include "velReport/Components/ReportDesigner.h"

namespace Velmora::UI {

TVelReportDesignerControl::TVelReportDesignerControl()
    : FControl(new velReport::TvelReportDesigner)
{
    FControl->setObjectName(QStringLiteral("ReportDesigner"));
    FControl->SetUseHostStyle(true);
}

TVelReportDesignerControl::~TVelReportDesignerControl()
{
    // With a parent, that widget deletes the control, so a delete here is right only while it has
    // none.
    if (FControl && FControl->parentWidget() == nullptr)
        delete FControl.data();
}

velReport::TvelReportDesigner& TVelReportDesignerControl::Designer()
{
    // The QPointer turns null when the control is destroyed, so a late call ends in this exception
    // and not in a dangling access.
    if (!FControl)
        throw Core::EInvalidOperation("Der Berichtsdesigner ist nicht mehr vorhanden.");
    return *FControl;
}

QWidget* TVelReportDesignerControl::DesignerWidget() { return FControl.data(); }

void TVelReportDesignerControl::SetLayoutProfile(const std::string& AProfile) { Designer().SetLayoutProfile(AProfile); }

void TVelReportDesignerControl::SetLayoutFolder(const std::string& AFolder) { Designer().SetLayoutFolder(AFolder); }

void TVelReportDesignerControl::ShowDesigner() { Designer().ShowDesigner(); }

void TVelReportDesignerControl::SetReportStore(std::shared_ptr<velReport::IvrReportStore> AStore)
{
    Designer().SetReportStore(std::move(AStore));
}

void TVelReportDesignerControl::RegisterDataSource(std::shared_ptr<velReport::IvrDataSource> ASource)
{
    // A null source is dropped before Designer() is reached, so it does not throw even when the
    // control is gone.
    if (ASource)
        Designer().RegisterDataSource(ASource);
}

void TVelReportDesignerControl::UnregisterDataSource(const std::string& AName) { Designer().UnregisterDataSource(AName); }

void TVelReportDesignerControl::LoadFromStore(const std::string& AName) { Designer().LoadFromStore(AName); }

void TVelReportDesignerControl::SaveToStore(const std::string& AName) { Designer().SaveToStore(AName); }

void TVelReportDesignerControl::ShowPreview() { Designer().ShowPreview(); }

void TVelReportDesignerControl::Print() { Designer().Print(); }

void TVelReportDesignerControl::ExportPdf(const std::string& AFileName) { Designer().ExportPdf(AFileName); }

}
