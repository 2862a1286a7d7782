/*
 * Checks how a typed key-value store keeps its entries in a JSON file: which forms they take, what
 * happens to content it cannot read, and when it saves. Most tests write through one store and
 * then look at the file itself or open a second store on it, so that values come from disk and not
 * from memory. A save happens on flush, on a writer thread some time after a change, or in the
 * destructor; a long delay in the constructor keeps the writer thread out of a test. The last test
 * kills child processes in the middle of saving.
 */
#include "core/foundation/defaults_store.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/foundation/log.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

using nlohmann::json;
using testing::TempDir;
using testing::modeOf;
using testing::readFile;
using testing::writeFile;

// Gives each test its own folder and collects log lines, so tests can check both what was reported
// and that nothing was.
class DefaultsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLogSinkForTesting([this](std::string_view line) { logged.emplace_back(line); });
    }
    // The sink holds a pointer to this fixture. It is cleared here, before the members are
    // destroyed, or a later log line would write into a dead vector.
    void TearDown() override { setLogSinkForTesting({}); }
    // The "tocka" folder is not made here: tests that need it beforehand create it, and in the
    // others the store has to make it when saving.
    std::filesystem::path file() const { return dir / "tocka" / "defaults.json"; }
    json fileJson() const { return json::parse(readFile(file())); }

    TempDir dir;
    std::vector<std::string> logged;
};

// The length is given because the first byte is zero and would end a C string at once. The literal
// is split since "abc" are hex digits and would be read as part of \xff.
const std::string kBinary("\x00\x01\xfe\xff" "abc", 7);

