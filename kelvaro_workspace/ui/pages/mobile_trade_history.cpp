/*
 * Shows the closed trades behind the store's history key and asks for them when the page is active
 * and nothing has been read yet. A change notice from the store leads to storeChanged(), which
 * swaps the resource if the key moved, refreshes the view and queues a load when one is due.
 * setActive() takes the same path, so becoming active is enough to start a read.
 */
#include "kelvaro_workspace/ui/pages/mobile_trade_history.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/performance.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/pages/desktop_trade_history.h"

#include <QTimer>
#include <QVBoxLayout>

namespace dez {

namespace {
// An answer without trades gives a note instead of an empty list. The currency falls back to USD
// when the answer names none.
QWidget *phoneTrades(const QJsonObject &answer)
{
    const Performance performance = Performance::fromJson(answer);
    if (performance.trades().isEmpty()) {
        auto *none = new DezText(QStringLiteral("No closed trades in this month."), TextRole::bodyMedium);
        none->setObjectName(QStringLiteral("phone-history-no-trades"));
        return none;
    }
    return new DesktopTradeHistory(newestTradesFirst(performance.trades()),
                                   textValue(answer.value(u"currency"), QStringLiteral("USD")));
}
} // namespace

MobileTradeHistory::MobileTradeHistory(DezStore *store, bool active, QString title, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_active(active)
    , m_title(new DezText(std::move(title), TextRole::titleMedium, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_title->setObjectName(QStringLiteral("phone-history-title"));
    column->addWidget(m_title);
    // Without a store m_view and m_resource stay null; storeChanged() returns before it would use
    // them.
    if (!m_store)
        return;
    QPointer self(this);
    m_key = m_store->historyKey();
    m_resource = std::make_unique<StoreResource>(m_store, m_key);
    m_view = new ResourceView(m_resource.get(), [self] {
        // A failure lands in the resource, whose view says so.
        if (self && self->m_store)
            startDetached(self->m_store->loadHistory(true));
    }, &phoneTrades, this);
    m_view->setObjectName(QStringLiteral("phone-history-view"));
    column->addWidget(m_view);
    connect(m_store, &DezStore::changed, this, [self] {
        if (self)
            self->storeChanged();
    });
    storeChanged();
}

MobileTradeHistory::~MobileTradeHistory()
{
    // The view lets go of the resource before the resource goes.
    delete m_view;
}

void MobileTradeHistory::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    storeChanged();
}

void MobileTradeHistory::setTitle(const QString &title)
{
    if (m_title->text() != title)
        m_title->setText(title);
}

QString MobileTradeHistory::title() const
{
    return m_title->text();
}

void MobileTradeHistory::storeChanged()
{
    if (!m_store)
        return;
    // The view moves to the new resource before the assignment destroys the old one. In the other
    // order the view would still point at a freed object.
    if (m_store->historyKey() != m_key) {
        m_key = m_store->historyKey();
        auto next = std::make_unique<StoreResource>(m_store, m_key);
        m_view->setResource(next.get());
        m_resource = std::move(next);
    }
    m_view->refresh();
    const std::shared_ptr<Resource> resource = m_store->resource(m_key);
    // A kept error also stops the automatic read, so a failed month is not asked for again at the
    // next notice; the view's retry does that.
    if (!m_active || resource->data() || resource->error() || resource->loading())
        return;
    // After this turn of the event loop: the store is not asked to load from inside its own notice.
    QPointer self(this);
    // Several notices in one turn can queue several of these calls, and the month or the active
    // flag can change before they run, so the conditions are tested again against the captured
    // key.
    QTimer::singleShot(0, this, [self, key = m_key] {
        if (!self || !self->m_active || !self->m_store || self->m_store->historyKey() != key)
            return;
        const std::shared_ptr<Resource> now = self->m_store->resource(key);
        if (!now->data() && !now->error() && !now->loading())
            startDetached(self->m_store->loadHistory(false));
    });
}

} // namespace dez

#include "moc_mobile_trade_history.cpp"
