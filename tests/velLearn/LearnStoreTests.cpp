/*
 * Tests TvlStore, which keeps models, examples, statistics, documents and metadata in one SQLite
 * file, either plain or encrypted with a key. Each test opens a store in a temporary folder of its
 * own and works through the public methods. Several also reach the same file from outside, with
 * the sqlite3 shell or a second connection, to check the German table layout or to provoke bad
 * rows, failing deletions and locks. The shell can read only a plain store, so the encrypted one
 * is decrypted to a copy first. A store that cannot be opened raises EvlError, while later
 * database failures arrive as Velmora::Core::Exception.
 */
#include "velLearn/LearnStore.h"

#include "LearnTestSupport.h"

#include <sqlite3.h>

using namespace velLearn;

namespace {

// Runs SQL in the sqlite3 shell and returns the rows, one per line with "|" between columns. Error
// text is folded into the output so that a failed status shows its cause. The SQL is put between
// double quotes, so strings inside it use single ones.
std::string LearnStoreSql(const std::filesystem::path& AFile, const std::string& ASql)
{
    int status = 0;
    const std::string output
        = LearnTest::RunLearnCommand("sqlite3 '" + AFile.string() + "' \"" + ASql + "\" 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    return output;
}

TEST(LearnStore, OpenCreatesFolderFileAndMeta)
{
    // Neither "a" nor "b" exists yet, so Open() has to create the whole chain of folders.
    const std::filesystem::path file = LearnTest::LearnTempFolder("store-new") / "a" / "b" / "lern.db";
    std::string created;
    {
        TvlStore store(file.string(), "");
        store.Open();
        EXPECT_TRUE(store.IsOpen());
        EXPECT_EQ(store.GetMeta("schema"), "1");
        EXPECT_EQ(store.GetMeta("format"), "velLearn/1");
        created = store.GetMeta("angelegt");
        // A UTC time with milliseconds, in the form YYYY-MM-DDTHH:MM:SS.mmmZ, has 10 + 1 + 12 + 1
        // = 24 characters.
        EXPECT_EQ(created.size(), 24u) << created;
        EXPECT_EQ(created.back(), 'Z');
        EXPECT_EQ(store.GetMeta("fehlt", "vorgabe"), "vorgabe");
    }
    TvlStore again(file.string(), "");
    again.Open();
    // Opening an existing store must keep its creation time and not write the meta rows anew.
    EXPECT_EQ(again.GetMeta("angelegt"), created);
    again.Close();
    // The sqlite3 shell reads the plain store with its German tables and columns.
    EXPECT_EQ(LearnStoreSql(file, "SELECT name FROM sqlite_master WHERE type IN ('table','index') "
                                  "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
        "beispiele\ndokumente\nix_beispiele_modell\nmeta\nmodelle\nstatistik\n");
    EXPECT_EQ(LearnStoreSql(file, "SELECT group_concat(name, ',') FROM pragma_table_info('beispiele')"),
        "id,modell,klasse,merkmale,gewicht,quelle,installation,zeit\n");
    EXPECT_EQ(LearnStoreSql(file, "SELECT group_concat(name, ',') FROM pragma_table_info('modelle')"),
        "name,version,basis_version,dimension,klassen,schritte,gewichte,geaendert\n");
    EXPECT_EQ(LearnStoreSql(file, "SELECT group_concat(name, ',') FROM pragma_table_info('statistik')"),
        "modell,klasse,vorhersagen,korrekturen\n");
    EXPECT_EQ(LearnStoreSql(file, "SELECT group_concat(name, ',') FROM pragma_table_info('dokumente')"),
        "art,schluessel,daten,version,geaendert\n");
    EXPECT_EQ(LearnStoreSql(file, "SELECT wert FROM meta WHERE schluessel = 'format'"), "velLearn/1\n");
}

TEST(LearnStore, EncryptedStoreHidesItsPagesAndRefusesAnotherKey)
{
    const std::filesystem::path folder = LearnTest::LearnTempFolder("store-enc");
    const std::filesystem::path file = folder / "lern.db";
    const std::string key = "7f3a9c0e5b2d4f6187a9c3e5f7091b2d4f6a8c0e2b4d6f8091a3c5e7f9b1d3e5";
    {
        TvlStore store(file.string(), key);
        store.Open();
        store.SetMeta("geheim", "Kennwort der Hilfe");
        store.AddHashedExample("m", "a", {{3, 1}}, 1, "test");
    }
    const std::string bytes = LearnTest::ReadLearnFile(file);
    // A plain SQLite file begins with these 16 bytes. The explicit length keeps the closing zero,
    // which is part of the header.
    EXPECT_EQ(bytes.find(std::string("SQLite format 3\0", 16)), std::string::npos);
    EXPECT_EQ(bytes.find("Kennwort der Hilfe"), std::string::npos);
    EXPECT_TRUE(TvlStore::LooksEncrypted(file.string()));

    // The empty key asks for a plain store and has to fail just like a wrong one.
    for (const std::string& wrong : {std::string("falsch"), std::string()}) {
        TvlStore store(file.string(), wrong);
        try {
            store.Open();
            ADD_FAILURE() << "opened with the wrong key";
        } catch (const EvlError& error) {
            const std::string message = error.what();
            // Only the fixed start of the message and the closing bracket are compared; the cause
            // between the brackets is left open.
            EXPECT_EQ(message.rfind("velLearn: Ablage kann nicht geöffnet werden (", 0), 0u) << message;
            EXPECT_EQ(message.back(), ')');
        }
        EXPECT_FALSE(store.IsOpen());
    }
    // The right key still works after two refused attempts, so these did not change the file.
    TvlStore store(file.string(), key);
    store.Open();
    EXPECT_EQ(store.GetMeta("geheim"), "Kennwort der Hilfe");
    store.Close();

    // The format's own decryption tool gives a file the sqlite3 shell reads.
    const std::string tool = VELMORA_SOURCE_DIR "/tests/tools/velmora_decrypt.py";
    const std::filesystem::path plain = folder / "plain.db";
    int status = 0;
    // The key goes to the tool through standard input. printf with '%s' adds no line break, which
    // would otherwise become part of what the tool reads.
    LearnTest::RunLearnCommand("printf '%s' '" + key + "' | python3 '" + tool + "' '" + file.string() + "' '"
            + plain.string() + "'",
        &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(LearnStoreSql(plain, "SELECT wert FROM meta WHERE schluessel = 'geheim'"), "Kennwort der Hilfe\n");
    // The feature with index 3 and value 1 is stored as the text "3=1".
    EXPECT_EQ(LearnStoreSql(plain, "SELECT klasse, merkmale, quelle FROM beispiele"), "a|3=1|test\n");
}

TEST(LearnStore, FileThatIsNoDatabaseFailsToOpen)
{
    const std::filesystem::path file = LearnTest::LearnTempFolder("store-junk") / "lern.db";
    // SQLite does not read a file when it merely opens the handle, so Open() has to touch the
    // content to notice this, instead of leaving the error to the first query.
    LearnTest::WriteLearnFile(file, std::string(8192, 'x'));
    TvlStore store(file.string(), "");
    EXPECT_THROW(store.Open(), EvlError);
    EXPECT_FALSE(store.IsOpen());
}

TEST(LearnStore, LooksEncryptedByTheFirstSixteenBytes)
{
    const std::filesystem::path folder = LearnTest::LearnTempFolder("store-looks");
    // One byte less than the header: too short to judge, and so not reported as encrypted.
    LearnTest::WriteLearnFile(folder / "short", std::string(15, 'x'));
    LearnTest::WriteLearnFile(folder / "other", std::string(16, 'x'));
    {
        TvlStore plain((folder / "plain.db").string(), "");
        plain.Open();
    }
    EXPECT_FALSE(TvlStore::LooksEncrypted((folder / "missing").string()));
    EXPECT_FALSE(TvlStore::LooksEncrypted((folder / "short").string()));
    EXPECT_FALSE(TvlStore::LooksEncrypted((folder / "plain.db").string()));
    // True means only that there are at least 16 bytes and that they are not the SQLite header.
    // Sixteen times 'x' is enough, so the answer is no proof of an encrypted store.
    EXPECT_TRUE(TvlStore::LooksEncrypted((folder / "other").string()));
}

TEST(LearnStore, ModelsKeepTheirBaseVersion)
{
    TvlStore store((LearnTest::LearnTempFolder("store-models") / "lern.db").string(), "");
    store.Open();
    EXPECT_EQ(store.LoadModel("m"), nullptr);
    TvlClassifier model(65536, 0);
    model.Learn({MakeFeature("x", 1)}, "a", 1);
    model.Learn({MakeFeature("x", 1)}, "b", 1);
    store.SaveModel(model, "m", "velLearn/1");
    // Saving with an empty base version keeps the one already recorded instead of clearing it.
    store.SaveModel(model, "m", "");
    EXPECT_EQ(store.BaseVersion("m"), "velLearn/1");
    store.SaveModel(model, "alpha", "");
    // The names come back sorted, not in the order of saving; the next checks show that case
    // matters.
    EXPECT_EQ(store.ModelNames(), (std::vector<std::string>{"alpha", "m"}));
    EXPECT_TRUE(store.HasModel("m"));
    EXPECT_FALSE(store.HasModel("M"));
    std::unique_ptr<TvlClassifier> back = store.LoadModel("m");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ClassNames(), model.ClassNames());
    EXPECT_EQ(back->Steps(), 2);
    // Compared exactly, without a tolerance: the weights have to survive the store without
    // rounding.
    EXPECT_EQ(back->Predict({MakeFeature("x", 1)}).Confidence, model.Predict({MakeFeature("x", 1)}).Confidence);
}

TEST(LearnStore, ExamplesListAndReplay)
{
    TvlStore store((LearnTest::LearnTempFolder("store-examples") / "lern.db").string(), "");
    store.Open();
    store.SetInstallation("inst-1");
    TvlClassifier model(1000, 0);
    EXPECT_EQ(store.Replay("m", model, 2), 0);
    EXPECT_EQ(model.Steps(), 0);
    for (int i = 0; i < 5; ++i)
        store.AddExample("m", model,
            MakeExample({MakeFeature("w:" + std::to_string(i), 1)}, i % 2 ? "a" : "b", 1, "quelle" + std::to_string(i)));
    // Belongs to another model, so neither the count nor the lists for "m" may include it.
    store.AddHashedExample("other", "z", {{1, 1}}, 1, "");
    EXPECT_EQ(store.ExampleCount("m"), 5);
    // The limit takes the rows with the lowest ids, oldest first. The full list below must agree
    // with it on the second row.
    const std::vector<TvlExampleRow> two = store.Examples("m", 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0].Id, two[1].Id);
    EXPECT_EQ(two[0].Source, "quelle0");
    EXPECT_EQ(two[0].Installation, "inst-1");
    EXPECT_TRUE(two[0].TimeMs.has_value());
    // AddExample is given the model because its size is needed for hashing: the key "w:0" becomes
    // an index for 1000 slots.
    EXPECT_EQ(two[0].Features, (std::vector<TvlHashedFeature>{{HashFeatureKey("w:0", 1000), 1}}));
    const std::vector<TvlExampleRow> all = store.Examples("m", 0);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1].Id, two[1].Id);

