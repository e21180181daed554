/*
 * Draws two kinds of card for a chat message: a shared post and a private fund application. The
 * post card has all its data at construction, builds just the parts that are filled in, and is
 * later sized by fit() to the width its message allows. The fund card begins with a heading alone,
 * starts its loader, and adds the facts and a status pill when the application arrives. Both paint
 * the same rounded frame, with small helpers for text and chips.
 */
#include "kelvaro_workspace/ui/chat/chat_shared_cards.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/fund/fund_field.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kIdeaGlyph = 0xE8E5;     // trending_up
constexpr char32_t kJournalGlyph = 0xEA19;  // menu_book
constexpr char32_t kQuestionGlyph = 0xE887; // help
constexpr char32_t kPostGlyph = 0xEF42;     // article
constexpr char32_t kBadgeGlyph = 0xEF76;    // verified
constexpr char32_t kWaitGlyph = 0xE88B;     // hourglass_empty
constexpr char32_t kDoneGlyph = 0xE876;     // done
constexpr char32_t kFundGlyph = 0xE84F;     // account_balance

// The frame is inset by half a pixel because a pen of width 1 is centred on its path; without that
// its outer half would be cut off at the widget's edge. The theme is looked up on each paint, so
// the frame follows a change of theme at the next repaint.
void paintCard(QWidget *widget)
{
    const DezTheme &theme = dezThemeOf(widget);
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.setBrush(theme.surface());
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

DezText *text(const QString &value, double size, int weight, QWidget *parent)
{
    auto *out = new DezText(value, TextRole::bodySmall, parent);
    out->setSize(size);
    out->setWeight(weight);
    return out;
}

// A chip: filled (white text on the colour) or tinted (the colour on a light tint of it).
QWidget *chip(const QString &value, QColor colour, bool filled, const QString &key, QWidget *parent)
{
    auto *box = new QWidget(parent);
    // The key serves twice, as the object name and as the style sheet's selector, so it has to be
    // a plain identifier. Selecting by name keeps the background off the label inside, which is
    // named with "-text" added.
    box->setObjectName(key);
    box->setAttribute(Qt::WA_StyledBackground);
    const QColor back = filled ? colour : withOpacity(colour, 0.12);
    // HexArgb writes the alpha into the colour; the plain form would drop it and turn the 12
    // percent tint into the full colour, with text of that same colour on top.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 6px; }").arg(key, back.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(7, 2, 7, 2);
    auto *label = text(value, 11, 700, box);
    label->setObjectName(key + QStringLiteral("-text"));
    label->setColour(filled ? QColor(Qt::white) : colour);
    row->addWidget(label);
    return box;
}

} // namespace

// The match is exact and in lower case; an empty or unknown topic counts as a post. Tones are
// written as alpha, red, green, blue, and the caller adapts them to the dark theme.
ChatShareKind chatShareKind(const QString &topic)
{
    if (topic == u"idea")
        return {QStringLiteral("Trade idea"), 0xFF2864ED};
    if (topic == u"journal")
        return {QStringLiteral("Trade journal"), 0xFF1495A0};
    if (topic == u"question")
        return {QStringLiteral("Question"), 0xFFBF8A39};
    return {QStringLiteral("Post"), 0xFF8157C8};
}

