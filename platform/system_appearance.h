#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace dez {

// Whether the desktop asks for a dark look: the freedesktop appearance setting ("color-scheme"
// of org.freedesktop.appearance, 1 for dark) read over D-Bus when the first watcher asks, and
// followed while the program runs. Light when no desktop answers. Qt 6.4 has no colour scheme of
// its own to ask.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    // The one instance; needs the application object.
    static SystemAppearance *instance();

    bool dark() const { return m_forced.value_or(m_desktopDark); }
    // Tests put a look in place of the desktop's; none gives the desktop's back.
    void setForTesting(std::optional<bool> dark);

Q_SIGNALS:
    void changed(bool dark);

private:
    SystemAppearance();
    void setDesktopDark(bool dark);
    void read();

    bool m_desktopDark = false;
    std::optional<bool> m_forced;

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

} // namespace dez
