/*
 * Reads the power supplies from a folder of uevent files and follows UPower on the system bus to
 * learn when to read again. listen() hands out counted tokens: the first one subscribes to the
 * daemon's signals through the Receiver, and the release of the last one drops the subscription.
 * The signals funnel into announce(), which merges bursts into a single changed(); that carries no
 * values, so a listener asks supplies() or onBattery() again. The on-battery answer is cached in
 * the Receiver while following, because only then do signals keep it current. No locks are used,
 * so calls belong on the object's own thread.
 */
#include "platform/linux/upower_power_sources.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace tocka {

namespace {

const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kUPowerInterface = QStringLiteral("org.freedesktop.UPower");
const QString kDBusProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// A blocking question to UPower waits no longer than this (it runs on the main thread).
constexpr int kUPowerAnswerMs = 1000;

QString powerSupplyFolder() {
    QByteArray overridden = qgetenv("TOCKA_POWER_SUPPLY_DIR");
    // A variable that is set but empty counts as unset.
    if (!overridden.isEmpty()) return QString::fromLocal8Bit(overridden);
    return QStringLiteral("/sys/class/power_supply");
}

bool upowerIsThere(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    if (bus.interface()->isServiceRegistered(kUPowerService)) return true;
    // UPower may be installed but not started. The bus starts an activatable service when a
    // message is addressed to it, so the daemon counts as there in that case too.
    QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kUPowerService);
}

// Properties.Get wraps its answer in a variant, which is why both readers of the reply unwrap a
// QDBusVariant before calling toBool().
QDBusMessage upowerOnBatteryQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(kUPowerService, kUPowerPath, kDBusProperties, QStringLiteral("Get"));
    get << kUPowerInterface << QStringLiteral("OnBattery");
    return get;
}

} // namespace

// Receives UPower's signals (QtDBus calls slots by their signature).
class UPowerPowerSources::Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(UPowerPowerSources* owner) : QObject(owner), owner_(owner) {}
    // Empty means unknown, and onBattery() then asks the daemon itself.
    std::optional<bool> onBattery;

public slots:
    void deviceAdded(const QDBusObjectPath&) { owner_->announce(); }
    void deviceRemoved(const QDBusObjectPath&) { owner_->announce(); }
    // Arrives for the daemon and for its devices, since the subscription names no object path.
    // OnBattery is taken from the daemon's own interface only, but a device's change is announced
    // as well.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == kUPowerInterface) {
            auto it = changed.find(QStringLiteral("OnBattery"));
            if (it != changed.end()) onBattery = it->toBool();
        }
        owner_->announce();
    }
    // The cached value came from the previous owner of the name, so it is dropped first. An empty
    // newOwner means the daemon left: there is nobody to ask, and onBattery() falls back on the
    // supplies.
    void serviceOwnerChanged(const QString&, const QString&, const QString& newOwner) {
        onBattery.reset();
        if (!newOwner.isEmpty()) owner_->askOnBattery();
        owner_->announce();
    }

private:
    UPowerPowerSources* owner_;
};

UPowerPowerSources::UPowerPowerSources(QObject* parent) : UPowerPowerSources(powerSupplyFolder(), parent) {}

UPowerPowerSources::UPowerPowerSources(QString folder, QObject* parent)
    : PowerSources(parent), folder_(std::move(folder)), receiver_(new Receiver(this)) {}

// receiver_ is a child of this object and is deleted later, by the QObject destructor, so
// stopFollowing() can still use it here.
UPowerPowerSources::~UPowerPowerSources() { stopFollowing(); }

std::vector<PowerSupply> UPowerPowerSources::supplies() const {
    std::vector<PowerSupply> out;
    QDir dir(folder_);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name) + QStringLiteral("/uevent"));
        // A supply may vanish between the listing and the open; it is then left out.
        if (!file.open(QIODevice::ReadOnly)) continue;
        QByteArray text = file.read(PowerSupply::kMaxUeventBytes);
        PowerSupply supply;
        supply.name = name.toStdString();
        supply.properties = PowerSupply::parseUevent(std::string_view(text.constData(), std::size_t(text.size())));
        out.push_back(std::move(supply));
    }
    return out;
}

