#pragma once
// What media players say they play, for the top-centre panel's "now playing" line. Nothing is
// started: only players already running are asked. A fetch always ends: each player gets
// kCallTimeoutMs to answer and the whole fetch kFetchTimeoutMs; a player that is late or answers
// nonsense counts as not playing.

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

namespace tocka {

class NowPlayingReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 300;
    static constexpr int kFetchTimeoutMs = 1000;

    using Done = std::function<void(std::optional<QString> line)>;

    using QObject::QObject;
    ~NowPlayingReader() override = default;

    // Asks the running players; `done` runs once on the main thread with the line of the first
    // playing one in order ("title — artists", or the title alone), or none. Never before
    // fetch() returns. Main thread.
    virtual void fetch(Done done) = 0;
};

} // namespace tocka
