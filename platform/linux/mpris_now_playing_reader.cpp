/*
 * Asks the media players on the bus what they play and hands one line, or nothing, to the caller's
 * callback. A fetch lists the bus names, picks and orders the players, then queries them in
 * parallel. The replies fill one shared state, each in its player's slot, so the order of arrival
 * does not change who takes precedence. The last reply or an overall deadline ends the fetch,
 * whichever comes first, and later replies are ignored. The state lives as long as a pending
 * handler holds it.
 */
#include "platform/linux/mpris_now_playing_reader.h"

#include <memory>
#include <string>
#include <vector>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

#include "core/notch/now_playing.h"

namespace tocka {

namespace {

// A map that may still be wrapped as a D-Bus argument.
QVariantMap mprisMap(const QVariant& value) {
    // QtDBus leaves nested containers undecoded until their type is named. The signature is
    // checked first, so a value of another shape gives an empty map instead of a bad decode.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sv}")) return {};
        return qdbus_cast<QVariantMap>(argument);
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) return value.toMap();
    return {};
}

// Takes off one variant layer, if there is one, so that the type checks see the value itself.
QVariant mprisUnwrapped(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) return value.value<QDBusVariant>().variant();
    return value;
}

// The player's answer; a member of the wrong type counts as missing.
NowPlaying::PlayerTrack mprisTrack(const QVariantMap& properties) {
    NowPlaying::PlayerTrack track;
    const QVariant status = mprisUnwrapped(properties.value(QStringLiteral("PlaybackStatus")));
    // Paused, stopped, missing or non-text states all count as not playing.
    track.playing = status.metaType() == QMetaType::fromType<QString>() && status.toString() == QLatin1String("Playing");
    const QVariantMap metadata = mprisMap(mprisUnwrapped(properties.value(QStringLiteral("Metadata"))));
    const QVariant title = mprisUnwrapped(metadata.value(QStringLiteral("xesam:title")));
    if (title.metaType() == QMetaType::fromType<QString>()) track.title = title.toString().toStdString();
    QVariant artists = mprisUnwrapped(metadata.value(QStringLiteral("xesam:artist")));
    if (artists.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = artists.value<QDBusArgument>();
        // Turns an undecoded list into a plain one, or into an empty value that neither branch
        // below accepts.
        artists = argument.currentSignature() == QLatin1String("as") ? QVariant(qdbus_cast<QStringList>(argument)) : QVariant();
    }
    if (artists.metaType() == QMetaType::fromType<QStringList>()) {
        for (const QString& artist : artists.toStringList()) track.artists.push_back(artist.toStdString());
    } else if (artists.metaType() == QMetaType::fromType<QString>()) {
        // Some players send one string where a list is due.
        track.artists.push_back(artists.toString().toStdString());
    }
    return track;
}

// One fetch: the players' answers as they come, ended by the last answer or the deadline.
struct MprisFetch {
    NowPlayingReader::Done done;
    std::vector<std::optional<NowPlaying::PlayerTrack>> answers;
    std::size_t outstanding = 0;
    bool finished = false;
    QTimer deadline;

    // Both the deadline and the last reply can lead here, and the flag lets the callback run just
    // once. At the deadline the choice is made from the answers that have come; open slots are
    // still empty.
    void finish() {
        if (finished) return;
        finished = true;
        deadline.stop();
        std::optional<QString> line;
        if (std::optional<std::string> text = NowPlaying::firstPlaying(answers)) line = QString::fromStdString(*text);
        // Moved out before the call, so the state no longer holds the callback or what it
        // captured.
        NowPlayingReader::Done callback = std::move(done);
        callback(std::move(line));
    }
};

} // namespace

MprisNowPlayingReader::MprisNowPlayingReader(QString busAddress, QObject* parent) : NowPlayingReader(parent) {
    if (busAddress.isEmpty()) return;
    // The object's address makes the name unique among living readers, so one reader's disconnect
    // cannot close another's connection.
    connectionName_ = QStringLiteral("tocka-mpris-%1").arg(quintptr(this));
    QDBusConnection::connectToBus(busAddress, connectionName_);
}

MprisNowPlayingReader::~MprisNowPlayingReader() {
    // The shared session bus has no name stored here and is left connected for its other users.
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

// Returns at once; the callback comes later from the event loop. If the reader is destroyed first,
// its handlers go with it and the callback is not called.
void MprisNowPlayingReader::fetch(Done done) {
    auto state = std::make_shared<MprisFetch>();
    state->done = std::move(done);
    state->deadline.setSingleShot(true);
    // The calls under way keep the fetch; the deadline only looks at it.
    std::weak_ptr<MprisFetch> weak = state;
    // The state owns the timer, so a strong reference in the timer's handler would be a cycle and
    // keep the state alive for good.
    QObject::connect(&state->deadline, &QTimer::timeout, this, [weak] {
        if (std::shared_ptr<MprisFetch> s = weak.lock()) s->finish();
    });
    // Started before the first call, so the limit covers the listing and the player queries
    // together.
    state->deadline.start(kFetchTimeoutMs);

    QDBusConnection bus = connectionName_.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName_);
    if (!bus.isConnected()) {
        // Put off to the next turn of the event loop, so the caller does not get its callback
        // while still inside fetch.
        QTimer::singleShot(0, this, [state] { state->finish(); });
        return;
    }
    const QDBusMessage listNames =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* listing = new QDBusPendingCallWatcher(bus.asyncCall(listNames, kCallTimeoutMs), this);
    connect(listing, &QDBusPendingCallWatcher::finished, this, [this, state, bus](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        if (state->finished) return;
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            state->finish();
            return;
        }
        std::vector<std::string> names;
        for (const QString& name : reply.value()) names.push_back(name.toStdString());
        const std::vector<std::string> players = NowPlaying::playerOrder(names);
        // Without players no reply would ever bring the count to zero, and the caller would wait
        // for the deadline.
        if (players.empty()) {
            state->finish();
            return;
        }
        state->answers.assign(players.size(), std::nullopt);
        // Set in full before the first query goes out. With three players the count runs 3, 2, 1,
        // 0, and the reply that makes it 0 finishes.
        state->outstanding = players.size();
        for (std::size_t i = 0; i < players.size(); ++i) {
            QDBusMessage getAll = QDBusMessage::createMethodCall(
                QString::fromStdString(players[i]), QStringLiteral("/org/mpris/MediaPlayer2"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
            getAll << QStringLiteral("org.mpris.MediaPlayer2.Player");
            auto* call = new QDBusPendingCallWatcher(bus.asyncCall(getAll, kCallTimeoutMs), this);
            connect(call, &QDBusPendingCallWatcher::finished, this, [state, i](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (state->finished) return;
                const QDBusMessage message = w->reply();
                // A player that left, refused or was late counts as not playing.
                if (message.type() == QDBusMessage::ReplyMessage && !message.arguments().isEmpty())
                    state->answers[i] = mprisTrack(mprisMap(message.arguments().constFirst()));
                // Failed replies count as well; otherwise one player that refuses would hold the
                // result up until the deadline.
                if (--state->outstanding == 0) state->finish();
            });
        }
    });
}

} // namespace tocka
