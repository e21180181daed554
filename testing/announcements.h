#pragma once

#include "kelvaro_workspace/ui/kit/kit_spinner.h"

#include <QStringList>
#include <QWidget>

namespace dez::testing {

// What a screen reader would hear read out as live regions while it lives: the accessible name
// of each region announced, in order.
class Announcements {
public:
    Announcements()
    {
        setKitAnnounceObserver([this](QWidget *region) {
            m_said.append(region->accessibleName().isEmpty() ? region->objectName() : region->accessibleName());
        });
    }
    ~Announcements() { setKitAnnounceObserver({}); }
    Announcements(const Announcements &) = delete;
    Announcements &operator=(const Announcements &) = delete;

    QStringList said() const { return m_said; }

private:
    QStringList m_said;
};

} // namespace dez::testing
