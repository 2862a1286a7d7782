#pragma once
// Now playing from MPRIS on the session bus: every "org.mpris.MediaPlayer2.*" name, Spotify
// first then by name, is asked at once for its player properties (PlaybackStatus, Metadata's
// xesam:title and xesam:artist). All asynchronous QtDBus, no process started.

#include <QString>

#include "platform/ports/now_playing_reader.h"

namespace tocka {

class MprisNowPlayingReader final : public NowPlayingReader {
    Q_OBJECT
public:
    // `busAddress` empty: the session bus.
    explicit MprisNowPlayingReader(QString busAddress = {}, QObject* parent = nullptr);
    ~MprisNowPlayingReader() override;
    void fetch(Done done) override;

private:
    QString connectionName_; // empty: the session bus
};

} // namespace tocka
