// "Another application" that owns the clipboard with several targets at once, as password
// managers and rich-text editors do (tocka_test_clip_owner). Run it on an X server:
//
//   tocka_test_clip_owner [--log FILE] TYPE=DATA [TYPE=DATA...]
//
// Each TYPE=DATA offers DATA under the MIME type TYPE (the X target of the same name; "text/plain"
// also as UTF8_STRING, STRING and TEXT). DATA may be empty.
// Standard output says "owned" once the clipboard is ours. The program ends when another program
// takes the clipboard, or on SIGTERM.
// The log FILE gets one line per request answered: "targets" when a program asked which types
// are offered, "data TYPE" when it fetched the data of TYPE. So a test can tell that another
// program looked at the offer and which data it read.

#include <cstdio>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace tocka::clip_owner {

class LoggedOffer final : public QMimeData {
public:
    LoggedOffer(std::vector<std::pair<QString, QByteArray>> offers, QString logPath)
        : offers_(std::move(offers)), logPath_(std::move(logPath)) {}

    QStringList formats() const override {
        // Qt asks for the formats while answering a TARGETS request.
        note("targets");
        QStringList list;
        for (const auto& offer : offers_) list << offer.first;
        return list;
    }
    bool hasFormat(const QString& type) const override {
        for (const auto& offer : offers_)
            if (offer.first == type) return true;
        return false;
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        for (const auto& offer : offers_) {
            if (offer.first != type) continue;
            note(QStringLiteral("data ") + type);
            return offer.second;
        }
        return {};
    }

public:
    // Requests are logged from here on: what Qt itself asks while taking the clipboard is no other
    // program's doing.
    void arm() { armed_ = true; }

private:
    void note(const QString& line) const {
        if (!armed_ || logPath_.isEmpty()) return;
        QFile file(logPath_);
        if (!file.open(QIODevice::Append | QIODevice::Text)) return;
        file.write(line.toUtf8() + '\n');
    }

    std::vector<std::pair<QString, QByteArray>> offers_;
    QString logPath_;
    bool armed_ = false;
};

int run(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString logPath;
    std::vector<std::pair<QString, QByteArray>> offers;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--log") && i + 1 < args.size()) {
            logPath = args[++i];
            continue;
        }
        const qsizetype eq = args[i].indexOf(QLatin1Char('='));
        if (eq <= 0) {
            std::fprintf(stderr, "usage: tocka_test_clip_owner [--log FILE] TYPE=DATA...\n");
            return 2;
        }
        offers.emplace_back(args[i].left(eq), args[i].mid(eq + 1).toUtf8());
    }
    if (offers.empty()) {
        std::fprintf(stderr, "tocka_test_clip_owner: nothing to offer\n");
        return 2;
    }

    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* offer = new LoggedOffer(std::move(offers), logPath);
    clipboard->setMimeData(offer, QClipboard::Clipboard);
    // Other programs' requests are answered from the event loop, which has not run yet.
    offer->arm();
    // Ownership is confirmed by the X server asynchronously; say so once it is.
    bool said = false;
    auto* check = new QTimer(&app);
    check->setInterval(20);
    QObject::connect(check, &QTimer::timeout, &app, [&] {
        if (said || !clipboard->ownsClipboard()) return;
        said = true;
        check->stop();
        std::printf("owned\n");
        std::fflush(stdout);
    });
    check->start();
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [&] {
        if (said && !clipboard->ownsClipboard()) QCoreApplication::quit();
    });
    return app.exec();
}

} // namespace tocka::clip_owner

int main(int argc, char** argv) { return tocka::clip_owner::run(argc, argv); }
