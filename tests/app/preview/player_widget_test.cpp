// The preview's player against a fake movie and a fake output: exact seeks, the output's pulled
// samples as the clock, a play range that stops on time, and the output open only while playing.

#include "app/preview/player_widget.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include "platform/fake/fake_audio_output.h"
#include "platform/fake/fake_movie_source.h"
#include "tests/app/event_loop.h"

namespace tocka {
namespace {

TEST(PlayerWidget, SeeksShowThePictureAndThePulledSoundIsTheClock) {
    FakeMovieSource movies;
    movies.setMovie("m.mov", {MovieInfo{2.0, 64, 48, 30, 1}, Qt::red});
    FakeAudioOutput* output = nullptr;
    PlayerWidget player(movies, [&output] {
        auto made = std::make_unique<FakeAudioOutput>();
        output = made.get();
        return made;
    });
    player.setMovie("/recordings/m.mov");
    player.setDuration(2.0);
    EXPECT_EQ(player.timeLabel()->text(), "0:00.0 / 0:02.0");

    player.seek(1.0);
    ASSERT_TRUE(processEventsUntil([&] { return !player.shownPicture().isNull(); }));
    EXPECT_EQ(player.shownPicture().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(player.position(), 1.0);
    // A newer seek replaces one not yet served.
    player.seek(0.2);
    player.seek(1.5);
    EXPECT_EQ(player.position(), 1.5);

    player.seek(1.0);
    player.play(1.25);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.playButton()->text(), "Pause");
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->isOpen());
    // The clock stands until the output pulls; then it runs as fast as samples are pulled.
    std::size_t pulled = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        pulled += output->pull(480).size() / 2;
        return !player.isPlaying();
    }, 20000));
    EXPECT_NEAR(player.position(), 1.25, 0.02);
    EXPECT_GE(pulled, std::size_t(0.25 * 48000));
    EXPECT_FALSE(output->isOpen()); // open only while playing
    EXPECT_EQ(player.playButton()->text(), "Play");
}

} // namespace
} // namespace tocka