// Builds the card from top to bottom: author and kind, chips, price levels, title, words, seal.
// Parts without data add no widget, so they leave no gap. The text and chip colours are taken from
// the theme here, once, unlike the frame's.
ChatShareCard::ChatShareCard(ChatShare share, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_share(std::move(share)), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("chat-share-card"));
    // The hand cursor appears only when a click will do something, under the same condition as in
    // mouseReleaseEvent().
    if (m_onOpen)
        setCursor(Qt::PointingHandCursor);
    const DezTheme &theme = dezThemeOf(parent ? parent : this);
    const QColor gain = dezTone(theme.dark, argb(tone::gainGreen));
    const QColor loss = dezTone(theme.dark, argb(tone::lossRed));
    const ChatShareKind kind = chatShareKind(m_share.topic);
    const QColor kindTone = dezTone(theme.dark, argb(kind.tone));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto *author = new QHBoxLayout;
    author->setSpacing(8);
    ChatAvatar::Look look;
    look.profile = m_share.authorProfile();
    look.size = 28;
    author->addWidget(new ChatAvatar(look, this));
    auto *who = new QVBoxLayout;
    who->setSpacing(1);
    auto *name = text(m_share.author, 13, 700, this);
    name->setObjectName(QStringLiteral("chat-share-author"));
    name->setFit(DezText::Fit::elide);
    who->addWidget(name);
    auto *kindRow = new QHBoxLayout;
    kindRow->setSpacing(4);
    // Follows the same topics as chatShareKind(), with the same fallback. A new topic has to be
    // added in both places, or its label and its icon will disagree.
    const char32_t glyph = m_share.topic == u"idea"       ? kIdeaGlyph
                           : m_share.topic == u"journal"  ? kJournalGlyph
                           : m_share.topic == u"question" ? kQuestionGlyph
                                                          : kPostGlyph;
    auto *icon = new DezIcon(glyph, 13, IconFont::material, this);
    icon->setColour(kindTone);
    kindRow->addWidget(icon);
    auto *kindLabel = text(kind.label, 11.5, 600, this);
    kindLabel->setObjectName(QStringLiteral("chat-share-kind"));
    kindLabel->setColour(kindTone);
    kindRow->addWidget(kindLabel);
    kindRow->addStretch();
    who->addLayout(kindRow);
    author->addLayout(who, 1);
    column->addLayout(author);

    // Only these two words count as a side; any other direction is left out instead of being shown
    // as SHORT by the choice below.
    const bool sided = m_share.direction == u"long" || m_share.direction == u"short";
    if (!m_share.symbol.isEmpty() || sided) {
        QList<QWidget *> chips;
        if (!m_share.symbol.isEmpty())
            chips.append(chip(m_share.symbol, theme.primary(), false, QStringLiteral("chat-share-symbol"), this));
        if (sided) {
            const bool isLong = m_share.direction == u"long";
            chips.append(chip(isLong ? QStringLiteral("LONG") : QStringLiteral("SHORT"), isLong ? gain : loss, true,
                                  QStringLiteral("chat-share-direction"), this));
        }
        // The timeframe rides along with a symbol or a side: on its own, say "1h" with neither of
        // them, it does not open this row.
        if (!m_share.timeframe.isEmpty()) {
            auto *frame = text(m_share.timeframe, 11.5, 400, this);
            frame->setObjectName(QStringLiteral("chat-share-timeframe"));
            frame->setMuted(true);
            chips.append(frame);
        }
        column->addWidget(kitWrapRow(chips, 6, 4));
    }

    // The figures are ready-made strings, shown as they came. The stop takes the loss colour and
    // the target the gain colour whichever side the trade is on.
    const QList<std::tuple<QString, QString, QColor>> levels{
        {QStringLiteral("Entry"), m_share.entry, theme.textColour()},
        {QStringLiteral("Stop"), m_share.stop, loss},
        {QStringLiteral("Target"), m_share.target, gain},
    };
    auto *levelRow = new QHBoxLayout;
    levelRow->setSpacing(8);
    // Each filled level gets an equal share of the row: entry and target without a stop take half
    // each. The object names come from the captions, as in "chat-share-level-entry".
    for (const auto &[label, value, colour] : levels) {
        if (value.isEmpty())
            continue;
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("chat-share-level-") + label.toLower());
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(1);
        auto *caption = text(label, 10.5, 500, cell);
        caption->setMuted(true);
        cellColumn->addWidget(caption);
        auto *figure = text(value, 13, 700, cell);
        figure->setObjectName(QStringLiteral("chat-share-level-value"));
        figure->setFit(DezText::Fit::elide);
        figure->setColour(colour);
        cellColumn->addWidget(figure);
        levelRow->addWidget(cell, 1);
    }
    // The row has no parent until it is added to the column, so an unused one has to be deleted by
    // hand.
    if (levelRow->count() > 0)
        column->addLayout(levelRow);
    else
        delete levelRow;

    if (!m_share.title.isEmpty()) {
        auto *title = text(m_share.title, 14, 700, this);
        title->setObjectName(QStringLiteral("chat-share-title"));
        title->setMaxLines(2);
        column->addWidget(title);
    }
    // The post's words are cut at three lines and the title at two, which bounds the card's height
    // however long the post is.
    if (!m_share.text.isEmpty()) {
        auto *words = text(m_share.text, 13, 400, this);
        words->setObjectName(QStringLiteral("chat-share-text"));
        words->setMaxLines(3);
        words->setMuted(true);
        column->addWidget(words);
    }
    if (m_share.verified) {
        auto *seal = new QHBoxLayout;
        seal->setSpacing(4);
        auto *badge = new DezIcon(kBadgeGlyph, 14, IconFont::material, this);
        badge->setColour(gain);
        seal->addWidget(badge);
        auto *label = text(QStringLiteral("Verified trade"), 11.5, 600, this);
        label->setObjectName(QStringLiteral("chat-share-verified"));
        label->setColour(gain);
        seal->addWidget(label);
        seal->addStretch();
        column->addLayout(seal);
    }
}

// Fixes the card's size for a message at most widest pixels wide. With margins of 12 on both
// sides, 300 leaves 276 for the words. A card that needs less stays narrower.
void ChatShareCard::fit(int widest)
{
    const QMargins margins = layout()->contentsMargins();
    const int inner = widest - margins.left() - margins.right();
    for (DezText *text : findChildren<DezText *>())
        fitChatWords(text, inner);
    // The words have just changed size, and the layout would otherwise take note of it later;
    // activating it now makes the size hint below count the new sizes. The height comes last
    // because wrapped text needs the final width.
    layout()->activate();
    const int width = std::min(widest, sizeHint().width());
    setFixedSize(width, hasHeightForWidth() ? heightForWidth(width) : sizeHint().height());
}

void ChatShareCard::paintEvent(QPaintEvent *)
{
    paintCard(this);
}

