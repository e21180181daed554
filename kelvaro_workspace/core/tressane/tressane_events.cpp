/*
 * Listens to the execution frames of one quote watch and turns them into two callbacks: one for
 * pushed data, one asking for a new read when the activity mark changes. update() chooses the
 * watch from an answer and keeps it while the key is the same. hear() drops frames meant for an
 * earlier key or account.
 */
#include "kelvaro_workspace/core/tressane/tressane_events.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"

namespace dez {

TressaneEvents::TressaneEvents(DezStore *store, std::function<void()> onActivity, std::function<void(QJsonObject)> onPush,
                               QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_onActivity(std::move(onActivity))
    , m_onPush(std::move(onPush))
{
}

TressaneEvents::~TressaneEvents() = default;

void TressaneEvents::update(const QJsonObject &answer)
{
    // Returning here leaves a running watch as it is.
    if (!m_store || m_store->preview() || answer.value(u"engineInstalled") != QJsonValue(true))
        return;
    const QJsonObject configuration = object(answer.value(u"configuration"));
    const QString instrument = textValue(object(configuration.value(u"preferences")).value(u"instrument"),
                                         textValue(object(answer.value(u"savedStrategy")).value(u"instrument"),
                                                   QStringLiteral("XAU_USD")));
    // Without a configured symbol, "XAU_USD" becomes "XAUUSD".
    const QString symbol = textValue(configuration.value(u"symbol"), QString(instrument).remove(u'_'));
    const QString login = textValue(answer.value(u"login"));
    const QString server = textValue(answer.value(u"server"));
    const QString account = m_store->accountId();
    const QString key = QStringList{account, plainJsonText(answer.value(u"login")),
                                    plainJsonText(answer.value(u"server")), instrument, symbol}
                            .join(u'|');
    // The key is stored even when no hub was found, so m_watch is checked too and the next answer
    // tries again.
    if (key == m_key && m_watch)
        return;
    m_watch.reset();
    m_key = key;
    // Without a stored mark, the first frame of the new watch asks for a read.
    m_activity.reset();
    TradingQuoteHub *hub = tradingActivity(m_store->api());
    if (!hub)
        return;
    m_watch = hub->watch(instrument, login, server, symbol);
    QPointer self(this);
    connect(m_watch.get(), &QuoteWatch::execution, this, [self, key, account](const TradingExecutionFrame &frame) {
        if (self)
            self->hear(frame, key, account);
    });
}

void TressaneEvents::hear(const TradingExecutionFrame &frame, const QString &forKey, const QString &forAccount)
{
    if (forKey != m_key || !m_store || m_store->accountId() != forAccount)
        return;
    // The push callback may delete this object, so no member is touched afterwards before self is
    // checked.
    QPointer self(this);
    const QJsonObject execution = frame.execution; // a copy: the push may end the watch
    const QJsonObject push = object(execution.value(u"tressane"));
    if (!push.isEmpty() && m_onPush)
        m_onPush(push);
    if (!self)
        return;
    const QJsonValue activity = execution.value(u"activity");
    // A frame without an activity mark cannot be told apart from the last one: it asks for a read.
    if (!m_activity || activity != *m_activity || activity.isUndefined() || activity.isNull()) {
        m_activity = activity;
        if (m_onActivity)
            m_onActivity();
    }
}

void TressaneEvents::dispose()
{
    // An empty key matches no watch, so late frames are dropped and the next update() starts
    // afresh.
    m_key.clear();
    m_watch.reset();
}

} // namespace dez

#include "moc_tressane_events.cpp"
