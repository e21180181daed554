// What the terminal page's chart saves: its layouts and drawings, its appearance templates, and the
// wait for pending edits before the page leaves the chart.

#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/ui/terminal/workspace_terminal_parts.h"
#include "kelvaro_workspace/ui/native_chart/chart_layout_sheet.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"

#include <QMessageBox>
#include <QPushButton>

namespace dez {

namespace terminalparts {

// Asks the user whether to leave and resolves to true only if the leave button was the one
// clicked. Closing the box another way, or losing it with its parent, counts as staying, so edits
// are not dropped without a clear choice.
QCoro::Task<bool> askContinueWithoutSaving(QWidget *parent)
{
    // On the heap: the page may go while it is open (a sign-out), and takes it along.
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Native chart changes are not saved"),
        QStringLiteral("Keep this chart open to retain your current edits, or continue without saving them. "
                       "Your original saved layout remains."),
        QMessageBox::NoButton, parent);
    QPushButton *keep = box->addButton(QStringLiteral("Keep chart open"), QMessageBox::RejectRole);
    QPushButton *leave = box->addButton(QStringLiteral("Continue without saving"), QMessageBox::AcceptRole);
    // Makes keeping the chart the default, so a stray Enter does not discard edits.
    box->setDefaultButton(keep);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    const std::optional<int> result = co_await dialogResult(box, parent);
    // The wait can end because the parent took the box with it, so the QPointer is tested before
    // the box is touched again.
    if (!box || !result)
        co_return false;
    // Read before deleteLater, while the buttons are still there to compare.
    const bool left = box->clickedButton() == leave;
    box->deleteLater();
    co_return left;
}

// Loads the templates for one owner and session and notes their revision in remembered, which
// saveTemplates needs before it will write. It throws StateError if the session is no longer the
// one it was started for.
QCoro::Task<NativeChartSettingsDocument> loadTemplates(QPointer<TerminalPage> page, QPointer<DezStore> store,
                                                       QString owner, QString generation,
                                                       std::shared_ptr<TemplateRevision> remembered)
{
    if (!store)
        throw StateError(TerminalPage::kSessionChanged);
    co_await store->loadDocument(QStringLiteral("chart-settings"), true);
    // The page, the store or the sign-in may have changed during the wait, so they are all checked
    // again before the result is used. Otherwise one owner's templates could reach another's
    // chart.
    const std::optional<NativeChartIdentity> now = page ? page->state().nativeIdentity() : std::nullopt;
    if (!page || !store || !now || now->owner() != owner || now->sessionGeneration() != generation)
        throw StateError(TerminalPage::kSessionChanged);
    const std::shared_ptr<Resource> resource = store->resource(QStringLiteral("doc:chart-settings"));
    // Thrown before the revision is noted, so a failed load leaves remembered as it was.
    if (resource && resource->error())
        throw *resource->error();
    const QJsonObject data = resource && resource->data() ? *resource->data() : QJsonObject();
    // A document without a revision counts as revision 0. That differs from an empty optional,
    // which means that nothing has been loaded yet and blocks saving.
    remembered->revision = number(data.value(u"revision")).value_or(0);
    co_return NativeChartSettingsDocument::read(store->document(QStringLiteral("chart-settings")));
}

QCoro::Task<> saveTemplates(QPointer<TerminalPage> page, QPointer<DezStore> store, QString owner, QString generation,
                            std::shared_ptr<TemplateRevision> remembered, NativeChartSettingsDocument document)
{
    const std::optional<NativeChartIdentity> now = page ? page->state().nativeIdentity() : std::nullopt;
    if (!page || !store || !now || now->owner() != owner || now->sessionGeneration() != generation)
        throw StateError(TerminalPage::kSessionChanged);
    // Without a loaded revision there is nothing to tell the store which state this edit is based
    // on.
    if (!remembered->revision)
        throw StateError(TerminalPage::kLoadTemplates);
    const double expected = *remembered->revision;
    co_await store->saveDocument(QStringLiteral("chart-settings"), document.toOrderedJson(), qint64(expected));
    // The write has already finished here; only the noted revision is left as it was.
    if (!store)
        co_return;
    const std::shared_ptr<Resource> resource = store->resource(QStringLiteral("doc:chart-settings"));
    const std::optional<double> saved =
        resource && resource->data() ? number(resource->data()->value(u"revision")) : std::nullopt;
    // Prefers the revision the store now holds and otherwise counts one up: after loading 4, a
    // save with no readable revision notes 5, which the next save then sends.
    remembered->revision = saved.value_or(expected + 1);
}

} // namespace terminalparts

QCoro::Task<bool> TerminalPage::finishNativeEditing()
{
    return runFinish(QPointer<TerminalPage>(this));
}

