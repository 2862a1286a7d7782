/*
 * Turns the text of several kernel files into plain values without opening any file. The readers
 * for whole-system figures split their text into lines and words through shared helpers, while the
 * per-process reader walks its single record in place. Words are views into the caller's text, so
 * that text must outlive the parsing, but the returned values own their data. A process name is
 * returned with its raw bytes; oneLine is the separate step that prepares such a name for display.
 */
#include "core/health/proc_readers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace tocka {

namespace {

// The whole text has to be one decimal number: "12" gives 12, while "12kB", "-1", an empty text
// and a value past 64 bits give none.
std::optional<std::uint64_t> procUnsigned(std::string_view text) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// Runs of spaces and tabs count as one separator, so leading, trailing and doubled blanks yield no
// empty words.
std::vector<std::string_view> procWords(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t s = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > s) out.push_back(line.substr(s, i - s));
    }
    return out;
}

// A return inside the callback only ends the current line; the walk goes on to the next one.
// "a\nb\n" calls it for "a" and "b", with no extra call for the final newline, but a blank line in
// between is passed on as empty.
template <typename F>
void procEachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

} // namespace

std::optional<CPUTicks> ProcReaders::cpuTicks(std::string_view procStat) {
    std::optional<CPUTicks> result;
    procEachLine(procStat, [&](std::string_view line) {
        // The first line that parses wins; later ones are passed over.
        if (result) return;
        auto w = procWords(line);
        // The exact match keeps out the per-core lines such as "cpu0". Four numbers are the least
        // accepted; the later columns stay 0 when the line is shorter.
        if (w.size() < 5 || w[0] != "cpu") return;
        // For "cpu 10 2 3 40 5 1 1 0" the result is user 10, system 3+1+1+0 = 5, idle 40+5 = 45
        // and nice 2. Columns after the eighth are not read.
        std::uint64_t v[8] = {};
        for (std::size_t k = 0; k < 8; ++k) {
            if (k + 1 >= w.size()) break;
            auto n = procUnsigned(w[k + 1]);
            if (!n) return;
            v[k] = *n;
        }
        // user nice system idle iowait irq softirq steal
        result = CPUTicks{v[0], v[2] + v[5] + v[6] + v[7], v[3] + v[4], v[1]};
    });
    return result;
}

std::optional<MemoryUsage> ProcReaders::memory(std::string_view meminfo) {
    std::optional<std::uint64_t> total, available, anon, zswap, buffers, cached, reclaimable;
    procEachLine(meminfo, [&](std::string_view line) {
        auto w = procWords(line);
        if (w.size() < 2) return;
        auto n = procUnsigned(w[1]);
        // The figures are in units of 1024 bytes; one too large to multiply is skipped as if its
        // line were absent.
        if (!n || *n > UINT64_MAX / 1024) return;
        const std::uint64_t bytes = *n * 1024;
        if (w[0] == "MemTotal:") total = bytes;
        else if (w[0] == "MemAvailable:") available = bytes;
        else if (w[0] == "AnonPages:") anon = bytes;
        else if (w[0] == "Zswap:") zswap = bytes;
        else if (w[0] == "Buffers:") buffers = bytes;
        else if (w[0] == "Cached:") cached = bytes;
        else if (w[0] == "SReclaimable:") reclaimable = bytes;
    });
    // Without these two, used cannot be derived. The other lines are optional and count as 0.
    if (!total || !available) return std::nullopt;
    MemoryUsage m;
    m.total = *total;
    // The subtraction is unsigned, so available at or above total must give 0 instead of wrapping.
    m.used = *available < *total ? *total - *available : 0;
    // Each part is capped by what is left of used, so app + compressed + wired equals used and the
    // last subtraction cannot wrap. With total 1000, available 400, anonymous 500 and zswap 200:
    // used 600, app 500, compressed 100, wired 0.
    m.app = std::min(anon.value_or(0), m.used);
    m.compressed = std::min(zswap.value_or(0), m.used - m.app);
    m.cached = buffers.value_or(0) + cached.value_or(0) + reclaimable.value_or(0);
    m.wired = m.used - m.app - m.compressed;
    return m;
}

