#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;

namespace dez {

class DezStore;
class ResourceView;
class StoreResource;

// What the catalogue and the studio read of the bots answer for the workspace's account.
struct BotCatalogAccount {
    QJsonObject bots;
    QJsonObject account; // "id", "login", "server"; empty when none
    QList<QJsonObject> profiles;
    std::optional<QJsonObject> suite;
    std::optional<QJsonObject> tressane; // the account's Tressane progress, when read without error

    static BotCatalogAccount read(DezStore *store);
    QJsonObject profile(const QString &botId) const; // empty when none
    QJsonObject eligibility(const QString &botId) const;
    bool engineAvailable(const QString &botId) const;
    bool installed() const;
};

// The catalogue of trading systems for the selected MT5 account: one card per system the bots
// answer offers, each opening that system's workspace. Nothing is sent from here.
class BotCatalog : public QWidget {
    Q_OBJECT
public:
    BotCatalog(DezStore *store, std::function<void(const QString &)> open, QWidget *parent = nullptr);
    ~BotCatalog() override;

    void refresh();
    int columns() const { return m_columns; }
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *cards(const QJsonObject &bots);
    void arrange();

    QPointer<DezStore> m_store;
    std::function<void(const QString &)> m_open;
    std::unique_ptr<StoreResource> m_resource;
    class DezText *m_accountLine;
    ResourceView *m_view;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_cards;
    int m_columns = 0;
};

} // namespace dez
