#pragma once

#include <QDateTime>
#include <QObject>

namespace dez {

// What the visual kit reads and asks of the workspace store: the glass level and the selected
// history month. The store implements it and says changed() after every change.
class WorkspaceKitStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // 0 Clear, 1 Balanced, 2 Solid.
    virtual qint64 glassLevel() const = 0;
    virtual void setGlassLevel(qint64 level) = 0;
    // The first day of the selected month at 00:00 local time.
    virtual QDateTime month() const = 0;
    virtual void setMonth(const QDateTime &date) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace dez
