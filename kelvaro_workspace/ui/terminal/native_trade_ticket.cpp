#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/position_dialog.h"
#include "kelvaro_workspace/core/terminal/ticket_checks.h"
#include "kelvaro_workspace/ui/terminal/trading_panels.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

const QString kDot = QStringLiteral(" · ");
constexpr char32_t kAccountGlyph = 0xE84F;  // Material "account_balance"
constexpr char32_t kLiveGlyph = 0xE1B8;     // Material "signal_cellular_alt"
constexpr char32_t kMoreGlyph = 0xE5D4;     // Material "more_vert"
constexpr char32_t kSettingsGlyph = 0xE8B8; // Material "settings"

bool isTrue(const QJsonObject &map, const QString &key)
{
    return map.value(key) == QJsonValue(true);
}

QString text(const QJsonValue &value)
{
    return ticketText(value);
}

QString caps(const QString &value)
{
    return value.toUpper();
}

QPushButton *makeButton(const QString &label, const QString &name, const QString &kind, QWidget *parent = nullptr)
{
    auto *b = new QPushButton(literalLabel(label), parent);
    b->setObjectName(name);
    b->setProperty("dezButton", kind);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton *sideButton(const QString &label, const QString &name, quint32 colour, const QString &price = {})
{
    auto *b = makeButton(price.isEmpty() ? label : label + u'\n' + price, name, QStringLiteral("side"));
    b->setMinimumHeight(price.isEmpty() ? 48 : 58);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;font-size:16px;"
                                    "font-weight:700;padding:8px;}QPushButton:disabled{background:%2;}")
                         .arg(argb(colour).name(), withOpacity(argb(colour), 0.35).name(QColor::HexArgb)));
    return b;
}

DezText *line(const QString &value, TextRole role = TextRole::bodyMedium, const QString &name = {})
{
    auto *t = new DezText(value, role);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

DezText *lossLine(QWidget *context, const QString &value, const QString &name)
{
    DezText *t = line(value, TextRole::bodyMedium, name);
    t->setColour(dezTone(context, argb(tone::lossRed)));
    t->setAccessibleDescription(QStringLiteral("live"));
    return t;
}

QWidget *box(QList<QWidget *> children, int spacing = 8, bool horizontal = false)
{
    auto *w = new QWidget;
    QBoxLayout *l = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(w)) : new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *child : children) {
        if (child)
            l->addWidget(child);
    }
    return w;
}

// A two-part switch: the chosen part is filled.
QWidget *segmented(const QList<QPair<QString, QString>> &parts, const QString &chosen, bool enabled, const QString &name,
                   std::function<void(QString)> onChoose)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto &[label, value] : parts) {
        auto *b = makeButton(label, name + u'-' + value, QStringLiteral("segment"));
        b->setCheckable(true);
        b->setChecked(value == chosen);
        b->setEnabled(enabled);
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #8894A8;padding:6px 10px;}"
                                        "QPushButton:checked{background:#2864ED;color:white;border-color:#2864ED;}"));
        const QString v = value;
        QObject::connect(b, &QPushButton::clicked, w, [onChoose, v, b, chosen] {
            b->setChecked(v == chosen); // the state decides; the redraw shows it
            onChoose(v);
        });
        row->addWidget(b, 1);
    }
    return w;
}

// An endless thin bar while the broker answers.
QProgressBar *busyBar()
{
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setMaximumHeight(4);
    bar->setTextVisible(false);
    return bar;
}

// A tool button that opens its menu at once; the caller fills the menu.
QToolButton *menuButton(QWidget *context, char32_t glyph, int size, const QString &name, const QString &tip)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setIcon(glyphIcon(glyph, size, dezThemeOf(context).textColour(), IconFont::material));
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(new QMenu(b));
    return b;
}

QString protection(const QJsonValue &stop, const QJsonValue &target)
{
    return QStringLiteral("SL ") + text(stop) + QStringLiteral(" · TP ") + text(target);
}

TicketSignIn &ticketSignIn()
{
    static TicketSignIn signIn;
    return signIn;
}

} // namespace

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
    QPointer<NativeTradeTicket> self(this);
    m_state = std::make_unique<NativeTradeTicketState>(
        std::move(args),
        [self](QString title, QString body, QString button) -> QCoro::Task<bool> {
            return confirmAction(self, std::move(title), std::move(body), std::move(button));
        },
        timing);
    m_state->setFormCheck([this] { return checkFields(); });
    m_state->setPositionDialog([self](PositionDialogStart start) { return askPositionChange(self, std::move(start)); });
    for (TicketField f : {TicketField::amount, TicketField::stop, TicketField::rewardRisk, TicketField::buyTarget,
                          TicketField::sellTarget, TicketField::commission, TicketField::slippage}) {
        auto *edit = new QLineEdit(this);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edit->setObjectName(QStringLiteral("ticket-field-%1").arg(int(f)));
        edit->hide();
        connect(edit, &QLineEdit::textEdited, this, [this, f](const QString &value) { m_state->setText(f, value); });
        m_edits.insert(f, edit);
    }
    m_symbols = new QComboBox(this);
    m_symbols->setObjectName(QStringLiteral("ticket-symbols"));
    m_symbols->hide();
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
        if (m_scroll)
            m_scroll->verticalScrollBar()->setValue(value.toInt());
    });
    connect(m_state.get(), &NativeTradeTicketState::scrollToTop, this, [this] {
        if (!m_scroll || m_scroll->verticalScrollBar()->value() == 0)
            return;
        m_toTop->stop();
        m_toTop->setStartValue(m_scroll->verticalScrollBar()->value());
        m_toTop->start();
    });
    refresh();
}

NativeTradeTicket::~NativeTradeTicket()
{
    m_state->close();
    detachPersistent();
}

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
    refresh();
}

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
        if (t->isVisibleTo(m_content))
            texts << t->text();
    }
    return texts;
}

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
        {QStringLiteral("pair"), width() >= 340 + 40},
    };
    QJsonObject errors;
    for (auto it = m_fieldErrors.cbegin(); it != m_fieldErrors.cend(); ++it)
        errors.insert(QString::number(int(it.key())), it.value());
    view.insert(QStringLiteral("fieldErrors"), errors);
    view.insert(QStringLiteral("targets"), QString(s.targetError(QStringLiteral("buy")) + u'|' + s.targetError(QStringLiteral("sell"))));
    for (TicketField f : {TicketField::stop, TicketField::buyTarget, TicketField::sellTarget})
        view.insert(QStringLiteral("blank%1").arg(int(f)), s.text(f).trimmed().isEmpty());
    return QString::fromUtf8(QJsonDocument(view).toJson(QJsonDocument::Compact));
}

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
    if (!m_state->symbol().isEmpty() && !list.contains(m_state->symbol()))
        list.append(m_state->symbol());
    QStringList before;
    for (int i = 0; i < m_symbols->count(); ++i)
        before << m_symbols->itemText(i);
    if (before != list) {
        m_symbols->clear();
        m_symbols->addItems(list);
    }
    m_symbols->setCurrentIndex(m_state->symbol().isEmpty() ? -1 : int(list.indexOf(m_state->symbol())));
    m_filling = false;
}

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
    m_riskMode->setCurrentIndex(m_riskMode->findData(m_state->sizing()));
    m_filling = false;
}

