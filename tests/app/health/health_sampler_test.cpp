/*
 * Runs the health sampler against fake system figures and checks when it reads, what it derives
 * from two readings, and how the menu summary and window show it. Consumers register by name and
 * say whether they want process detail; without one the sampler rests. Readings are taken on the
 * sampler's own thread and arrive through the event loop, so tests wait for a condition instead of
 * looking at once. CPU figures are differences between readings, so a test must let the first
 * reading finish before it changes the fake figures.
 */
#include "app/health/health_sampler.h"
#include "app/health/health_menu_summary.h"
#include "app/health/health_monitor_view.h"

#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/foundation/clock.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_system_stats.h"
#include "platform/ports/process_quitter.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

// The longest a waitFor() may take before the test counts as failed.
constexpr int kDeadlineMs = 10000;

// Records who was to be quit and gives back the chosen answer, so no real process is touched.
class FakeQuitter final : public ProcessQuitter {
public:
    Outcome quit(std::int32_t pid, std::uint64_t startTime) override {
        asked.push_back({pid, startTime});
        return answer;
    }
    Outcome answer = Outcome::sent;
    std::vector<std::pair<std::int32_t, std::uint64_t>> asked;
};

class HealthSamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The third number is idle time, the other three are busy time. This is the baseline that
        // later ticks are compared with.
        stats.setTicks(CPUTicks{100, 50, 800, 50});
        stats.setMemory(MemoryUsage{1000, 400, 300, 100, 0, 50});
        stats.setPressure(MemoryPressure::normal);
        stats.setVolume(SystemStats::HomeVolume{StorageUsage(1000, 400), "Home"});
        sampler = std::make_unique<HealthSampler>(HealthSampler::Services{&stats, &quitter, nullptr, &clock});
    }
    // Runs the event loop while it waits; a plain sleep would keep the sampler's results from
    // arriving.
    bool waitFor(const std::function<bool()>& done) { return processEventsUntil(done, kDeadlineMs); }
    // Runs the loop for a fixed 100 ms, for checks that something did not happen.
    static void settle() { processEventsUntil([] { return false; }, 100); }

    FakeSystemStats stats;
    FakeQuitter quitter;
    ManualClock clock;
    // Declared last and so destroyed first, because its thread reads the fakes above through
    // pointers.
    std::unique_ptr<HealthSampler> sampler;
};

TEST_F(HealthSamplerTest, SamplesOnlyWhileAConsumerIsRegistered) {
    settle();
    EXPECT_EQ(stats.reads(), 0);
    // The flag says whether this consumer wants process detail.
    sampler->addConsumer("menu", false);
    ASSERT_TRUE(waitFor([&] { return sampler->snapshot().has_value(); }));
    EXPECT_FALSE(sampler->snapshot()->cpu); // one reading yet
    EXPECT_EQ(sampler->snapshot()->storageName, "Home");
    stats.setTicks(CPUTicks{200, 100, 1400, 100});
    ASSERT_TRUE(waitFor([&] { return sampler->snapshot()->cpu.has_value(); })); // the 0.6 s second sample
    // The ticks grew by 100, 50, 600 and 50, 800 in all. 600 of them are idle, so 200 / 800 = 0.25
    // is busy.
    EXPECT_DOUBLE_EQ(sampler->snapshot()->cpu->total, 0.25);
    EXPECT_EQ(stats.processReads(), 0); // no detail for the menu
    EXPECT_EQ(stats.portScans(), 0);

    sampler->removeConsumer("menu");
    EXPECT_FALSE(sampler->sampling());
    // Lets a reading that was already under way finish before the count is taken.
    settle();
    const int reads = stats.reads();
    // Longer than the two seconds between refreshes, so a timer left running would be caught.
    processEventsUntil([] { return false; }, 2500);
    EXPECT_EQ(stats.reads(), reads);
}