std::optional<bool> UPowerPowerSources::onBattery() const {
    if (following_ && receiver_->onBattery) return receiver_->onBattery;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (upowerIsThere(bus)) {
        // This can hold up the caller for up to kUPowerAnswerMs. An error or an empty reply falls
        // through to the supplies.
        QDBusMessage reply = bus.call(upowerOnBatteryQuestion(), QDBus::Block, kUPowerAnswerMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            bool value = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
            // Kept only while following: without the subscription nothing would update or clear
            // the value, and later calls would repeat a stale one.
            if (following_) receiver_->onBattery = value;
            return value;
        }
    }
    return PowerSupply::onBatteryFrom(supplies());
}

Availability UPowerPowerSources::changeNotices() const {
    if (upowerIsThere(QDBusConnection::systemBus())) return Availability::yes();
    return Availability::no(QStringLiteral("UPower isn't running on this computer, so tocka doesn't hear changes in charge."));
}

std::shared_ptr<void> UPowerPowerSources::listen() {
    if (listeners_++ == 0) startFollowing();
    QPointer<UPowerPowerSources> self(this);
    // The int is a dummy; the deleter is what counts. The QPointer turns null when the source is
    // destroyed, so a token that outlives it just frees its int.
    return std::shared_ptr<void>(new int(0), [self](void* p) {
        delete static_cast<int*>(p);
        if (self) self->released();
    });
}

void UPowerPowerSources::released() {
    // With two tokens out, the first release takes the count from 2 to 1 and keeps the
    // subscription; the second reaches 0 and ends it.
    if (listeners_ > 0 && --listeners_ == 0) stopFollowing();
}

void UPowerPowerSources::startFollowing() {
    if (following_) return;
    following_ = true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    bus.connect(kUPowerService, kUPowerPath, kUPowerInterface, QStringLiteral("DeviceAdded"), receiver_,
                SLOT(deviceAdded(QDBusObjectPath)));
    bus.connect(kUPowerService, kUPowerPath, kUPowerInterface, QStringLiteral("DeviceRemoved"), receiver_,
                SLOT(deviceRemoved(QDBusObjectPath)));
    // Any object of the daemon: the daemon itself and each of its devices.
    bus.connect(kUPowerService, QString(), kDBusProperties, QStringLiteral("PropertiesChanged"), receiver_,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // Catches the daemon stopping or restarting, which its own signals don't tell.
    watcher_ = new QDBusServiceWatcher(kUPowerService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, receiver_, &Receiver::serviceOwnerChanged);
    // Fills the cache without blocking, so a later onBattery() can often answer without its own
    // bus call.
    askOnBattery();
}

void UPowerPowerSources::askOnBattery() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    // Owned by receiver_, so a question still in flight goes away with it and the handler can't
    // run on a destroyed object.
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(upowerOnBatteryQuestion(), kUPowerAnswerMs), receiver_);
    connect(call, &QDBusPendingCallWatcher::finished, receiver_, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        // The answer may come after stopFollowing() has cleared the cache; storing it then would
        // leave a value that no signal refreshes.
        if (!reply.isError() && following_) receiver_->onBattery = reply.value().variant().toBool();
    });
}

void UPowerPowerSources::stopFollowing() {
    if (!following_) return;
    following_ = false;
    receiver_->onBattery.reset();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // Each disconnect has to repeat the arguments of its connect in startFollowing(), or the
        // subscription stays.
        bus.disconnect(kUPowerService, kUPowerPath, kUPowerInterface, QStringLiteral("DeviceAdded"), receiver_,
                       SLOT(deviceAdded(QDBusObjectPath)));
        bus.disconnect(kUPowerService, kUPowerPath, kUPowerInterface, QStringLiteral("DeviceRemoved"), receiver_,
                       SLOT(deviceRemoved(QDBusObjectPath)));
        bus.disconnect(kUPowerService, QString(), kDBusProperties, QStringLiteral("PropertiesChanged"), receiver_,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    delete watcher_;
    watcher_ = nullptr;
}

// Merges signals: three that arrive before the timer fires give one changed().
void UPowerPowerSources::announce() {
    if (!following_ || announcePending_) return;
    announcePending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the emit, so a signal that comes in while listeners react schedules
        // another round. following_ is checked again because the last token may have been released
        // since the timer was set.
        announcePending_ = false;
        if (following_) emit changed();
    });
}

UPowerPowerSources& UPowerPowerSources::desktop() {
    // Allocated and never deleted, so no destructor runs during static destruction, when Qt's bus
    // connection may be gone already.
    static UPowerPowerSources* sources = new UPowerPowerSources;
    return *sources;
}

} // namespace tocka

#include "upower_power_sources.moc"