void NativeTradeTicket::refresh()
{
    // A new risk mode or form gives every field a fresh identity and drops its shown check.
    const QString identity = QString::number(int(form())) + u':' + (m_state->quick() ? u'q' : u'a') + u':' + m_state->sizing();
    if (identity != m_fieldIdentity) {
        m_fieldIdentity = identity;
        m_fieldErrors.clear();
    }
    syncFields();
    const QString now = signature();
    if (now == m_signature && m_content)
        return;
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
    QWidget *focused = QApplication::focusWidget();
    const bool keepFocus = focused && (m_edits.values().contains(qobject_cast<QLineEdit *>(focused)) || focused == m_symbols
                                       || focused == m_riskMode);
    const int cursor = qobject_cast<QLineEdit *>(focused) ? static_cast<QLineEdit *>(focused)->cursorPosition() : 0;
    detachPersistent();
    if (m_content) {
        // The pressed button that changed the state may be in it: it goes after its click.
        if (m_scroll && m_scroll->widget() == m_content)
            m_scroll->takeWidget();
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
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
    if (m_state->args().embedded) {
        m_layout->addWidget(m_content);
        showAdopted(m_content);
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
        showAdopted(m_content);
        m_content->adjustSize();
        bar->setValue(at);
    }
    if (keepFocus && focused->isVisible()) {
        focused->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(focused))
            edit->setCursorPosition(cursor);
    }
}

QPushButton *NativeTradeTicket::signInButton(const QString &kind)
{
    QPushButton *signIn = makeButton(QStringLiteral("Sign in"), QStringLiteral("ticket-sign-in"), kind);
    connect(signIn, &QPushButton::clicked, this, [this] {
        if (ticketSignIn())
            ticketSignIn()(this, m_state->args().store);
    });
    return signIn;
}

QPushButton *NativeTradeTicket::confirmButton(const QString &prefix, const QJsonObject &plan)
{
    const int left = m_state->reviewSecondsLeft();
    QPushButton *confirm = makeButton(confirmText(prefix, left), QStringLiteral("ticket-confirm"), QStringLiteral("filled"));
    confirm->setEnabled(!m_state->busy() && !m_state->unresolved() && left >= 1);
    connect(confirm, &QPushButton::clicked, this, [this, plan] { startDetached(m_state->submit(plan)); });
    return confirm;
}

QPushButton *NativeTradeTicket::unlockButton()
{
    // Offered once a read since the send came back without its result.
    if (!m_state->outcomeChecked())
        return nullptr;
    QPushButton *unlock = makeButton(QStringLiteral("I checked MT5"), QStringLiteral("ticket-unlock"), QStringLiteral("text"));
    unlock->setEnabled(m_state->canDismissOutcome());
    connect(unlock, &QPushButton::clicked, this, [this] { startDetached(m_state->dismissOutcome()); });
    return unlock;
}

QPushButton *NativeTradeTicket::cancelReviewButton()
{
    QPushButton *cancel = makeButton(QStringLiteral("Cancel"), QStringLiteral("ticket-cancel-review"), QStringLiteral("outlined"));
    cancel->setEnabled(!m_state->busy());
    connect(cancel, &QPushButton::clicked, this, [this] { m_state->cancelReview(); });
    return cancel;
}

QWidget *NativeTradeTicket::fieldBox(TicketField f, const QString &label, const QString &help)
{
    QLineEdit *edit = m_edits.value(f);
    const bool editable = !m_state->busy() && !m_state->unresolved() && m_state->reviewed().isEmpty();
    edit->setEnabled(form() == Form::full ? !m_state->busy() && m_state->reviewed().isEmpty() : editable);
    edit->setAccessibleName(label);
    QList<QWidget *> parts{line(label, TextRole::labelLarge), edit};
    if (!help.isEmpty())
        parts.append(line(help, TextRole::bodySmall));
    const QString error = m_fieldErrors.value(f);
    if (!error.isEmpty())
        parts.append(lossLine(this, error, QStringLiteral("ticket-field-error")));
    QWidget *w = box(parts, 4);
    edit->show();
    return w;
}

bool NativeTradeTicket::checkFields()
{
    m_fieldErrors.clear();
    const QString sizing = m_state->sizing();
    const bool quick = m_state->quick();
    QList<QPair<TicketField, bool>> shown; // field, optional
    if (form() == Form::compact) {
        const bool lots = sizing == u"lots";
        shown.append({TicketField::amount, false});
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
    m_signature.clear();
    refresh();
    return m_fieldErrors.isEmpty();
}

QCoro::Task<> NativeTradeTicket::pendingOrders()
{
    QPointer<DezStore> store(m_state->args().store);
    const QString instrument = m_state->args().instrument;
    const QJsonObject trading = m_state->trading();
    return openTradingPage([store, instrument, trading]() -> QWidget * {
        return new NativePendingOrders(store, instrument, trading);
    });
}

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
    QPointer<NativeTradeTicket> self(this);
    DezPageStack *stack = DezPageStack::of(this);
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
            const QString symbol = textValue(input.value(u"symbol"), m_state->symbol());
            head = symbol + kDot + text(entry.value(u"status"));
        } else {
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
    connect(tile, &DezExpansionTile::expansionChanged, this, [this, key](bool open) { m_sectionsOpen.insert(key, open); });
    return tile;
}

// ---------------------------------------------------------------- the position book

