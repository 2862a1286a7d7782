#pragma once
// Hands tocka:// links, from the command line or from later launches, to the feature that owns
// the link's host; scheme and host count in any case ("tocka://agent?..." and "TOCKA://Agent/?..."
// both go to the "agent" handler). Only the first kMaxLinks links of a batch are looked at;
// strings that are not tocka:// links are ignored. The log never repeats a link as given: at most
// its scheme and a validated host.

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
    void route(const QStringList& links) const;

    // The host of a "tocka://" link (the scheme in any case) when it is [A-Za-z-]+ (at most
    // kMaxHostLength characters), ending the link or followed by '/', '?' or '#', lower-cased;
    // nothing otherwise.
    static std::optional<QString> hostOf(const QString& link);

private:
    std::map<QString, Handler> handlers_;
};

} // namespace tocka