    store.ClearExamples("m");
    for (int i = 0; i < 3; ++i)
        store.AddHashedExample("m", "k" + std::to_string(i), {{i, 1}}, 1, "");
    const double rate = model.LearningRate();
    EXPECT_EQ(store.Replay("m", model, 2), 3);
    // 3 examples times 2 rounds make 6 steps, while Replay returned just the 3. Since the count
    // started at 0, the five AddExample calls did not train the model.
    EXPECT_EQ(model.Steps(), 6);
    // Replay has to leave the learning rate as it found it.
    EXPECT_EQ(model.LearningRate(), rate);
}

TEST(LearnStore, MalformedFeatureTextFailsTheWholeList)
{
    const std::filesystem::path file = LearnTest::LearnTempFolder("store-bad") / "lern.db";
    TvlStore store(file.string(), "");
    store.Open();
    store.AddHashedExample("m", "a", {{1, 1}}, 1, "");
    store.AddHashedExample("m", "a", {{2, 1}}, 1, "");
    // Ids in a new table start at 1, so this hits the second row and leaves the first one valid.
    LearnStoreSql(file, "UPDATE beispiele SET merkmale = '3=abc' WHERE id = 2");
    // One bad row fails the whole call; the valid row is not returned on its own.
    EXPECT_THROW(store.Examples("m", 0), Velmora::Core::EConvertError);
    TvlClassifier model(1000, 0);
    const double rate = model.LearningRate();
    EXPECT_THROW(store.Replay("m", model, 1), Velmora::Core::EConvertError);
    // The rate has to be put back even when Replay is left by an exception, or later lessons would
    // use a changed one.
    EXPECT_EQ(model.LearningRate(), rate);
}

