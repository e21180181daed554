#pragma once

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/kit_store.h"

#include <QPointer>

namespace dez {

// The glass level and the history month as the kit reads them, kept by the workspace store.
class StoreKitAdapter : public WorkspaceKitStore {
public:
    StoreKitAdapter(DezStore *store, QObject *parent)
        : WorkspaceKitStore(parent)
        , m_store(store)
    {
        if (store)
            connect(store, &DezStore::changed, this, &WorkspaceKitStore::changed);
    }
    qint64 glassLevel() const override { return m_store ? m_store->glassLevel() : 1; }
    void setGlassLevel(qint64 level) override
    {
        if (m_store)
            m_store->setGlassLevel(level);
    }
    QDateTime month() const override { return m_store ? m_store->month() : QDateTime(); }
    void setMonth(const QDateTime &date) override
    {
        if (m_store)
            m_store->setMonth(date);
    }

private:
    QPointer<DezStore> m_store;
};

} // namespace dez
