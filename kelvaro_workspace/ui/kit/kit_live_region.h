#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace dez {

// A live region of a screen that builds its widgets again: its sentence is read out to screen
// readers when it differs from the one last read out, once the widget that shows it stands. A
// rebuild that shows the same sentence says nothing; a region that left the screen (`clear`) is
// read out again when it comes back.
class KitLiveRegion : public QObject {
    Q_OBJECT
public:
    explicit KitLiveRegion(QObject *parent = nullptr);

    // The region is shown by `shown` with `sentence` (its accessible name, set here). Of several
    // widgets placed before the event loop turns, the last one is read out.
    void place(QWidget *shown, const QString &sentence);
    // The region is not shown.
    void clear();
    QString said() const { return m_said; }

Q_SIGNALS:
    void announced(const QString &sentence);

private:
    void announce();

    QString m_said;
    QPointer<QWidget> m_pending;
    QString m_pendingSentence;
    bool m_queued = false;
};

// The live region `name` of `owner`, made at its first use; it lives as long as the owner.
KitLiveRegion *kitLiveRegion(QObject *owner, const QString &name);

} // namespace dez
