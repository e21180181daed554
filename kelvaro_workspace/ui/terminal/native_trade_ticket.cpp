/*
 * Draws the trade ticket from a NativeTradeTicketState and passes the member's input back to it.
 * When the state reports a change, refresh() compares a signature of what is shown with the last
 * one and builds new content, in one of three forms, if they differ. The input fields and the two
 * menus outlive the content: they are taken out before the old one goes and placed again in the
 * new one. m_arranging and m_filling mark the ticket's own changes to them, so that these do not
 * count as input.
 */
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/position_dialog.h"
#include "kelvaro_workspace/core/terminal/ticket_checks.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket_parts.h"
#include "kelvaro_workspace/ui/terminal/trading_panels.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// One handler is shared by every ticket in the process; it is made empty on first use.
TicketSignIn &ticketSignIn()
{
    static TicketSignIn signIn;
    return signIn;
}

} // namespace

// Replaces the handler for tickets that already exist too, as it is looked up at each click.
void setTicketSignIn(TicketSignIn signIn)
{
    ticketSignIn() = std::move(signIn);
}

NativeTradeTicket::NativeTradeTicket(NativeTradeTicketArgs args, TradeTicketTiming timing, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("native-trade-ticket"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The confirmation and position dialogs get a guarded pointer, which becomes null if the
    // ticket is destroyed.
    QPointer<NativeTradeTicket> self(this);
    m_state = std::make_unique<NativeTradeTicketState>(
        std::move(args),
        [self](QString title, QString body, QString button) -> QCoro::Task<bool> {
            return confirmAction(self, std::move(title), std::move(body), std::move(button));
        },
        timing);
    m_state->setFormCheck([this] { return checkFields(); });
    m_state->setPositionDialog([self](PositionDialogStart start) { return askPositionChange(self, std::move(start)); });
    // Each field is made once and stays hidden until fieldBox() places it. Its text, cursor and
    // focus can thus survive a redraw.
    for (TicketField f : {TicketField::amount, TicketField::stop, TicketField::rewardRisk, TicketField::buyTarget,
                          TicketField::sellTarget, TicketField::commission, TicketField::slippage}) {
        auto *edit = new QLineEdit(this);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edit->setObjectName(QStringLiteral("ticket-field-%1").arg(int(f)));
        edit->hide();
        // textEdited is sent for the member's edits and not for setText(), so syncFields() does
        // not echo the state's own text back to it.
        connect(edit, &QLineEdit::textEdited, this, [this, f](const QString &value) { m_state->setText(f, value); });
        // The member moving the cursor or the selection changes the field too. A redraw that
        // moves the field, or a text the state gives it, counts for nothing.
        const auto moved = [this, f, edit] {
            if (m_arranging)
                return;
            if (edit->text() != m_state->text(f))
                m_state->setText(f, edit->text()); // typing: the text may be told after its cursor
            else
                m_state->fieldChanged();
        };
        connect(edit, &QLineEdit::cursorPositionChanged, this, moved);
        connect(edit, &QLineEdit::selectionChanged, this, moved);
        m_edits.insert(f, edit);
    }
    m_symbols = new QComboBox(this);
    m_symbols->setObjectName(QStringLiteral("ticket-symbols"));
    m_symbols->hide();
    // activated reports a choice by the member, not a change of index made in code.
    connect(m_symbols, &QComboBox::activated, this, [this](int index) {
        if (!m_filling)
            m_state->chooseSymbol(m_symbols->itemText(index));
    });
    m_riskMode = new QComboBox(this);
    m_riskMode->setObjectName(QStringLiteral("ticket-risk-mode"));
    m_riskMode->hide();
    connect(m_riskMode, &QComboBox::activated, this, [this](int index) {
        if (!m_filling)
            m_state->selectSizing(m_riskMode->itemData(index).toString());
    });
    connect(m_state.get(), &NativeTradeTicketState::changed, this, &NativeTradeTicket::refresh);
    // A position review starts at the top, where its card stands.
    m_toTop = new QVariantAnimation(this);
    m_toTop->setObjectName(QStringLiteral("ticket-scroll-to-top"));
    m_toTop->setDuration(180);
    m_toTop->setEasingCurve(QEasingCurve::OutCubic);
    m_toTop->setEndValue(0);
    connect(m_toTop, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // An embedded ticket has no scroll area of its own, so there is nothing to move.
        if (m_scroll)
            m_scroll->verticalScrollBar()->setValue(value.toInt());
    });
    connect(m_state.get(), &NativeTradeTicketState::scrollToTop, this, [this] {
        if (!m_scroll || m_scroll->verticalScrollBar()->value() == 0)
            return;
        // A run still going is stopped first, so that the new one starts from where the list
        // stands now.
        m_toTop->stop();
        m_toTop->setStartValue(m_scroll->verticalScrollBar()->value());
        m_toTop->start();
    });
    // Builds the first content at once, so button() and shownTexts() have something to search
    // before the ticket is shown.
    refresh();
}