// Acts on release and only inside the card, so a press can be called off by sliding away. The
// callback comes last and nothing of the card is touched after it. Other releases go to the base
// class, which lets them reach the parent.
void ChatShareCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onOpen && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onOpen();
    else
        QWidget::mouseReleaseEvent(event);
}

// Also decides whether a pill is shown at all: a status it does not know gives an empty string,
// and show() then leaves the pill out.
QString ChatFundCard::statusText(const QString &status)
{
    if (status == u"pending")
        return QStringLiteral("Waiting for approval");
    if (status == u"approved")
        return QStringLiteral("Approved");
    if (status == u"declined")
        return QStringLiteral("Declined");
    if (status == u"withdrawn")
        return QStringLiteral("Withdrawn");
    return QString();
}

// The heading is complete before the loader starts, so the card is usable while waiting or when
// nothing comes. Without a loader it stays as it is and loaded() is not emitted.
ChatFundCard::ChatFundCard(QString id, QString sent, Loader load, QWidget *parent)
    : QWidget(parent), m_id(std::move(id))
{
    setObjectName(QStringLiteral("chat-fund-card"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new FeatureIcon(QStringLiteral("Private fund"), kFundGlyph, 30, this, IconFont::material));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title = text(QStringLiteral("Private fund application"), 13.5, 700, this);
    title->setObjectName(QStringLiteral("chat-fund-title"));
    titles->addWidget(title);
    if (!sent.isEmpty()) {
        auto *when = text(QStringLiteral("Sent ") + sent, 11.5, 400, this);
        when->setObjectName(QStringLiteral("chat-fund-sent"));
        when->setMuted(true);
        titles->addWidget(when);
    }
    heading->addLayout(titles, 1);
    m_column->addLayout(heading);
    // The loader's failures end in fill(); nothing else waits for the card.
    if (load)
        startDetached(fill(QPointer(this), load(m_id)));
}

// Takes a guarded pointer because the card may be deleted during the wait, for instance when the
// chat is closed; nothing of it is touched until that has been checked.
QCoro::Task<> ChatFundCard::fill(QPointer<ChatFundCard> self, QCoro::Task<std::optional<FundApplication>> loading)
{
    std::optional<FundApplication> application;
    try {
        application = co_await std::move(loading);
    } catch (const std::exception &) {
        // The card never shows a failure of its own: the heading stays alone.
    }
    if (!self)
        co_return;
    if (application)
        self->show(*application);
    // Emitted after a failure or an empty answer too, so it means the waiting is over, not that
    // there are facts to see.
    Q_EMIT self->loaded();
}

// Adds rows below the heading without removing earlier ones. It therefore relies on being called
// once per card, as fill() does.
void ChatFundCard::show(const FundApplication &application)
{
    m_application = application;
    QList<QPair<QString, QString>> facts;
    // Only the name is optional; amount, phone and Telegram keep their rows even when the value is
    // empty.
    if (!application.name.isEmpty())
        facts.append({QStringLiteral("Name"), application.name});
    facts.append({QStringLiteral("Amount"), fundMoney(application.amountCents)});
    facts.append({QStringLiteral("Phone"), application.phone});
    facts.append({QStringLiteral("Telegram"), application.telegram});
    QList<QWidget *> rows;
    // The parts are made without a parent and handed on from the inside out: the value to its
    // FundFit, both ends to the row, and the rows to the FundRows that belongs to the card.
    for (const auto &fact : facts) {
        auto *label = text(fact.first, 12.5, 400, nullptr);
        label->setFit(DezText::Fit::elide);
        label->setMuted(true);
        auto *value = text(fact.second, 12.5, 700, nullptr);
        value->setObjectName(QStringLiteral("chat-fund-value"));
        auto *fit = new FundFit(value, Qt::AlignRight | Qt::AlignVCenter);
        auto *row = new FundEnds(label, fit, 0.68, 8);
        row->setObjectName(QStringLiteral("chat-fund-fact-") + fact.first.toLower());
        rows.append(row);
    }
    m_column->addWidget(new FundRows(rows, this));
    const QString pill = statusText(application.status);
    if (!pill.isEmpty()) {
        // The last case takes what statusText() knows beyond the three named here, which is
        // "withdrawn". A new status needs its text there first, and would get the quiet tone until
        // it is added here.
        const FundTone tone = application.status == u"pending"    ? FundTone::wait
                              : application.status == u"approved" ? FundTone::ok
                              : application.status == u"declined" ? FundTone::end
                                                                  : FundTone::quiet;
        // Only a pending or approved application has an icon; declined and withdrawn pass 0 and
        // rely on the words and the tone.
        const char32_t icon = application.status == u"pending" ? kWaitGlyph : application.status == u"approved" ? kDoneGlyph : 0;
        auto *status = new FundPill(pill, tone, icon);
        auto *fit = new FundFit(status, Qt::AlignLeft | Qt::AlignVCenter, this);
        fit->setObjectName(QStringLiteral("chat-fund-status"));
        m_column->addWidget(fit);
    }
}

void ChatFundCard::paintEvent(QPaintEvent *)
{
    paintCard(this);
}

} // namespace dez

#include "moc_chat_shared_cards.cpp"
