/*
 * Gives each test a fresh designer frame that is built but not yet started, with its surroundings
 * replaced by parts the test controls. SetUp registers the store, builds the frame and installs
 * the file chooser; the test may then place files in the profile folder, and Start() initializes
 * the designer with them. File dialogs are played by two lists: Requests records what was asked,
 * and Answers supplies the paths in order. Results are read back from the messages panel as plain
 * lines.
 */
#pragma once

// The designer frame under test: started in a profile folder of its own, with a scripted
// file chooser, an in-memory report store and the log's lines without their time stamps.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Designer/MainFrame.h"
#include "velReport/Designer/MessagesFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Storage/ReportStorage.h"

#include "velDockManager/Manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velReport::FrameTesting {

class TMemoryReportStore : public IvrReportStore {
public:
    // For an unknown name the result is false and AText keeps its old value.
    bool ReadReport(const std::string& AName, std::string& AText) override
    {
        const auto it = Reports.find(AName);
        if (it == Reports.end())
            return false;
        AText = it->second;
        return true;
    }
    void WriteReport(const std::string& AName, const std::string& AText) override { Reports[AName] = AText; }
    // The names come out sorted, since the map is ordered by key.
    std::vector<std::string> ReportNames() override
    {
        std::vector<std::string> names;
        for (const auto& [name, text] : Reports)
            names.push_back(name);
        return names;
    }
    std::map<std::string, std::string> Reports;
};

class DesignerFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }

    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        Store = std::make_shared<TMemoryReportStore>();
        TvrReportStorage::SetStore(Store);
        Frame = std::make_unique<TvrDesignerFrame>();
        Frame->DockManager()->SetProfileDirectory(ProfileFolder());
        // With no answer left it returns an empty path, which stands for a cancelled dialog. Each
        // answer serves one dialog.
        Frame->SetFileChooser([this](const TvrDesignerFileRequest& ARequest) {
            Requests.push_back(ARequest);
            if (Answers.empty())
                return std::string();
            std::string answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
        Frame->resize(1280, 800);
    }

    // The frame goes first, while its store is still registered. Objects released with
    // deleteLater() would otherwise wait for an event loop, so their deletion is forced here.
    // Tests may call this and SetUp() again to get a new frame.
    void TearDown() override
    {
        Frame.reset();
        TvrReportStorage::SetStore(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Start()
    {
        Frame->InitializeDesigner();
    }

    std::string ProfileFolder() const { return Folder.filePath("profiles").toStdString(); }
    std::string Path(const std::string& AName) const { return Folder.filePath(QString::fromStdString(AName)).toStdString(); }

    // The log's lines without their "hh:mm:ss  " stamps.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> lines;
        // Each stamp takes ten characters, eight for the time and two spaces, so mid(10) leaves
        // the message. Indentation of the message itself, as in "  Hinweis: …", is kept.
        const QStringList all = Frame->MessagesFrame()->toPlainText().split('\n', Qt::SkipEmptyParts);
        for (const QString& line : all)
            lines.push_back(line.mid(10).toStdString());
        return lines;
    }
    std::string LastLog() const
    {
        const std::vector<std::string> lines = Logged();
        return lines.empty() ? std::string() : lines.back();
    }
    // Searches all lines since the frame was built, not just the latest, so an earlier step's
    // message can satisfy it too.
    bool HasLogStartingWith(const std::string& APrefix) const
    {
        for (const std::string& line : Logged())
            if (line.rfind(APrefix, 0) == 0)
                return true;
        return false;
    }
    std::string Status() const { return Frame->StatusLabel()->text().toStdString(); }

    QTemporaryDir Folder;
    std::shared_ptr<TMemoryReportStore> Store;
    std::unique_ptr<TvrDesignerFrame> Frame;
    std::vector<TvrDesignerFileRequest> Requests;
    std::deque<std::string> Answers;
};

} // namespace velReport::FrameTesting