TEST_F(DefaultsStoreTest, EveryTypeSurvivesTheFile) {
    {
        // The inner block ends this store before the next one opens the file, so the two never
        // overlap.
        DefaultsStore store(file());
        store.setData("bytes", kBinary);
        store.setData("empty", "");
        store.setData("prefs.v1", R"({"enabled": true, "volume": 0.5, "list": [1, 2]})");
        store.setString("text", "grüß \"dich\"\n");
        // This value does not fit in 32 bits.
        store.setInteger("count", -9'000'000'000'000);
        store.setDouble("ratio", 0.1);
        store.setBool("flag", false);
        // A quarter second is exact in binary, so the date can be compared with == even after
        // conversion to another starting point and back.
        store.setDate("when", 1'700'000'000.25);
        store.setString("gone", "soon");
        store.remove("gone");
        ASSERT_TRUE(store.flush());
    }
    DefaultsStore store(file());
    EXPECT_EQ(store.getData("bytes"), kBinary);
    EXPECT_EQ(store.getData("empty"), "");
    // Data holding a JSON object reads back as the compact encoding of that value.
    EXPECT_EQ(store.getData("prefs.v1"), R"({"enabled":true,"list":[1,2],"volume":0.5})");
    EXPECT_EQ(store.getString("text"), "grüß \"dich\"\n");
    EXPECT_EQ(store.getInteger("count"), -9'000'000'000'000);
    EXPECT_EQ(store.getDouble("ratio"), 0.1);
    EXPECT_EQ(store.getBool("flag"), false);
    EXPECT_EQ(store.getDate("when"), 1'700'000'000.25);
    EXPECT_FALSE(store.contains("gone"));

    // A value of another type reads as none.
    EXPECT_FALSE(store.getString("count"));
    // Numbers are not converted in either direction: a double is not read as an integer, nor an
    // integer as a double.
    EXPECT_FALSE(store.getInteger("ratio"));
    EXPECT_FALSE(store.getDouble("count"));
    EXPECT_FALSE(store.getDate("ratio"));
    EXPECT_FALSE(store.getData("text"));
    EXPECT_FALSE(store.getBool("missing"));
}

TEST_F(DefaultsStoreTest, FileIsTaggedJsonThatPeopleCanRead) {
    {
        DefaultsStore store(file());
        store.setData("prefs.v1", R"({"soundEnabled":true})");
        store.setData("list", "[1,2]");
        // The two bytes "42" become "NDI=" in base64. Stored as json they would look like a number
        // that somebody had set.
        store.setData("number", "42"); // JSON, but neither object nor array: stays data
        store.setData("bytes", kBinary);
        // The file counts seconds from the reference date, so the number given here appears in it
        // unchanged.
        store.setDate("clickReport.lastReportAt", fromReferenceDate(86400.5));
        store.setInteger("clickReport.pending", 5);
        store.setBool("b", true);
        store.setDouble("d", 0.5);
        store.setString("s", "x");
        ASSERT_TRUE(store.flush());
    }
    // Parsed values are compared, so key order and spacing in the file do not matter. Each entry
    // is an object with one key, which names the type.
    EXPECT_EQ(fileJson(), json::parse(R"({
        "prefs.v1": {"json": {"soundEnabled": true}},
        "list": {"json": [1, 2]},
        "number": {"data": "NDI="},
        "bytes": {"data": "AAH+/2FiYw=="},
        "clickReport.lastReportAt": {"date": 86400.5},
        "clickReport.pending": {"integer": 5},
        "b": {"bool": true},
        "d": {"double": 0.5},
        "s": {"string": "x"}
    })"));
    // Only the owner may read or write the file, and only the owner may enter its folder.
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(file().parent_path()), 0700u);
}

TEST_F(DefaultsStoreTest, EntriesWeCannotReadAreWrittenBackUnchanged) {
    std::filesystem::create_directories(file().parent_path());
    // Five ways to be unreadable: an unknown tag, a fraction under integer, text that is not
    // base64, a value without a tag, and two tags at once.
    const json unknown = {
        {"future", {{"color", {{"r", 1}}}}},
        {"oddInteger", {{"integer", 1.5}}},
        {"badData", {{"data", "not base64!"}}},
        {"plain", 7},
        {"twoTags", {{"string", "a"}, {"bool", true}}},
    };
    writeFile(file(), unknown.dump());
    {
        DefaultsStore store(file());
        // The key counts as present although no getter can read it.
        EXPECT_TRUE(store.contains("future"));
        EXPECT_FALSE(store.getInteger("oddInteger"));
        EXPECT_FALSE(store.getData("badData"));
        // A new key gives the store something to save, so the old entries go through a real
        // rewrite.
        store.setInteger("new", 1);
        ASSERT_TRUE(store.flush());
    }
    json expected = unknown;
    expected["new"] = {{"integer", 1}};
    EXPECT_EQ(fileJson(), expected);
    // Single odd entries are kept quietly; only a file that is unreadable as a whole is reported.
    EXPECT_TRUE(logged.empty());
}

TEST_F(DefaultsStoreTest, AWholeNumberWrittenAsADecimalReadsAsAnInteger) {
    std::filesystem::create_directories(file().parent_path());
    writeFile(file(), R"({"edited": {"integer": 15.0}, "half": {"integer": 15.5}})");
    DefaultsStore store(file());
    EXPECT_EQ(store.getInteger("edited"), 15);
    EXPECT_EQ(store.getInteger("half"), std::nullopt);
}

TEST_F(DefaultsStoreTest, UnreadableFileIsMovedAsideNeverOverwritten) {
    std::filesystem::create_directories(file().parent_path());
    // The name holds a UTC time down to the second; the optional number at the end tells apart
    // files moved within the same second.
    const std::regex aside(R"(defaults\.json\.unreadable-\d{8}T\d{6}Z(-\d+)?)");
    // The first is not JSON at all; the second is valid JSON, but its top level is not an object.
    std::vector<std::string> contents = {"{not json", "[1, 2]"};
    for (const std::string& text : contents) {
        writeFile(file(), text);
        DefaultsStore store(file());
        EXPECT_FALSE(store.contains("anything"));
        store.setBool("fresh", true);
        ASSERT_TRUE(store.flush());
    }
    // Both unreadable files are kept (even when moved aside within the same second).
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(file().parent_path())) {
        std::string name = e.path().filename().string();
        if (name == "defaults.json") continue;
        EXPECT_TRUE(std::regex_match(name, aside)) << name;
        kept.push_back(readFile(e.path()));
    }
    // Directory order is unspecified, so sort first; '[' comes before '{'.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"[1, 2]", "{not json"}));
    ASSERT_EQ(logged.size(), 2u);
    // Only the start of the message is compared, because the new name depends on the time.
    EXPECT_NE(logged[0].find("tocka: user defaults file was unreadable; moved it to "), std::string::npos);
    EXPECT_EQ(fileJson(), json::parse(R"({"fresh": {"bool": true}})"));
}

TEST_F(DefaultsStoreTest, DebouncedSaveAndDestructorSave) {
    {
        // A short delay, so the writer thread acts soon. The loop below waits up to 500 * 10 ms =
        // 5 seconds, which leaves room for a slow machine.
        DefaultsStore store(file(), 0.02);
        store.setInteger("n", 1);
        // The writer thread saves on its own shortly after the change.
        for (int i = 0; i < 500 && !std::filesystem::exists(file()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(file()));
        EXPECT_EQ(fileJson()["n"], json({{"integer", 1}}));
    }
    {
        DefaultsStore store(file(), 3600); // never due: only the destructor saves
        store.setInteger("n", 2);
    }
    EXPECT_EQ(DefaultsStore(file()).getInteger("n"), 2);
}

TEST_F(DefaultsStoreTest, FailedSaveStaysDirtyAndRetries) {
    // A plain file under the folder's name makes it impossible to create the folder, so the save
    // fails, even for root.
    writeFile(dir / "tocka", "a file where the folder should be");
    // With the long delay the writer thread makes no attempt of its own, which would add a second
    // log line.
    DefaultsStore store(file(), 3600);
    store.setString("k", "v");
    EXPECT_FALSE(store.flush());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("tocka: could not save the user defaults: "), std::string::npos) << logged[0];

    std::filesystem::remove(dir / "tocka");
    EXPECT_TRUE(store.flush()); // nothing changed since, and still it writes
    EXPECT_EQ(fileJson(), json::parse(R"({"k": {"string": "v"}})"));
}