// The flag stays set from here on, so cursor signals caused by moving the fields no longer reach
// the state.
NativeTradeTicket::~NativeTradeTicket()
{
    m_arranging = true;
    m_state->close();
    detachPersistent();
}

// positionsOnly wins over everything else. Quick mode alone does not give the compact form: own()
// must hold or the trading data must still be empty; otherwise a quick ticket is drawn in full.
NativeTradeTicket::Form NativeTradeTicket::form() const
{
    if (m_state->args().positionsOnly)
        return Form::book;
    if (m_state->quick() && (m_state->own() || m_state->trading().isEmpty()))
        return Form::compact;
    return Form::full;
}

void NativeTradeTicket::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_state->show();
}

void NativeTradeTicket::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Width counts through the "wide" entry of the signature: going from 840 to 860 redraws the
    // ticket, going from 860 to 900 does not.
    refresh();
}

// The result belongs to the present content and is good until the next redraw; ask again after any
// change of state.
QPushButton *NativeTradeTicket::button(const QString &name) const
{
    return m_content ? m_content->findChild<QPushButton *>(name) : nullptr;
}

QStringList NativeTradeTicket::shownTexts() const
{
    QStringList texts;
    if (!m_content)
        return texts;
    for (const DezText *t : m_content->findChildren<DezText *>()) {
        // Visibility is taken relative to the content, so the texts are found even while the
        // ticket itself is not on screen.
        if (t->isVisibleTo(m_content))
            texts << t->text();
    }
    return texts;
}

// The signature decides whether refresh() draws. Whatever a form shows must have an entry here, or
// a change of it alone would leave the old picture standing; whatever is not shown should stay
// out, or it causes needless redraws.
QString NativeTradeTicket::signature() const
{
    const NativeTradeTicketState &s = *m_state;
    // Times the stream stamps on every frame, which the ticket never shows (the quote's age
    // counts through fresh() below).
    QJsonObject trading = s.trading();
    trading.remove(QStringLiteral("serverTime"));
    trading.remove(QStringLiteral("chartBookObservedAt"));
    QJsonObject quote = object(trading.value(u"quote"));
    quote.remove(QStringLiteral("time"));
    // The book shows the positions, not the price: a new price alone leaves it as it is.
    if (form() == Form::book)
        quote = QJsonObject();
    trading.insert(QStringLiteral("quote"), quote);
    // The seconds left are part of it, so a running review is drawn again as its countdown moves,
    // which also renews the confirm button.
    QJsonObject view{
        {QStringLiteral("form"), int(form())},
        {QStringLiteral("trading"), trading},
        {QStringLiteral("reviewed"), s.reviewed()},
        {QStringLiteral("error"), s.error().value_or(QString())},
        {QStringLiteral("busy"), s.busy()},
        {QStringLiteral("loading"), s.loading()},
        {QStringLiteral("unresolved"), s.unresolved()},
        {QStringLiteral("outcomeChecked"), s.outcomeChecked()},
        {QStringLiteral("quick"), s.quick()},
        {QStringLiteral("sizing"), s.sizing()},
        {QStringLiteral("side"), s.side()},
        {QStringLiteral("symbol"), s.symbol()},
        {QStringLiteral("left"), s.reviewSecondsLeft()},
        {QStringLiteral("fresh"), s.fresh()},
        {QStringLiteral("book"), s.bookCurrent()},
        // The book's time shows only once it is old, and to the minute: a fresh book read again
        // a second later draws nothing new.
        {QStringLiteral("bookAt"), !s.bookAt()       ? QString()
                                   : s.bookCurrent() ? QStringLiteral("current")
                                                     : QLocale::system().toString(s.bookAt()->toLocalTime().time(), QLocale::ShortFormat)},
        {QStringLiteral("bookError"), s.bookError().value_or(QString())},
        {QStringLiteral("protection"), s.protectionOpen()},
        {QStringLiteral("sample"), s.sampleWorkspace()},
        {QStringLiteral("wide"), width() >= 850},
    };
    QJsonObject errors;
    for (auto it = m_fieldErrors.cbegin(); it != m_fieldErrors.cend(); ++it)
        errors.insert(QString::number(int(it.key())), it.value());
    view.insert(QStringLiteral("fieldErrors"), errors);
    view.insert(QStringLiteral("targets"), QString(s.targetError(QStringLiteral("buy")) + u'|' + s.targetError(QStringLiteral("sell"))));
    // Whether these fields are blank goes in, but not their text. Typing "1.10" into an empty stop
    // field changes this entry at the first character and not at the following ones.
    for (TicketField f : {TicketField::stop, TicketField::buyTarget, TicketField::sellTarget})
        view.insert(QStringLiteral("blank%1").arg(int(f)), s.text(f).trimmed().isEmpty());
    // QJsonObject keeps its keys sorted, so equal values give equal text whatever the order they
    // were inserted in.
    return QString::fromUtf8(QJsonDocument(view).toJson(QJsonDocument::Compact));
}

