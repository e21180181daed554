// The terminal page's position drafts: a close or a stop and target change from the chart or the
// position table waits here for the chart's confirmation, which sends it once.

#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <cmath>

namespace dez {

namespace {

// A dragged price as plain text, without the binary tail of arithmetic: the confirmation shows
// this text and sends the number read from it. A whole price keeps a trailing ".0".
QString plainPrice(double price)
{
    // The number goes through a JSON value so that decimalText writes it: 199508 * 0.01 comes out
    // as "1995.08", and 2031 ends up as "2031.0" after the step below.
    QString text = decimalText(QJsonValue(price));
    // Text in exponent form is left alone, because adding ".0" behind an exponent would no longer
    // read as a number.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// A missing tick size counts the same as zero or a negative one. Callers ask this only for
// changes, so a close works without a tick size.
bool positiveTick(const NativeBrokerPosition &position)
{
    const std::optional<double> tick = position.tick();
    return tick && *tick > 0;
}

} // namespace

// Starting a replay drops the pending draft, while ending one with an empty value leaves it alone.
// The replay is stored even on a closed page, where closePositionDraft does nothing.
void TerminalPageState::setReplay(std::optional<TerminalReplay> replay)
{
    if (replay)
        closePositionDraft();
    m_replay = std::move(replay);
}

// Finds the current book's entry for a ticket. Tickets are compared as text, so the number 880101
// matches "880101". The first match decides: if that entry cannot be read, no later one is tried.
std::optional<NativeBrokerPosition> TerminalPageState::livePosition(const QString &ticket,
                                                                    const NativeChartIdentity &identity) const
{
    for (const QJsonObject &entry : m_openPositions) {
        if (textValue(entry.value(u"ticket"), QString()) == ticket)
            return NativeBrokerPosition::read(entry, identity);
    }
    return std::nullopt;
}

// A draft with no bound identity is shown. A bound one is shown only while the page has the same
// broker identity, so changing the account hides the draft without deleting it.
bool TerminalPageState::positionDraftShown()
{
    if (!m_positionDraft)
        return false;
    return !m_positionDraftIdentity || m_positionDraftIdentity == nativeBrokerIdentity();
}

// The work runs in a function that holds the page through a QPointer, because the page may be
// destroyed while the coroutine is suspended. The arguments are taken by value so that they
// outlive the caller's.
QCoro::Task<> TerminalPageState::positionAction(QJsonObject position, QString action, PositionActionOptions options)
{
    return runPositionAction(QPointer<TerminalPageState>(this), std::move(position), std::move(action),
                             std::move(options));
}

QCoro::Task<> TerminalPageState::runPositionAction(QPointer<TerminalPageState> self, QJsonObject position,
                                                   QString action, PositionActionOptions options)
{
    if (!self || self->m_closed || self->m_positionBusy)
        co_return;
    if (!options.protection && action != u"close") {
        // A plain change goes through the position's own trade ticket.
        if (!self->openPositionSheet)
            co_return;
        // Covered is set before the sheet opens, so that reviewNativePosition refuses chart
        // gestures for as long as the sheet is up.
        self->m_covered = true;
        self->redraw();
        co_await self->openPositionSheet(position, action);
        // The page may have been destroyed or closed during the wait, so self is tested again
        // before any member is touched.
        if (!self || self->m_closed)
            co_return;
        self->m_covered = false;
        self->redraw();
        co_return;
    }
    // Every draft is bound to the broker chart shown and to broker data younger than 20 s, as a
    // draft of the native chart is: a table row or a painted line may show an older book.
    const std::optional<NativeChartIdentity> identity = self->nativeBrokerIdentity();
    if (!identity)
        co_return;
    const std::optional<NativeBrokerPosition> reviewed = NativeBrokerPosition::read(position, *identity);
    if (!reviewed)
        co_return;
    // The row passed in only says what the user saw. Its terms must equal those of the current
    // book entry, and the age is measured on that entry, not on the row.
    const std::optional<NativeBrokerPosition> live = self->livePosition(reviewed->ticket(), *identity);
    if (!live || live->terms() != reviewed->terms() || !live->freshAt(deviceNowMillis()))
        co_return;
    if (action != u"close" && !positiveTick(*live))
        co_return;

    QJsonObject draft{{QStringLiteral("id"), controlRequestId()},
                      {QStringLiteral("position"), position},
                      {QStringLiteral("action"), action},
                      {QStringLiteral("anchorY"), options.anchorY ? QJsonValue(*options.anchorY) : QJsonValue()}};
    // A new gesture replaces the draft, but levels already pending are kept if ticket, stop loss
    // and take profit are unchanged. With a target of 2031 pending, a new stop for the same
    // position keeps 2031.
    if (self->m_positionDraft) {
        const QJsonObject pending = object(self->m_positionDraft->value(u"position"));
        bool same = true;
        for (const char *key : {"ticket", "stopLoss", "takeProfit"})
            same = same && pending.value(QLatin1String(key)) == position.value(QLatin1String(key));
        if (same) {
            for (const char *key : {"stop", "target"}) {
                const QJsonValue held = self->m_positionDraft->value(QLatin1String(key));
                if (!held.isUndefined() && !held.isNull())
                    draft.insert(QLatin1String(key), held);
            }
        }
    }
    // Only the level named in the options is taken from the protection values; the other keeps
    // what was carried over above.
    if (options.protection) {
        if (options.level == u"stopLoss")
            draft.insert(QStringLiteral("stop"), options.protection->value(u"stop"));
        else if (options.level == u"takeProfit")
            draft.insert(QStringLiteral("target"), options.protection->value(u"target"));
    }
    self->m_positionDraftIdentity = identity;
    // Marks the draft as not made on the chart, so nativeDraftContextCurrent keeps it current even
    // when positions are hidden there.
    self->m_positionDraftOnChart = false;
    self->m_positionDraft = draft;
    self->redraw();
}

void TerminalPageState::reviewNativePosition(const NativeBrokerPosition &position, const QString &action,
                                             const QJsonObject &protection)
{
    // One reading of the clock serves both freshness checks below, so the two ages are measured at
    // the same instant.
    const qint64 now = deviceNowMillis();
    if (m_closed || !m_active || m_covered || m_positionBusy || m_browsingHistory || m_showingCachedView
        || m_chartAccessDenied || m_replay)
        return;
    const std::optional<NativeChartIdentity> identity = nativeBrokerIdentity();
    if (!identity || *identity != position.identity() || !position.freshAt(now))
        return;
    const std::optional<NativeBrokerPosition> live = livePosition(position.ticket(), *identity);
    if (!live || live->terms() != position.terms() || !live->freshAt(now))
        return;
    const bool modify = action == u"modify";
    if (modify && !positiveTick(*live))
        return;
    // Pending levels are carried over only from another change, on the same broker identity, with
    // terms equal to the live ones. If the broker's stop moved from 1990 to 1992 meanwhile, a
    // pending target of 2031 is dropped and the draft starts from the broker's levels.
    bool carry = false;
    if (modify && m_positionDraft && m_positionDraft->value(u"action").toString() == u"modify"
        && m_positionDraftIdentity == identity) {
        const std::optional<NativeBrokerPosition> pending =
            NativeBrokerPosition::read(object(m_positionDraft->value(u"position")), *identity);
        carry = pending && pending->terms() == live->terms();
    }
    QJsonObject draft{{QStringLiteral("id"), controlRequestId()},
                      {QStringLiteral("position"), live->values()},
                      {QStringLiteral("action"), action}};
    if (modify) {
        if (carry) {
            for (const char *key : {"stop", "target", "stopText", "targetText"}) {
                const QJsonValue held = m_positionDraft->value(QLatin1String(key));
                if (!held.isUndefined() && !held.isNull())
                    draft.insert(QLatin1String(key), held);
            }
        } else {
            // Levels taken from the broker get no text entry; only a dragged level has one.
            draft.insert(QStringLiteral("stop"), live->stop());
            draft.insert(QStringLiteral("target"), live->target());
        }
        // Applied after the carried or broker levels, so a dragged price wins. Number and text are
        // written together to keep them in step, and an absent level changes nothing.
        if (const std::optional<double> stop = number(protection.value(u"stop"))) {
            draft.insert(QStringLiteral("stop"), *stop);
            draft.insert(QStringLiteral("stopText"), plainPrice(*stop));
        }
        if (const std::optional<double> target = number(protection.value(u"target"))) {
            draft.insert(QStringLiteral("target"), *target);
            draft.insert(QStringLiteral("targetText"), plainPrice(*target));
        }
    }
    m_positionDraftIdentity = identity;
    m_positionDraftOnChart = true;
    m_positionDraft = draft;
    redraw();
}

// Turns a drag of one line into a change. Infinite, NaN and negative prices are dropped here,
// while zero passes. Only the dragged level is handed on, so the other comes from the pending
// draft or the broker.
void TerminalPageState::reviewNativeProtection(const NativeProtectionReview &review)
{
    if (!std::isfinite(review.price) || review.price < 0)
        return;
    const QJsonObject protection = review.level == NativeProtectionLevel::stopLoss
        ? QJsonObject{{QStringLiteral("stop"), review.price}}
        : QJsonObject{{QStringLiteral("target"), review.price}};
    reviewNativePosition(review.position, QStringLiteral("modify"), protection);
}

// Tells whether the draft still belongs to what the page shows. It does not look at the age of the
// data or at the position's terms; nativeDraftCanConfirm adds those.
bool TerminalPageState::nativeDraftContextCurrent()
{
    if (m_closed || !m_active || m_covered || m_browsingHistory || m_showingCachedView || m_chartAccessDenied || m_replay
        || !m_positionDraftIdentity)
        return false;
    if (nativeBrokerIdentity() != m_positionDraftIdentity)
        return false;
    // Hidden positions hide the chart's draft; the position table lists them all the same.
    return !m_positionDraftOnChart
        || object(m_prefs.value(u"manual")).value(u"showPositions") != QJsonValue(false);
}

// Checks the draft against the book anew on each call, so a draft that could be confirmed stops
// being so when its data reaches 20 s or the broker's terms change, though it stays stored.
bool TerminalPageState::nativeDraftCanConfirm()
{
    if (!nativeDraftContextCurrent() || !m_positionDraft)
        return false;
    const NativeChartIdentity &identity = *m_positionDraftIdentity;
    const std::optional<NativeBrokerPosition> drafted =
        NativeBrokerPosition::read(object(m_positionDraft->value(u"position")), identity);
    if (!drafted)
        return false;
    const std::optional<NativeBrokerPosition> live = livePosition(drafted->ticket(), identity);
    if (!live || live->terms() != drafted->terms() || !live->freshAt(deviceNowMillis()))
        return false;
    return m_positionDraft->value(u"action").toString() == u"close" || positiveTick(*live);
}

// Gives the levels of a pending change and nothing for a close. A level that is null or absent in
// the draft comes back empty.
std::optional<NativeProtectionDraft> TerminalPageState::nativeProtectionDraft()
{
    if (!m_positionDraft || !nativeDraftContextCurrent() || m_positionDraft->value(u"action").toString() != u"modify")
        return std::nullopt;
    std::optional<NativeBrokerPosition> position =
        NativeBrokerPosition::read(object(m_positionDraft->value(u"position")), *m_positionDraftIdentity);
    if (!position)
        return std::nullopt;
    return NativeProtectionDraft{std::move(*position), number(m_positionDraft->value(u"stop")),
                                 number(m_positionDraft->value(u"target"))};
}

// Replaces the whole map but keeps the bound identity and the chart flag. An edit that arrives
// after the draft was dropped is ignored, so it cannot bring the draft back.
void TerminalPageState::positionDraftEdited(QJsonObject draft)
{
    if (m_closed || !m_positionDraft)
        return;
    m_positionDraft = std::move(draft);
    redraw();
}

void TerminalPageState::setPositionBusy(bool busy)
{
    if (m_closed || m_positionBusy == busy)
        return;
    m_positionBusy = busy;
    redraw();
}

// On the native chart the list is accepted only while the draft's context is current. Call this
// before closePositionDraft, which clears the identity that check needs.
void TerminalPageState::confirmedPositions(QList<QJsonObject> positions)
{
    if (m_closed)
        return;
    if (useNativeChart() && !nativeDraftContextCurrent())
        return;
    setOpenPositions(std::move(positions));
}

void TerminalPageState::closePositionDraft()
{
    if (m_closed)
        return;
    // Read before the drop clears these fields; with nothing to clear there is no redraw.
    const bool had = m_positionDraft || m_positionDraftIdentity || m_positionBusy;
    dropPositionDraft();
    if (had)
        redraw();
}

void TerminalPageState::nativePositionSelected(const QString &ticket)
{
    if (m_closed || m_positionBusy || !m_positionDraft)
        return;
    // Selecting the position whose change is pending keeps that change.
    if (textValue(object(m_positionDraft->value(u"position")).value(u"ticket"), QString()) == ticket)
        return;
    closePositionDraft();
}

// Keeps the order under its draft id. Dropping the draft does not clear this record, so
// sentPositionOrder can still find it afterwards.
void TerminalPageState::positionDraftSent(const QString &id, const QJsonObject &order)
{
    if (!id.isEmpty())
        m_sentPositionDrafts.insert(id, order);
}

std::optional<QJsonObject> TerminalPageState::sentPositionOrder(const QString &id) const
{
    const auto found = m_sentPositionDrafts.constFind(id);
    if (found == m_sentPositionDrafts.constEnd())
        return std::nullopt;
    return *found;
}

// Clears draft, identity, chart flag and busy flag together, so no identity outlives its draft. It
// neither redraws nor checks for a closed page; closePositionDraft does both.
void TerminalPageState::dropPositionDraft()
{
    m_positionDraft.reset();
    m_positionDraftIdentity.reset();
    m_positionDraftOnChart = false;
    m_positionBusy = false;
}

} // namespace dez
