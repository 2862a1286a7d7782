#pragma once
// SIGTERM and SIGINT end tocka through the event loop, so the normal shut-down runs after it.
// The handler only writes the signal number into a pipe; the main thread reads it and emits
// `received`.

#include <QObject>

class QSocketNotifier;

namespace tocka {

class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr); // one at a time
    ~QuitSignals() override;                          // restores the default actions

    bool installed() const { return notifier_ != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tocka
