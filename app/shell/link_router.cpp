/*
 * Sorts a batch of links by host and calls one handler for each tocka link it looks at. route()
 * first asks schemeOf() whether the link is tocka's, then hostOf() for the key into handlers_, and
 * turns to the fallback when either the host or its handler is missing.
 */
#include "app/shell/link_router.h"

#include "core/foundation/log.h"

namespace tocka {
namespace {
const QString kPrefix = QStringLiteral("tocka://");
} // namespace

void LinkRouter::setHandler(const QString& host, Handler handler) {
    // Hosts are matched exactly against hostOf(), which returns lower case, so a handler set under
    // "Agent" is not found. Setting a host again replaces its handler.
    handlers_[host] = std::move(handler);
}

void LinkRouter::setFallback(Handler handler) { fallback_ = std::move(handler); }

void LinkRouter::route(const QStringList& links) const {
    // Skipped links use up the limit too: after five links of another scheme, a tocka link in
    // sixth place is not reached.
    for (qsizetype i = 0; i < links.size() && i < kMaxLinks; ++i) {
        const QString& link = links[i];
        if (schemeOf(link) != QStringLiteral("tocka")) continue;
        if (const std::optional<QString> host = hostOf(link)) {
            const auto handler = handlers_.find(*host);
            if (handler != handlers_.end() && handler->second) {
                handler->second(link);
                continue;
            }
        }
        if (fallback_) fallback_(link);
        else logLine("ignored a tocka link that nothing handles");
    }
}

std::optional<QString> LinkRouter::schemeOf(const QString& link) {
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    // Covers both no colon (-1) and an empty scheme (0).
    if (colon <= 0) return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = link[i];
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool other = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                           c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!letter && (i == 0 || !other)) return std::nullopt;
    }
    return link.left(colon).toLower();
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
