#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace dez {

class DezStore;
class DezText;
class ResourceView;
class StoreResource;

// The phone trade history of the account: the closed trades of the store's month, newest first,
// one tile each, under a title. It reads that month view itself, only while active and only while
// nothing is there, as a phone does; its retry reads it again.
class MobileTradeHistory : public QWidget {
    Q_OBJECT
public:
    MobileTradeHistory(DezStore *store, bool active, QString title, QWidget *parent = nullptr);
    ~MobileTradeHistory() override;

    void setActive(bool active);
    bool active() const { return m_active; }
    void setTitle(const QString &title);
    QString title() const;

private:
    // Follows the store: its month view, and a read when one is due.
    void storeChanged();

    QPointer<DezStore> m_store;
    bool m_active;
    DezText *m_title;
    QString m_key;
    std::unique_ptr<StoreResource> m_resource;
    ResourceView *m_view = nullptr;
};

} // namespace dez