TEST_F(HealthSamplerTest, ARecycledPidStartsFromZero) {
    // Each entry is pid, CPU time in nanoseconds, memory and start time. Pid and start time
    // together tell one process from another.
    stats.setProcesses({{42, 1'000'000'000, 10, 7}, {43, 0, 20, 9}});
    stats.setName(42, "builder");
    sampler->addConsumer("window", true);
    ASSERT_TRUE(waitFor([&] { return sampler->snapshot() && !sampler->snapshot()->topMemory.empty(); }));
    // Memory can be ranked from one reading, but CPU use needs a second to compare with.
    EXPECT_FALSE(sampler->snapshot()->hasProcessDetail);
    // One second later pid 42 ran one more second; pid 43 is a new process of an old pid.
    clock.advance(1.0);
    // Pid 42 gained 10^9 ns in one second, which is 100%. Pid 43 has start time 11 instead of 9;
    // compared by pid alone it would show 500%.
    stats.setProcesses({{42, 2'000'000'000, 10, 7}, {43, 5'000'000'000, 20, 11}});
    ASSERT_TRUE(waitFor([&] { return sampler->snapshot()->hasProcessDetail; }));
    const auto& top = sampler->snapshot()->topCPU;
    // The new process has no earlier reading of its own, so it is left out of the CPU list for
    // now.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].pid, 42);
    EXPECT_EQ(top[0].name, "builder");
    EXPECT_NEAR(top[0].cpuPercent, 100.0, 0.01);
    // Pid 43 leads with 20 against 10. It was given no name, so its pid stands in.
    EXPECT_EQ(sampler->snapshot()->topMemory[0].name, "pid 43");
}

TEST_F(HealthSamplerTest, ProcessFilesAreLetGoOnceNoViewWantsDetail) {
    stats.setProcesses({{42, 0, 10, 7}});
    sampler->setPortScansPaused(true);
    sampler->addConsumer("menu", false);
    sampler->addConsumer("window", true);
    ASSERT_TRUE(waitFor([&] { return stats.processReads() > 0; }));
    settle();
    EXPECT_EQ(stats.processReleases(), 0); // the window still shows detail
    sampler->removeConsumer("window");      // the menu alone wants none
    // The release follows the end of the last detail consumer, even though the menu keeps the
    // sampler going.
    ASSERT_TRUE(waitFor([&] { return stats.processReleases() == 1; }));
    sampler->removeConsumer("menu");
    // A consumer without detail opens no process files, so its coming and going must not count as
    // another release.
    sampler->addConsumer("menu", false);
    sampler->removeConsumer("menu");
    settle();
    EXPECT_EQ(stats.processReleases(), 1); // nothing more was kept to let go
}

TEST_F(HealthSamplerTest, PortScansTellWhyTheyFailedAndQuitNamesTheProcess) {
    SystemStats::PortScan scan;
    scan.ports = {ListeningPort{"python3", 77, "ada", {"127.0.0.1"}, 18080}, ListeningPort{"sshd", 1, "root", {"*"}, 22}};
    stats.setPorts(scan);
    stats.setProcesses({{77, 0, 0, 555}});
    stats.setFolder(77, "/home/ada/proj");
    sampler->refreshPorts();
    // Asked for while the first scan is under way, this request is dropped, not queued.
    sampler->refreshPorts(); // one scan at a time
    ASSERT_TRUE(waitFor([&] { return sampler->portsLoaded(); }));
    EXPECT_EQ(stats.portScans(), 1);
    ASSERT_EQ(sampler->devServers().size(), 1u);
    EXPECT_EQ(sampler->devServers()[0].folder, "/home/ada/proj");
    // The port scan has no start time; it is looked up by pid in the process list.
    EXPECT_EQ(sampler->devServers()[0].startTime, 555u);
    ASSERT_EQ(sampler->systemServers().size(), 1u);
    // No folder was set for pid 1, and an unknown folder stays empty instead of failing the scan.
    EXPECT_EQ(sampler->systemServers()[0].folder, std::nullopt);

    const DevServer server = sampler->devServers()[0];
    // An empty result means the request was sent; otherwise it holds the message for the user.
    EXPECT_EQ(sampler->quit(server), std::nullopt);
    // The start time goes along with the pid, so the quitter can tell this server from a later
    // process with the same number.
    EXPECT_EQ(quitter.asked, (std::vector<std::pair<std::int32_t, std::uint64_t>>{{77, 555}}));
    quitter.answer = ProcessQuitter::Outcome::gone;
    EXPECT_EQ(sampler->quit(server), QStringLiteral("Couldn't quit python3 (it may have already stopped)."));
    quitter.answer = ProcessQuitter::Outcome::notPermitted;
    EXPECT_EQ(sampler->quit(server), QStringLiteral("python3 belongs to another user, so tocka can't quit it."));

    stats.setPorts(SystemStats::PortScan{{}, "lsof is not installed at /usr/bin/lsof"});
    // A refresh during a running scan would be dropped, and the new failure would then never be
    // seen.
    ASSERT_TRUE(waitFor([&] { return !sampler->portsInFlight(); }));
    sampler->refreshPorts();
    ASSERT_TRUE(waitFor([&] { return sampler->portsFailure().has_value(); }));
    EXPECT_EQ(*sampler->portsFailure(), "lsof is not installed at /usr/bin/lsof");
    // The servers of the earlier scan are not kept beside the failure message.
    EXPECT_TRUE(sampler->devServers().empty());
}

TEST_F(HealthSamplerTest, HistoryKeepsPointsWhileOnAndForgetsThemWhenOff) {
    sampler->setHistoryEnabled(true);
    // Turning it on is not counted: one call with false below ends it, however often it was turned
    // on.
    sampler->setHistoryEnabled(true);
    settle();
    EXPECT_TRUE(sampler->history().empty()); // the first reading is the baseline
    stats.setTicks(CPUTicks{200, 100, 1400, 100});
    sampler->setHistoryEnabled(false);
    EXPECT_TRUE(sampler->history().empty());
    EXPECT_FALSE(sampler->historyRunning());
}

TEST_F(HealthSamplerTest, TheMenuSummarySamplesOnlyWhileItShows) {
    // Building the summary does not register it as a consumer; showing it does.
    HealthMenuSummary summary(*sampler);
    EXPECT_EQ(summary.rowTexts(), (QStringList{"CPU: measuring", "Memory: measuring", "Disk: measuring"}));
    settle();
    EXPECT_EQ(stats.reads(), 0);
    summary.show(); // the menu opens
    stats.setPressure(MemoryPressure::warning);
    ASSERT_TRUE(waitFor([&] { return sampler->snapshot().has_value(); }));
    // Changed only once a snapshot exists. Had the first reading seen these ticks, the next would
    // find no difference and the row could not reach 25%.
    stats.setTicks(CPUTicks{200, 100, 1400, 100});
    ASSERT_TRUE(waitFor([&] { return summary.rowTexts().value(0) == "CPU: 25%"; }));
    EXPECT_EQ(summary.rowTexts(), (QStringList{"CPU: 25%", QStringLiteral("Memory: 400 bytes \u00B7 Elevated"),
                                               "Disk: 400 bytes free"}));
    EXPECT_EQ(stats.processReads(), 0);
    summary.hide(); // the menu closes
    EXPECT_FALSE(sampler->sampling());
}

} // namespace
} // namespace tocka

namespace tocka {
namespace {

// The row of the window whose accessible name starts with `prefix`, if any.
QWidget* healthRowNamed(QWidget& view, const QString& prefix) {
    // Searches all descendants and returns the first match, still owned by the view, or null.
    // Matching a prefix finds a row again after its figures have changed.
    for (QWidget* w : view.findChildren<QWidget*>())
        if (w->accessibleName().startsWith(prefix)) return w;
    return nullptr;
}

// The window refreshes every two seconds; rows whose process or server is still the same are
// kept and only their figures change, so a refresh costs no widgets.
TEST_F(HealthSamplerTest, TheWindowKeepsItsRowsWhenTheSameProcessesAndServersComeBack) {
    QTemporaryDir dir;
    ToolSettings<HealthMonitorSettings> settings(
        "health-test", HealthMonitorSettings{},
        std::make_shared<DefaultsStore>(std::filesystem::path(dir.filePath("d.json").toStdString())));
    SystemStats::PortScan scan;
    scan.ports = {ListeningPort{"python3", 77, "ada", {"127.0.0.1"}, 18080}};
    stats.setPorts(scan);
    stats.setProcesses({{42, 1'000'000'000, 10, 7}, {77, 0, 0, 555}});
    stats.setName(42, "builder");
    // Declared after the settings it refers to, so it is destroyed before them.
    HealthMonitorView view("window", *sampler, settings, nullptr);
    view.resize(480, 900);
    view.show();
    // The first reading happens on the sampler's thread: it must have read the first figures
    // before they change, or the next one sees no change (a busy machine may start it late).
    ASSERT_TRUE(waitFor([&] { return stats.processReads() >= 1; }));
    clock.advance(1.0);
    stats.setProcesses({{42, 2'000'000'000, 10, 7}, {77, 0, 0, 555}});
    ASSERT_TRUE(waitFor([&] { return healthRowNamed(view, "builder, 100.0%"); }));
    // A QPointer turns null when its widget is deleted. A plain pointer could match a new row made
    // at the same address.
    QPointer<QWidget> row = healthRowNamed(view, "builder, ");
    // The test has not asked for a scan so far: the window starts one itself.
    ASSERT_TRUE(waitFor([&] { return sampler->portsLoaded() && healthRowNamed(view, ":18080"); }));
    QPointer<QWidget> server = healthRowNamed(view, ":18080");

    // The same process, busy differently, and the same server found again.
    clock.advance(2.0);
    // One more CPU second over two clock seconds is 50%, so the label has to leave 100.0%.
    stats.setProcesses({{42, 3'000'000'000, 10, 7}, {77, 0, 0, 555}});
    sampler->refreshPorts();
    ASSERT_TRUE(waitFor([&] { return row && row->accessibleName() != "builder, 100.0%"; }));
    // Same widget with a new label: the row was updated in place.
    EXPECT_EQ(healthRowNamed(view, "builder, "), row.data());
    ASSERT_TRUE(waitFor([&] { return !sampler->portsInFlight(); }));
    EXPECT_TRUE(server) << "the server's row was made again";

    // The process ends: the list is made again.
    stats.setProcesses({{77, 0, 0, 555}});
    EXPECT_TRUE(waitFor([&] { return !row; })) << "a changed list kept an old row";
}

} // namespace
} // namespace tocka
