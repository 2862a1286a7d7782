// The shortcuts sheet's menu read against a python3-pyatspi walk of the same menu bar, side by
// side in one run (rounds alternate which side goes first). Run inside a private X session with
// the accessibility bus up (bench/e2e/shortcuts_sheet.sh starts it, with a Qt window of about
// 500 menu items):
//
//   shortcuts_sheet_bench PID WINDOW ROUNDS PEER_SCRIPT
//
// tocka: DesktopMenuReader::read within the sheet's own limits (dbusmenu, GTK menu model, then
// the accessibility tree, as a showing does), then MenuWalk::groups, in this process, where the
// bus connection stays open between reads as it does in tocka. Peer: `$E2E_PYTHON PEER_SCRIPT PID 2`,
// a new process each round; its first walk (after the import) is the figure, its second (served
// from libatspi's cache) is printed beside it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include "app/tools/shortcuts_sheet/shortcuts_sheet_tool.h"
#include "core/shortcuts/menu_walk.h"
#include "platform/linux/desktop_menu_reader.h"

using namespace tocka;

namespace {

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::size_t countItems(const std::vector<MenuNode>& nodes) {
    std::size_t n = 0;
    for (const MenuNode& node : nodes) n += 1 + countItems(node.children);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: shortcuts_sheet_bench PID WINDOW ROUNDS PEER_SCRIPT\n");
        return 2;
    }
    const qint64 pid = std::atoll(argv[1]);
    const quint32 window = quint32(std::strtoul(argv[2], nullptr, 0));
    const int rounds = std::max(1, std::atoi(argv[3]));
    const QString peerScript = QString::fromLocal8Bit(argv[4]);

    DesktopMenuReader reader;
    std::vector<double> ours, peerFirst, peerCached, peerWhole;
    std::printf("%-6s %-6s %10s %8s %10s %s\n", "round", "side", "ms", "items", "shortcuts", "");
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                const auto start = std::chrono::steady_clock::now();
                const MenuRead read = reader.read({window, pid}, ShortcutsSheetTool::kReadLimits, [] { return false; });
                const std::vector<MenuShortcutGroup> groups = MenuWalk::groups(read.menuBar);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                std::size_t shortcuts = 0;
                for (const MenuShortcutGroup& g : groups) shortcuts += g.items.size();
                ours.push_back(ms);
                std::printf("%-6d %-6s %10.1f %8zu %10zu %s%s\n", round + 1, "tocka", ms, countItems(read.menuBar), shortcuts,
                            read.source.toStdString().c_str(), read.incomplete ? " (incomplete: cut by the limits)" : "");
            } else {
                QProcess peer;
                const auto start = std::chrono::steady_clock::now();
                peer.start(qEnvironmentVariableIsEmpty("E2E_PYTHON") ? QStringLiteral("python3") : qEnvironmentVariable("E2E_PYTHON"), {peerScript, QString::number(pid), QStringLiteral("2")});
                if (!peer.waitForFinished(120'000)) {
                    std::fprintf(stderr, "the pyatspi walk did not end within 120 s\n");
                    peer.kill();
                    peer.waitForFinished();
                    return 1;
                }
                const double whole = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
                if (lines.size() < 3) {
                    std::fprintf(stderr, "the pyatspi walk printed %s\n%s\n", qPrintable(lines.join('\n')),
                                 peer.readAllStandardError().constData());
                    return 1;
                }
                const QStringList first = lines[0].split(' '), cached = lines[1].split(' ');
                peerFirst.push_back(first[0].toDouble());
                peerCached.push_back(cached[0].toDouble());
                peerWhole.push_back(whole);
                std::printf("%-6d %-6s %10.1f %8s %10s (cached walk %.1f ms; process %.0f ms, from start to the first walk %s ms)\n",
                            round + 1, "pyatspi", first[0].toDouble(), qPrintable(first[1]), qPrintable(first[2]),
                            cached[0].toDouble(), whole, qPrintable(lines[2]));
            }
            std::fflush(stdout);
        }
    }
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::to_string(int(v.front())) + "–" + std::to_string(int(v.back()));
    };
    std::printf("medians: tocka %.1f ms (%s), pyatspi first walk %.1f ms (%s), ratio %.2f; pyatspi cached walk %.1f ms, "
                "whole pyatspi process %.0f ms\n",
                medianOf(ours), spread(ours).c_str(), medianOf(peerFirst), spread(peerFirst).c_str(),
                medianOf(ours) / medianOf(peerFirst), medianOf(peerCached), medianOf(peerWhole));
    return 0;
}
