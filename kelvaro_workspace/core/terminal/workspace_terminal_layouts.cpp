// The terminal's saved layouts: the snapshot the layout sheet stores, restoring one, and the
// advanced layout cached on this device carried into the preferences.

#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/advanced_layout.h"

#include <QJsonArray>

namespace dez {

namespace {

const QString kLayoutPreferences = QStringLiteral("preferences");

// Non-empty text, or a number written as text; else the fallback.
QString layoutText(const QJsonValue &value, const QString &fallback)
{
    // A missing entry reads as undefined and ends here too, so a layout without a timeframe gets
    // the fallback.
    if (!value.isString() && !value.isDouble())
        return fallback;
    const QString text = textValue(value, QString());
    return text.isEmpty() ? fallback : text;
}

} // namespace

// Starts from a copy of the preferences and then overwrites the entries whose live values are kept
// in members of their own. Nothing is saved or changed here.
QJsonObject TerminalPageState::layoutSnapshot()
{
    QJsonObject snapshot = m_prefs;
    // The stored document supplies the other accounts' entries; only the current account's entry
    // is replaced by the one in memory.
    QJsonObject accounts =
        m_store ? object(m_store->document(kLayoutPreferences).value(u"manualAccounts")) : QJsonObject();
    if (m_store)
        accounts.insert(m_store->accountId(), object(m_prefs.value(u"manual")));
    snapshot.insert(QStringLiteral("manualAccounts"), accounts);
    snapshot.insert(QStringLiteral("instrument"), m_instrument);
    snapshot.insert(QStringLiteral("timeframe"), m_timeframe);
    QJsonObject chart;
    // The advanced layout is laid out flat: its entries go straight into "chart", not under
    // "advancedLayout". A "layout" of "2x2" thus becomes chart.layout.
    if (const std::optional<QJsonObject> advanced = advancedLayoutInChart(m_prefs.value(u"chart"))) {
        for (auto it = advanced->begin(); it != advanced->end(); ++it)
            chart.insert(it.key(), it.value());
    }
    QJsonArray drawings;
    for (const QJsonObject &drawing : m_nativeDrawings)
        drawings.append(drawing);
    // Inserted after the advanced layout's entries, because a layout restored earlier can carry a
    // "nativeDrawings" of its own, and the current drawings must win.
    chart.insert(QStringLiteral("nativeDrawings"), drawings);
    snapshot.insert(QStringLiteral("chart"), chart);
    return snapshot;
}

void TerminalPageState::restoreLayout(const QJsonObject &layout)
{
    if (m_closed)
        return;
    // Every entry goes over the preferences, the sheet's id, name and time included.
    for (auto it = layout.begin(); it != layout.end(); ++it)
        m_prefs.insert(it.key(), it.value());
    // Makes a device read that is still under way drop its result, which would otherwise replace
    // the layout chosen here.
    ++m_advancedLayoutGeneration;
    m_instrument = layoutText(layout.value(u"instrument"), QStringLiteral("XAU_USD"));
    m_timeframe = layoutText(layout.value(u"timeframe"), QStringLiteral("M5"));
    // A layout without a chart yields an empty list, so the drawings shown until now are dropped.
    m_nativeDrawings = objects(object(layout.value(u"chart")).value(u"nativeDrawings"));
    redraw();
    startDetached(savePrefs()); // a failed save shows its notice
    if (const std::optional<QJsonObject> advanced = advancedLayoutInChart(layout.value(u"chart"))) {
        // Undoes the flat form of the snapshot by putting the layout back under "advancedLayout".
        // A layout without a chart skips this and leaves the earlier chart preferences alone.
        QJsonObject chart = object(m_prefs.value(u"chart"));
        chart.insert(QStringLiteral("advancedLayout"), *advanced);
        m_prefs.insert(QStringLiteral("chart"), chart);
    }
    TerminalLoadFlags flags;
    flags.changed = true;
    startDetached(load(flags)); // the load keeps its failures in the state
}

QCoro::Task<> TerminalPageState::restoreAdvancedLayout(QString owner, QString accountId, QString generation,
                                                       qint64 layoutGeneration)
{
    // The coroutine gets a guarded pointer and its own copies of the arguments, since the page may
    // be gone before the read ends.
    return runRestoreAdvancedLayout(QPointer<TerminalPageState>(this), std::move(owner), std::move(accountId),
                                    std::move(generation), layoutGeneration);
}

QCoro::Task<> TerminalPageState::runRestoreAdvancedLayout(QPointer<TerminalPageState> self, QString owner,
                                                          QString accountId, QString generation, qint64 layoutGeneration)
{
    if (!self)
        co_return;
    const std::optional<QJsonObject> layout = co_await self->m_chartLayouts.read(owner, accountId);
    // The page may have been destroyed or closed during the wait, so the pointer is tested before
    // any member.
    if (!self || self->m_closed || !self->m_store || !layout)
        co_return;
    DezStore *store = self->m_store;
    // The result counts only if member, account, session and layout are still those the read was
    // started for.
    if (store->owner() != owner || store->accountId() != accountId || store->chartSessionGeneration() != generation
        || self->m_advancedLayoutGeneration != layoutGeneration)
        co_return;
    // Read after the wait, so chart preferences changed meanwhile are kept and only the advanced
    // layout is replaced.
    QJsonObject chart = object(self->m_prefs.value(u"chart"));
    chart.insert(QStringLiteral("advancedLayout"), *layout);
    self->m_prefs.insert(QStringLiteral("chart"), chart);
    ++self->m_advancedLayoutGeneration;
    self->redraw();
}

} // namespace dez
