#include "Application/QuickSteps/QuickStepService.h"

#include "Mocks/MockCategoryRepository.h"
#include "Mocks/MockMailRepository.h"
#include "Mocks/MockOutlookFeatureRepository.h"
#include "Mocks/MockQuickStepRepository.h"
#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace Velmora::Application {
namespace {

using namespace Testing;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

const std::string QuickStepAccountId = "a0000000-0000-4000-8000-000000000001";
const std::string QuickStepMessageId = "e0000000-0000-4000-8000-000000000001";
const std::string WorkId = "c0000000-0000-4000-8000-000000000001";

TMailFolder Folder(const std::string& id, TMailFolderKind kind)
{
    TMailFolder f;
    f.Id = id;
    f.AccountId = QuickStepAccountId;
    f.Kind = kind;
    return f;
}

class QuickStepTest : public ::testing::Test {
public:
    void SetUp() override
    {
        FMessage.Id = QuickStepMessageId;
        FMessage.AccountId = QuickStepAccountId;
        FMessage.FolderId = "inbox";
        ON_CALL(*FMails, GetFolders(QuickStepAccountId)).WillByDefault([this] { return FFolders; });
        ON_CALL(*FMails, SetReadState(_, _)).WillByDefault([this](const TEntityId&, bool v) { Log("read=" + std::to_string(v)); });
        ON_CALL(*FMails, SetFlagState(_, _)).WillByDefault([this](const TEntityId&, bool v) { Log("flag=" + std::to_string(v)); });
        ON_CALL(*FMails, MoveMessage(_, _)).WillByDefault([this](const TEntityId&, const TEntityId& f) { Log("move=" + f); });
        ON_CALL(*FMails, SetCategories(_, _)).WillByDefault([this](const TEntityId&, const std::string& t) { Log("text=" + t); });
        ON_CALL(*FCategories, AssignToMessage(_, _)).WillByDefault([this](const TEntityId&, const TEntityId& c) {
            Log("assign=" + c);
        });
        TCategory work {WorkId, "Ärger", 0, ""};
        TCategory home {"c0000000-0000-4000-8000-000000000002", "Home", 0, ""};
        ON_CALL(*FCategories, GetCategories()).WillByDefault(Return(std::vector<TCategory> {home, work}));
        ON_CALL(*FCategories, GetMessageCategories(QuickStepMessageId)).WillByDefault(Return(std::vector<TCategory> {home, work}));
    }

    void Log(const std::string& AText) { FWrites.push_back(AText); }

    TQuickStepService Service() { return TQuickStepService(FQuickSteps, FCategories, FMails, FOutlook); }

    TQuickStepExecution RunAdvanced(const std::string& AJson)
    {
        TOutlookQuickStep step;
        step.AccountId = QuickStepAccountId;
        step.ActionsJson = AJson;
        return Service().Execute(step, FMessage);
    }

    std::shared_ptr<NiceMock<MockQuickStepRepository>> FQuickSteps = std::make_shared<NiceMock<MockQuickStepRepository>>();
    std::shared_ptr<NiceMock<MockCategoryRepository>> FCategories = std::make_shared<NiceMock<MockCategoryRepository>>();
    std::shared_ptr<NiceMock<MockMailRepository>> FMails = std::make_shared<NiceMock<MockMailRepository>>();
    std::shared_ptr<NiceMock<MockOutlookFeatureRepository>> FOutlook
        = std::make_shared<NiceMock<MockOutlookFeatureRepository>>();
    std::vector<TMailFolder> FFolders {Folder("inbox", mfkInbox), Folder("archive", mfkArchive),
        Folder("trash", mfkDeleted), Folder("archive-2", mfkArchive)};
    TMailMessage FMessage;
    std::vector<std::string> FWrites;
};

TEST_F(QuickStepTest, DependenciesExceptTheOutlookStoreAreRequired)
{
    EXPECT_THROW(TQuickStepService(nullptr, FCategories, FMails), Core::EArgumentNilException);
    EXPECT_THROW(TQuickStepService(FQuickSteps, nullptr, FMails), Core::EArgumentNilException);
    try {
        TQuickStepService(FQuickSteps, FCategories, nullptr);
        FAIL();
    } catch (const Core::EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), "QuickStep dependencies must not be nil.");
    }
    TQuickStepService withoutOutlook(FQuickSteps, FCategories, FMails);
    EXPECT_TRUE(withoutOutlook.GetAdvancedQuickSteps(QuickStepAccountId).empty());
}

