/*
 * Lets a view read one store resource as a fresh snapshot, and passes the view's retain and
 * release calls on to that same resource.
 */
#include "kelvaro_workspace/ui/kit/store_resource.h"

#include "kelvaro_workspace/core/store/dez_store.h"

namespace dez {

// The key argument is already moved from when the resource is looked up, so the lookup uses m_key,
// which must stay declared before m_resource.
StoreResource::StoreResource(DezStore *store, QString key)
    : m_store(store)
    , m_key(std::move(key))
    , m_resource(store ? store->resource(m_key) : nullptr)
{
}

ResourceState StoreResource::viewState() const
{
    ResourceState state;
    if (!m_resource)
        return state;
    state.data = m_resource->data();
    if (const auto &error = m_resource->error())
        state.error = ResourceError{error->sentence(), error->status()};
    state.loading = m_resource->loading();
    state.stale = m_resource->stale();
    state.loadedAt = m_resource->loadedAt();
    return state;
}

void StoreResource::retainView()
{
    if (m_resource)
        m_resource->retainView();
}

void StoreResource::releaseView()
{
    if (m_resource)
        m_resource->releaseView();
}

} // namespace dez