// Must run before the old content is deleted: a widget deletes its children, and the fields and
// menus would go with it while m_edits, m_symbols and m_riskMode still point to them.
void NativeTradeTicket::detachPersistent()
{
    for (QLineEdit *edit : std::as_const(m_edits)) {
        edit->hide();
        edit->setParent(this);
    }
    for (QComboBox *menu : {m_symbols, m_riskMode}) {
        menu->hide();
        menu->setParent(this);
    }
}

void NativeTradeTicket::syncFields()
{
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        const QString wanted = m_state->text(it.key());
        // Setting an equal text again would still move the cursor to the end, so a field the
        // member is typing in is left alone.
        if (it.value()->text() != wanted)
            it.value()->setText(wanted);
    }
}

void NativeTradeTicket::fillSymbols()
{
    m_filling = true;
    QStringList list;
    for (const QJsonValue &v : m_state->trading().value(u"symbols").toArray()) {
        if (v.isString())
            list.append(v.toString());
    }
    // The chosen symbol is added if the list lacks it, so the menu can show it. With A and B
    // listed and C chosen, the menu holds A, B, C and stands on index 2.
    if (!m_state->symbol().isEmpty() && !list.contains(m_state->symbol()))
        list.append(m_state->symbol());
    QStringList before;
    for (int i = 0; i < m_symbols->count(); ++i)
        before << m_symbols->itemText(i);
    // The items are replaced when the list differs, not at every redraw.
    if (before != list) {
        m_symbols->clear();
        m_symbols->addItems(list);
    }
    // Index -1 leaves the menu without a selection when no symbol is chosen.
    m_symbols->setCurrentIndex(m_state->symbol().isEmpty() ? -1 : int(list.indexOf(m_state->symbol())));
    m_filling = false;
}

// Quick mode offers two of the four modes. The label is what the member sees; the value beside it
// is the item data that goes to selectSizing().
void NativeTradeTicket::fillRiskModes()
{
    m_filling = true;
    QList<QPair<QString, QString>> modes;
    if (m_state->quick())
        modes = {{QStringLiteral("% of balance"), QStringLiteral("percent")}, {QStringLiteral("Manual lots"), QStringLiteral("lots")}};
    else
        modes = {{QStringLiteral("% of balance"), QStringLiteral("percent")},
                 {QStringLiteral("% of equity"), QStringLiteral("equity")},
                 {QStringLiteral("Fixed amount"), QStringLiteral("cash")},
                 {QStringLiteral("Manual lots"), QStringLiteral("lots")}};
    m_riskMode->clear();
    for (const auto &[label, value] : modes)
        m_riskMode->addItem(label, value);
    // findData() gives -1 for a mode that is not on offer, such as "cash" in quick mode, and the
    // menu then shows no selection.
    m_riskMode->setCurrentIndex(m_riskMode->findData(m_state->sizing()));
    m_filling = false;
}

