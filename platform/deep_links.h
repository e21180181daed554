#pragma once

#include <QObject>
#include <QStringList>

namespace dez {

// The process's stream of incoming links: the links of this program's own scheme among the
// arguments of its first start and of every later start handed over to it. A link that arrives
// while nobody listens is kept, so the screen that opens later takes it.
class DeepLinks : public QObject {
    Q_OBJECT
public:
    static DeepLinks &instance();

    // The arguments that are links of the program's scheme, in their order.
    static QStringList linksIn(const QStringList &arguments);

    // Takes the links of a start's arguments: each is announced, or kept while nobody listens.
    void deliver(const QStringList &arguments);
    // The links kept while nobody listened, oldest first; they are forgotten once taken.
    QStringList take();

Q_SIGNALS:
    void received(const QString &link);

private:
    DeepLinks() = default;

    QStringList m_kept;
};

} // namespace dez
