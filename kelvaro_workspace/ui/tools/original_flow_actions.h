#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace dez {

// The hosted workspace's own flows, offered to the pages below its shell. Only the hosted
// workspace installs it, with all three actions, and removes it when its shell goes; a page that
// finds none is outside the hosted workspace and uses its own flow. Users look it up when they act
// and keep no copy of the actions.
class OriginalFlowActions : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openSetup;
        std::function<QCoro::Task<>()> reviewTressane;
        std::function<QCoro::Task<>(QString accountId)> reviewReplacementBot;
    };

    // Installs the carrier on the host, or rebuilds the one it has; every rebuild tells the
    // dependants, without comparing the actions.
    static OriginalFlowActions *install(QWidget *host, Actions actions);
    static void remove(QWidget *host);
    // The nearest carrier above the context, or none.
    static OriginalFlowActions *of(const QWidget *context);

    void openSetup() const;
    QCoro::Task<> reviewTressane() const;
    QCoro::Task<> reviewReplacementBot(QString accountId) const;

Q_SIGNALS:
    void changed();

private:
    explicit OriginalFlowActions(QWidget *host);
    Actions m_actions;
};

} // namespace dez