// The order matters: field texts follow the state first, then the signature decides whether to
// draw, then focus is noted, the lasting widgets are taken out, the old content is dropped and the
// new one built and placed.
void NativeTradeTicket::refresh()
{
    // The earlier value is put back rather than false, so a refresh inside another one does not
    // end the outer one's protection. The guard covers the early returns as well.
    const bool arranging = m_arranging;
    m_arranging = true;
    const auto arranged = qScopeGuard([this, arranging] { m_arranging = arranging; });
    // A new risk mode or form gives every field a fresh identity and drops its shown check.
    const QString identity = QString::number(int(form())) + u':' + (m_state->quick() ? u'q' : u'a') + u':' + m_state->sizing();
    if (identity != m_fieldIdentity) {
        m_fieldIdentity = identity;
        m_fieldErrors.clear();
    }
    // Done before the comparison, because texts are not part of the signature and would otherwise
    // stay behind when nothing is redrawn.
    syncFields();
    const QString now = signature();
    if (now == m_signature && m_content)
        return;
    // m_signature is not updated on this path, so the retry still sees the difference. It repeats
    // every 250 ms while a popup stays open, and m_redrawWaiting keeps it to one timer.
    if (m_content && QApplication::activePopupWidget()) {
        // A menu or list is open: drawing again would close it under the member's pointer.
        if (!m_redrawWaiting) {
            m_redrawWaiting = true;
            QTimer::singleShot(250, this, [this] {
                m_redrawWaiting = false;
                refresh();
            });
        }
        return;
    }
    m_signature = now;
    ++m_redraws;
    // Noted before the fields are taken out, since hiding a widget takes its focus away.
    QWidget *focused = QApplication::focusWidget();
    const bool keepFocus = focused && (m_edits.values().contains(qobject_cast<QLineEdit *>(focused)) || focused == m_symbols
                                       || focused == m_riskMode);
    const int cursor = qobject_cast<QLineEdit *>(focused) ? static_cast<QLineEdit *>(focused)->cursorPosition() : 0;
    detachPersistent();
    // The scroll area owns its widget, and setWidget() would delete the old one on the spot.
    // takeWidget() gives it back so that its deletion can wait for the event loop.
    if (m_content) {
        // The pressed button that changed the state may be in it: it goes after its click.
        if (m_scroll && m_scroll->widget() == m_content)
            m_scroll->takeWidget();
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The menus are filled while detached, before a form places them.
    fillSymbols();
    fillRiskModes();
    switch (form()) {
    case Form::book:
        m_content = buildBook();
        break;
    case Form::compact:
        m_content = buildCompact();
        break;
    case Form::full:
        m_content = buildFull();
        break;
    }
    // An embedded ticket goes straight into the layout and leaves scrolling to its surroundings.
    if (m_state->args().embedded) {
        m_layout->addWidget(m_content);
        kitShowPlaced(m_content);
    } else {
        // One list for the ticket's life: a redraw keeps where the member scrolled it.
        if (!m_scroll) {
            m_scroll = transparentScrollArea(nullptr);
            m_scroll->setObjectName(QStringLiteral("ticket-scroll"));
            m_layout->addWidget(m_scroll);
        }
        QScrollBar *bar = m_scroll->verticalScrollBar();
        const int at = bar->value();
        m_scroll->setWidget(m_content);
        m_content->setAutoFillBackground(false);
        kitShowPlaced(m_content);
        // The content takes its size before the bar is set, so that the bar's range fits the new
        // height. A place beyond the end of shorter content becomes the last one possible.
        m_content->adjustSize();
        bar->setValue(at);
    }
    // A field the new form leaves out is still hidden and gets no focus.
    if (keepFocus && focused->isVisible()) {
        focused->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(focused))
            edit->setCursorPosition(cursor);
    }
    // The error line of the quick ticket and of the book, and the book's notice, are live regions:
    // a new sentence is read out once, not at every redraw.
    for (const QString &name : {QStringLiteral("ticket-error"), QStringLiteral("book-notice")}) {
        KitLiveRegion *region = kitLiveRegion(this, QStringLiteral("live:") + name);
        // In the full form both regions are cleared, since the sentence is looked up in the other
        // two forms alone.
        DezText *shown = form() == Form::full ? nullptr : m_content->findChild<DezText *>(name);
        if (shown)
            region->place(shown, shown->text());
        else
            region->clear();
    }
}

