/*
 * Checks how an edit to a settings file is recorded and how that record later decides the undo. A
 * record holds the path, an optional copy, a fingerprint of the text written and the date, and is
 * stored as JSON. The planner compares it with the expected path, the present text and whether the
 * copy exists. A record whose paths do not fit gets a reason and, in these cases, leads to neither
 * a restore nor the trash.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/agent/hook_backup.h"

namespace tocka {
namespace {

using Kind = HookUndoPlan::Kind;

const std::string kFile = "/home/u/.claude/settings.json";
// Must stay below kFile, since globals in one source file are initialised in order of definition.
const std::string kBackup = kFile + ".tocka-backup-20250304-050607";
constexpr Date kEditDate = 1741064767.0; // 2025-03-04 05:06:07 UTC

TEST(HookBackupRecord, BackupNames) {
    struct Case {
        Date date;
        const char* stamp;
    };
    // The stamp takes the whole second at or before the date: -0.5 becomes -1, the last second of
    // 1969, where cutting toward zero would give 19700101-000000.
    const Case cases[] = {
        {kEditDate, "20250304-050607"},
        {kEditDate + 0.999, "20250304-050607"}, // fractions are dropped, not rounded
        {1709251199.0, "20240229-235959"},      // leap day, last second
        {0.0, "19700101-000000"},
        {-0.5, "19691231-235959"},
        {253402300800.0, "99991231-235959"},    // past the year 9999 is held there
    };
    for (const auto& c : cases)
        EXPECT_EQ(HookBackupRecord::backupPathFor("/a/settings.json", c.date), std::string("/a/settings.json.tocka-backup-") + c.stamp)
            << c.date;
}

// A fingerprint ends in the byte count, so "abc" ends in -3. The part before the dash must depend
// on byte order, as "ab" and "ba" have equal lengths.
TEST(HookBackupRecord, Fingerprints) {
    EXPECT_EQ(HookBackupRecord::fingerprint(""), "cbf29ce484222325-0");
    EXPECT_EQ(HookBackupRecord::fingerprint("abc"), "e71fa2190541574b-3");
    EXPECT_NE(HookBackupRecord::fingerprint("{}"), HookBackupRecord::fingerprint("{}\n"));
    EXPECT_NE(HookBackupRecord::fingerprint("ab"), HookBackupRecord::fingerprint("ba"));
}

TEST(HookBackupRecord, StoredForm) {
    const HookBackupRecord withCopy{kFile, kBackup, "e71fa2190541574b-3", kEditDate};
    const HookBackupRecord created{kFile, std::nullopt, "cbf29ce484222325-0", kEditDate + 0.25};
    const nlohmann::json encoded = withCopy.toJson();
    // The stored date is 978307200 seconds lower than Date, so 1741064767 is stored as 762757567
    // and reading must add the difference back.
    EXPECT_EQ(encoded, (nlohmann::json{{"path", kFile},
                                       {"backupPath", kBackup},
                                       {"writtenFingerprint", "e71fa2190541574b-3"},
                                       {"date", kEditDate - 978307200.0}}));
    EXPECT_FALSE(created.toJson().contains("backupPath"));
    // The quarter second in created must survive printing and parsing; it is exact in binary, so
    // plain equality works.
    for (const auto& record : {withCopy, created})
        EXPECT_EQ(HookBackupRecord::fromJson(nlohmann::json::parse(record.toJson().dump())), record);

    struct Case {
        const char* name;
        nlohmann::json json;
    };
    // backupPath may be absent, but a wrong type there still rejects the record. Read as absent,
    // it would look like the record of a file tocka created, which the planner may trash.
    const Case broken[] = {
        {"not an object", nlohmann::json::array()},
        {"no path", {{"writtenFingerprint", "x"}, {"date", 1}}},
        {"no fingerprint", {{"path", "p"}, {"date", 1}}},
        {"no date", {{"path", "p"}, {"writtenFingerprint", "x"}}},
        {"date as text", {{"path", "p"}, {"writtenFingerprint", "x"}, {"date", "2025"}}},
        {"path as number", {{"path", 1}, {"writtenFingerprint", "x"}, {"date", 1}}},
        {"backup path as number", {{"path", "p"}, {"backupPath", 2}, {"writtenFingerprint", "x"}, {"date", 1}}},
    };
    for (const auto& c : broken) {
        std::string error;
        EXPECT_EQ(HookBackupRecord::fromJson(c.json, &error), std::nullopt) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // A whole number of seconds decodes as well as a fraction.
    EXPECT_EQ(HookBackupRecord::fromJson({{"path", "p"}, {"writtenFingerprint", "x"}, {"date", 10}})->date,
              978307210.0);
}

TEST(HookUndoPlanner, Plans) {
    const std::string written = "{\"hooks\" : {}}\n";
    const std::string fingerprint = HookBackupRecord::fingerprint(written);
    const HookBackupRecord withCopy{kFile, kBackup, fingerprint, kEditDate};
    const HookBackupRecord created{kFile, std::nullopt, fingerprint, kEditDate};
    const std::string edited = written + "\n";
    struct Case {
        const char* name;
        HookBackupRecord record;
        std::optional<std::string> current;
        bool backupExists;
        HookUndoPlan expected;
        bool distrusted = false;
    };
    // A missing file gives the plan nothing, even for a record that does not fit. Otherwise the
    // record must name the expected file, and its copy must be that name plus .tocka-backup- and a
    // full stamp with nothing after it. Then a matching fingerprint allows a restore, or the trash
    // if no copy was recorded. A recorded copy that has gone leads to removing entries, since the
    // file existed before the edit.
    const Case cases[] = {
        {"unchanged with its copy", withCopy, written, true, HookUndoPlan::restoreBackup(kBackup)},
        {"changed since", withCopy, edited, true, HookUndoPlan::of(Kind::removeOurEntries)},
        {"file gone, copy there", withCopy, std::nullopt, true, HookUndoPlan::of(Kind::nothing)},
        {"created by tocka, unchanged", created, written, false, HookUndoPlan::of(Kind::trashCreatedFile)},
        {"created by tocka, changed", created, edited, false, HookUndoPlan::of(Kind::removeOurEntries)},
        {"copy deleted", withCopy, written, false, HookUndoPlan::of(Kind::removeOurEntries)},
        {"record of another file", HookBackupRecord{"/etc/passwd", std::nullopt, fingerprint, kEditDate}, written,
         false, HookUndoPlan::of(Kind::removeOurEntries), true},
        {"record of another file, file gone", HookBackupRecord{"/etc/x", "/etc/x.tocka-backup-20250304-050607",
                                                               fingerprint, kEditDate},
         std::nullopt, true, HookUndoPlan::of(Kind::nothing), true},
        {"copy elsewhere", HookBackupRecord{kFile, "/tmp/evil", fingerprint, kEditDate}, written, true,
         HookUndoPlan::of(Kind::removeOurEntries), true},
        {"copy of a sibling file",
         HookBackupRecord{kFile, "/home/u/.claude/other.json.tocka-backup-20250304-050607", fingerprint, kEditDate},
         written, true, HookUndoPlan::of(Kind::removeOurEntries), true},
        {"copy name with a bad stamp", HookBackupRecord{kFile, kFile + ".tocka-backup-2025030x-050607", fingerprint, kEditDate},
         written, true, HookUndoPlan::of(Kind::removeOurEntries), true},
        {"copy name with more after the stamp", HookBackupRecord{kFile, kBackup + "/../../x", fingerprint, kEditDate},
         written, true, HookUndoPlan::of(Kind::removeOurEntries), true},
    };
    for (const auto& c : cases) {
        std::string reason;
        const std::optional<std::string_view> current = c.current ? std::optional<std::string_view>(*c.current) : std::nullopt;
        EXPECT_EQ(HookUndoPlanner::plan(c.record, kFile, current, c.backupExists, &reason), c.expected) << c.name;
        // A changed file or a deleted copy also falls back to removing entries, but without a
        // reason; only paths that do not fit give one.
        EXPECT_EQ(!reason.empty(), c.distrusted) << c.name << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.name;
    }
    // A stored path with a line break is quoted on one line.
    const auto reason = HookUndoPlanner::distrust(HookBackupRecord{"/x\n/y", std::nullopt, "", 0}, kFile);
    // Stops the test if there is no reason, as the lines below dereference it.
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->find('\n'), std::string::npos);
    EXPECT_NE(reason->find("\\n"), std::string::npos);
}

} // namespace
} // namespace tocka
