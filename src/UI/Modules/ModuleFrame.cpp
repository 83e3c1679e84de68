#include "UI/Modules/ModuleFrame.h"

#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QBoxLayout>

namespace Velmora::UI {

TVelModuleFrame::TVelModuleFrame(QWidget* AParent, const char* AObjectName, const char* ADesignClassName)
    : QWidget(AParent)
{
    setObjectName(QString::fromLatin1(AObjectName));
    SetDesignClassName(this, ADesignClassName);
    MarkAsFrame(this);
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    FRootLayout = new QWidget(this);
    FRootLayout->setObjectName(QStringLiteral("RootLayout"));
    auto* rootLayout = new QVBoxLayout(FRootLayout);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(FRootLayout);
}

TVelModuleFrame::~TVelModuleFrame() { EndWorkspace(); }

TVelModuleNavigationFrame* TVelModuleFrame::CreateModuleNavigation(QWidget* ASidebar, TVelmoraModule AModule)
{
    FModuleNavigation = new TVelModuleNavigationFrame(ASidebar);
    FModuleNavigation->SetActiveModule(AModule);
    FModuleNavigation->OnModuleSelected = [this](QObject*, TVelmoraModule ASelected) {
        if (OnModuleSelected)
            OnModuleSelected(this, ASelected);
    };
    if (auto* layout = qobject_cast<QBoxLayout*>(ASidebar->layout()))
        layout->addWidget(FModuleNavigation);
    return FModuleNavigation;
}

void TVelModuleFrame::StartWorkspace(QWidget* ASidebar, TVelWorkspaceConfig AConfig, std::function<void()> AArrange)
{
    FWorkspace = std::make_unique<TVelModuleWorkspace>(FRootLayout, ASidebar, FModuleNavigation, std::move(AConfig));
    FWorkspace->OnLayoutChanged = [this] {
        if (OnLayoutChanged)
            OnLayoutChanged(this);
    };
    FWorkspace->ArrangeSidebarLists = std::move(AArrange);
    FWorkspace->ConfigureDockWorkspace();
    FWorkspace->PlaceModuleNavigation();
    RegisterForm(this);
}

void TVelModuleFrame::EndWorkspace()
{
    FDestroying = true;
    if (FWorkspace)
        FWorkspace->BeginDestroy();
}

void TVelModuleFrame::SaveDockLayout()
{
    if (!FDestroying)
        FWorkspace->SaveDockLayout();
}

void TVelModuleFrame::ResetDockLayout()
{
    if (!FDestroying)
        FWorkspace->ResetDockLayout();
}

float TVelModuleFrame::SidebarWidth() const { return FWorkspace->SidebarWidth(); }

void TVelModuleFrame::RestoreSidebarWidth(int AWidth) { FWorkspace->RestoreSidebarWidth(AWidth); }

}