QWidget *NativeTradeTicket::positionTable(const QList<QJsonObject> &positions, bool canManage)
{
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("position-table"));
    table->setMinimumWidth(1020);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    const QStringList headers{QStringLiteral("Symbol / ticket"), QStringLiteral("Side"),        QStringLiteral("Lots"),
                              QStringLiteral("Entry"),           QStringLiteral("Stop loss"),   QStringLiteral("Take profit"),
                              QStringLiteral("P&L")};
    for (int c = 0; c < headers.size(); ++c) {
        auto *h = line(headers.at(c), TextRole::labelSmall);
        h->setFixedHeight(36);
        grid->addWidget(h, 0, c);
        grid->setColumnStretch(c, c == 0 ? 2 : 1);
    }
    grid->setColumnMinimumWidth(7, 280);
    const QColor profit = dezTone(this, argb(tone::gainGreen));
    const QColor loss = dezTone(this, argb(tone::lossRed));
    const QString currency = m_state->currency();
    auto cell = [](const QString &value) {
        auto *t = line(value, TextRole::bodyMedium);
        t->setFit(DezText::Fit::elide);
        t->setFixedHeight(48);
        return t;
    };
    auto notSet = [](const QJsonValue &value) {
        const std::optional<double> n = number(value);
        return n && *n > 0 ? text(value) : QStringLiteral("Not set");
    };
    int row = 1;
    for (const QJsonObject &position : positions) {
        grid->addWidget(cell(text(position.value(u"symbol")) + QStringLiteral(" · #") + text(position.value(u"ticket"))), row, 0);
        DezText *side = cell(caps(text(position.value(u"side"))));
        side->setColour(position.value(u"side").toString() == u"buy" ? profit : loss);
        grid->addWidget(side, row, 1);
        grid->addWidget(cell(text(position.value(u"volume"))), row, 2);
        grid->addWidget(cell(text(position.value(u"openPrice"))), row, 3);
        grid->addWidget(cell(notSet(position.value(u"stopLoss"))), row, 4);
        grid->addWidget(cell(notSet(position.value(u"takeProfit"))), row, 5);
        const std::optional<double> pl = number(position.value(u"profit"));
        DezText *plText = cell(pl ? QString::number(*pl, 'f', 2) + u' ' + currency : QStringLiteral("—"));
        if (pl)
            plText->setColour(*pl >= 0 ? profit : loss);
        grid->addWidget(plText, row, 6);

        if (!position.contains(QStringLiteral("identifier"))) {
            ++row;
            continue; // nothing can be asked of a position the broker did not identify
        }
        const bool allowed = canManage;
        auto *actions = new QWidget;
        auto *actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        QPushButton *modify = makeButton(QStringLiteral("SL / TP"), QStringLiteral("position-modify"), QStringLiteral("text"));
        QPushButton *close = makeButton(QStringLiteral("Close"), QStringLiteral("position-close"), QStringLiteral("text"));
        QToolButton *more = menuButton(this, kMoreGlyph, 18, QStringLiteral("position-more"), QStringLiteral("More position actions"));
        QMenu *menu = more->menu();
        QAction *partial = menu->addAction(QStringLiteral("Partial close"));
        partial->setData(QStringLiteral("partial"));
        if (number(position.value(u"openPrice"))) {
            QAction *even = menu->addAction(QStringLiteral("Move to break-even"));
            even->setData(QStringLiteral("breakeven"));
        }
        for (QWidget *w : {static_cast<QWidget *>(modify), static_cast<QWidget *>(close), static_cast<QWidget *>(more)})
            w->setEnabled(allowed);
        NativeTradeTicketState *state = m_state.get();
        connect(modify, &QPushButton::clicked, this, [state, position] { startDetached(state->manage(position, QStringLiteral("modify"))); });
        connect(close, &QPushButton::clicked, this, [state, position] {
            startDetached(state->manage(position, QStringLiteral("close"), true));
        });
        connect(menu, &QMenu::triggered, this, [state, position](QAction *action) {
            startDetached(state->manage(position, action->data().toString()));
        });
        actionRow->addWidget(modify);
        actionRow->addWidget(close);
        actionRow->addWidget(more);
        actionRow->addStretch(1);
        grid->addWidget(actions, row, 7);
        ++row;
    }
    // See-through, so the book stands on the surface of the panel or page that holds it.
    QScrollArea *scroll = transparentScrollArea(table);
    scroll->setObjectName(QStringLiteral("position-table-scroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(36 + 48 * int(positions.size()) + 20);
    return scroll;
}

QWidget *NativeTradeTicket::buildBook()
{
    const NativeTradeTicketState &s = *m_state;
    const QJsonObject &trading = s.trading();
    const QString login = text(trading.value(u"login"));
    const QList<QJsonObject> positions = objects(trading.value(u"positions"));
    const bool current = s.bookCurrent();
    const bool canManage = s.canManage();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("position-book"));
    auto *c = new QVBoxLayout(page);
    c->setContentsMargins(16, 12, 16, 16);
    c->setSpacing(10);

    QString status;
    if (!s.bookAt())
        status = QStringLiteral("Broker positions unavailable");
    else if (current)
        status = u'#' + login + kDot + QString::number(positions.size()) + QStringLiteral(" open");
    else
        status = u'#' + login + QStringLiteral(" · Saved positions · update needed");
    double total = 0;
    for (const QJsonObject &p : positions)
        total += number(p.value(u"profit")).value_or(0);
    DezText *totalText = line(current ? s.amount(total) : QStringLiteral("—"), TextRole::titleLarge, QStringLiteral("book-total"));
    if (current && total > 0)
        totalText->setColour(dezTone(this, argb(tone::gainGreen)));
    else if (current && total < 0)
        totalText->setColour(dezTone(this, argb(tone::lossRed)));
    QWidget *heading = box({box({line(QStringLiteral("Open trades"), TextRole::titleLarge), line(status, TextRole::bodySmall, QStringLiteral("book-status"))}, 2),
                            totalText},
                           12, true);
    static_cast<QBoxLayout *>(heading->layout())->setStretch(0, 1);
    c->addWidget(heading);

    if (!s.busy() && !current) {
        QString notice = QStringLiteral("Refresh to check your broker positions.");
        if (s.bookAt())
            notice = QStringLiteral("Last updated ") + QLocale::system().toString(s.bookAt()->toLocalTime().time(), QLocale::ShortFormat)
                + QStringLiteral(". Saved positions may have changed; refresh before managing trades.");
        DezText *noticeText = line(notice, TextRole::bodyMedium, QStringLiteral("book-notice"));
        noticeText->setAccessibleDescription(QStringLiteral("live"));
        c->addWidget(noticeText);
        if (s.bookError() && s.bookError() != s.error())
            c->addWidget(line(*s.bookError(), TextRole::bodySmall));
        QPushButton *retry = makeButton(QStringLiteral("Retry positions"), QStringLiteral("book-retry"), QStringLiteral("outlined"));
        retry->setEnabled(!s.loading());
        connect(retry, &QPushButton::clicked, this, [this] { startDetached(m_state->load()); });
        c->addWidget(retry, 0, Qt::AlignLeft);
    }
    if (s.busy()) {
        c->addWidget(busyBar());
        c->addWidget(line(QStringLiteral("Preparing broker review…")));
    }
    if (s.error())
        c->addWidget(lossLine(this, *s.error(), QStringLiteral("ticket-error")));
    if (!s.busy() && !canManage) {
        QString why = QStringLiteral("Resume manual trading in Trade Manager to change positions.");
        if (s.unresolved())
            why = QStringLiteral("A broker result needs checking before another action.");
        else if (isTrue(s.manual(), QStringLiteral("enabled")))
            why = QStringLiteral("Refreshing the broker connection…");
        c->addWidget(line(why, TextRole::bodySmall, QStringLiteral("book-blocked")));
        if (QPushButton *unlock = unlockButton())
            c->addWidget(unlock, 0, Qt::AlignLeft);
    }
    if (!s.reviewed().isEmpty()) {
        const QJsonObject input = object(s.reviewed().value(u"input"));
        const QJsonObject plan = object(s.reviewed().value(u"plan"));
        const QString action = textValue(input.value(u"action"), QString());
        QList<QWidget *> parts{line(caps(action) + kDot + text(input.value(u"symbol")), TextRole::titleMedium),
                               line(QStringLiteral("Position #") + text(object(input.value(u"position")).value(u"ticket")) + kDot
                                    + text(plan.value(u"volume")) + QStringLiteral(" lots"))};
        if (action != u"close")
            parts.append(line(protection(plan.value(u"stop"), plan.value(u"target"))));
        parts.append(line(QStringLiteral("Account #") + login + kDot + text(trading.value(u"server"))));
        parts.append(box({cancelReviewButton(), confirmButton(QStringLiteral("Confirm ") + action + kDot, plan)}, 8, true));
        auto *card = new GlassCard(box(parts, 6));
        card->setObjectName(QStringLiteral("book-review"));
        c->addWidget(card);
    }
    if (!s.busy() && positions.isEmpty() && current) {
        c->addWidget(line(QStringLiteral("No open positions"), TextRole::titleMedium, QStringLiteral("book-empty")));
        c->addWidget(line(QStringLiteral("New positions appear here automatically."), TextRole::bodySmall));
    }
    if (!positions.isEmpty())
        c->addWidget(positionTable(positions, canManage));
    if (s.own()) {
        c->addWidget(new NativeBasketControls(s.args().store, trading, !canManage, [this] { startDetached(m_state->load(true)); }));
        const QList<QJsonObject> history = objects(trading.value(u"history"));
        if (!history.isEmpty())
            c->addWidget(resultsSection(history, QStringLiteral("Recent broker results"), false));
    }
    c->addStretch(1);
    return page;
}