std::optional<MemoryPressure> ProcReaders::pressure(std::string_view text) {
    std::optional<double> some, full;
    procEachLine(text, [&](std::string_view line) {
        auto w = procWords(line);
        if (w.size() < 2 || (w[0] != "some" && w[0] != "full")) return;
        for (std::size_t k = 1; k < w.size(); ++k) {
            if (w[k].substr(0, 6) != "avg10=") continue;
            // strtod needs a terminating zero, which a view into the middle of the text does not
            // have.
            std::string number(w[k].substr(6));
            char* end = nullptr;
            double v = std::strtod(number.c_str(), &end);
            // The number must fill the word; the negated comparison refuses NaN as well as
            // negatives.
            if (end == number.c_str() || *end != '\0' || !(v >= 0)) return;
            (w[0] == "some" ? some : full) = v;
        }
    });
    if (!some && !full) return std::nullopt;
    // Full is tested first, so some 40 with full 10 is critical, while some 12.5 with full 3 is a
    // warning.
    if (full && *full >= 10) return MemoryPressure::critical;
    if (some && *some >= 10) return MemoryPressure::warning;
    return MemoryPressure::normal;
}

std::optional<ProcReaders::ProcessStat> ProcReaders::processStat(std::string_view text) {
    // A process name may itself hold spaces and parentheses, so the outermost pair delimits it:
    // "42 (a) b) S ..." has the name "a) b".
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    std::string_view pidText = text.substr(0, open);
    while (!pidText.empty() && pidText.back() == ' ') pidText.remove_suffix(1);
    std::int32_t pid = 0;
    auto [pe, pec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (pec != std::errc() || pe != pidText.data() + pidText.size() || pid <= 0) return std::nullopt;
    // After the name: state(3) ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime(14) stime(15) ... starttime(22) vsize(23) rss(24); w[0] is field 3. Read in place:
    // one snapshot reads hundreds of these, with no allocation each.
    std::string_view w[22];
    std::size_t count = 0;
    {
        std::string_view rest = text.substr(close + 1);
        std::size_t i = 0;
        // Stops at the 22nd word, as nothing after rss is needed.
        while (i < rest.size() && count < 22) {
            while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\n')) ++i;
            const std::size_t s = i;
            while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t' && rest[i] != '\n') ++i;
            if (i > s) w[count++] = rest.substr(s, i - s);
        }
    }
    // A record cut short before rss is refused, so the fixed indexes below refer to words that
    // were read.
    if (count < 22 || w[0].size() != 1) return std::nullopt;
    // Field n is w[n - 3]: utime 14 is w[11], stime 15 is w[12], starttime 22 is w[19] and rss 24
    // is w[21].
    auto utime = procUnsigned(w[11]), stime = procUnsigned(w[12]), start = procUnsigned(w[19]);
    std::int64_t rss = 0;
    auto [re, rec] = std::from_chars(w[21].data(), w[21].data() + w[21].size(), rss);
    if (!utime || !stime || !start || rec != std::errc() || re != w[21].data() + w[21].size()) return std::nullopt;
    ProcessStat s;
    s.pid = pid;
    s.comm = std::string(text.substr(open + 1, close - open - 1));
    s.state = w[0][0];
    s.cpuTicks = *utime + *stime;
    s.startTime = *start;
    // rss is read as signed; a negative count becomes 0 and not a huge unsigned one.
    s.rssPages = rss > 0 ? std::uint64_t(rss) : 0;
    return s;
}

std::string ProcReaders::oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // Skips just one byte, so what follows is examined afresh: the byte E2 followed by "A" gives
    // U+FFFD and then "A".
    auto bad = [&] {
        out += "\xEF\xBF\xBD";
        ++i;
    };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out.push_back(' ');
            ++i;
            continue;
        }
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        // The length check comes before the continuation bytes are read, so a sequence cut off at
        // the end of the text is never read past it.
        if (len == 0 || i + std::size_t(len) > text.size()) {
            bad();
            continue;
        }
        bool ok = true;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + std::size_t(k)]) & 0xC0) != 0x80) ok = false;
        const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
        if (ok && c == 0xE0 && c1 < 0xA0) ok = false;        // overlong
        if (ok && c == 0xED && c1 >= 0xA0) ok = false;       // surrogates
        if (ok && c == 0xF0 && c1 < 0x90) ok = false;        // overlong
        if (ok && c == 0xF4 && c1 >= 0x90) ok = false;       // beyond U+10FFFF
        if (!ok) {
            bad();
            continue;
        }
        out.append(text.substr(i, std::size_t(len)));
        i += std::size_t(len);
    }
    return out;
}

} // namespace tocka
