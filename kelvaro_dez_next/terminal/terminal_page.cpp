/*
 * Draws the trading terminal: a chart, an order ticket, a list of positions and, on narrow pages,
 * a small price dock. TerminalPageState holds the data and does the work; widgets pass clicks and
 * typing to it, and its changed signal leads back through refresh() to showState(), which writes
 * the whole state into the widgets. The widgets are built once in the constructor. arrange() moves
 * the four panels between the wide and the tabbed layout, and rebuildFrame() replaces the scaffold
 * around them when the busy or pending state changes. Orders go from the ticket or a position row
 * to prepare(), and then to a review dialog that works on the same state.
 */
#include "kelvaro_dez_next/terminal/terminal_page.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/terminal/chart_card.h"
#include "kelvaro_dez_next/terminal/review_dialog.h"
#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"

#include <QAccessible>
#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez::terminal {

namespace {
// Colours are 0xAARRGGBB, as QColor::fromRgba reads them. The leading FF is full opacity; without
// it the colour would be transparent.
constexpr quint32 kRed = 0xFFD32F2F;
constexpr quint32 kGreen = 0xFF2E7D32;
constexpr quint32 kGrey = 0xFF6A6D78;
constexpr quint32 kTeal = 0xFF00796B;
constexpr quint32 kPaleTeal = 0xFFE0F2F1;
constexpr quint32 kFaintBlue = 0xFFEEF3FD;
constexpr char32_t kRefreshGlyph = 0xE5D5;  // refresh
constexpr char32_t kChartGlyph = 0xEA6A;    // candlestick_chart
constexpr char32_t kTradeGlyph = 0xE8D5;    // swap_vert
constexpr char32_t kListGlyph = 0xE896;     // list
constexpr char32_t kTicketGlyph = 0xEA0B;   // bolt

DezText *line(const QString &value, TextStyle style, std::optional<quint32> colour = std::nullopt)
{
    auto *shown = new DezText(value, style);
    if (colour)
        shown->setColour(QColor::fromRgba(*colour));
    return shown;
}

// A style sheet on a button replaces its native look, so the disabled colours have to be given
// here too. name() yields #rrggbb without the alpha part.
QPushButton *filled(const QString &label, quint32 colour)
{
    auto *button = new QPushButton(label);
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                         " font-weight: 600; padding: 0 12px; }"
                                         " QPushButton:disabled { background: #C9CED6; color: #F4F6F9; }")
                              .arg(QColor::fromRgba(colour).name()));
    return button;
}

QPushButton *textButton(const QString &label)
{
    auto *button = new QPushButton(label);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #2864ED; border: none; font-weight: 600; padding: 6px 8px; }"
                                         " QPushButton:disabled { color: #A7ADB8; }"));
    return button;
}

QString objectText(const QJsonObject &map, const char *key)
{
    return textValue(map.value(QLatin1String(key)), QString());
}

// Acts only on a real change, since this runs for many widgets on each refresh. It asks isHidden()
// and not isVisible(): a widget inside a page or panel that is not on screen is not visible
// either, but that says nothing about its own setting.
void setShown(QWidget *widget, bool shown)
{
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

// An instrument missing from the market table is shown by its own code, so the result is never
// empty for a non-empty input.
QString marketName(const QString &instrument)
{
    for (const TerminalMarket &market : terminalMarkets()) {
        if (market.instrument == instrument)
            return market.name;
    }
    return instrument;
}
} // namespace

// Puts the content into a padded panel. The layout makes the content a child of the inset, so the
// caller must not delete it separately and should move the returned panel, not the content.
QWidget *terminalSurface(QWidget *content)
{
    auto *inset = new QWidget;
    auto *column = new QVBoxLayout(inset);
    column->setContentsMargins(18, 18, 18, 18);
    column->addWidget(content);
    return new DezGlassPanel(inset, 18);
}

QString terminalPrice(const QString &instrument, const QJsonValue &value)
{
    const auto n = number(value);
    if (!n)
        return QStringLiteral("\u2014");
    const int decimals = instrument == u"XAU_USD" || instrument == u"USD_JPY" ? 3 : 5;
    return QString::number(*n, 'f', decimals);
}

PriceBlock::PriceBlock(const QString &label, QColor colour, QWidget *parent)
    : QWidget(parent)
    , m_value(new DezText(QStringLiteral("\u2014"), TextStyle{21, 700}))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *name = new DezText(label, TextStyle{10, 700});
    name->setColour(colour);
    m_value->setColour(colour);
    // The text shrinks to fit, so a long price does not push the neighbouring block out of its
    // half of the row.
    m_value->setFit(DezText::Fit::shrink);
    column->addWidget(name);
    column->addWidget(m_value);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Called on each refresh with a price that is often the same, so an unchanged text is not set
// again.
void PriceBlock::setValue(const QString &text)
{
    if (m_value->text() != text)
        m_value->setText(text);
}

QString PriceBlock::value() const
{
    return m_value->text();
}

