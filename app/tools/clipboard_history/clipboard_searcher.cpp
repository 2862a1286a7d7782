#include "app/tools/clipboard_history/clipboard_searcher.h"

#include <QMetaObject>

namespace tocka {

ClipboardSearcher::ClipboardSearcher(QObject* parent) : QObject(parent) {
    thread_.setMaxThreadCount(1);
    thread_.setObjectName(QStringLiteral("com.tocka.clipboard-history.search"));
}

ClipboardSearcher::~ClipboardSearcher() {
    cancel();
    thread_.waitForDone();
}

void ClipboardSearcher::search(std::string query, std::shared_ptr<const ClipSearchIndex> index, quint64 revision) {
    const quint64 number = ++*newest_;
    busy_ = true;
    // The searcher waits for its thread before it goes, so the job may hold it plainly.
    ClipboardSearcher* self = this;
    thread_.start([self, newest = newest_, number, query = std::move(query), index = std::move(index), revision] {
        const auto superseded = [&newest, number] { return newest->load() != number; };
        // Searches queued behind a newer one are skipped without a look at the history.
        if (superseded()) return;
        std::optional<std::vector<std::size_t>> positions = index->matching(query, superseded);
        if (!positions) return;
        QMetaObject::invokeMethod(
            self,
            [self, newest, number, revision, positions = std::move(*positions)] {
                if (newest->load() != number) return;
                self->busy_ = false;
                emit self->found(revision, positions);
            },
            Qt::QueuedConnection);
    });
}

void ClipboardSearcher::cancel() {
    ++*newest_;
    busy_ = false;
}

} // namespace tocka
