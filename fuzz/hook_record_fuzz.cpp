// Stored hook edit records (outside input: they come back from the settings file) and the undo
// plan made from them. A record read from any JSON writes out and reads back equal and writes
// the same JSON again; reading refuses exactly the documented faults. The planner never uses a
// copy that is not the target file's own stamped backup, never acts on a file that is gone, and
// gives its reason exactly when the record is not trusted.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/agent/hook_backup.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool isStampedBackupOf(std::string_view backup, std::string_view target) {
    constexpr std::string_view infix = ".tocka-backup-";
    if (!backup.starts_with(target)) return false;
    backup.remove_prefix(target.size());
    if (!backup.starts_with(infix)) return false;
    backup.remove_prefix(infix.size());
    if (backup.size() != 15 || backup[8] != '-') return false;
    for (std::size_t i = 0; i < backup.size(); ++i)
        if (i != 8 && (backup[i] < '0' || backup[i] > '9')) return false;
    return true;
}

// Whether the JSON holds the members a record needs, with their types.
bool looksLikeRecord(const nlohmann::json& json) {
    if (!json.is_object()) return false;
    const auto has = [&](const char* key, bool (nlohmann::json::*type)() const noexcept) {
        const auto member = json.find(key);
        return member != json.end() && ((*member).*type)();
    };
    const auto backup = json.find("backupPath");
    return has("path", &nlohmann::json::is_string) && has("writtenFingerprint", &nlohmann::json::is_string) &&
           has("date", &nlohmann::json::is_number) && (backup == json.end() || backup->is_string());
}

void checkPlan(const HookBackupRecord& record, std::string_view target, std::optional<std::string_view> current,
               bool backupExists) {
    std::string reason;
    const HookUndoPlan plan = HookUndoPlanner::plan(record, target, current, backupExists, &reason);
    const auto distrust = HookUndoPlanner::distrust(record, target);
    const bool trusted = record.path == target && (!record.backupPath || isStampedBackupOf(*record.backupPath, target));
    if (distrust.has_value() == trusted) fail("distrust disagrees with the stored paths");
    if (reason.empty() == !trusted) fail("a reason is given exactly when the record is not trusted");
    if (reason.find('\n') != std::string::npos) fail("a reason is more than one line");
    if (!current) {
        if (plan != HookUndoPlan::of(HookUndoPlan::Kind::nothing)) fail("a plan acts on a file that is gone");
        return;
    }
    const bool unchangedSince = HookBackupRecord::fingerprint(*current) == record.writtenFingerprint;
    switch (plan.kind) {
    case HookUndoPlan::Kind::restoreBackup:
        if (!trusted || !unchangedSince || !backupExists || !record.backupPath || plan.backupPath != *record.backupPath)
            fail("a plan restores a copy it may not use");
        if (!isStampedBackupOf(plan.backupPath, target)) fail("a plan restores a foreign copy");
        break;
    case HookUndoPlan::Kind::trashCreatedFile:
        if (!trusted || !unchangedSince || record.backupPath) fail("a plan trashes a file tocka did not create");
        break;
    case HookUndoPlan::Kind::removeOurEntries:
        if (trusted && unchangedSince && !record.backupPath) fail("a created file is not trashed");
        if (trusted && unchangedSince && backupExists) fail("an existing copy is not restored");
        break;
    case HookUndoPlan::Kind::nothing: fail("a plan does nothing for a file that exists");
    }
    if (plan.kind != HookUndoPlan::Kind::restoreBackup && !plan.backupPath.empty()) fail("a plan carries a path");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    // An optional tail after a NUL is the current file.
    std::optional<std::string_view> current;
    if (const auto split = input.find('\0'); split != std::string_view::npos) {
        current = input.substr(split + 1);
        input = input.substr(0, split);
    }

    const nlohmann::json json = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return 0;
    std::string error;
    const auto record = HookBackupRecord::fromJson(json, &error);
    if (record.has_value() != looksLikeRecord(json)) fail("reading disagrees with the required members");
    if (!record) {
        if (error.empty()) fail("a refusal says nothing");
        return 0;
    }

    const nlohmann::json written = record->toJson();
    const auto again = HookBackupRecord::fromJson(written);
    if (!again || !(*again == *record)) fail("a record does not read back equal");
    if (again->toJson() != written) fail("a record does not write the same JSON twice");
    const auto fromText = HookBackupRecord::fromJson(nlohmann::json::parse(written.dump()));
    if (!fromText || !(*fromText == *record)) fail("a record does not survive its text");

    // Undo against the stored path, against another path, and against the record's own copy name.
    const std::string ownBackup = HookBackupRecord::backupPathFor(record->path, record->date);
    if (!isStampedBackupOf(ownBackup, record->path)) fail("a backup name is not stamped");
    const std::optional<std::string_view> file = (mode & 1) ? current : std::optional<std::string_view>();
    const bool backupExists = mode & 2;
    checkPlan(*record, record->path, file, backupExists);
    checkPlan(*record, record->path + "x", file, backupExists);
    HookBackupRecord stamped = *record;
    stamped.backupPath = ownBackup;
    if (mode & 4) stamped.writtenFingerprint = HookBackupRecord::fingerprint(current.value_or(""));
    checkPlan(stamped, record->path, file, backupExists);
    return 0;
}
