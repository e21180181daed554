#pragma once

#include "kelvaro_workspace/ui/kit/resource_view.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace dez {

class DezStore;
class Resource;

// One resource of the workspace store as a view reads it. It holds the store's own resource, so
// its state is always the store's, never a copy that can go stale.
class StoreResource : public ViewedResource {
public:
    StoreResource(DezStore *store, QString key);

    ResourceState viewState() const override;
    void retainView() override;
    void releaseView() override;

private:
    QPointer<DezStore> m_store;
    QString m_key;
    std::shared_ptr<Resource> m_resource;
};

} // namespace dez