TEST_F(DefaultsStoreTest, ManyThreadsCountWithoutLoss) {
    // The tiny delay makes the writer thread save while the other threads are still changing the
    // value.
    DefaultsStore store(file(), 0.001);
    std::mutex m; // the read-modify-write is the caller's to guard, as the click queue does
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                std::lock_guard g(m);
                // The lock has to span both calls: two threads that both read 7 would both write
                // 8, and one count would be lost. The first read finds no key and starts from 0.
                store.setInteger("n", store.getInteger("n").value_or(0) + 1);
            }
        });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(DefaultsStore(file()).getInteger("n"), 2000);
}

// A process killed while saving leaves the old file or the new one, never a torn one.
TEST_F(DefaultsStoreTest, KillDuringWriteLeavesOldOrNewFile) {
    // 200 keys with 2000 characters of filler make a file of over 400,000 bytes, so a save takes
    // long enough for a kill to land inside it.
    constexpr int kKeys = 200;
    const std::string filler(2000, 'x');
    auto fill = [&](DefaultsStore& store, std::int64_t round) {
        for (int k = 0; k < kKeys; ++k) {
            store.setInteger("round." + std::to_string(k), round);
            store.setString("text." + std::to_string(k), filler + std::to_string(round));
        }
    };
    // Every save holds one round in all its keys; a torn file would not parse, would miss keys
    // or would mix rounds. Gives the round, or none.
    auto roundInFile = [&]() -> std::optional<std::int64_t> {
        // With exceptions turned off, a broken document gives a discarded value, which is not an
        // object and fails the next check.
        json doc = json::parse(readFile(file()), nullptr, false);
        if (!doc.is_object() || doc.size() != std::size_t(2 * kKeys)) return std::nullopt;
        // Asking for a missing key yields null, and get then throws; the catch turns that into
        // "none" like the other failures.
        try {
            std::int64_t round = doc["round.0"]["integer"].get<std::int64_t>();
            for (int k = 0; k < kKeys; ++k)
                if (doc["round." + std::to_string(k)]["integer"].get<std::int64_t>() != round ||
                    doc["text." + std::to_string(k)]["string"].get<std::string>() != filler + std::to_string(round))
                    return std::nullopt;
            return round;
        } catch (const json::exception&) {
            return std::nullopt;
        }
    };
    {
        // This store is closed before the first fork. fork copies only the calling thread, so a
        // lock held by a writer thread at that moment would stay locked in the child.
        DefaultsStore store(file());
        fill(store, 0);
        ASSERT_TRUE(store.flush());
    }
    // A fixed seed gives the same series of delays in each run, though not the same moment within
    // a save.
    std::mt19937 rng(12345);
    std::int64_t last = 0;
    std::set<std::int64_t> seen;
    for (int attempt = 0; attempt < 6; ++attempt) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The long delay matters: a save by the writer thread during fill would put two rounds
            // into one file. Only flush saves here.
            DefaultsStore store(file(), 3600);
            // The loop has no end, so the child never returns into the test framework; only the
            // signal stops it. Rounds start at 1,000,000 for the first child and 2,000,000 for the
            // second, so later children write higher numbers.
            for (std::int64_t round = std::int64_t(attempt + 1) * 1'000'000;; ++round) {
                fill(store, round);
                store.flush();
            }
        }
        // Readers see whole saves only, until the child has saved at least once and then dies
        // at a random moment of its loop.
        const std::int64_t firstRound = std::int64_t(attempt + 1) * 1'000'000;
        const auto start = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> killAt;
        bool whole = true;
        // The kill time is set only after a save by this child was seen. The 20 seconds end the
        // wait if that does not happen.
        while (whole && (!killAt || std::chrono::steady_clock::now() < *killAt) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            auto round = roundInFile();
            // A file can be complete and still be wrong: a round lower than one already read would
            // mean that old content came back.
            whole = round && *round >= last;
            if (!round) break;
            last = *round;
            seen.insert(*round);
            if (!killAt && *round >= firstRound)
                killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(rng() % 50);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked after the kill and waitpid, so a failure here leaves no child running.
        ASSERT_TRUE(whole) << "a reader saw a torn file in attempt " << attempt;
        // Confirms that the signal ended the child, and not a crash-free exit of its own.
        ASSERT_TRUE(WIFSIGNALED(status));
        auto round = roundInFile();
        ASSERT_TRUE(round) << "torn file after the kill in attempt " << attempt;
        EXPECT_GE(*round, last); // the old content or something newer, never older
        last = *round;
        seen.insert(*round);
    }
    // Round 0 and one round from each of the six children make 7.
    EXPECT_GE(seen.size(), 7u); // every child really rewrote the file while we watched
}

} // namespace
} // namespace tocka