// Order matters here: the ticket, book, dock and chart must exist before arrange() places them,
// and arrange() ends in refresh(), which writes to nearly all of them. m_state is a child of the
// page, so it lives as long as the page does.
TerminalPage::TerminalPage(DezTerminalApi &api, std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                           DezAccountRef account, std::function<void()> onBack, std::function<void()> onTrade,
                           std::shared_ptr<SendOutcomeLocks> locks, QWidget *parent)
    : QWidget(parent)
    , m_state(new TerminalPageState(api, std::move(session), std::move(catalog), std::move(account), std::move(locks), this))
    , m_onBack(std::move(onBack))
    , m_onTrade(std::move(onTrade))
    , m_body(new QWidget)
    , m_refresh(new QToolButton)
    , m_market(new QComboBox)
{
    setObjectName(QStringLiteral("terminal-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_refresh->setToolTip(QStringLiteral("Refresh Terminal"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh Terminal"));
    m_refresh->setIcon(glyphIcon(kRefreshGlyph, 22, QColor::fromRgba(scaffold::ink), IconFont::material));
    m_refresh->setAutoRaise(true);
    m_refresh->setFixedSize(44, 44);
    connect(m_refresh, &QToolButton::clicked, this, [this] { startDetached(m_state->refresh()); });

    // The instrument code is kept as item data; showState() finds the current entry by it and the
    // handler below reads it back, so the shown name can change freely.
    for (const TerminalMarket &market : terminalMarkets())
        m_market->addItem(market.name, market.instrument);
    m_market->setObjectName(QStringLiteral("terminal-market"));
    m_market->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_market->setMinimumContentsLength(6);
    m_market->setMinimumHeight(40);
    // activated is sent for the user's choice only. showState() sets the index from code, and with
    // currentIndexChanged that would start another market change.
    connect(m_market, &QComboBox::activated, this, [this](int index) {
        // A choice the state refuses puts the selector back on the market shown.
        startDetached(m_state->changeMarket(m_market->itemData(index).toString()));
        refresh();
    });
    m_badge = line(QString(), TextStyle{12, 600}, kTeal);
    auto *badgeBox = new QWidget;
    badgeBox->setObjectName(QStringLiteral("terminal-badge"));
    badgeBox->setStyleSheet(QStringLiteral("#terminal-badge { background: %1; border-radius: 10px; }")
                                .arg(QColor::fromRgba(kPaleTeal).name()));
    auto *badgeRow = new QHBoxLayout(badgeBox);
    badgeRow->setContentsMargins(10, 6, 10, 6);
    badgeRow->addWidget(m_badge);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(m_market, 1);
    header->addWidget(badgeBox);

    m_tabRow = new QWidget;
    auto *tabs = new QHBoxLayout(m_tabRow);
    tabs->setContentsMargins(0, 0, 0, 10);
    const QList<QPair<QString, char32_t>> tabTable{{QStringLiteral("Chart"), kChartGlyph},
                                                    {QStringLiteral("Quick Trade"), kTradeGlyph},
                                                    {QStringLiteral("Positions"), kListGlyph}};
    for (int i = 0; i < tabTable.size(); ++i) {
        auto *button = new QPushButton(tabTable[i].first);
        // The glyph is kept on the button because showState() draws the icon anew in the accent or
        // grey colour whenever the selection may have changed.
        button->setProperty("glyph", int(tabTable[i].second));
        button->setMinimumHeight(38);
        // The position in tabTable is the tab number: 0 chart, 1 ticket, 2 positions. showState()
        // and the dock's button rely on these numbers, so reordering the table means changing them
        // as well.
        connect(button, &QPushButton::clicked, this, [this, i] { m_state->setTab(i); });
        tabs->addWidget(button, 1);
        m_tabs << button;
    }

    m_chartCard = new ChartCard(m_state, m_state->account()->broker);
    m_chartPanel = terminalSurface(m_chartCard);
    // The ticket and the book scroll inside their surfaces: a surface sized by its pane would
    // otherwise squeeze its rows into each other in a short window.
    m_ticketScroll = transparentScrollArea(buildTicket());
    m_ticketPanel = terminalSurface(m_ticketScroll);
    m_bookScroll = transparentScrollArea(buildBook());
    m_bookPanel = terminalSurface(m_bookScroll);
    m_dockPanel = terminalSurface(buildDock());

    m_panes = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setSpacing(12);
    m_bodyColumn->addLayout(header);
    m_bodyColumn->addWidget(m_tabRow);
    m_bodyColumn->addWidget(m_panes, 1);

    // The state keeps this callback and may call it late, so it holds a guarded pointer that turns
    // null once the page is gone, in place of a bare this.
    QPointer<TerminalPage> page(this);
    m_state->setConfirm([page](QString title, QString body, QString button) -> QCoro::Task<bool> {
        return confirmAction(page, std::move(title), std::move(body), std::move(button));
    });
    // From here on each change of the state redraws the page. A method that changes the state
    // through m_state needs no refresh of its own if the state sends this signal.
    connect(m_state, &TerminalPageState::changed, this, &TerminalPage::refresh);
    arrange();
    refresh();
}

