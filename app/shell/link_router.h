#pragma once
// Hands tocka links, from the command line or from later launches, to the feature that owns the
// link's host; scheme and host count in any case ("tocka://agent?..." and "TOCKA://Agent/?..."
// both go to the "agent" handler). Only the first kMaxLinks links of a batch are looked at;
// strings of another scheme, or of none, are skipped without a trace. A link of the tocka scheme
// without a handled host ("tocka:agent?...", "tocka://notes") goes to the fallback, which tells
// the user's log what it made of it; the router itself never logs a link.

#include <functional>
#include <map>
#include <optional>

#include <QString>
#include <QStringList>

namespace tocka {

class LinkRouter {
public:
    using Handler = std::function<void(const QString& link)>;

    static constexpr qsizetype kMaxLinks = 5;
    static constexpr qsizetype kMaxHostLength = 32;

    void setHandler(const QString& host, Handler handler);
    // Takes the tocka links that no host handler takes.
    void setFallback(Handler handler);
    void route(const QStringList& links) const;

    // The scheme of a link, lower-cased: the text before its first ':' when that is a scheme
    // (a letter, then letters, digits, '+', '-' or '.'); nothing otherwise.
    static std::optional<QString> schemeOf(const QString& link);

    // The host of a "tocka://" link (the scheme in any case) when it is [A-Za-z-]+ (at most
    // kMaxHostLength characters), ending the link or followed by '/', '?' or '#', lower-cased;
    // nothing otherwise.
    static std::optional<QString> hostOf(const QString& link);

private:
    std::map<QString, Handler> handlers_;
    Handler fallback_;
};

} // namespace tocka
