#include "UI/Shell/ReportWindow.h"

#include "Application/Reporting/StandardReports.h"
#include "Infrastructure/Shell/ReportStore.h"
#include "UI/Views/UiLocalization.h"
#include "velReport/Data/DataSources.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/Frame.h"
#include "velReport/Storage/ReportStorage.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

TVelReportWindow::TVelReportWindow(QWidget* AParent)
    : QDialog(AParent)
    , FOpenModal([](QDialog* ADialog) { return ADialog->exec(); })
{
    setObjectName(QStringLiteral("VelReportManagerDialog"));
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    FTemplatesLabel = new QLabel(this);
    FTemplatesLabel->setObjectName(QStringLiteral("TemplatesLabel"));
    FTemplates = new QComboBox(this);
    FTemplates->setObjectName(QStringLiteral("TemplatesList"));
    FTemplates->setMinimumWidth(280);
    FTemplatesLabel->setBuddy(FTemplates);
    top->addWidget(FTemplatesLabel);
    top->addWidget(FTemplates);
    top->addStretch(1);
    layout->addLayout(top);
    FPreview = new velReport::TvrPreviewFrame(this);
    FPreview->setObjectName(QStringLiteral("ReportPreview"));
    layout->addWidget(FPreview, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    FCloseButton = new QPushButton(this);
    FCloseButton->setObjectName(QStringLiteral("CloseButton"));
    FCloseButton->setAutoDefault(false);
    bottom->addWidget(FCloseButton);
    layout->addLayout(bottom);
    connect(FCloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FTemplates, &QComboBox::currentIndexChanged, this, [this](int AIndex) { ShowTemplate(AIndex); });
    RefreshTexts();
}

TVelReportWindow::~TVelReportWindow()
{
    // The preview holds the report by pointer: it lets go before the report is freed.
    if (FPreview)
        FPreview->SetReport(nullptr);
}

void TVelReportWindow::RefreshTexts()
{
    setWindowTitle(QString::fromStdString(LocalizedText("reportWindow.title", "Berichte und Drucken")));
    FTemplatesLabel->setText(QString::fromStdString(LocalizedText("reportWindow.templates", "Vorlagen")) + QLatin1Char(':'));
    FCloseButton->setText(QString::fromStdString(LocalizedText("reportWindow.close", "Schließen")));
}

void TVelReportWindow::Configure(const std::string& AReportFolder, Application::TBrimvaleReportKind AKind,
    std::shared_ptr<velReport::TvrMemoryDataSource> AData)
{
    RefreshTexts();
    const Infrastructure::TBrimvaleReportStore store(AReportFolder);
    store.EnsureDefaultReports(Application::StandardReportText);
    std::vector<std::string> names;
    // The kind's standard template first, then its others in the store's order.
    const std::string standard = Application::StandardReportName(AKind);
    for (const std::string& name : store.ReportNames())
        if (Application::IsReportOfKind(name, AKind))
            names.insert(name == standard ? names.begin() : names.end(), name);
    FPreview->SetReport(nullptr);
    FReport.reset();
    FFolder = store.Directory();
    FData = std::move(AData);
    FNames = std::move(names);
    const QSignalBlocker block(FTemplates);
    FTemplates->clear();
    for (const std::string& name : FNames)
        FTemplates->addItem(QString::fromStdString(Application::ReportDisplayName(name)));
    FTemplates->setCurrentIndex(FNames.empty() ? -1 : 0);
    ShowTemplate(FTemplates->currentIndex());
}

void TVelReportWindow::ShowTemplate(int AIndex)
{
    FPreview->SetReport(nullptr);
    FReport.reset();
    if (AIndex < 0 || AIndex >= static_cast<int>(FNames.size()))
        return;
    std::string text;
    if (!Infrastructure::TBrimvaleReportStore(FFolder).ReadReport(FNames[static_cast<size_t>(AIndex)], text))
        return;
    FReport = velReport::TvrReportStorage::LoadFromString(text);
    if (FData)
        FReport->RegisterDataSource(FData);
    FPreview->SetReport(FReport.get());
    FPreview->Controller().Refresh();
}

void TVelReportWindow::OpenPreparedModal(const std::function<void()>& APrepare)
{
    APrepare();
    FOpenModal(this);
}

}
