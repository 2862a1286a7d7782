#pragma once
// Now playing for tests: each fetch waits until the test answers it; answers go to the oldest
// fetch still waiting.

#include <deque>
#include <utility>

#include "platform/ports/now_playing_reader.h"

namespace tocka {

class FakeNowPlayingReader final : public NowPlayingReader {
public:
    using NowPlayingReader::NowPlayingReader;

    void fetch(Done done) override {
        ++fetches;
        waiting_.push_back(std::move(done));
    }
    // Answers the fetch asked `index` places after the oldest waiting one.
    void answer(std::optional<QString> line, std::size_t index = 0) {
        if (index >= waiting_.size()) return;
        Done done = std::move(waiting_[index]);
        waiting_.erase(waiting_.begin() + std::ptrdiff_t(index));
        done(std::move(line));
    }
    std::size_t waiting() const { return waiting_.size(); }

    int fetches = 0;

private:
    std::deque<Done> waiting_;
};

} // namespace tocka