TEST_F(QuickStepTest, SimpleQuickStepsWriteTheirStepsInOrder)
{
    const std::string text = "text=Home;Ärger";
    const struct {
        TQuickStepActionKind Kind;
        std::string CategoryId;
        std::vector<std::string> Writes;
    } cases[] = {
        {qsaMove, "", {"move=archive"}},
        {qsaCategorize, WorkId, {"assign=" + WorkId, text}},
        {qsaCategorize, "", {}},
        {qsaCategorize, "not-an-id", {}},
        {qsaMarkRead, "", {"read=1"}},
        {qsaMarkUnread, "", {"read=0"}},
        {qsaFlag, "", {"flag=1"}},
        {qsaClearFlag, "", {"flag=0"}},
        {qsaMoveAndMarkRead, "", {"read=1", "move=archive"}},
        {qsaForward, "", {}},
        {qsaArchive, "", {"move=archive"}},
        {qsaDelete, "", {"move=trash"}},
        {qsaMoveAndCategorize, WorkId, {"assign=" + WorkId, text, "move=archive"}},
        {qsaMoveCategorizeAndMarkRead, WorkId, {"assign=" + WorkId, text, "read=1", "move=archive"}},
    };
    for (const auto& c : cases) {
        FWrites.clear();
        FMessage.FolderId = "inbox";
        TQuickStep step;
        step.ActionKind = c.Kind;
        step.TargetFolderKind = mfkArchive;
        step.CategoryId = c.CategoryId;
        step.ForwardTo = "boss@example.org";
        const auto result = Service().Execute(step, FMessage);
        EXPECT_EQ(FWrites, c.Writes) << c.Kind;
        EXPECT_EQ(result.RequiresForward, c.Kind == qsaForward) << c.Kind;
        EXPECT_EQ(result.ForwardTo, c.Kind == qsaForward ? "boss@example.org" : "");
        if (!c.Writes.empty() && c.Writes.back().rfind("move=", 0) == 0) {
            EXPECT_EQ(FMessage.FolderId, c.Writes.back().substr(5));
        }
    }

    // A missing target folder: the move-and-mark-read step checks first and writes nothing.
    FFolders = {Folder("inbox", mfkInbox)};
    FWrites.clear();
    TQuickStep step;
    step.ActionKind = qsaMoveAndMarkRead;
    step.TargetFolderKind = mfkArchive;
    try {
        Service().Execute(step, FMessage);
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Der QuickStep-Zielordner wurde nicht gefunden.");
    }
    EXPECT_TRUE(FWrites.empty());
}

TEST_F(QuickStepTest, AdvancedQuickStepsRunTheirActionsInOrder)
{
    const auto result = RunAdvanced(R"([{"type":" MarkRead "},{"type":"flag"},{"type":"categorize","category":" ärger "},
        {"type":"forward","to":"a@example.org"},{"type":"move","folderKind":6},{"type":"forward","to":" b@example.org "}])");
    EXPECT_EQ(FWrites, (std::vector<std::string> {"read=1", "flag=1", "assign=" + WorkId, "text=Home;Ärger", "move=archive"}));
    EXPECT_TRUE(result.RequiresForward);
    EXPECT_EQ(result.ForwardTo, "b@example.org");
    EXPECT_TRUE(FMessage.IsRead);
    EXPECT_TRUE(FMessage.IsFlagged);
    EXPECT_EQ(FMessage.FolderId, "archive");

    FWrites.clear();
    RunAdvanced(R"([{"type":"markunread"},{"type":"clearflag"},{"type":"delete"}])");
    EXPECT_EQ(FWrites, (std::vector<std::string> {"read=0", "flag=0", "move=trash"}));
}