// ---------------------------------------------------------------- the compact quick-trade form

QWidget *NativeTradeTicket::buildCompact()
{
    const NativeTradeTicketState &s = *m_state;
    const QJsonObject &trading = s.trading();
    const QJsonObject manual = s.manual();
    const QJsonObject quote = object(trading.value(u"quote"));
    const QJsonObject spec = object(trading.value(u"spec"));
    const QJsonObject account = object(trading.value(u"account"));
    const QString currency = textValue(account.value(u"currency"), QStringLiteral("USD"));
    const bool released = isTrue(manual, QStringLiteral("released"));
    const bool ready = isTrue(manual, QStringLiteral("ready"));
    const bool enabled = isTrue(manual, QStringLiteral("enabled"));
    const bool oneTap = isTrue(manual, QStringLiteral("instantEnabled"));
    const bool reviewOpen = !s.reviewed().isEmpty();
    const bool editable = !s.busy() && !s.unresolved() && !reviewOpen;
    const bool blocked = s.busy() || s.unresolved() || !s.fresh() || s.symbol().isEmpty() || reviewOpen || s.sampleWorkspace()
        || !released || !enabled || !ready;

    auto *form = new QWidget;
    auto *c = new QVBoxLayout(form);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);

    // 1. Header with the settings menu.
    auto *icon = new DezIcon(kAccountGlyph, 22, IconFont::material);
    icon->setColour(argb(tone::accentBlue), true);
    const QString server = textValue(trading.value(u"server"), QString());
    auto *serverText = line(server.isEmpty() ? QStringLiteral("Connecting to your broker…") : server, TextRole::bodySmall);
    serverText->setMaxLines(2);
    QToolButton *settings = menuButton(this, kSettingsGlyph, 20, QStringLiteral("ticket-settings"), QStringLiteral("Trading settings"));
    QMenu *menu = settings->menu();
    auto addItem = [menu](const QString &label, const QString &value, bool on) {
        QAction *a = menu->addAction(literalLabel(label));
        a->setData(value);
        a->setEnabled(on);
    };
    addItem(QStringLiteral("Pending orders · Limit & Stop"), QStringLiteral("pending"), !s.busy());
    addItem(QStringLiteral("Risk Manager"), QStringLiteral("risk"), !s.busy());
    addItem(QStringLiteral("Advanced sizing"), QStringLiteral("advanced"), editable);
    addItem(oneTap ? QStringLiteral("Turn one-tap off") : QStringLiteral("Review one-tap trading"), QStringLiteral("instant"),
            editable && ready && enabled);
    addItem(enabled ? QStringLiteral("Pause manual trading") : QStringLiteral("Resume manual trading"), QStringLiteral("access"),
            !s.busy() && released && ready);
    addItem(QStringLiteral("Refresh broker checks"), QStringLiteral("refresh"), !s.busy());
    connect(menu, &QMenu::triggered, this, [this](QAction *action) {
        const QString value = action->data().toString();
        if (value == u"pending")
            startDetached(pendingOrders());
        else if (value == u"risk")
            startDetached(riskManager());
        else if (value == u"advanced")
            m_state->chooseQuick(false);
        else if (value == u"instant")
            startDetached(m_state->oneTap());
        else if (value == u"access")
            startDetached(m_state->access());
        else if (value == u"refresh")
            startDetached(m_state->load());
    });
    c->addWidget(box({icon,
                      box({line(u'#' + textValue(trading.value(u"login")) + kDot
                                    + textValue(trading.value(u"broker"), QStringLiteral("Trading account")),
                                TextRole::titleSmall),
                           serverText},
                          2),
                      settings},
                     10, true));
    // 2. Status row.
    auto *status = line(s.fresh() ? QStringLiteral("Live broker quote") : QStringLiteral("Waiting for a usable broker quote"),
                        TextRole::bodySmall, QStringLiteral("ticket-status"));
    if (s.fresh())
        status->setColour(argb(tone::gainGreen), true);
    else
        status->setMuted(true);
    QList<QWidget *> statusRow{status};
    if (oneTap) {
        auto *on = line(QStringLiteral("ONE-TAP ON"), TextRole::labelSmall);
        on->setColour(argb(tone::accentBlue), true);
        statusRow.append(on);
    }
    c->addWidget(box(statusRow, 8, true));
    // 3. Busy.
    if (s.busy()) {
        c->addWidget(busyBar());
        c->addWidget(line(QStringLiteral("Checking this account with the broker…")));
    }
    // 4. Sample workspace.
    if (s.sampleWorkspace()) {
        c->addWidget(line(QStringLiteral("Preview does not place orders. Sign in to connect an approved account.")));
        c->addWidget(signInButton(QStringLiteral("text")), 0, Qt::AlignLeft);
    }
    // 5. Manual access.
    if (!released || !enabled || !ready) {
        QString why = QStringLiteral("Manual trading is not available for this account yet.");
        if (released && ready)
            why = QStringLiteral("Manual trading is paused for this account. Resume it to continue.");
        else if (released)
            why = QStringLiteral("Connect a compatible Trade Engine to enable manual trading.");
        c->addWidget(line(why, TextRole::bodyMedium, QStringLiteral("ticket-manual")));
        QPushButton *resume = makeButton(QStringLiteral("Resume manual trading"), QStringLiteral("ticket-access"), QStringLiteral("outlined"));
        resume->setEnabled(released && ready && !s.busy());
        connect(resume, &QPushButton::clicked, this, [this] { startDetached(m_state->access()); });
        c->addWidget(resume, 0, Qt::AlignLeft);
    }
    // 6. Balance and equity.
    auto figure = [&](const QString &label, const QJsonValue &value) {
        return box({line(label, TextRole::bodySmall), new DezText(money(number(value), currency), TextStyle{16, 600})}, 2);
    };
    c->addWidget(box({figure(QStringLiteral("Balance"), account.value(u"balance")), figure(QStringLiteral("Equity"), account.value(u"equity"))},
                     12, true));
    // 7. Chips.
    QPushButton *market = makeButton(QStringLiteral("Market"), QStringLiteral("ticket-chip-market"), QStringLiteral("chip"));
    QPushButton *limits = makeButton(QStringLiteral("Limit / Stop"), QStringLiteral("ticket-pending"), QStringLiteral("chip"));
    QPushButton *risk = makeButton(QStringLiteral("Risk Manager"), QStringLiteral("ticket-risk"), QStringLiteral("chip"));
    market->setFocusPolicy(Qt::NoFocus);
    limits->setEnabled(!s.busy());
    risk->setEnabled(!s.busy());
    connect(limits, &QPushButton::clicked, this, [this] { startDetached(pendingOrders()); });
    connect(risk, &QPushButton::clicked, this, [this] { startDetached(riskManager()); });
    auto *chips = box({market, limits, risk}, 6, true);
    static_cast<QHBoxLayout *>(chips->layout())->addStretch(1);
    c->addWidget(chips);
    // 8. Symbol.
    m_symbols->setEnabled(editable);
    m_symbols->setAccessibleName(QStringLiteral("Broker symbol"));
    c->addWidget(box({line(QStringLiteral("Broker symbol"), TextRole::labelLarge), m_symbols}, 4));
    m_symbols->show();
    // 9. Sizing switch.
    QList<QPair<QString, QString>> sizings{{QStringLiteral("Lot size"), QStringLiteral("lots")}, {QStringLiteral("Risk %"), QStringLiteral("percent")}};
    if (s.sizing() == u"cash")
        sizings.append({QStringLiteral("Risk ") + currency, QStringLiteral("cash")});
    c->addWidget(segmented(sizings, s.sizing(), editable, QStringLiteral("ticket-sizing"),
                           [this](const QString &v) { m_state->selectSizing(v); }));
    // 10. Fields.
    const bool wide = width() >= 340 + 40;
    auto pair = [wide](QWidget *a, QWidget *b) {
        auto *w = box({a, b}, 12, wide);
        if (wide)
            static_cast<QBoxLayout *>(w->layout())->setAlignment(Qt::AlignTop);
        return w;
    };
    if (s.sizing() == u"lots") {
        c->addWidget(fieldBox(TicketField::amount, QStringLiteral("Volume · lots")));
        // 11. Optional protection.
        const bool configured = !s.text(TicketField::stop).trimmed().isEmpty() || !s.text(TicketField::buyTarget).trimmed().isEmpty()
            || !s.text(TicketField::sellTarget).trimmed().isEmpty();
        QPushButton *toggle = makeButton(s.protectionOpen() ? QStringLiteral("Hide optional protection")
                                         : configured       ? QStringLiteral("Protection is configured")
                                                            : QStringLiteral("Add stop loss / take profit"),
                                         QStringLiteral("ticket-protection"), QStringLiteral("text"));
        connect(toggle, &QPushButton::clicked, this, [this] { m_state->setProtectionOpen(!m_state->protectionOpen()); });
        c->addWidget(toggle, 0, Qt::AlignLeft);
        if (s.protectionOpen()) {
            c->addWidget(fieldBox(TicketField::stop, QStringLiteral("Stop distance · points")));
            c->addWidget(pair(fieldBox(TicketField::buyTarget, QStringLiteral("Buy TP price")),
                              fieldBox(TicketField::sellTarget, QStringLiteral("Sell TP price"))));
            c->addWidget(line(QStringLiteral("Buy TP above Bid · Sell TP below Ask. Clearing a field chooses no TP for that direction."),
                              TextRole::bodySmall));
        }
    } else {
        const QString sizeLabel = s.sizing() == u"cash" ? QStringLiteral("Risk · ") + currency : QStringLiteral("Risk · % of balance");
        c->addWidget(pair(fieldBox(TicketField::amount, sizeLabel),
                          fieldBox(TicketField::stop, QStringLiteral("SL distance · points"), QStringLiteral("Required for risk sizing"))));
        c->addWidget(fieldBox(TicketField::rewardRisk, QStringLiteral("Take profit · R")));
    }
    // 12. Unresolved.
    if (s.unresolved()) {
        QPushButton *check = makeButton(QStringLiteral("Check saved result"), QStringLiteral("ticket-check-saved"), QStringLiteral("text"));
        check->setEnabled(!s.busy());
        connect(check, &QPushButton::clicked, this, [this] { startDetached(m_state->load()); });
        QList<QWidget *> parts{line(QStringLiteral("Checking the saved broker result"), TextRole::titleSmall),
                               line(QStringLiteral("An earlier request is awaiting its result. Do not resubmit it. Dez keeps "
                                                   "its identity while reconnecting."),
                                    TextRole::bodySmall),
                               check};
        if (QPushButton *unlock = unlockButton())
            parts.append(unlock);
        c->addWidget(new GlassCard(box(parts, 6)));
    }
    // 13. Error.
    if (s.error())
        c->addWidget(lossLine(this, *s.error(), QStringLiteral("ticket-error")));
    // 14. Sides.
    QPushButton *sell = sideButton(QStringLiteral("Sell"), QStringLiteral("ticket-sell"), tone::lossRed,
                                   ticketPrice(quote, QStringLiteral("bid"), spec.value(u"digits")));
    QPushButton *buy = sideButton(QStringLiteral("Buy"), QStringLiteral("ticket-buy"), tone::gainGreen,
                                  ticketPrice(quote, QStringLiteral("ask"), spec.value(u"digits")));
    sell->setEnabled(!blocked);
    buy->setEnabled(!blocked);
    connect(sell, &QPushButton::clicked, this, [this] { startDetached(m_state->review(QStringLiteral("sell"))); });
    connect(buy, &QPushButton::clicked, this, [this] { startDetached(m_state->review(QStringLiteral("buy"))); });
    auto *sides = box({sell, buy}, 10, true);
    c->addWidget(sides);
    // 15. Hint.
    c->addWidget(line(oneTap ? QStringLiteral("One-tap is enabled. Buy / Sell sends after broker checks. Risk sizing requires a stop.")
                             : QStringLiteral("Buy / Sell opens a broker review here before confirmation."),
                      TextRole::bodySmall));
    // 16. Inline review.
    if (reviewOpen) {
        const QJsonObject input = object(s.reviewed().value(u"input"));
        const QJsonObject plan = object(s.reviewed().value(u"plan"));
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        c->addWidget(divider);
        c->addWidget(line(caps(textValue(input.value(u"action"), s.side())) + kDot + textValue(input.value(u"symbol"), s.symbol()),
                          TextRole::titleMedium, QStringLiteral("ticket-review-title")));
        auto row = [&](const QString &label, const QString &value) {
            auto *v = line(value);
            v->setAlignment(Qt::AlignRight);
            c->addWidget(box({line(label, TextRole::bodySmall), v}, 8, true));
        };
        row(QStringLiteral("Account"), u'#' + textValue(trading.value(u"login")));
        if (input.contains(QStringLiteral("position")))
            row(QStringLiteral("Position"), text(object(input.value(u"position")).value(u"ticket")));
        row(QStringLiteral("Lots"), text(plan.value(u"volume")));
        row(QStringLiteral("Entry"), text(plan.value(u"entry")));
        if (input.value(u"action").toString() != u"close") {
            row(QStringLiteral("Stop"), text(plan.value(u"stop")));
            row(QStringLiteral("Target"), text(plan.value(u"target")));
            row(QStringLiteral("Planned risk"), plan.value(u"riskKnown") == QJsonValue(false) ? QStringLiteral("No stop loss")
                                                                                              : s.amount(plan.value(u"risk")));
            row(QStringLiteral("Margin"), s.amount(plan.value(u"margin")));
        }
        c->addWidget(box({cancelReviewButton(), confirmButton(QStringLiteral("Confirm · "), plan)}, 8, true));
    }
    // 17. Open positions.
    const QList<QJsonObject> positions = objects(trading.value(u"positions"));
    if (!positions.isEmpty()) {
        QList<QWidget *> rows;
        for (const QJsonObject &position : positions) {
            const QJsonValue volume = position.contains(QStringLiteral("volume")) ? position.value(u"volume") : position.value(u"lots");
            QToolButton *controls = menuButton(this, kMoreGlyph, 18, QStringLiteral("position-controls"), QStringLiteral("Position controls"));
            QMenu *actions = controls->menu();
            for (const auto &[label, value] : QList<QPair<QString, QString>>{{QStringLiteral("Edit SL / TP"), QStringLiteral("modify")},
                                                                            {QStringLiteral("Close position"), QStringLiteral("close")},
                                                                            {QStringLiteral("Partial close"), QStringLiteral("partial")},
                                                                            {QStringLiteral("Move to break even"), QStringLiteral("breakeven")}}) {
                QAction *a = actions->addAction(label);
                a->setData(value);
                a->setEnabled(!blocked);
            }
            NativeTradeTicketState *state = m_state.get();
            connect(actions, &QMenu::triggered, this, [state, position](QAction *a) {
                startDetached(state->manage(position, a->data().toString()));
            });
            rows.append(box({box({line(text(position.value(u"symbol")) + kDot + text(volume) + QStringLiteral(" lots"), TextRole::titleSmall),
                                  line(protection(position.value(u"stopLoss"), position.value(u"takeProfit")), TextRole::bodySmall)},
                                 2),
                             controls},
                            8, true));
        }
        c->addWidget(section(QStringLiteral("ticket-positions"),
                             line(QStringLiteral("Open positions · ") + QString::number(positions.size()), TextRole::titleSmall), rows));
    }
    // 18. Recent broker results.
    const QList<QJsonObject> history = objects(trading.value(u"history"));
    if (!history.isEmpty())
        c->addWidget(resultsSection(history, QStringLiteral("Recent broker results"), true));

    auto *card = new GlassCard(form);
    card->setObjectName(QStringLiteral("ticket-compact"));
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    page->setMaximumWidth(1050);
    row->addWidget(card, 3, Qt::AlignTop);
    if (width() >= 850) {
        auto *second = new GlassCard(box({new Eyebrow(QStringLiteral("YOUR EXECUTION")),
                                          line(QStringLiteral("Simple sizing. Clear protection."), TextRole::titleMedium),
                                          line(QStringLiteral("Manual lots support optional protection. Risk sizing requires a positive stop "
                                                              "distance. Broker contract values determine the final size.")),
                                          line(QStringLiteral("Orders use this account’s broker quote. The analysis chart may use a "
                                                              "different reference feed.")),
                                          line(QStringLiteral("Automatic strategies must be paused for manual execution. Unknown broker "
                                                              "outcomes are reconciled before another send."))},
                                         10));
        second->setObjectName(QStringLiteral("ticket-execution-card"));
        row->addWidget(second, 2, Qt::AlignTop);
    }
    auto *outer = new QWidget;
    auto *centred = new QHBoxLayout(outer);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(page, 0, Qt::AlignHCenter | Qt::AlignTop);
    return outer;
}

