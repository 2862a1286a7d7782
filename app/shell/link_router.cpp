#include "app/shell/link_router.h"

#include "core/foundation/log.h"

namespace tocka {
namespace {
const QString kPrefix = QStringLiteral("tocka://");
} // namespace

void LinkRouter::setHandler(const QString& host, Handler handler) {
    handlers_[host] = std::move(handler);
}

void LinkRouter::route(const QStringList& links) const {
    for (qsizetype i = 0; i < links.size() && i < kMaxLinks; ++i) {
        const QString& link = links[i];
        if (!link.startsWith(kPrefix, Qt::CaseInsensitive)) continue;
        const std::optional<QString> host = hostOf(link);
        if (!host) {
            logLine("ignored tocka link with an invalid host");
            continue;
        }
        const auto handler = handlers_.find(*host);
        if (handler == handlers_.end() || !handler->second) {
            logLine("no handler for link tocka://" + host->toStdString());
            continue;
        }
        handler->second(link);
    }
}

std::optional<QString> LinkRouter::hostOf(const QString& link) {
    if (!link.startsWith(kPrefix, Qt::CaseInsensitive)) return std::nullopt;
    qsizetype end = kPrefix.size();
    while (end < link.size()) {
        const QChar c = link[end];
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) break;
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
              c == QLatin1Char('-')))
            return std::nullopt;
        ++end;
    }
    const qsizetype length = end - kPrefix.size();
    if (length == 0 || length > kMaxHostLength) return std::nullopt;
    return link.mid(kPrefix.size(), length).toLower();
}

} // namespace tocka