TEST(LearnStore, StatisticsAndDocuments)
{
    TvlStore store((LearnTest::LearnTempFolder("store-docs") / "lern.db").string(), "");
    store.Open();
    store.NotePrediction("m", "a", false);
    store.NotePrediction("m", "a", false);
    store.NotePrediction("m", "a", true);
    store.NotePrediction("m", "B", false);
    store.NotePrediction("n", "a", true);
    // A correction counts as a prediction too: three calls for "a", one of them true, give 3 and
    // 1. "B" precedes "a" because names are sorted by byte value, and the row for "n" stays out.
    EXPECT_EQ(store.Stats("m"), (std::vector<TvlClassStat>{{"B", 1, 0}, {"a", 3, 1}}));

    std::string bytes = "vorher";
    EXPECT_FALSE(store.GetDocument("pack", "de", bytes));
    EXPECT_TRUE(bytes.empty());
    store.PutDocument("pack", "de", std::string("eins\0", 5));
    // Replaces the first content under the same key and raises its version, which the shell reads
    // as 2 at the end.
    store.PutDocument("pack", "de", std::string("zwei\0\xFF", 6));
    store.PutDocument("pack", "en", "");
    EXPECT_TRUE(store.GetDocument("pack", "de", bytes));
    EXPECT_EQ(bytes, std::string("zwei\0\xFF", 6));
    // An empty document exists and returns true; only a missing one returns false.
    EXPECT_TRUE(store.GetDocument("pack", "en", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(store.ListDocuments("pack"), (std::vector<std::string>{"de", "en"}));
    store.DeleteDocument("pack", "en");
    EXPECT_EQ(store.ListDocuments("pack"), std::vector<std::string>{"de"});
    store.Close();
    EXPECT_EQ(LearnStoreSql(store.FileName(), "SELECT version FROM dokumente WHERE schluessel = 'de'"), "2\n");
}

TEST(LearnStore, DeleteModelIsAllOrNothing)
{
    const std::filesystem::path file = LearnTest::LearnTempFolder("store-delete") / "lern.db";
    TvlStore store(file.string(), "");
    store.Open();
    TvlClassifier model(1000, 0);
    store.SaveModel(model, "m", "");
    store.AddHashedExample("m", "a", {{1, 1}}, 1, "");
    store.NotePrediction("m", "a", false);
    // The last of the three deletions fails: nothing may be gone.
    LearnStoreSql(file, "CREATE TRIGGER keep_model BEFORE DELETE ON modelle BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    // RAISE(ABORT) undoes just the statement that failed. The examples and statistics deleted
    // before it come back only if DeleteModel rolls back its whole transaction.
    EXPECT_THROW(store.DeleteModel("m"), Velmora::Core::Exception);
    EXPECT_TRUE(store.HasModel("m"));
    EXPECT_EQ(store.ExampleCount("m"), 1);
    EXPECT_EQ(store.Stats("m").size(), 1u);
    // The shell can write here only if the failed call left no transaction open, and the same call
    // then has to succeed on the same store object.
    LearnStoreSql(file, "DROP TRIGGER keep_model");
    store.DeleteModel("m");
    EXPECT_FALSE(store.HasModel("m"));
    EXPECT_EQ(store.ExampleCount("m"), 0);
    EXPECT_TRUE(store.Stats("m").empty());
}

TEST(LearnStore, WaitsForAnotherConnectionThenFails)
{
    const std::filesystem::path file = LearnTest::LearnTempFolder("store-busy") / "lern.db";
    TvlStore store(file.string(), "");
    store.Open();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Takes the lock at once, without waiting for a first write, so the store's insert is certain
    // to meet it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        store.AddHashedExample("m", "a", {{1, 1}}, 1, "");
        ADD_FAILURE() << "wrote past a held lock";
    } catch (const Velmora::Core::Exception& error) {
        // This is SQLite's own text for SQLITE_BUSY, passed on unchanged.
        EXPECT_EQ(std::string(error.what()), "database is locked");
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same store object has to work again once the lock is gone. A count of 1 shows that the
    // failed attempt left no row behind.
    store.AddHashedExample("m", "a", {{1, 1}}, 1, "");
    EXPECT_EQ(store.ExampleCount("m"), 1);
}

}
