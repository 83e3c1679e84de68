// The designer frame's clipboard on a real X display (the window-manager tests' session:
// Xvfb and openbox, started by the program) with xclip as the other program: after xclip
// took the clipboard with plain text, "Einfügen" still pastes the objects of the frame's
// last copy, and a text xclip offers that is the frame's objects form is pasted from there.

#include "WmSession.h"

#include "velReport/Designer/MainFrame.h"
#include "velReport/Designer/Surface.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/Model.h"
#include "velReport/Storage/ReportStorage.h"

#include "velDockManager/Manager.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include "QtWindowWait.h"

// POSIX leaves this declaration to the program. The child gets the same environment, through which
// xclip finds its X display.
extern char** environ;

namespace {

// Starts xclip without waiting for it and returns its process id, or -1 if it could not be
// started. The caller has to stop the process and collect its status.
pid_t SpawnDesignerXclip(const std::vector<std::string>& AArguments)
{
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which outlive the call. The list has to end with
    // a null pointer, added after the loop.
    for (const std::string& argument : AArguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so an xclip that keeps running does not hold the
    // test's output open.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Shows a designer frame with one tall master data band to copy from and paste into, and manages
// the xclip process that plays the other program. Each test starts with a new frame and a new
// temporary folder.
class DesignerClipboardWm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so TearDown also has to work with a null Frame and
        // no xclip process.
        if (!WmSession::Available())
            GTEST_SKIP() << "no Xvfb or openbox";
        ASSERT_TRUE(Folder.isValid());
        Frame = std::make_unique<velReport::TvrDesignerFrame>();
        // Set before InitializeDesigner, so the frame works with the temporary profile folder from
        // its initialisation on.
        Frame->DockManager()->SetProfileDirectory(Folder.filePath("profiles").toStdString());
        Frame->InitializeDesigner();
        Frame->resize(1000, 700);
        Frame->show();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(Frame.get()));
        velReport::TvrPage* page = Frame->Report()->GetPage(0);
        // The loop doesn't stop at a match, so the last master data band of the page is used.
        for (int i = 0; i < page->Count(); ++i)
            if (page->GetBand(i)->Kind() == velReport::bkMasterData)
                Band = page->GetBand(i);
        ASSERT_NE(Band, nullptr);
        // Gives room for the added text, which reaches from 2000 to 7000, and for a pasted copy.
        Band->SetHeight(60000);
    }
    void TearDown() override
    {
        Frame.reset();
        // The check matters: kill with -1 would signal every process the user may signal. waitpid
        // then collects the child, so no zombie remains.
        if (XclipPid > 0) {
            kill(XclipPid, SIGTERM);
            int status = 0;
            waitpid(XclipPid, &status, 0);
        }
    }
    // xclip serves the file's text as the clipboard until it is stopped (-quiet keeps it in
    // the foreground).
    void OfferWithXclip(const std::string& AText)
    {
        const std::string file = Folder.filePath("offer.txt").toStdString();
        std::ofstream(file, std::ios::binary) << AText;
        XclipPid = SpawnDesignerXclip({"xclip", "-quiet", "-selection", "clipboard", "-i", file});
        ASSERT_GT(XclipPid, 0) << "xclip did not start";
        // The spawn returns before xclip owns the clipboard, so the text is polled until it
        // arrives. The ASSERT macros leave only this helper, not the test that called it.
        ASSERT_TRUE(WaitFor([&AText] { return QGuiApplication::clipboard()->text().toStdString() == AText; }));
    }
    velReport::TvrTextObject* AddText(const std::string& AText)
    {
        auto* text = Band->AddObject<velReport::TvrTextObject>();
        text->SetBounds(10000, 2000, 40000, 5000);
        text->SetText(AText);
        // The object was added directly to the model, so the frame has to be told about the
        // change.
        Frame->ModelChanged();
        return text;
    }

    QTemporaryDir Folder;
    std::unique_ptr<velReport::TvrDesignerFrame> Frame;
    // Points into the report of Frame and owns nothing, so it is valid only until Frame is reset.
    velReport::TvrBand* Band = nullptr;
    pid_t XclipPid = -1;
};

TEST_F(DesignerClipboardWm, PlainTextFromAnotherProgramLeavesTheOwnCopyToPaste)
{
    velReport::TvrTextObject* text = AddText("Kopiert im Designer");
    Frame->Surface().SetSelected(text);
    Frame->CopySelection();
    OfferWithXclip("nur Text von nebenan");
    // Makes sure of the starting point: the clipboard now holds text that isn't the objects form,
    // so the pasted object can only come from the frame's own copy.
    ASSERT_FALSE(velReport::TvrReportStorage::IsClipboardObjects(QGuiApplication::clipboard()->text().toStdString()));
    const int before = Band->Count();
    Frame->Action("miPaste")->trigger();
    ASSERT_EQ(Band->Count(), before + 1);
    // The pasted object is expected at the end of the band; the count checked before ensures that
    // there is one.
    auto* pasted = dynamic_cast<velReport::TvrTextObject*>(Band->GetObject(Band->Count() - 1));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->Text(), "Kopiert im Designer");
}

TEST_F(DesignerClipboardWm, ObjectsThatAnotherProgramOffersArePastedFromTheClipboard)
{
    // The objects form of another designer's copy, made here without touching the frame.
    velReport::TvrReport other;
    velReport::TvrBand* otherBand = other.AddPage()->AddBand(velReport::bkMasterData, 30000);
    auto* foreign = otherBand->AddObject<velReport::TvrTextObject>();
    foreign->SetText("Aus dem anderen Programm");
    const std::string objects = velReport::TvrReportStorage::ObjectsToClipboard({foreign});
    velReport::TvrTextObject* own = AddText("Eigene Kopie");
    Frame->Surface().SetSelected(own);
    // The frame now has a copy of its own, so the paste has two possible sources and the text of
    // the result tells which one was used.
    Frame->CopySelection();
    OfferWithXclip(objects);
    // The selection moves from the copied text to the band before pasting.
    Frame->Surface().SetSelected(Band);
    const std::vector<velReport::TvrObject*> pasted = Frame->PasteObjects();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(dynamic_cast<velReport::TvrTextObject*>(pasted[0])->Text(), "Aus dem anderen Programm");
}

} // namespace