TEST_F(QuickStepTest, AdvancedQuickStepsAreValidatedBeforeAnythingIsWritten)
{
    const struct {
        const char* Json;
        const std::type_info& Kind;
        const char* Message;
    } cases[] = {
        {"not json", typeid(Core::EConvertError), "Ein mehrstufiger QuickStep benötigt ein JSON-Array mit Aktionen."},
        {R"({"type":"flag"})", typeid(Core::EConvertError), "Ein mehrstufiger QuickStep benötigt ein JSON-Array mit Aktionen."},
        {"[]", typeid(Core::EInvalidOperation), "Der QuickStep enthält keine Aktionen."},
        {R"([{"type":"flag"},"flag"])", typeid(Core::EConvertError), "QuickStep-Aktion 2 ist kein JSON-Objekt."},
        {R"([{"type":"markread"},{"type":" Explode "}])", typeid(Core::ENotSupportedException),
            "QuickStep-Aktion „explode“ wird nicht unterstützt."},
        {R"([{"Type":"flag"}])", typeid(Core::ENotSupportedException), "QuickStep-Aktion „“ wird nicht unterstützt."},
        {R"([{"type":"flag"},{"type":"move"}])", typeid(Core::EArgumentOutOfRangeException),
            "QuickStep-Aktion 2 enthält keinen gültigen Zielordnertyp."},
        {R"([{"type":"move","folderKind":9}])", typeid(Core::EArgumentOutOfRangeException),
            "QuickStep-Aktion 1 enthält keinen gültigen Zielordnertyp."},
        {R"([{"type":"move","folderKind":"6"}])", typeid(Core::EArgumentOutOfRangeException),
            "QuickStep-Aktion 1 enthält keinen gültigen Zielordnertyp."},
        {R"([{"type":"flag"},{"type":"move","folderKind":5}])", typeid(Core::EInvalidOperation),
            "Der QuickStep-Zielordner wurde nicht gefunden."},
        {R"([{"type":"categorize","category":"  "}])", typeid(Core::EArgumentException),
            "QuickStep-Aktion 1 enthält keine Kategorie."},
        {R"([{"type":"flag"},{"type":"categorize","category":"Travel"}])", typeid(Core::EInvalidOperation),
            "QuickStep-Kategorie „Travel“ wurde nicht gefunden."},
        {R"([{"type":"forward"}])", typeid(Core::EArgumentException),
            "QuickStep-Aktion 1 enthält keinen Weiterleitungsempfänger."},
    };
    for (const auto& c : cases) {
        FWrites.clear();
        try {
            RunAdvanced(c.Json);
            ADD_FAILURE() << c.Json;
        } catch (const Core::Exception& e) {
            EXPECT_EQ(typeid(e), c.Kind) << c.Json;
            EXPECT_STREQ(e.what(), c.Message) << c.Json;
        }
        EXPECT_TRUE(FWrites.empty()) << c.Json;
    }

    // A folder that archive and delete only look up when they run: the earlier actions stay.
    FFolders = {Folder("inbox", mfkInbox)};
    FWrites.clear();
    EXPECT_THROW(RunAdvanced(R"([{"type":"markread"},{"type":"delete"}])"), Core::EInvalidOperation);
    EXPECT_EQ(FWrites, (std::vector<std::string> {"read=1"}));
    EXPECT_TRUE(FMessage.IsRead);
}

TEST(QuickStepShortcut, Normalisation)
{
    const struct {
        const char* Text;
        bool Valid;
        const char* Canonical;
    } cases[] = {
        {"Strg + Umschalt + 3", true, "Ctrl+Shift+3"},
        {"3+shift+CONTROL", true, "Ctrl+Shift+3"},
        {"++ctrl++shift+9++", true, "Ctrl+Shift+9"},
        {"  ", true, ""},
        {"Ctrl+Alt+3", false, ""},
        {"Ctrl+Shift+0", false, ""},
        {"Ctrl+3", false, ""},
        {"Ctrl+Shift+3+4", false, ""},
        {"Ctrl+Ctrl+3", false, ""},
        {"Ctrl+Shift+33", false, ""},
        {"Ctrl+ +Shift+3", false, ""},
    };
    for (const auto& c : cases) {
        std::string canonical = "stale";
        EXPECT_EQ(TQuickStepService::TryNormalizeShortcut(c.Text, canonical), c.Valid) << c.Text;
        EXPECT_EQ(canonical, c.Canonical) << c.Text;
    }
}

TEST_F(QuickStepTest, ShortcutLookUpNeedsCtrlShiftWithoutAlt)
{
    TOutlookQuickStep first;
    first.Name = "first";
    first.Shortcut = "ctrl+shift+5";
    TOutlookQuickStep second = first;
    second.Name = "second";
    ON_CALL(*FOutlook, GetQuickSteps(QuickStepAccountId)).WillByDefault(Return(std::vector<TOutlookQuickStep> {first, second}));
    auto service = Service();
    TOutlookQuickStep found;
    EXPECT_TRUE(service.TryGetAdvancedQuickStepByShortcut(QuickStepAccountId, '5', true, true, false, found));
    EXPECT_EQ(found.Name, "first");
    EXPECT_FALSE(service.TryGetAdvancedQuickStepByShortcut(QuickStepAccountId, '5', true, true, true, found));
    EXPECT_FALSE(service.TryGetAdvancedQuickStepByShortcut(QuickStepAccountId, '5', true, false, false, found));
    EXPECT_FALSE(service.TryGetAdvancedQuickStepByShortcut(QuickStepAccountId, '0', true, true, false, found));
    EXPECT_FALSE(service.TryGetAdvancedQuickStepByShortcut(QuickStepAccountId, '4', true, true, false, found));
    EXPECT_EQ(found.Name, "");
}

}
}