// ---------------------------------------------------------------- the full form

QWidget *NativeTradeTicket::buildFull()
{
    const NativeTradeTicketState &s = *m_state;
    const QJsonObject &trading = s.trading();
    const QJsonObject manual = s.manual();
    const QJsonObject quote = object(trading.value(u"quote"));
    const bool own = s.own();
    const bool quick = s.quick();
    const bool reviewOpen = !s.reviewed().isEmpty();
    const bool settable = !s.busy() && !reviewOpen;

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ticket-full"));
    auto *c = new QVBoxLayout(page);
    c->setContentsMargins(16, 12, 16, 16);
    c->setSpacing(12);
    // 1.
    if (own) {
        QPushButton *rules = makeButton(QStringLiteral("Protection rules · trailing, break-even & basket"), QStringLiteral("ticket-risk"),
                                        QStringLiteral("outlined"));
        rules->setEnabled(!s.busy());
        connect(rules, &QPushButton::clicked, this, [this] { startDetached(riskManager()); });
        c->addWidget(rules);
    }
    // 2.
    c->addWidget(new PageHeading(quick ? QStringLiteral("Quick trade") : QStringLiteral("Broker trade ticket"),
                                 QStringLiteral("Review size and protection before placing an order.")));
    // 3.
    if (s.sampleWorkspace()) {
        c->addWidget(new GlassCard(line(QStringLiteral("Preview places no orders. Sign in to connect your approved account."))));
        c->addWidget(signInButton(QStringLiteral("filled")), 0, Qt::AlignLeft);
        c->addStretch(1);
        return page;
    }
    // 4. Account card.
    QList<QWidget *> accountParts{line(textValue(trading.value(u"broker"), QString()) + QStringLiteral(" · #")
                                           + textValue(trading.value(u"login"), QString()),
                                       TextRole::titleMedium),
                                  line(textValue(trading.value(u"server"), QString()), TextRole::bodySmall)};
    if (own) {
        accountParts.append(line(QStringLiteral("Chart · OANDA reference. Trade prices and sizing · your broker.\n")
                                     + (manual.value(u"transport").toString() == u"websocket" ? QStringLiteral("WebSocket connected")
                                                                                              : QStringLiteral("HTTPS trade channel")),
                                 TextRole::bodySmall));
    }
    accountParts.append(line(QStringLiteral("Bid ") + text(quote.value(u"bid")) + QStringLiteral(" · Ask ") + text(quote.value(u"ask")),
                             TextRole::bodyMedium, QStringLiteral("ticket-quote")));
    accountParts.append(s.fresh() ? new Pill(QStringLiteral("Fresh broker checks"), argb(tone::gainGreen))
                                  : new Pill(QStringLiteral("Trading unavailable"), argb(tone::violet)));
    if (trading.value(u"bookReady") != QJsonValue(true))
        accountParts.append(line(textValue(trading.value(u"bookError"), QStringLiteral("Complete broker checks are required.")),
                                 TextRole::bodySmall));
    c->addWidget(new GlassCard(box(accountParts, 6)));
    // 5. Manual access.
    if (own) {
        const bool released = isTrue(manual, QStringLiteral("released"));
        const bool ready = isTrue(manual, QStringLiteral("ready"));
        if (released && ready) {
            c->addWidget(line(QStringLiteral("Manual access is included. Stop other automation before manual execution.")));
            QPushButton *access = makeButton(isTrue(manual, QStringLiteral("enabled")) ? QStringLiteral("Pause manual trading")
                                                                                       : QStringLiteral("Resume manual trading"),
                                             QStringLiteral("ticket-access"), QStringLiteral("outlined"));
            access->setEnabled(!s.busy());
            connect(access, &QPushButton::clicked, this, [this] { startDetached(m_state->access()); });
            c->addWidget(access, 0, Qt::AlignLeft);
        } else if (released) {
            c->addWidget(line(QStringLiteral("A compatible trading engine must be connected first.")));
        } else {
            c->addWidget(line(QStringLiteral("Manual trading is being prepared. Your account data stays connected.")));
        }
    }
    // 6. Symbol.
    m_symbols->setEnabled(settable);
    m_symbols->setAccessibleName(QStringLiteral("Matching broker symbol"));
    c->addWidget(box({line(QStringLiteral("Matching broker symbol"), TextRole::labelLarge), m_symbols}, 4));
    m_symbols->show();
    // 7., 8.
    if (!quick)
        c->addWidget(segmented({{QStringLiteral("Sell / Short"), QStringLiteral("sell")}, {QStringLiteral("Buy / Long"), QStringLiteral("buy")}},
                               s.side(), settable, QStringLiteral("ticket-side"), [this](const QString &v) { m_state->setSide(v); }));
    c->addWidget(segmented({{QStringLiteral("Quick trade"), QStringLiteral("quick")}, {QStringLiteral("Advanced sizing"), QStringLiteral("advanced")}},
                           quick ? QStringLiteral("quick") : QStringLiteral("advanced"), settable, QStringLiteral("ticket-form"),
                           [this](const QString &v) { m_state->chooseQuick(v == u"quick"); }));
    // 9.
    if (own) {
        QPushButton *pending = makeButton(QStringLiteral("Pending orders · Limit & Stop"), QStringLiteral("ticket-pending"), QStringLiteral("text"));
        pending->setEnabled(!s.busy());
        connect(pending, &QPushButton::clicked, this, [this] { startDetached(pendingOrders()); });
        c->addWidget(pending, 0, Qt::AlignLeft);
    }
    // 10.
    m_riskMode->setEnabled(settable);
    m_riskMode->setAccessibleName(QStringLiteral("Risk mode"));
    c->addWidget(box({line(QStringLiteral("Risk mode"), TextRole::labelLarge), m_riskMode}, 4));
    m_riskMode->show();
    // 11.
    const bool lots = s.sizing() == u"lots";
    c->addWidget(fieldBox(TicketField::amount, lots ? QStringLiteral("Volume · lots")
                                               : quick ? QStringLiteral("Risk · % of balance")
                                                       : QStringLiteral("Risk value")));
    c->addWidget(fieldBox(TicketField::stop, !quick ? QStringLiteral("Stop loss · price")
                                             : lots  ? QStringLiteral("Stop distance · points · optional")
                                                     : QStringLiteral("Stop distance · broker points")));
    if (quick && lots) {
        c->addWidget(fieldBox(TicketField::buyTarget, QStringLiteral("Buy TP price · optional")));
        c->addWidget(fieldBox(TicketField::sellTarget, QStringLiteral("Sell TP price · optional")));
    } else {
        c->addWidget(fieldBox(TicketField::rewardRisk, QStringLiteral("Take profit · R")));
    }
    if (!quick) {
        c->addWidget(fieldBox(TicketField::commission, QStringLiteral("Commission per lot")));
        c->addWidget(fieldBox(TicketField::slippage, QStringLiteral("Slippage · broker points")));
    }
    // 12.
    if (quick && s.fresh() && !s.busy() && !reviewOpen) {
        for (const auto &[side, label] : QList<QPair<QString, QString>>{{QStringLiteral("sell"), QStringLiteral("Sell")},
                                                                        {QStringLiteral("buy"), QStringLiteral("Buy")}}) {
            const QString message = s.targetError(side);
            if (!message.isEmpty())
                c->addWidget(lossLine(this, label + QStringLiteral(": ") + message, QStringLiteral("ticket-target-error")));
        }
    }
    // 13.
    if (s.error())
        c->addWidget(lossLine(this, *s.error(), QStringLiteral("ticket-error")));
    // 14.
    QPushButton *refreshButton = makeButton(QStringLiteral("Refresh broker checks"), QStringLiteral("ticket-refresh"), QStringLiteral("outlined"));
    refreshButton->setEnabled(!s.busy());
    connect(refreshButton, &QPushButton::clicked, this, [this] { startDetached(m_state->load()); });
    c->addWidget(refreshButton, 0, Qt::AlignLeft);
    if (QPushButton *unlock = unlockButton())
        c->addWidget(unlock, 0, Qt::AlignLeft);
    const bool canSend = !s.busy() && !s.unresolved() && s.fresh() && !s.symbol().isEmpty();
    if (quick) {
        c->addWidget(line(isTrue(manual, QStringLiteral("instantEnabled"))
                              ? QStringLiteral("Buy and Sell send after automatic broker checks. Risk sizing requires a stop; manual lots allow optional SL / TP.")
                              : QStringLiteral("Buy and Sell open a fresh broker review before submission."),
                          TextRole::bodySmall));
        QPushButton *sell = sideButton(QStringLiteral("Sell"), QStringLiteral("ticket-sell"), 0xFFC23B58);
        QPushButton *buy = sideButton(QStringLiteral("Buy"), QStringLiteral("ticket-buy"), 0xFF087B64);
        sell->setEnabled(canSend && !reviewOpen && s.targetError(QStringLiteral("sell")).isEmpty());
        buy->setEnabled(canSend && !reviewOpen && s.targetError(QStringLiteral("buy")).isEmpty());
        connect(sell, &QPushButton::clicked, this, [this] { startDetached(m_state->review(QStringLiteral("sell"))); });
        connect(buy, &QPushButton::clicked, this, [this] { startDetached(m_state->review(QStringLiteral("buy"))); });
        c->addWidget(box({sell, buy}, 10, true));
    } else {
        QPushButton *review = makeButton(s.busy() ? QStringLiteral("Checking…") : QStringLiteral("Review order"), QStringLiteral("ticket-review"),
                                         QStringLiteral("filled"));
        review->setEnabled(canSend && (!own || isTrue(manual, QStringLiteral("enabled"))));
        connect(review, &QPushButton::clicked, this, [this] { startDetached(m_state->review()); });
        c->addWidget(review);
    }
    // 15. Review card.
    if (reviewOpen) {
        const QJsonObject input = object(s.reviewed().value(u"input"));
        const QJsonObject plan = object(s.reviewed().value(u"plan"));
        const QString action = textValue(input.value(u"action"), QString());
        QStringList lines{QStringLiteral("Maximum lots ") + text(plan.value(u"volume")),
                          QStringLiteral("Market price (indicative) ") + text(plan.value(u"entry"))};
        if (action != u"close") {
            lines << QStringLiteral("Stop ") + text(plan.value(u"stop"));
            lines << QStringLiteral("Target ") + text(plan.value(u"target"));
        }
        if (!input.contains(QStringLiteral("action"))) {
            lines << QStringLiteral("Planned risk ")
                    + (plan.value(u"riskKnown") == QJsonValue(false) ? QStringLiteral("No stop loss") : s.amount(plan.value(u"risk")));
            lines << QStringLiteral("Margin ") + s.amount(plan.value(u"margin"));
            lines << QStringLiteral("Net reward / risk ") + text(plan.value(u"netRR"));
        } else {
            lines << QStringLiteral("Position #") + text(object(input.value(u"position")).value(u"ticket"));
        }
        QPushButton *confirm = confirmButton(QStringLiteral("Confirm order · "), plan);
        auto *card = new GlassCard(box({line(caps(textValue(input.value(u"action"), s.side())) + kDot + textValue(input.value(u"symbol"), s.symbol()),
                                             TextRole::titleLarge, QStringLiteral("ticket-review-title")),
                                        line(lines.join(u'\n'), TextRole::bodyMedium, QStringLiteral("ticket-review-lines")), confirm},
                                       8));
        card->setObjectName(QStringLiteral("ticket-review-card"));
        c->addWidget(card);
    }
    // 16. Positions & results.
    if (own) {
        c->addWidget(new PageHeading(QStringLiteral("Positions & results"), QStringLiteral("Exact position changes use a fresh broker review.")));
        const bool canChange = !s.busy() && !s.unresolved() && s.fresh() && isTrue(manual, QStringLiteral("enabled"));
        for (const QJsonObject &position : objects(trading.value(u"positions"))) {
            QList<QWidget *> parts{line(text(position.value(u"symbol")) + kDot + text(position.value(u"volume")) + QStringLiteral(" lots"),
                                        TextRole::titleSmall),
                                   line(protection(position.value(u"stopLoss"), position.value(u"takeProfit")), TextRole::bodySmall)};
            if (position.contains(QStringLiteral("identifier"))) {
                QList<QWidget *> buttons;
                NativeTradeTicketState *state = m_state.get();
                for (const auto &[label, value] : QList<QPair<QString, QString>>{{QStringLiteral("Edit SL / TP"), QStringLiteral("modify")},
                                                                                {QStringLiteral("Close position"), QStringLiteral("close")},
                                                                                {QStringLiteral("Partial close"), QStringLiteral("partial")},
                                                                                {QStringLiteral("Break-even review"), QStringLiteral("breakeven")}}) {
                    QPushButton *b = makeButton(label, QStringLiteral("position-") + value, QStringLiteral("text"));
                    b->setEnabled(canChange && (value != u"breakeven" || number(position.value(u"openPrice"))));
                    const QString action = value;
                    connect(b, &QPushButton::clicked, this, [state, position, action] { startDetached(state->manage(position, action)); });
                    buttons.append(b);
                }
                parts.append(box(buttons, 4, true));
            }
            c->addWidget(new GlassCard(box(parts, 4)));
        }
        for (const QJsonObject &entry : objects(trading.value(u"history"))) {
            const QJsonObject input = object(entry.value(u"input"));
            c->addWidget(new GlassCard(box({line(textValue(input.value(u"action"), textValue(input.value(u"side"))) + kDot
                                                     + text(input.value(u"symbol")) + kDot + text(entry.value(u"status")),
                                                 TextRole::titleSmall),
                                            line(text(object(entry.value(u"result")).value(u"message")), TextRole::bodySmall)},
                                           4)));
        }
    }
    c->addStretch(1);
    return page;
}

} // namespace dez

#include "moc_native_trade_ticket.cpp"
