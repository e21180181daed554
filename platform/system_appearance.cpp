/*
 * Holds one light-or-dark answer and keeps it in step with the desktop portal. The first use
 * subscribes to the portal's change signal and then sends one asynchronous read; both results are
 * unwrapped by the same helper and stored through setDesktopDark. A forced test value covers the
 * stored desktop value without overwriting it, and listeners hear only changes in the answer they
 * can see.
 */
#include "platform/system_appearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace dez {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants, depending on its version.
std::optional<uint> schemeOf(QVariant value)
{
    // A reply holding a variant within a variant takes two turns to reach the number. Three turns
    // are the limit; anything wrapped deeper fails the conversion below and gives none, which
    // leaves the last known look in place.
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}
} // namespace

SystemAppearance *SystemAppearance::instance()
{
    static SystemAppearance *appearance = [] {
        auto *created = new SystemAppearance;
        created->setParent(QCoreApplication::instance());
        created->read();
        return created;
    }();
    return appearance;
}

SystemAppearance::SystemAppearance() = default;

void SystemAppearance::setForTesting(std::optional<bool> dark)
{
    const bool before = this->dark();
    m_forced = dark;
    if (this->dark() != before)
        Q_EMIT changed(this->dark());
}

void SystemAppearance::setDesktopDark(bool dark)
{
    // While a look is forced, the new desktop value is stored but both comparisons give the forced
    // one, so nothing is emitted.
    const bool before = this->dark();
    m_desktopDark = dark;
    if (this->dark() != before)
        Q_EMIT changed(this->dark());
}

void SystemAppearance::read()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // no desktop session: light
    // Subscribing before reading means a change made while the read is under way still arrives.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kGroup << kKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError())
            return; // no portal: light
        if (const auto scheme = schemeOf(QVariant::fromValue(reply.value())))
            setDesktopDark(*scheme == 1);
    });
}

void SystemAppearance::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The signal also reports other settings, so group and key must both match.
    if (group != kGroup || key != kKey)
        return;
    if (const auto scheme = schemeOf(QVariant::fromValue(value)))
        setDesktopDark(*scheme == 1);
}

} // namespace dez

#include "moc_system_appearance.cpp"
