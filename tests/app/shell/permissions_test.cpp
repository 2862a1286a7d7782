/*
 * Checks the answers Permissions gives about clicks, microphone, synthetic input and the speech
 * model, and how it restarts the program. Each query returns an Availability whose reason is a
 * sentence for the user. The sources range from fakes to an X server and real files in a temporary
 * folder, and the restart launches a small shell script that records its arguments.
 */
#include "app/shell/permissions.h"

#include <filesystem>

#include <QCoreApplication>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_microphone_monitor.h"
#include "platform/fake/fake_pointer_events.h"
#include "tests/app/event_loop.h"
#include "tests/app/platform/x_server_test.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(PermissionsTest, InputMonitoringAndMicrophoneSayWhatIsMissing) {
    FakePointerEvents tap;
    EXPECT_EQ(Permissions::inputMonitoring(tap), Availability::yes());
    tap.setAvailability(Availability::no("The X server offers XInput 2.1; XInput 2.2 is needed."));
    EXPECT_EQ(Permissions::inputMonitoring(tap),
              Availability::no("tocka cannot hear clicks. The X server offers XInput 2.1; XInput 2.2 is needed."));
    tap.setAvailability(Availability::no({}));
    EXPECT_EQ(Permissions::inputMonitoring(tap), Availability::no("tocka cannot hear clicks. The X server has no XInput 2.2."));

    FakeMicrophoneMonitor microphone;
    EXPECT_EQ(Permissions::microphone(microphone), Availability::yes());
    microphone.setAvailability(Availability::no("No sound server (PulseAudio or PipeWire) answers."));
    EXPECT_EQ(Permissions::microphone(microphone), Availability::no("No sound server (PulseAudio or PipeWire) answers."));
    microphone.setAvailability(Availability::no({}));
    EXPECT_EQ(Permissions::microphone(microphone), Availability::no("No microphone was found."));
}

TEST(PermissionsTest, SyntheticInputWithoutAReachableDisplayIsUnavailable) {
    const Availability a = Permissions::syntheticInput(QStringLiteral(":4711"));
    EXPECT_FALSE(a.available);
    EXPECT_THAT(a.reason.toStdString(), StartsWith("tocka cannot type or paste for you. "));
    // The reason has to name the display that was tried.
    EXPECT_THAT(a.reason.toStdString(), HasSubstr(":4711"));
}

// Passes postsInput to the base fixture, which provides the display used below.
class PermissionsXServerTest : public XServerTest {
protected:
    PermissionsXServerTest() : XServerTest(/*postsInput=*/true) {}
};

TEST_F(PermissionsXServerTest, SyntheticInputIsThereWhenTheServerHasXtest) {
    EXPECT_EQ(Permissions::syntheticInput(display_), Availability::yes());
}

TEST(PermissionsTest, SpeechModelNeedsTheFolderAndEveryKeyFile) {
    tocka::testing::TempDir dir;
    const fs::path model = dir / "en-us";
    EXPECT_THAT(Permissions::speechModel(model).reason.toStdString(), HasSubstr("is not installed"));

    // The model folder holds a subfolder of the same name, and some of the files go there. Both
    // must exist before they are written.
    fs::create_directories(model / "en-us");
    for (const char* file : Permissions::kSpeechModelFiles) tocka::testing::writeFile(model / file, "model data");
    // At this stage only the presence and size of the files count, so dummy text passes.
    EXPECT_EQ(Permissions::speechModel(model), Availability::yes()) << "not tried yet";

    for (const char* broken : {"en-us/mdef", "cmudict-en-us.dict"}) {
        SCOPED_TRACE(broken);
        fs::remove(model / broken);
        Availability a = Permissions::speechModel(model);
        EXPECT_FALSE(a.available);
        EXPECT_THAT(a.reason.toStdString(), HasSubstr("is incomplete"));
        EXPECT_THAT(a.reason.toStdString(), HasSubstr((model / broken).string()));
        tocka::testing::writeFile(model / broken, ""); // present but empty: still incomplete
        EXPECT_FALSE(Permissions::speechModel(model).available);
        // Restores the file, so that the next round fails because of its own file alone.
        tocka::testing::writeFile(model / broken, "model data");
    }
    // Every file there but none of them a model: the trial load in the background says so.
    PocketsphinxRecognizer::modelProblem(model, PocketsphinxRecognizer::Trial::wait);
    // The same file contents were accepted above. What changes the answer to "is damaged" is the
    // finished trial load, whose result this query picks up.
    const Availability tried = Permissions::speechModel(model);
    EXPECT_FALSE(tried.available);
    EXPECT_THAT(tried.reason.toStdString(), HasSubstr("is damaged"));
    EXPECT_THAT(tried.reason.toStdString(), HasSubstr("pocketsphinx-en-us"));
}

TEST(PermissionsTest, RelaunchStartsTheProgramWithThePidToWaitForThenQuits) {
    tocka::testing::TempDir dir;
    // A name a shell would mangle: the program must be started directly.
    const fs::path program = dir / "tocka $HOME; (new).sh";
    const fs::path args = dir / "args";
    // The script writes to args.tmp and then renames it. As the test waits for `args` to exist, it
    // can never read a half-written file.
    tocka::testing::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\" && mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    // The script is started as a program in its own right, which needs the execute permission.
    fs::permissions(program, fs::perms::owner_all);

    int quits = 0;
    EXPECT_EQ(Permissions::relaunch(QString::fromStdString(program.string()), [&] { ++quits; }), std::nullopt);
    // Quitting is a callback, so the test can count it and stay alive.
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(args); }, 30'000));
    // Each argument is printed on its own line, which shows that the option and the process id
    // arrive as two separate arguments.
    EXPECT_EQ(tocka::testing::readFile(args), "--wait-for-pid\n" + std::to_string(QCoreApplication::applicationPid()) + "\n");

    const auto failed = Permissions::relaunch(QString::fromStdString((dir / "missing").string()), [&] { ++quits; });
    ASSERT_TRUE(failed.has_value());
    EXPECT_THAT(failed->toStdString(), HasSubstr("could not start"));
    EXPECT_EQ(quits, 1) << "a failed start leaves this tocka running";
}

} // namespace
} // namespace tocka