QPushButton *NativeTradeTicket::signInButton(KitButtonLook look)
{
    QPushButton *signIn = makeButton(QStringLiteral("Sign in"), QStringLiteral("ticket-sign-in"), look);
    connect(signIn, &QPushButton::clicked, this, [this] {
        // Without a handler a click does nothing.
        if (ticketSignIn())
            ticketSignIn()(this, m_state->args().store);
    });
    return signIn;
}

// The plan is copied into the click handler, so what is sent is the plan this button was made for,
// even if the state has moved on. The button is disabled with 0 seconds left, while busy, or while
// an earlier outcome is unresolved.
QPushButton *NativeTradeTicket::confirmButton(const QString &prefix, const QJsonObject &plan)
{
    const int left = m_state->reviewSecondsLeft();
    QPushButton *confirm = makeButton(confirmText(prefix, left), QStringLiteral("ticket-confirm"), KitButtonLook::filled);
    confirm->setEnabled(!m_state->busy() && !m_state->unresolved() && left >= 1);
    connect(confirm, &QPushButton::clicked, this, [this, plan] { startDetached(m_state->submit(plan)); });
    return confirm;
}

// The result can be null, so a caller has to test it before placing it.
QPushButton *NativeTradeTicket::unlockButton()
{
    // Offered once a read since the send came back without its result.
    if (!m_state->outcomeChecked())
        return nullptr;
    QPushButton *unlock = makeButton(QStringLiteral("I checked MT5"), QStringLiteral("ticket-unlock"), KitButtonLook::text);
    unlock->setEnabled(m_state->canDismissOutcome());
    connect(unlock, &QPushButton::clicked, this, [this] { startDetached(m_state->dismissOutcome()); });
    return unlock;
}

QPushButton *NativeTradeTicket::cancelReviewButton()
{
    QPushButton *cancel = makeButton(QStringLiteral("Cancel"), QStringLiteral("ticket-cancel-review"), KitButtonLook::outlined);
    // Cancelling is blocked while the state is busy; an expired countdown does not block it.
    cancel->setEnabled(!m_state->busy());
    connect(cancel, &QPushButton::clicked, this, [this] { m_state->cancelReview(); });
    return cancel;
}

// Puts the lasting field into a new box with its label, help and error. A widget has one parent,
// so a form can place each field once per redraw.
QWidget *NativeTradeTicket::fieldBox(TicketField f, const QString &label, const QString &help)
{
    QLineEdit *edit = m_edits.value(f);
    const bool editable = !m_state->busy() && !m_state->unresolved() && m_state->reviewed().isEmpty();
    // An unresolved outcome locks the fields in the book and compact forms but not in the full
    // one; busy and a plan under review lock them in every form.
    edit->setEnabled(form() == Form::full ? !m_state->busy() && m_state->reviewed().isEmpty() : editable);
    edit->setAccessibleName(label);
    QList<QWidget *> parts{line(label, TextRole::labelLarge), edit};
    if (!help.isEmpty())
        parts.append(line(help, TextRole::bodySmall));
    const QString error = m_fieldErrors.value(f);
    if (!error.isEmpty())
        parts.append(lossLine(this, error, QStringLiteral("ticket-field-error")));
    QWidget *w = box(parts, 4);
    // detachPersistent() hid the field, and it does not come back by being placed, so it is shown
    // here.
    edit->show();
    return w;
}

// The state calls this as its form check. It checks the fields that belong to the present form and
// sizing, keeps their errors for fieldBox() and returns true when there are none.
bool NativeTradeTicket::checkFields()
{
    m_fieldErrors.clear();
    const QString sizing = m_state->sizing();
    const bool quick = m_state->quick();
    QList<QPair<TicketField, bool>> shown; // field, optional
    if (form() == Form::compact) {
        const bool lots = sizing == u"lots";
        shown.append({TicketField::amount, false});
        // With manual lots the stop and both targets may be left empty; in the other sizings the
        // stop and the reward-to-risk value are required.
        if (lots) {
            shown.append({TicketField::stop, true});
            shown.append({TicketField::buyTarget, true});
            shown.append({TicketField::sellTarget, true});
        } else {
            shown.append({TicketField::stop, false});
            shown.append({TicketField::rewardRisk, false});
        }
        for (const auto &[f, optional] : shown) {
            const QString error = compactFieldError(f, m_state->text(f), optional, sizing);
            if (!error.isEmpty())
                m_fieldErrors.insert(f, error);
        }
    } else {
        // A quick ticket sized in lots checks the amount, the stop and two targets. One that is
        // not quick checks the amount, stop, reward-to-risk, commission and slippage, whatever its
        // sizing.
        QList<TicketField> fields{TicketField::amount, TicketField::stop};
        if (quick && sizing == u"lots")
            fields << TicketField::buyTarget << TicketField::sellTarget;
        else
            fields << TicketField::rewardRisk;
        if (!quick)
            fields << TicketField::commission << TicketField::slippage;
        for (TicketField f : fields) {
            const QString error = fullFieldError(f, m_state->text(f), quick, sizing);
            if (!error.isEmpty())
                m_fieldErrors.insert(f, error);
        }
    }
    // An empty signature never equals a real one, so the errors are drawn even when they are the
    // same as last time.
    m_signature.clear();
    refresh();
    return m_fieldErrors.isEmpty();
}

