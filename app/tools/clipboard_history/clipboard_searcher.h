#pragma once
// Searches a clipboard history's index on a thread of its own, so typing in the panel never waits
// for a long history. The newest search wins: each new one supersedes those before it, which give
// up where they are (ClipSearchIndex::matching asks between entries) and whose results never come
// back. The index is a shared, unchanging copy; the history itself stays on the main thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QThreadPool>

#include "core/clipboard/clipboard_history.h"

namespace tocka {

class ClipboardSearcher : public QObject {
    Q_OBJECT
public:
    explicit ClipboardSearcher(QObject* parent = nullptr);
    // Supersedes the search under way and waits for the thread to let it go.
    ~ClipboardSearcher() override;

    // Searches `index` (made at the history's `revision`) for `query`; found() brings the positions
    // back on this object's thread unless a newer search or cancel() came first.
    void search(std::string query, std::shared_ptr<const ClipSearchIndex> index, quint64 revision);
    // Supersedes the search under way; nothing comes back from it.
    void cancel();
    // A search was started and its result has not come back yet.
    bool busy() const { return busy_; }

signals:
    void found(quint64 revision, const std::vector<std::size_t>& positions);

private:
    // The newest search's number; shared with the searches on the thread.
    std::shared_ptr<std::atomic<quint64>> newest_ = std::make_shared<std::atomic<quint64>>(0);
    bool busy_ = false;
    QThreadPool thread_;
};

} // namespace tocka
