#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace dez {

class DezStore;

// The workspace's Bots page: the bot screen of the Bot the store shows, rebuilt when the member
// opens another one.
class HostedBotPage : public QWidget {
    Q_OBJECT
public:
    HostedBotPage(DezStore *store, bool active, QWidget *parent = nullptr);

    QWidget *screen() const { return m_screen; }
    const QString &botId() const { return m_botId; }

public Q_SLOTS:
    void setActive(bool active);

private:
    void follow();

    QPointer<DezStore> m_store;
    bool m_active;
    QString m_botId;
    QString m_accountId;
    QPointer<QWidget> m_screen;
};

} // namespace dez
