/*
 * Names the copy of a file about to be edited, fingerprints the bytes written, and later decides
 * from the stored record how far the edit can be undone. distrust checks the record against the
 * target path first; plan then compares the fingerprint with the file's present bytes. The name
 * made by backupPathFor and the shape tested by distrust have to stay in step, or records made
 * here would be turned down later.
 */
#include "core/agent/hook_backup.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/foundation/json_writer.h"

namespace tocka {
namespace {

constexpr std::string_view kBackupInfix = ".tocka-backup-";
constexpr std::size_t kStampLength = 15; // yyyyMMdd-HHmmss
// 0001-01-01 00:00:00 and 9999-12-31 23:59:59 UTC, so a stamp always has four year digits.
constexpr double kEarliestStamped = -62135596800.0;
constexpr double kLatestStamped = 253402300799.0;

std::string stamp(Date date) {
    // clamp would pass NaN through, and converting that to an integer is undefined, so non-finite
    // dates become 0, which gives 19700101-000000.
    const double held = std::isfinite(date) ? std::clamp(date, kEarliestStamped, kLatestStamped) : 0.0;
    const auto seconds = static_cast<std::int64_t>(std::floor(held));
    // Integer division rounds toward zero, so negative seconds are rounded down by hand: -1 gives
    // day -1 and second 86399, which is 23:59:59 on 1969-12-31.
    const std::int64_t dayNumber = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t secondOfDay = seconds - dayNumber * 86400;
    const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::days{dayNumber}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", int(day.year()), unsigned(day.month()),
                  unsigned(day.day()), int(secondOfDay / 3600), int(secondOfDay / 60 % 60), int(secondOfDay % 60));
    return text;
}

bool isStamp(std::string_view text) {
    if (text.size() != kStampLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // Index 8 is the dash between date and time. Only the form is tested, not whether the
        // digits make a real date.
        if (i == 8 ? text[i] != '-' : !digit) return false;
    }
    return true;
}

std::string jsonQuoted(std::string_view text) {
    // Quoting escapes line breaks in a stored path, which keeps the reason on one line.
    return writeJson(nlohmann::json(std::string(text)), {.escapeSlashes = false}).value_or("\"\"");
}

} // namespace

nlohmann::json HookBackupRecord::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["path"] = path;
    // Left out rather than written as null, because fromJson refuses a null here.
    if (backupPath) json["backupPath"] = *backupPath;
    json["writtenFingerprint"] = writtenFingerprint;
    json["date"] = toReferenceDate(date);
    return json;
}

std::optional<HookBackupRecord> HookBackupRecord::fromJson(const nlohmann::json& json, std::string* error) {
    const auto fail = [error](const char* member) -> std::optional<HookBackupRecord> {
        if (error) *error = std::string("\"") + member + "\" is missing or of the wrong type";
        return std::nullopt;
    };
    if (!json.is_object()) {
        if (error) *error = "not an object";
        return std::nullopt;
    }
    HookBackupRecord record;
    const auto path = json.find("path");
    if (path == json.end() || !path->is_string()) return fail("path");
    record.path = path->get<std::string>();
    if (const auto backup = json.find("backupPath"); backup != json.end()) {
        // A wrong type must fail rather than count as absent: plan takes a missing copy to mean
        // that tocka created the file, and would have an unchanged file moved to the Trash.
        if (!backup->is_string()) return fail("backupPath");
        record.backupPath = backup->get<std::string>();
    }
    const auto fingerprint = json.find("writtenFingerprint");
    if (fingerprint == json.end() || !fingerprint->is_string()) return fail("writtenFingerprint");
    record.writtenFingerprint = fingerprint->get<std::string>();
    const auto date = json.find("date");
    if (date == json.end() || !date->is_number()) return fail("date");
    record.date = fromReferenceDate(date->get<double>());
    return record;
}

std::string HookBackupRecord::backupPathFor(std::string_view path, Date date) {
    std::string result(path);
    result += kBackupInfix;
    result += stamp(date);
    return result;
}

std::string HookBackupRecord::fingerprint(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : bytes) {
        // The cast stops bytes from 0x80 up from being sign-extended, which would flip the upper
        // bits of the hash too. The unsigned multiplication wraps modulo 2^64 by definition.
        // Stored fingerprints are compared with new ones, so the result for given bytes must not
        // change.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx-", static_cast<unsigned long long>(hash));
    return text + std::to_string(bytes.size());
}

namespace HookUndoPlanner {

std::optional<std::string> distrust(const HookBackupRecord& record, std::string_view targetFile) {
    if (record.path != targetFile)
        return "stored hook record names " + jsonQuoted(record.path) + ", not " + jsonQuoted(targetFile) +
               "; only tocka's entries are removed";
    if (!record.backupPath) return std::nullopt;
    const std::string_view backup = *record.backupPath;
    const std::size_t prefix = targetFile.size() + kBackupInfix.size();
    // The length is tested first: it guarantees that both substr positions exist and rules out
    // anything after the stamp. For a target of 4 bytes the copy's path must have 4 + 14 + 15 =
    // 33.
    if (backup.size() != prefix + kStampLength || !backup.starts_with(targetFile) ||
        backup.substr(targetFile.size(), kBackupInfix.size()) != kBackupInfix || !isStamp(backup.substr(prefix)))
        return "stored hook record names the copy " + jsonQuoted(backup) + ", which is not a tocka backup of " +
               jsonQuoted(targetFile) + "; only tocka's entries are removed";
    return std::nullopt;
}

HookUndoPlan plan(const HookBackupRecord& record, std::string_view targetFile,
                  const std::optional<std::string_view>& currentBytes, bool backupExists, std::string* reason) {
    using Kind = HookUndoPlan::Kind;
    const auto problem = distrust(record, targetFile);
    // Filled before the test for a missing file, so the caller gets the reason even when there is
    // nothing to undo.
    if (problem && reason) *reason = *problem;
    if (!currentBytes) return HookUndoPlan::of(Kind::nothing);
    if (problem) return HookUndoPlan::of(Kind::removeOurEntries);
    // The bytes are no longer those tocka wrote; restoring the copy or trashing the file would
    // also discard the later changes.
    if (HookBackupRecord::fingerprint(*currentBytes) != record.writtenFingerprint)
        return HookUndoPlan::of(Kind::removeOurEntries);
    if (!record.backupPath) return HookUndoPlan::of(Kind::trashCreatedFile);
    if (!backupExists) return HookUndoPlan::of(Kind::removeOurEntries);
    return HookUndoPlan::restoreBackup(*record.backupPath);
}

} // namespace HookUndoPlanner

} // namespace tocka