// The page gets the trading data as it is at this moment. The store is held by a guarded pointer
// because the builder runs later.
QCoro::Task<> NativeTradeTicket::pendingOrders()
{
    QPointer<DezStore> store(m_state->args().store);
    const QString instrument = m_state->args().instrument;
    const QJsonObject trading = m_state->trading();
    return openTradingPage([store, instrument, trading]() -> QWidget * {
        return new NativePendingOrders(store, instrument, trading);
    });
}

// Takes its copies in the same way as pendingOrders(), and for the same reason.
QCoro::Task<> NativeTradeTicket::riskManager()
{
    QPointer<DezStore> store(m_state->args().store);
    const QString instrument = m_state->args().instrument;
    const QJsonObject trading = m_state->trading();
    return openTradingPage([store, instrument, trading]() -> QWidget * {
        return new NativeRiskManager(store, instrument, trading);
    });
}

QCoro::Task<> NativeTradeTicket::openTradingPage(std::function<QWidget *()> builder)
{
    // The ticket can be destroyed while the page is open, so nothing after the co_await may touch
    // it without this check.
    QPointer<NativeTradeTicket> self(this);
    DezPageStack *stack = DezPageStack::of(this);
    // A ticket outside any page stack opens nothing, and the task simply ends.
    if (!stack)
        co_return;
    auto pushed = stack->push(workspacePageRoute(this, std::move(builder)));
    co_await std::move(pushed);
    // What changed on that page reaches the ticket without making it busy.
    if (self && self->m_state->shown())
        startDetached(self->m_state->load(true)); // its failures land in the message line
}

QWidget *NativeTradeTicket::resultsSection(const QList<QJsonObject> &history, const QString &title, bool ownSymbol)
{
    QList<QWidget *> rows;
    // The book keeps to the first five; the compact form lists them all.
    const qsizetype count = ownSymbol ? history.size() : std::min<qsizetype>(history.size(), 5);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject entry = history.at(i);
        const QJsonObject input = object(entry.value(u"input"));
        QString head;
        if (ownSymbol) {
            // An entry without a symbol is headed with the ticket's present one.
            const QString symbol = textValue(input.value(u"symbol"), m_state->symbol());
            head = symbol + kDot + text(entry.value(u"status"));
        } else {
            // The action names the entry; without one its side does.
            const QString action = textValue(input.value(u"action"), textValue(input.value(u"side")));
            head = action + kDot + text(entry.value(u"status"));
        }
        rows.append(box({line(head, TextRole::titleSmall), line(text(object(entry.value(u"result")).value(u"message")), TextRole::bodySmall)}, 2));
    }
    return section(QStringLiteral("ticket-results"), line(title, TextRole::titleSmall), rows);
}

QWidget *NativeTradeTicket::section(const QString &name, QWidget *title, QList<QWidget *> rows)
{
    // Redraws make the tile again: its open state is kept here, per account.
    const QString key = name + u':' + (m_state->args().store ? m_state->args().store->accountId() : QString());
    DezExpansionTile::Options options;
    options.maintainState = true;
    options.initiallyExpanded = m_sectionsOpen.value(key, false);
    auto *tile = new DezExpansionTile(title, nullptr, rows, options);
    tile->setObjectName(name);
    // Each opening or closing is written down at once, so the next redraw finds it under the same
    // key.
    connect(tile, &DezExpansionTile::expansionChanged, this, [this, key](bool open) { m_sectionsOpen.insert(key, open); });
    return tile;
}

} // namespace dez

#include "moc_native_trade_ticket.cpp"