// An open review is hidden first and the state closed next, while all widgets still exist. The
// child objects are deleted later by the QWidget base, after the members of this class have gone,
// so their signals must be cut here.
TerminalPage::~TerminalPage()
{
    if (m_dialog)
        m_dialog->hide();
    m_state->close();
    // The children go after this object has stopped being a page: none may call it back.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

void TerminalPage::reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account)
{
    // The broker name is copied out before account is moved into the state; afterwards the pointer
    // is empty.
    const QString broker = account ? account->broker : QString();
    m_state->setArguments(std::move(session), std::move(catalog), std::move(account));
    m_chartCard->setBrokerName(broker);
    // The frame key covers just busy and pending, not the account. Clearing it forces a new
    // scaffold, or the header would go on showing the previous account's label.
    m_frameKey.clear();
    refresh();
}

// Loading begins when the page is shown, not when it is built. Qt sends a show event each time the
// page reappears, so start() is called again then.
void TerminalPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_state->start();
}

void TerminalPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Switches between the wide and the tabbed arrangement. It returns early unless the width crosses
// kWideWidth or nothing has been arranged yet, so an ordinary resize costs one comparison. The
// panels keep their widgets, so typed text and scroll positions belong to objects that outlive the
// switch.
void TerminalPage::arrange()
{
    const bool wide = width() >= kWideWidth;
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    const int inset = wide ? 18 : 10;
    m_bodyColumn->setContentsMargins(inset, inset, inset, inset);
    // The panes keep their widgets; only the arrangement around them is new.
    for (QWidget *pane : {m_chartPanel, m_ticketPanel, m_bookPanel, m_dockPanel})
        pane->setParent(nullptr);
    // A widget can have one layout, so the old one must go before a new one is installed. Deleting
    // a layout leaves its widgets alone, and the panels were detached above, so the sweep on the
    // next line cannot reach them.
    delete m_panes->layout();
    qDeleteAll(m_panes->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    if (wide) {
        auto *row = new QHBoxLayout(m_panes);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        auto *left = new QVBoxLayout;
        left->setSpacing(12);
        left->addWidget(m_chartPanel, 1);
        // Fixed sizes last until they are changed: the height here and the ticket's width of 316
        // set both minimum and maximum, and the narrow branch has to undo both.
        m_bookPanel->setFixedHeight(170);
        left->addWidget(m_bookPanel);
        row->addLayout(left, 1);
        m_ticketPanel->setFixedWidth(316);
        m_ticketPanel->setMinimumHeight(0);
        row->addWidget(m_ticketPanel);
    } else {
        // All four panels go into one column. showState() hides those outside the current tab, and
        // a hidden widget takes no room, so the stretch factors let the one on show fill the page.
        auto *column = new QVBoxLayout(m_panes);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_bookPanel->setMinimumHeight(0);
        // setFixedHeight(170) also set the maximum; without lifting it the positions tab would
        // stay 170 high after the window was narrowed.
        m_bookPanel->setMaximumHeight(QWIDGETSIZE_MAX);
        m_ticketPanel->setMinimumWidth(0);
        m_ticketPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        column->addWidget(m_chartPanel, 1);
        column->addWidget(m_dockPanel);
        column->addWidget(m_ticketPanel, 1);
        column->addWidget(m_bookPanel, 1);
    }
    // Changing a widget's parent hides it, so the panels have to be shown again by showState(). In
    // the wide layout the dock has no place and no parent, and showState() keeps it hidden; shown,
    // it would open as a window of its own.
    refresh();
}

// The scaffold's navigation is fixed when it is built, so a change of busy or pending needs a new
// one. While busy there is no way out; while a request is pending there is only Back; otherwise
// Back, Home and Trade are all offered.
void TerminalPage::rebuildFrame()
{
    const bool busy = m_state->busy();
    const bool pending = m_state->pending();
    // refresh() builds the same key to decide whether a new frame is due. Change the two together,
    // or the scaffold could be replaced outside kitRebuild and the typing focus and scroll
    // position be lost.
    const QString key = QStringLiteral("%1|%2").arg(busy).arg(pending);
    if (key == m_frameKey && m_scaffold)
        return;
    m_frameKey = key;
    const DezAccountRef &account = m_state->account();
    DezWorkspaceScaffold::Fields fields;
    fields.title = QStringLiteral("Terminal");
    fields.section = DezSection::terminal;
    fields.body = m_body;
    fields.accountLabel = account->broker + QStringLiteral(" \u00b7 ") + account->login + QStringLiteral(" \u00b7 ")
        + account->server;
    // The scaffold keeps these handlers, so they check that the page still exists. The callbacks
    // may be empty, which the second test covers.
    QPointer<TerminalPage> self(this);
    const auto back = [self] {
        if (self && self->m_onBack)
            self->m_onBack();
    };
    if (!busy)
        fields.onBack = back;
    if (!busy && !pending) {
        fields.onHome = back;
        fields.onTrade = [self] {
            if (self && self->m_onTrade)
                self->m_onTrade();
        };
    }
    fields.actions = {m_refresh};
    // The new scaffold is built around the same m_body and m_refresh before the old one is
    // dropped. They have to have moved across by the time the old one is deleted, since a widget
    // deletes its children.
    auto *next = new DezWorkspaceScaffold(std::move(fields));
    next->setObjectName(QStringLiteral("terminal-scaffold"));
    if (m_scaffold) {
        layout()->removeWidget(m_scaffold);
        m_scaffold->hide();
        // Deletion is deferred to the event loop because this can run inside a click handler of
        // the old scaffold. It is hidden at once, so the two are not seen together.
        m_scaffold->deleteLater();
    }
    m_scaffold = next;
    layout()->addWidget(next);
}

// Adds a label and an input to the column and ties the input to one setter of the state. The text
// goes over as typed, without being parsed here; the state's copy is the one refreshTicket()
// writes back.
QLineEdit *TerminalPage::field(const QString &label, QVBoxLayout *column,
                               void (TerminalPageState::*set)(const QString &))
{
    auto *name = line(label, TextStyle{12, 500}, kGrey);
    auto *input = new QLineEdit;
    setKitKey(input, QStringLiteral("terminal-field:") + label);
    input->setAccessibleName(label);
    input->setPlaceholderText(label);
    input->setMinimumHeight(38);
    // Digits and a decimal point, no sign.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[.]?[0-9]*")), input);
    // The pattern must match the whole text: 12.5 passes and 1.2.3 does not. An empty text and a
    // lone point pass too, so a valid field is not yet a number.
    input->setValidator(digits);
    input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited is sent for typing only. refreshTicket() uses setText(), which would loop back
    // into the state if this listened to textChanged.
    connect(input, &QLineEdit::textEdited, this, [this, set](const QString &text) { (m_state->*set)(text); });
    column->addWidget(name);
    column->addWidget(input);
    column->addSpacing(12);
    return input;
}

// Builds the ticket once, with empty texts and with all optional parts in place. refreshTicket()
// later fills them and decides which are shown, so each m_ member set here must exist before the
// first refresh.
QWidget *TerminalPage::buildTicket()
{
    auto *ticket = new QWidget;
    ticket->setObjectName(QStringLiteral("terminal-ticket"));
    auto *column = new QVBoxLayout(ticket);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(line(QStringLiteral("Quick Trade"), TextStyle{20, 600}));
    m_streamLine = line(QString(), TextStyle{12, 400}, kGrey);
    column->addWidget(m_streamLine);
    column->addSpacing(12);
    auto *prices = new QHBoxLayout;
    m_ticketBid = new PriceBlock(QStringLiteral("SELL \u00b7 BID"), QColor::fromRgba(kRed));
    m_ticketAsk = new PriceBlock(QStringLiteral("BUY \u00b7 ASK"), QColor::fromRgba(kGreen));
    prices->addWidget(m_ticketBid, 1);
    prices->addWidget(m_ticketAsk, 1);
    column->addLayout(prices);
    column->addSpacing(16);
    m_lots = field(QStringLiteral("Lots"), column, &TerminalPageState::setLotsField);
    m_stop = field(QStringLiteral("Stop distance \u00b7 broker points"), column, &TerminalPageState::setStopField);
    m_target = field(QStringLiteral("Take profit \u00b7 R multiple"), column, &TerminalPageState::setTargetField);

    // The execution allowance sits in a folded section, but it is an ordinary field of the ticket:
    // refreshTicket() fills and locks it with the other three even while the section is closed.
    auto *settings = new QWidget;
    auto *settingsColumn = new QVBoxLayout(settings);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    m_allowance = field(QStringLiteral("Execution allowance \u00b7 broker points"), settingsColumn,
                        &TerminalPageState::setAllowanceField);
    DezExpansionTile::Options options;
    options.dense = true;
    column->addWidget(new DezExpansionTile(line(QStringLiteral("Execution settings"), TextStyle{13, 500}, kGrey), nullptr,
                                           {settings}, options));

    m_specLine = line(QString(), TextStyle{11, 400}, kGrey);
    column->addWidget(m_specLine);
    column->addSpacing(12);
    m_noticeBox = new QWidget;
    m_noticeBox->setObjectName(QStringLiteral("terminal-notice"));
    m_noticeBox->setStyleSheet(QStringLiteral("#terminal-notice { background: %1; border-radius: 10px; }")
                                   .arg(QColor::fromRgba(kFaintBlue).name()));
    auto *noticeRow = new QVBoxLayout(m_noticeBox);
    noticeRow->setContentsMargins(12, 10, 12, 10);
    m_notice = line(QString(), TextStyle{13, 400});
    noticeRow->addWidget(m_notice);
    column->addWidget(m_noticeBox);
    m_error = line(QString(), TextStyle{13, 500}, kRed);
    m_error->setObjectName(QStringLiteral("ticket-error"));
    m_error->setContentsMargins(0, 10, 0, 10);
    column->addWidget(m_error);
    column->addSpacing(12);
    auto *reviews = new QHBoxLayout;
    reviews->setSpacing(10);
    m_reviewSell = filled(QStringLiteral("Review Sell"), kRed);
    m_reviewBuy = filled(QStringLiteral("Review Buy"), kGreen);
    // prepare shows its own failure in the ticket.
    connect(m_reviewSell, &QPushButton::clicked, this, [this] { startDetached(m_state->prepare(QStringLiteral("sell"))); });
    connect(m_reviewBuy, &QPushButton::clicked, this, [this] { startDetached(m_state->prepare(QStringLiteral("buy"))); });
    reviews->addWidget(m_reviewSell, 1);
    reviews->addWidget(m_reviewBuy, 1);
    column->addLayout(reviews);
    m_ticketProgress = new QProgressBar;
    // A range of 0 to 0 makes the bar a moving busy indicator, as there is no measurable progress.
    m_ticketProgress->setRange(0, 0);
    m_ticketProgress->setFixedHeight(2);
    m_ticketProgress->setTextVisible(false);
    column->addSpacing(12);
    column->addWidget(m_ticketProgress);
    m_pendingNote = line(QStringLiteral("An existing request needs its broker result. Refresh to follow it. It will not be resent."),
                         TextStyle{12, 400}, kGrey);
    m_pendingNote->setContentsMargins(0, 12, 0, 0);
    column->addWidget(m_pendingNote);
    // A send of another screen of the account holds this ticket until its outcome is read back.
    m_lockNote = line(SendOutcomeLock::kNeedsVerification, TextStyle{12, 400}, kGrey);
    m_lockNote->setObjectName(QStringLiteral("terminal-lock-note"));
    m_lockNote->setContentsMargins(0, 12, 0, 0);
    column->addWidget(m_lockNote);
    m_unlock = textButton(QStringLiteral("I checked MT5"));
    m_unlock->setObjectName(QStringLiteral("terminal-unlock"));
    // dismissOutcome shows its read's failure in the ticket.
    connect(m_unlock, &QPushButton::clicked, this, [this] { startDetached(m_state->dismissOutcome()); });
    column->addWidget(m_unlock, 0, Qt::AlignLeft);

    // This block belongs to the current intent and is hidden without one. Of its three buttons,
    // refreshTicket() shows the first two for a reviewed request and the third for one still
    // waiting for its result.
    m_request = new QWidget;
    auto *request = new QVBoxLayout(m_request);
    request->setContentsMargins(0, 0, 0, 0);
    request->setSpacing(4);
    request->addSpacing(13);
    request->addWidget(new KitDivider(QColor::fromRgba(0xFFE4E8EE)));
    request->addSpacing(13);
    m_requestStatus = line(QString(), TextStyle{14, 700});
    m_requestMessage = line(QString(), TextStyle{12, 400, 0, 1.5});
    m_requestId = new QLabel;
    // The id is shown literally, not as rich text, and can be selected so that the member can copy
    // it.
    m_requestId->setTextFormat(Qt::PlainText);
    m_requestId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_requestId->setStyleSheet(QStringLiteral("color: #6A6D78; font-size: 11px;"));
    request->addWidget(m_requestStatus);
    request->addWidget(m_requestMessage);
    request->addWidget(m_requestId);
    m_openReview = filled(QStringLiteral("Open broker review"), scaffold::accent);
    m_cancelReview = textButton(QStringLiteral("Cancel review"));
    m_refreshResult = textButton(QStringLiteral("Refresh existing result"));
    connect(m_openReview, &QPushButton::clicked, this, &TerminalPage::review);
    // dismiss and loadBook show their own failures in the ticket.
    connect(m_cancelReview, &QPushButton::clicked, this, [this] { startDetached(m_state->dismiss()); });
    connect(m_refreshResult, &QPushButton::clicked, this, [this] { startDetached(m_state->loadBook(true)); });
    request->addWidget(m_openReview);
    request->addWidget(m_cancelReview);
    request->addWidget(m_refreshResult);
    column->addWidget(m_request);
    column->addSpacing(10);
    column->addWidget(line(QStringLiteral("Every order has a separate broker review. No automatic order retry."),
                           TextStyle{11, 400}, kGrey));
    column->addStretch();
    return ticket;
}

QWidget *TerminalPage::buildBook()
{
    auto *book = new QWidget;
    book->setObjectName(QStringLiteral("terminal-positions"));
    auto *column = new QVBoxLayout(book);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(line(QStringLiteral("Account positions"), TextStyle{18, 700}));
    QList<QWidget *> totals;
    // The loop variable is a reference to the array slot, so the assignment fills m_totalTexts
    // itself. refreshBook() writes to three slots in the order balance, equity, freeMargin.
    for (DezText *&total : m_totalTexts) {
        total = line(QString(), TextStyle{12, 400}, kGrey);
        totals << total;
    }
    m_totals = kitWrapRow(totals, 22, 8);
    m_totals->setObjectName(QStringLiteral("positions-totals"));
    column->addWidget(m_totals);
    m_bookLine = line(QString(), TextStyle{13, 400}, kGrey);
    column->addWidget(m_bookLine);
    // Stays empty here; refreshBook() puts one row per open position into it.
    m_positionRows = new QVBoxLayout;
    m_positionRows->setSpacing(6);
    column->addLayout(m_positionRows);
    m_bookFooter = line(QString(), TextStyle{11, 400}, kGrey);
    column->addWidget(m_bookFooter);
    column->addStretch();
    return book;
}

QWidget *TerminalPage::buildDock()
{
    auto *dock = new QWidget;
    dock->setObjectName(QStringLiteral("terminal-quote-dock"));
    auto *row = new QHBoxLayout(dock);
    row->setContentsMargins(0, 0, 0, 0);
    m_dockBid = new PriceBlock(QStringLiteral("SELL \u00b7 BID"), QColor::fromRgba(kRed));
    m_dockAsk = new PriceBlock(QStringLiteral("BUY \u00b7 ASK"), QColor::fromRgba(kGreen));
    row->addWidget(m_dockBid, 1);
    row->addWidget(m_dockAsk, 1);
    row->addSpacing(10);
    auto *open = new QToolButton;
    open->setObjectName(QStringLiteral("open-quick-trade"));
    open->setToolTip(QStringLiteral("Open Quick Trade"));
    open->setAccessibleName(QStringLiteral("Open Quick Trade"));
    open->setIcon(glyphIcon(kTicketGlyph, 22, QColor::fromRgba(scaffold::accent), IconFont::material));
    open->setFixedSize(44, 44);
    open->setStyleSheet(QStringLiteral("QToolButton { background: #E8EEFC; border: none; border-radius: 12px; }"));
    // Tab 1 is Quick Trade. The dock is shown on the chart tab of the narrow layout, where the
    // ticket is out of sight.
    connect(open, &QToolButton::clicked, this, [this] { m_state->setTab(1); });
    row->addWidget(open);
    return dock;
}

void TerminalPage::refresh()
{
    // A new frame takes the ticket in: the field the member typed in (given back once the ticket
    // is open to input again) and the place they scrolled to come with it.
    const QString frame = QStringLiteral("%1|%2").arg(m_state->busy()).arg(m_state->pending());
    // Without a new frame the widgets are updated in place, which is the usual case for a new
    // quote. The missing scaffold covers the first call, made from the constructor.
    if (frame != m_frameKey || !m_scaffold)
        kitRebuild(this, [this] { showState(); });
    else
        showState();
}

// Writes the state into the widgets and changes nothing in the state. The frame comes first,
// because the body must already sit in its scaffold when the panels are shown or hidden.
void TerminalPage::showState()
{
    rebuildFrame();
    const TerminalPageState &s = *m_state;
    const bool locked = s.busy() || s.pending();
    // Refresh stays available while a request is pending, unlike the market selector, because
    // refreshing is how its result is followed.
    m_refresh->setEnabled(!s.bookLoading() && !s.busy());
    const int index = m_market->findData(s.instrument());
    // This also undoes a refused choice: the selector goes back to the state's instrument. An
    // instrument that is not in the list gives -1 and an empty selection.
    if (m_market->currentIndex() != index)
        m_market->setCurrentIndex(index);
    m_market->setEnabled(!locked);
    m_market->setToolTip(marketName(s.instrument()));
    m_badge->setText(s.state() && s.state()->oneActive() ? QStringLiteral("Tressane running")
                                                        : QStringLiteral("Broker workspace"));

    setShown(m_tabRow, !m_wide);
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool selected = s.tab() == i;
        const QColor colour = QColor::fromRgba(selected ? scaffold::accent : kGrey);
        m_tabs[i]->setIcon(glyphIcon(char32_t(m_tabs[i]->property("glyph").toInt()), 18, colour, IconFont::material));
        m_tabs[i]->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                                " font-weight: 600; }")
                                     .arg(colour.name(), selected ? QStringLiteral("#EEF3FD") : QStringLiteral("transparent")));
    }
    if (m_wide) {
        setShown(m_chartPanel, true);
        setShown(m_bookPanel, true);
        setShown(m_ticketPanel, true);
        setShown(m_dockPanel, false);
    } else {
        setShown(m_ticketPanel, s.tab() == 1);
        setShown(m_bookPanel, s.tab() == 2);
        // The chart is what remains when the tab is neither 1 nor 2, so an unexpected number still
        // shows something.
        setShown(m_chartPanel, s.tab() != 1 && s.tab() != 2);
        setShown(m_dockPanel, s.tab() != 1 && s.tab() != 2);
    }

    const QJsonObject quote = s.shownQuote();
    m_dockBid->setValue(terminalPrice(s.instrument(), quote.value(u"bid")));
    m_dockAsk->setValue(terminalPrice(s.instrument(), quote.value(u"ask")));
    m_chartCard->refresh();
    refreshTicket();
    refreshBook();
    // The review can end without the dialog, for example when the state drops it after a refresh.
    // The dialog must not stay open over terms that no longer stand.
    if (m_dialog && !s.review())
        m_dialog->hide();
}

