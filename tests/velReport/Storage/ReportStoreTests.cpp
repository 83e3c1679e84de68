// Saving to and loading from the application's report store (its "*.vrp" files).

#include "velReport/Storage/ReportStorage.h"

#include "Infrastructure/Shell/ReportStore.h"

#include "../Objects/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace velReport;
using namespace velReportTest;

namespace {

// The application's store behind the report suite's store interface, as the host sets it.
class StoreOnFolder : public IvrReportStore {
public:
    explicit StoreOnFolder(const std::string& AFolder) : FStore(AFolder) {}
    bool ReadReport(const std::string& AName, std::string& AText) override { return FStore.ReadReport(AName, AText); }
    void WriteReport(const std::string& AName, const std::string& AText) override { FStore.WriteReport(AName, AText); }
    std::vector<std::string> ReportNames() override { return FStore.ReportNames(); }

private:
    Velmora::Infrastructure::TBrimvaleReportStore FStore;
};

struct StoreReset {
    // Runs on every way out of the test, an early return by ASSERT included, so that no later test
    // finds this store still set.
    ~StoreReset() { TvrReportStorage::SetStore(nullptr); }
};

}

TEST(ReportStorageStore, ReportsGoThroughTheStoresFilesAndBasesAreStoreNames)
{
    TempFolder folder;
    // Declared after the folder and therefore destroyed before it: the store is unset while its
    // directory still exists.
    StoreReset reset;
    TvrReportStorage::SetStore(std::make_shared<StoreOnFolder>(folder.Path()));
    std::unique_ptr<TvrReport> base = TvrReport::CreateDefault();
    base->SetTitle("Rechnung");
    TvrReportStorage::SaveToStore(*base, "mail--standard");
    ASSERT_TRUE(std::filesystem::exists(folder.File("mail--standard.vrp")));

    std::unique_ptr<TvrReport> loaded = TvrReportStorage::LoadFromStore("mail--standard");
    EXPECT_EQ(loaded->Title(), "Rechnung");
    // The file holds exactly the text that SaveToString gives for the loaded report; the store
    // adds nothing to it.
    EXPECT_EQ(TvrReportStorage::SaveToString(*loaded), ReadWholeFile(folder.File("mail--standard.vrp")));

    // A report derived from a store report names its base by store name.
    loaded->MarkAllInherited("mail--standard");
    // The loaded report still carries the id of its base. The derived one needs its own before it
    // is saved under a second name.
    loaded->NewIdentity();
    TvrReportStorage::SaveToStore(*loaded, "mail--eigen");
    int status = 0;
    EXPECT_EQ(RunPeer("jq -c .base " + folder.File("mail--eigen.vrp"), status), R"({"file":"mail--standard"})" "\n");
    std::unique_ptr<TvrReport> derived = TvrReportStorage::LoadFromStore("mail--eigen");
    EXPECT_EQ(derived->BaseFile, "mail--standard");
    // The file names its base only by store name, yet the loaded page is marked as inherited.
    EXPECT_TRUE(derived->GetPage(0)->IsInherited());

    std::string refusal;
    // Catches std::exception, so the test pins the message but not the exception's type.
    try {
        TvrReportStorage::SaveToStore(*base, "../weg");
    } catch (const std::exception& e) {
        refusal = e.what();
    }
    EXPECT_EQ(refusal, "Ungültiger Berichtsname \"../weg\".");
    // The name points one level above the store's folder, so that is where a file would have
    // appeared.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/../weg.vrp"));
}