// Flushes pending edits and resolves to true if the page may leave the chart. It works on a
// QPointer because the page can be destroyed during either wait, and a failed flush is rethrown
// after the page's state is reset.
QCoro::Task<bool> TerminalPage::runFinish(QPointer<TerminalPage> self)
{
    if (!self || !self->m_state->nativeIdentity())
        co_return true;
    if (self->m_finishingEdit)
        co_return false; // a second caller does not wait for the first
    DezStore *store = self->m_state->store();
    const QString owner = store->owner();
    const QString account = store->accountId();
    const QString session = store->chartSessionGeneration();
    const QString instrument = self->m_state->instrument();
    const QString timeframe = self->m_state->timeframe();
    // Tells whether the page still shows the chart the flush began on. The strings are copies from
    // the start: if the timeframe goes from 5 to 15 during the wait, this is false and the caller
    // doesn't act on an outdated answer.
    auto current = [&self, owner, account, session, instrument, timeframe] {
        DezStore *now = self ? self->m_state->store() : nullptr;
        return now && now->owner() == owner && now->accountId() == account && now->chartSessionGeneration() == session
            && self->m_state->instrument() == instrument && self->m_state->timeframe() == timeframe;
    };
    // Set before the first wait, so a call arriving during the flush is turned away above.
    self->m_finishingEdit = true;
    self->m_state->setFinishingEdit(true);
    self->m_finishingBar->show();
    std::exception_ptr failure;
    bool result = false;
    try {
        QPointer<NativeChartCandidateController> controller = self->m_controller;
        bool written = true;
        // With no controller there is nothing to flush, and written stays true.
        if (controller)
            written = co_await controller->flush();
        if (self) {
            if (written) {
                result = current();
            } else {
                // The finishing state ends before the question is asked, since the page is now
                // waiting for the user and not for a write.
                self->m_finishingEdit = false;
                self->m_state->setFinishingEdit(false);
                self->m_finishingBar->hide();
                const bool leave = co_await self->askLeaveUnsaved(self);
                result = leave && self && current();
            }
        }
    } catch (...) {
        // Kept rather than thrown at once, so that the reset below runs on failure as well as on
        // success.
        failure = std::current_exception();
    }
    if (self) {
        self->m_finishingEdit = false;
        self->m_state->setFinishingEdit(false);
        self->m_finishingBar->hide();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

std::shared_ptr<NativeAnalysisLayoutRepository> TerminalPage::analysisLayouts()
{
    if (!m_analysisLayouts) {
        QPointer<TerminalPage> self(this);
        // Built once and kept. The identity is looked up through the callback on each call, so the
        // same repository follows changes of account, instrument or timeframe; the QPointer covers
        // a repository that outlives the page.
        m_analysisLayouts = std::make_shared<NativeAnalysisLayoutRepository>(
            m_state->layoutRepository(), [self]() -> std::optional<NativeChartIdentity> {
                return self ? self->previousAnalysisBinding() : std::nullopt;
            });
    }
    return m_analysisLayouts;
}

std::shared_ptr<NativeMarketDrawingsRepository> TerminalPage::marketDrawings()
{
    if (!m_marketDrawings) {
        DezStore *store = m_state->store();
        m_marketDrawings = std::make_shared<NativeMarketDrawingsRepository>(
            std::make_shared<DezMarketDrawings>(store ? store->api() : nullptr), NativeMarketDrawingsRepository::Timing{});
    }
    return m_marketDrawings;
}

// Gives the identity under which analysis layouts are found: the live broker identity if there is
// one, otherwise one rebuilt from the login and server remembered for this owner and account. It
// is empty if neither can be had.
std::optional<NativeChartIdentity> TerminalPage::previousAnalysisBinding()
{
    if (std::optional<NativeChartIdentity> broker = m_state->nativeBrokerIdentity())
        return broker;
    DezStore *store = m_state->store();
    if (!store || store->accountId().isEmpty())
        return std::nullopt;
    const std::optional<TerminalBrokerBindings::Binding> binding =
        m_state->brokerBindings().find(store->owner(), store->accountId());
    if (!binding)
        return std::nullopt;
    // An identity the constructor rejects is treated like a missing one, so callers handle a
    // single empty case.
    try {
        return NativeChartIdentity(store->owner(), store->accountId(), m_state->instrument(), m_state->timeframe(),
                                   store->chartSessionGeneration(), binding->login, binding->server);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<> TerminalPage::layouts()
{
    if (!m_state->store() || m_state->isClosed())
        co_return;
    QPointer<TerminalPage> self(this);
    // The callback may run after the page is gone, so it checks self before restoring the chosen
    // layout.
    co_await layoutSheet(this, m_state->store(), m_state->layoutSnapshot(), [self](const QJsonObject &layout) {
        if (self)
            self->m_state->restoreLayout(layout);
    });
}

} // namespace dez