// Fills the ticket from the state. Fields are locked while busy or pending, whereas the review
// buttons need more: a loaded state, no blocker and no lock on the account.
void TerminalPage::refreshTicket()
{
    const TerminalPageState &s = *m_state;
    const bool locked = s.busy() || s.pending();
    m_streamLine->setText(s.streamConnected() ? QStringLiteral("Live broker prices")
                                              : QStringLiteral("Broker quote \u00b7 refreshes while open"));
    const QJsonObject quote = s.shownQuote();
    m_ticketBid->setValue(terminalPrice(s.instrument(), quote.value(u"bid")));
    m_ticketAsk->setValue(terminalPrice(s.instrument(), quote.value(u"ask")));
    const QList<QPair<QLineEdit *, QString>> inputs{
        {m_lots, s.lotsField()}, {m_stop, s.stopField()}, {m_target, s.targetField()}, {m_allowance, s.allowanceField()}};
    for (const auto &[input, text] : inputs) {
        // setText() moves the cursor to the end, so it is called only when the texts differ. While
        // the member types, both are already the same.
        if (input->text() != text)
            input->setText(text);
        input->setEnabled(!locked);
    }

    std::optional<QString> blocker;
    QJsonObject spec;
    if (s.state()) {
        blocker = s.state()->blocker();
        spec = s.state()->spec();
    }
    setShown(m_specLine, !spec.isEmpty());
    if (!spec.isEmpty())
        m_specLine->setText(QStringLiteral("1 broker point = ") + objectText(spec, "point")
                            + QStringLiteral(" price units \u00b7 minimum ") + objectText(spec, "minVolume")
                            + QStringLiteral(" lots \u00b7 step ") + objectText(spec, "volumeStep"));
    // The notice has two uses: without a state it says that the account is being checked, and with
    // one it shows the reason trading is blocked. With a state and no blocker it is hidden.
    setShown(m_noticeBox, !s.state() || blocker);
    m_notice->setText(s.state() ? blocker.value_or(QString()) : QStringLiteral("Checking the broker account\u2026"));

    setShown(m_error, s.bookError().has_value());
    // The alert below is tied to a change of the text, so an error that stays through many
    // refreshes is read out once, not on each quote.
    if (m_error->text() != s.bookError().value_or(QString())) {
        m_error->setText(s.bookError().value_or(QString()));
        m_error->setAccessibleName(m_error->text());
        if (s.bookError()) {
            // The error line is a live region: assistive technology reads each new sentence.
            QAccessibleEvent event(m_error, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    }

    // One missing condition disables both sides. For example, a loaded state with no blocker still
    // gives false while a request is pending, as a second review must not start before the first
    // is settled.
    const bool canPrepare = s.state() && !blocker && !locked && !s.accountLocked();
    m_reviewSell->setEnabled(canPrepare);
    m_reviewBuy->setEnabled(canPrepare);
    setShown(m_ticketProgress, s.busy() || s.bookLoading());
    // Covers a request known to be pending but not yet loaded. Once there is an intent, the
    // request block below says more and this note goes.
    setShown(m_pendingNote, s.pending() && !s.intent());
    // When the error line already carries this very sentence, the note is left out so that it does
    // not appear twice.
    setShown(m_lockNote, s.lockedElsewhere() && s.bookError() != SendOutcomeLock::kNeedsVerification);
    setShown(m_unlock, s.outcomeChecked());
    m_unlock->setEnabled(s.canDismissOutcome());

    setShown(m_request, s.intent().has_value());
    if (const auto &intent = s.intent()) {
        m_requestStatus->setText(QStringLiteral("Request \u00b7 ") + intent->status());
        m_requestMessage->setText(intent->message());
        m_requestId->setText(intent->id());
        const bool reviewed = intent->reviewed();
        setShown(m_openReview, reviewed);
        setShown(m_cancelReview, reviewed);
        m_openReview->setEnabled(!s.busy());
        m_cancelReview->setEnabled(!s.busy());
        // An intent that is neither reviewed nor pending has nothing left to do, so it shows its
        // status and message without buttons.
        setShown(m_refreshResult, !reviewed && s.pending());
        m_refreshResult->setEnabled(!s.bookLoading() && !s.busy());
    }
}

// Fills the totals, the list of positions and the footer. The rows are made anew only when their
// content changes; the texts around them are set on each refresh.
void TerminalPage::refreshBook()
{
    const TerminalPageState &s = *m_state;
    const std::optional<TerminalState> &state = s.state();
    QJsonObject trading;
    if (state)
        trading = state->trading();
    const QJsonObject totals = state ? state->totals() : QJsonObject();
    setShown(m_totals, !totals.isEmpty());
    if (!totals.isEmpty()) {
        const QJsonObject account = strict::object(trading.value(u"account"));
        // The key is also the label on screen, so a balance of 1000 in USD reads "balance  1000.00
        // USD". A total that is not a number shows a dash.
        const char *const keys[] = {"balance", "equity", "freeMargin"};
        for (int i = 0; i < 3; ++i) {
            const auto n = number(account.value(QLatin1String(keys[i])));
            m_totalTexts[i]->setText(QLatin1String(keys[i]) + QStringLiteral("  ")
                                     + (n ? QString::number(*n, 'f', 2) : QStringLiteral("\u2014")) + u' '
                                     + objectText(account, "currency"));
        }
    }
    // An empty list means "no positions" only when the book is complete. Until then the line says
    // that the page is waiting, so that a partial answer is not taken for an empty account.
    const bool ready = strict::isTrue(trading.value(u"bookReady"));
    const QList<QJsonObject> positions = state ? strict::objects(trading.value(u"positions"), 400) : QList<QJsonObject>();
    if (ready) {
        setShown(m_bookLine, positions.isEmpty());
        m_bookLine->setText(QStringLiteral("No open positions."));
    } else {
        setShown(m_bookLine, true);
        m_bookLine->setText(QStringLiteral("Waiting for the complete broker book."));
    }
    const bool closable = state && !state->blocker() && !s.busy() && !s.pending();
    // The key holds all that a row depends on: whether closing is possible, the symbol on screen
    // and the positions themselves. A row that comes to show or check anything else needs it in
    // here too, or it would keep an old value. The key is never empty, so the first pass builds
    // the rows.
    const QString key = QString::number(closable) + (state ? state->symbol() : QString())
        + QString::fromUtf8(QJsonDocument(trading.value(u"positions").toArray()).toJson(QJsonDocument::Compact));
    if (key != m_bookKey) {
        m_bookKey = key;
        while (QLayoutItem *item = m_positionRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QJsonObject &position : positions) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("position-row"));
            auto *across = new QHBoxLayout(row);
            across->setContentsMargins(0, 4, 0, 4);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(line(objectText(position, "symbol") + QStringLiteral(" \u00b7 ") + objectText(position, "side")
                                      + QStringLiteral(" \u00b7 ") + objectText(position, "volume") + QStringLiteral(" lots"),
                                  TextStyle{13, 600}));
            texts->addWidget(line(u'#' + objectText(position, "ticket") + QStringLiteral(" \u00b7 SL ")
                                      + objectText(position, "stopLoss") + QStringLiteral(" \u00b7 TP ")
                                      + objectText(position, "takeProfit"),
                                  TextStyle{12, 400}, kGrey));
            across->addLayout(texts, 1);
            auto *close = textButton(QStringLiteral("Review close"));
            close->setObjectName(QStringLiteral("review-close"));
            // Closing is prepared against the loaded state, which belongs to one symbol. With
            // XAUUSD on screen a EURUSD position is listed, but its button stays disabled until
            // that market is chosen.
            close->setEnabled(closable && state && position.value(u"symbol").toString() == state->symbol());
            const QString side = objectText(position, "side");
            // Side and position are captured by value, since the click comes long after this loop
            // has ended. The side handed over is the position's own, not the opposite one.
            connect(close, &QPushButton::clicked, this, [this, side, position] {
                startDetached(m_state->prepare(side, position)); // shows its own failure in the ticket
            });
            across->addWidget(close);
            m_positionRows->addWidget(row);
        }
    }
    setShown(m_bookFooter, state.has_value());
    // Without a state the footer is hidden and keeps its old text. Pending orders are only counted
    // here, not listed.
    if (state)
        m_bookFooter->setText(QString::number(strict::objects(trading.value(u"pendingOrders"), 400).size())
                              + QStringLiteral(" pending orders \u00b7 ")
                              + (ready ? QStringLiteral("book confirmed") : QStringLiteral("book refreshing")));
}

