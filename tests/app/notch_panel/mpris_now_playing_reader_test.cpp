/*
 * Runs the MPRIS reader over real D-Bus traffic on a private session bus, with in-process players
 * that answer from fixed property maps. A test registers players, then calls the fixture's
 * fetch(), which builds a new reader, runs the event loop until the callback comes and returns the
 * line with the elapsed time. Players stay on the bus until TearDown, so a later fetch in the same
 * test meets the earlier ones too.
 */
#include "platform/linux/mpris_now_playing_reader.h"

#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/private_session_bus.h"

namespace tocka {
namespace {

// A player on the test's bus: answers GetAll with `properties`, or never when frozen.
class StandInPlayer final : public QDBusVirtualObject {
public:
    explicit StandInPlayer(QVariantMap properties, bool frozen = false)
        : properties_(std::move(properties)), frozen_(frozen) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False makes Qt answer with an error, so a call other than GetAll ends at once instead of
        // hanging.
        if (message.member() != QLatin1String("GetAll")) return false;
        if (frozen_) return true; // taken, never answered
        connection.send(message.createReply(QVariant::fromValue(properties_)));
        return true;
    }

private:
    QVariantMap properties_;
    bool frozen_;
};

// An invalid title or artist leaves its key out, while a value of the wrong type goes through as
// it is, so a test can send a title of 42.
QVariantMap standInTrack(const QVariant& status, const QVariant& title, const QVariant& artists) {
    QVariantMap metadata;
    if (title.isValid()) metadata.insert(QStringLiteral("xesam:title"), title);
    if (artists.isValid()) metadata.insert(QStringLiteral("xesam:artist"), artists);
    return {{QStringLiteral("PlaybackStatus"), status}, {QStringLiteral("Metadata"), QVariant::fromValue(metadata)}};
}

class MprisNowPlayingReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (PrivateSessionBus::program().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(bus.start()) << bus.output();
    }
    void TearDown() override {
        // Connection names are process-wide and each test numbers from player-0; left connected,
        // connectToBus would hand back the old connection to an earlier bus. After a skipped SetUp
        // the list is empty.
        for (const QString& name : names) QDBusConnection::disconnectFromBus(name);
    }

    // Each player on a connection of its own, as separate programs are.
    void addPlayer(const QString& suffix, QVariantMap properties, bool frozen = false) {
        const QString name = QStringLiteral("player-%1").arg(names.size());
        QDBusConnection c = QDBusConnection::connectToBus(bus.address(), name);
        names << name;
        // Qt keeps the raw pointer, so the player lives on the heap, where its address survives
        // growth of the vector.
        players.push_back(std::make_unique<StandInPlayer>(std::move(properties), frozen));
        // Object before service name: a reader that sees the name can already reach the object.
        ASSERT_TRUE(c.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), players.back().get()));
        ASSERT_TRUE(c.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + suffix));
    }

    // The answer of one fetch and how long it took.
    std::pair<std::optional<QString>, qint64> fetch() {
        MprisNowPlayingReader reader(bus.address());
        // The outer optional says that the callback ran, the inner one whether anything plays.
        std::optional<std::optional<QString>> result;
        QElapsedTimer timer;
        timer.start();
        reader.fetch([&](std::optional<QString> line) { result = std::move(line); });
        EXPECT_FALSE(result.has_value()); // never before fetch() returns
        processEventsUntil([&] { return result.has_value(); }, 10000);
        EXPECT_TRUE(result.has_value());
        return {result.value_or(std::nullopt), timer.elapsed()};
    }

    PrivateSessionBus bus;
    QStringList names;
    std::vector<std::unique_ptr<StandInPlayer>> players;
};

TEST_F(MprisNowPlayingReaderTest, SpotifyFirstThenByNameTheFirstPlayingWins) {
    EXPECT_EQ(fetch().first, std::nullopt); // no players
    addPlayer(QStringLiteral("mpv"), standInTrack(QStringLiteral("Paused"), QStringLiteral("P"), QStringList{"X"}));
    addPlayer(QStringLiteral("vlc"), standInTrack(QStringLiteral("Playing"), QStringLiteral("Song"), QStringList{"A", "B"}));
    EXPECT_EQ(fetch().first, QStringLiteral("Song \u2014 A, B"));
    // With vlc still playing, spotify's line is the one returned, and without an artist there is
    // no dash.
    addPlayer(QStringLiteral("spotify"), standInTrack(QStringLiteral("Playing"), QStringLiteral("Solo"), QVariant()));
    EXPECT_EQ(fetch().first, QStringLiteral("Solo"));
}

TEST_F(MprisNowPlayingReaderTest, NonsenseCountsAsNotPlaying) {
    addPlayer(QStringLiteral("a1"), standInTrack(5, QStringLiteral("Int status"), QStringList{"A"}));
    addPlayer(QStringLiteral("a2"), {{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")},
                                     {QStringLiteral("Metadata"), QStringLiteral("not a map")}});
    addPlayer(QStringLiteral("a3"), standInTrack(QStringLiteral("Playing"), 42, QStringList{"A"}));
    EXPECT_EQ(fetch().first, std::nullopt);
    // A 10 KB title with a single artist string comes whole (the panel cuts it short).
    const QString longTitle(10 * 1024, QLatin1Char('t'));
    // The three players above stay on the bus, so this fetch has to pass over them to reach a4.
    addPlayer(QStringLiteral("a4"), standInTrack(QStringLiteral("Playing"), longTitle, QStringLiteral("One")));
    EXPECT_EQ(fetch().first, longTitle + QStringLiteral(" \u2014 One"));
}

TEST_F(MprisNowPlayingReaderTest, AFrozenPlayerDelaysTheAnswerByOneCallAtMost) {
    addPlayer(QStringLiteral("aaa"), {}, true);
    // Zero-padded to p00 to p47, the names sort between aaa and zz, so the only one playing comes
    // last of 50.
    for (int i = 0; i < 48; ++i)
        addPlayer(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')),
                  standInTrack(QStringLiteral("Stopped"), QStringLiteral("S"), QVariant()));
    addPlayer(QStringLiteral("zz"), standInTrack(QStringLiteral("Playing"), QStringLiteral("Last"), QStringList{"Z"}));
    const auto [line, ms] = fetch();
    EXPECT_EQ(line, QStringLiteral("Last \u2014 Z"));
    // The frozen player's call ends at its 300 ms, not at the bus's 25 s default.
    EXPECT_GE(ms, NowPlayingReader::kCallTimeoutMs - 50);
    // The lower bound shows that the frozen player was waited for; the 4 s here leave room for the
    // other replies on a slow machine.
    EXPECT_LT(ms, NowPlayingReader::kFetchTimeoutMs + 4000);
}

} // namespace
} // namespace tocka
