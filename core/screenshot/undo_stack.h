#pragma once
// Undo and redo as whole snapshots of a value rather than commands. The owner records the value
// as it was before a change once the change is done, and on undo or redo hands in the value as
// it is now and takes the one returned. The two lists together never hold more than `limit`.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace tocka {

template <typename State>
class UndoStack {
public:
    explicit UndoStack(std::int64_t limit) : limit_(limit < 1 ? 1 : limit) {}

    bool canUndo() const { return !undoStates_.empty(); }
    bool canRedo() const { return !redoStates_.empty(); }
    std::int64_t limit() const { return limit_; }
    const std::deque<State>& undoStates() const { return undoStates_; }
    const std::vector<State>& redoStates() const { return redoStates_; }

    void record(State state) {
        undoStates_.push_back(std::move(state));
        while (static_cast<std::int64_t>(undoStates_.size()) > limit_) undoStates_.pop_front();
        std::vector<State>().swap(redoStates_);
    }

    std::optional<State> undo(State current) {
        if (undoStates_.empty()) return std::nullopt;
        State back = std::move(undoStates_.back());
        undoStates_.pop_back();
        redoStates_.push_back(std::move(current));
        return back;
    }

    std::optional<State> redo(State current) {
        if (redoStates_.empty()) return std::nullopt;
        State back = std::move(redoStates_.back());
        redoStates_.pop_back();
        undoStates_.push_back(std::move(current));
        return back;
    }

    void clear() {
        std::deque<State>().swap(undoStates_);
        std::vector<State>().swap(redoStates_);
    }

private:
    std::deque<State> undoStates_;
    std::vector<State> redoStates_;
    std::int64_t limit_;
};

} // namespace tocka