// Opens the dialog for the current intent if the state agrees. A true result has to mean that a
// state is loaded, because its totals are read straight after for the currency.
void TerminalPage::review()
{
    if (!m_state->openReview())
        return;
    const QJsonObject totals = m_state->state()->totals();
    auto *dialog = new ReviewDialog(m_state, m_state->account(), textValue(totals.value(u"currency"), QString()), this);
    // The dialog deletes itself when closed, so nobody else may delete it. open() returns at once,
    // and the rest happens through the shared state.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    dialog->open();
}

// Finds the buttons by the object name refreshBook() gives them. The pointers hold until the rows
// are next rebuilt, so do not keep them.
QList<QPushButton *> TerminalPage::reviewCloseButtons() const
{
    return findChildren<QPushButton *>(QStringLiteral("review-close"));
}

// Asks whether the notice box itself was hidden, so it also answers when the ticket's tab or the
// whole page is not on screen. ticketError() works the same way.
QString TerminalPage::ticketNotice() const
{
    return m_noticeBox->isHidden() ? QString() : m_notice->text();
}

QString TerminalPage::ticketError() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

QPair<QString, QString> TerminalPage::ticketPrices() const
{
    return {m_ticketBid->value(), m_ticketAsk->value()};
}

QPair<QString, QString> TerminalPage::dockPrices() const
{
    return {m_dockBid->value(), m_dockAsk->value()};
}

// Collects what would be seen if the page were on screen, so it also works before it is shown.
// Labels come first and buttons after them, so the order is not that of the screen. A panel
// without a parent, such as the dock in the wide layout, is not searched.
QStringList TerminalPage::shownTexts() const
{
    QStringList out;
    for (const DezText *text : findChildren<DezText *>()) {
        if (text->isVisibleTo(this) && !text->text().isEmpty())
            out << text->text();
    }
    for (const QPushButton *button : findChildren<QPushButton *>()) {
        if (button->isVisibleTo(this))
            out << button->text();
    }
    return out;
}

} // namespace dez::terminal

#include "moc_terminal_page.cpp"
