/*
 * Shows whether a trader card is published, and lets the member change that on a settings page.
 * TraderCardSharing draws the state and its buttons; a press runs openSettings(), which awaits
 * openTraderCardSettings(). That function shows TraderCardSettingsPage in a dialog or on the page
 * stack and returns the server's answer, or nothing if the page was closed without saving. The
 * settings page reads the settings, keeps the unsaved choice in m_published and m_shows, and posts
 * it. Both widgets draw by throwing their content away and building it again, so a change of state
 * has to be followed by rebuild().
 */
#include "kelvaro_workspace/ui/social/trader_card_sharing.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"
#include "kelvaro_workspace/ui/social/trader_social.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

constexpr char32_t kCardPrivateGlyph = 0xE897;   // lock
constexpr char32_t kCardPublishedGlyph = 0xE80B; // public
constexpr char32_t kCardChosenGlyph = 0xE86C;    // check_circle
constexpr char32_t kCardUnchosenGlyph = 0xE836;  // radio_button_unchecked
constexpr char32_t kCardCloseGlyph = 0xE5CD;     // close

// Used by the sharing panel and by the choice rows of the settings page, so that a state has the
// same colour in both: green for published, blue for private.
QColor cardStateTone(const QWidget *context, bool published)
{
    return dezTone(context, argb(published ? tone::gainGreen : tone::accentBlue));
}

DezText *cardText(const QString &value, TextStyle style, FeedTone tone, const QString &key = {}, QWidget *parent = nullptr)
{
    auto *text = new DezText(value, style, parent);
    if (!key.isEmpty())
        text->setObjectName(key);
    setFeedTone(text, tone);
    return text;
}

// A round badge: a glyph on its tone at a soft opacity, or muted.
class CardToneBadge : public QWidget {
public:
    CardToneBadge(char32_t glyph, std::optional<QColor> tone, double opacity, int side, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_tone(tone)
        , m_opacity(opacity)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = m_tone ? *m_tone : feedColour(this, FeedTone::muted);
        p.setPen(Qt::NoPen);
        // With a tone, glyph and disc share one colour and the disc is thinned by m_opacity.
        // Without one the glyph is muted and the disc is thinned ink, which is how the choice that
        // is not taken looks.
        p.setBrush(withOpacity(m_tone ? colour : feedColour(this, FeedTone::ink), m_opacity));
        p.drawEllipse(QRectF(rect()));
        paintGlyph(p, QRectF(rect()), m_glyph, width() * 0.5, colour, IconFont::material);
    }

private:
    char32_t m_glyph;
    std::optional<QColor> m_tone;
    double m_opacity;
};

// A row that answers a click, for the choice rows of the page.
class CardTapRow : public QWidget {
public:
    CardTapRow(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and only inside the row, so a press can be taken back by
        // dragging out before letting go. The handler may rebuild the page that holds this row,
        // which is why nothing here touches the row after the call.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(feedColour(this, FeedTone::line), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    std::function<void()> m_onTap;
};

QPushButton *cardButton(const QString &label, const QString &key, KitButtonLook look, QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    b->setObjectName(key);
    setKitButtonLook(b, look);
    // In a QDialog a push button is an auto-default one unless told otherwise, and Enter could
    // then press it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TraderCardSharing::TraderCardSharing(DezStore *store, QJsonObject trader, std::function<void()> onChanged,
                                     std::function<void()> onPreview, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_trader(std::move(trader))
    , m_onChanged(std::move(onChanged))
    , m_onPreview(std::move(onPreview))
    , m_outer(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("trader-card-sharing"));
    m_outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void TraderCardSharing::setTrader(const QJsonObject &trader)
{
    // An equal trader changes nothing and keeps m_saved. A different one replaces both, so an
    // answer saved earlier no longer overrides what the new data says.
    if (trader == m_trader)
        return;
    m_trader = trader;
    m_saved.reset();
    rebuild();
}

bool TraderCardSharing::published() const
{
    return traderCardPublished(m_trader, m_saved);
}

QSet<QString> TraderCardSharing::shows() const
{
    return traderCardShows(m_trader, m_saved);
}

QString TraderCardSharing::sentence() const
{
    return traderCardSentence(published(), shows());
}

void TraderCardSharing::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

// Puts the buttons beside the text from kRowFrom upwards and under it below that width. Called on
// each resize, it returns early if the buttons are already in the grid in the right place, and
// also if there are no buttons, as in the plain "Only you see" row.
void TraderCardSharing::placeButtons()
{
    const bool inRow = width() >= kRowFrom;
    if (!m_grid || !m_buttons || (inRow == m_inRow && m_grid->indexOf(m_buttons) >= 0))
        return;
    m_inRow = inRow;
    m_grid->removeWidget(m_buttons);
    if (inRow)
        m_grid->addWidget(m_buttons, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    else
        m_grid->addWidget(m_buttons, 1, 1, Qt::AlignLeft | Qt::AlignTop);
}

void TraderCardSharing::rebuild()
{
    if (m_content) {
        // A rebuild may come from a click inside the old content: it goes once that is over.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // Both belong to the content just dropped. They must be null before the early return below, or
    // the next resize would reach into widgets that are about to be deleted.
    m_grid = nullptr;
    m_buttons = nullptr;
    m_content = new QWidget(this);
    m_outer->addWidget(m_content);
    const QPointer<TraderCardSharing> self(this);
    // Without a saved answer and without a true or false under "published", the state is unknown:
    // one muted line is shown and no buttons. Once something has been saved, the full panel is
    // shown even if the trader data has no such value.
    if (!m_saved && !m_trader.value(u"published").isBool()) {
        auto *row = new QHBoxLayout(m_content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *icon = new DezIcon(kCardPrivateGlyph, 15, IconFont::material, m_content);
        setFeedTone(icon, FeedTone::muted);
        row->addWidget(icon);
        row->addWidget(cardText(QStringLiteral("Only you see your trader card."), TextStyle{13, 400}, FeedTone::muted,
                                QStringLiteral("trader-card-visibility"), m_content),
                       1);
        return;
    }
    const bool on = published();
    const QColor tone = cardStateTone(this, on);
    m_grid = new QGridLayout(m_content);
    m_grid->setContentsMargins(16, 14, 16, 14);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(10);
    m_grid->addWidget(new CardToneBadge(on ? kCardPublishedGlyph : kCardPrivateGlyph, tone, 0.12, 38, m_content), 0, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = cardText(on ? QStringLiteral("Published") : QStringLiteral("Private"), TextStyle{14, 700}, FeedTone::ink,
                           QStringLiteral("trader-card-visibility"), m_content);
    title->setColour(tone);
    texts->addWidget(title);
    auto *line = cardText(sentence(), TextStyle{13, 400}, FeedTone::muted, QStringLiteral("trader-card-sentence"), m_content);
    line->setLineHeight(1.4);
    texts->addWidget(line);
    m_grid->addLayout(texts, 0, 1);
    m_grid->setColumnStretch(1, 1);

    m_buttons = new QWidget(m_content);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    if (on) {
        // Offered only while the card is published. A private card has the single button
        // "Publish", which opens the same settings as "Change".
        auto *preview = cardButton(QStringLiteral("View as others"), QStringLiteral("trader-card-preview"), KitButtonLook::outlined, m_buttons);
        connect(preview, &QPushButton::clicked, this, [self] {
            if (!self)
                return;
            if (BriefNotice *snack = nearestSnackBar(self))
                snack->hideNotice();
            if (self->m_onPreview)
                self->m_onPreview();
        });
        buttons->addWidget(preview);
    }
    auto *change = cardButton(on ? QStringLiteral("Change") : QStringLiteral("Publish"), QStringLiteral("trader-card-settings"),
                          on ? KitButtonLook::outlined : KitButtonLook::filled, m_buttons);
    change->setEnabled(bool(m_store));
    connect(change, &QPushButton::clicked, this, [self] {
        if (self && !self->m_opening)
            startDetached(openSettings(self)); // the page shows its own failures
    });
    buttons->addWidget(change);
    // Set to the opposite of what the width asks for, so that placeButtons() sees a change. At a
    // width of exactly kRowFrom the row form applies: m_inRow starts false here, turns true there,
    // and the buttons go to row 0, column 2.
    m_inRow = !(width() >= kRowFrom); // placed afresh below
    placeButtons();
    update();
}

// Takes the widget as a QPointer because it can be deleted while the settings are open. The caller
// has checked that it exists and that m_opening is false; after each point where it may have gone,
// it is checked again.
QCoro::Task<> TraderCardSharing::openSettings(QPointer<TraderCardSharing> self)
{
    if (BriefNotice *snack = nearestSnackBar(self))
        snack->hideNotice();
    // Set before the settings open and cleared once they are done, whether saved or not, so a
    // second press meanwhile does not open them twice.
    self->m_opening = true;
    auto opening = openTraderCardSettings(self, self->m_store);
    const std::optional<QJsonObject> answer = co_await std::move(opening);
    if (!self)
        co_return;
    self->m_opening = false;
    if (!answer)
        co_return;
    // From here the answer stands over the trader data the widget was given, so the panel shows
    // the new state without waiting for setTrader().
    self->m_saved = *answer;
    self->rebuild();
    if (self->m_onChanged)
        self->m_onChanged();
    // The callback may have deleted this widget, or given it a new trader and so cleared m_saved.
    // The notice therefore reads the local answer and not the member.
    if (!self)
        co_return;
    if (BriefNotice *snack = nearestSnackBar(self)) {
        snack->hideNotice();
        snack->showNotice(QStringLiteral("trader-card"),
                          answer->value(u"published").toBool() ? QStringLiteral("Your trader card is published.")
                                                               : QStringLiteral("Your trader card is private."),
                          4000);
    }
}

TraderCardSettingsPage::TraderCardSettingsPage(DezStore *store, bool windowed, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_windowed(windowed)
    // The member is taken as the page opens: an answer for anyone else is never applied.
    , m_owner(store ? store->owner() : QString())
    , m_body(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("trader-card-settings-page"));
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    // Content has to exist before the read starts. read() then runs at once as far as its first
    // await, and on the way it sets m_reading and rebuilds, which puts the progress bar in place.
    rebuild();
    // The read keeps its failure in the page's readError.
    startDetached(read());
}

// Asked before a request is sent and again after each await. It fails once the page is closed, the
// store is gone, the member has signed out or another member has signed in; a result that arrives
// then is dropped.
bool TraderCardSettingsPage::current() const
{
    return !m_closed && m_store && m_store->signedIn() && m_store->owner() == m_owner;
}

// A snapshot of the unsaved choice. The form, the bar and the save take it from here, so the
// button's label, whether it can be pressed and the body that is sent rest on the same values.
TraderCardChoice TraderCardSettingsPage::choice() const
{
    return TraderCardChoice{m_settings.value_or(QJsonObject()), m_store ? m_store->accountId() : QString(), m_published,
                            m_shows};
}

// Ignored during a save, so that the choice on the page stays the one that was sent. m_shows is
// left alone: going to private and back to published finds the switches as they were.
void TraderCardSettingsPage::choosePublished(bool published)
{
    if (m_saving || !m_settings || published == m_published)
        return;
    m_published = published;
    rebuild();
}

void TraderCardSettingsPage::setShown(const QString &key, bool on)
{
    // The switches count only on a published card. The last test drops a call that would change
    // nothing, and with it a needless rebuild.
    if (m_saving || !m_published || on == m_shows.contains(key))
        return;
    if (on)
        m_shows.insert(key);
    else
        m_shows.remove(key);
    rebuild();
}

QCoro::Task<> TraderCardSettingsPage::read()
{
    // The work is in a coroutine that takes a QPointer, because the page can be deleted while the
    // request is out. Nothing after this await uses the page; save() is made the same way.
    co_await reading(QPointer<TraderCardSettingsPage>(this));
}

QCoro::Task<> TraderCardSettingsPage::save()
{
    co_await saving(QPointer<TraderCardSettingsPage>(this));
}

QCoro::Task<> TraderCardSettingsPage::reading(QPointer<TraderCardSettingsPage> self)
{
    if (!self->current())
        co_return;
    // The rebuild comes after both changes, so that "Try again" gives way to the progress bar and
    // the old reason is gone before the request is sent.
    self->m_reading = true;
    self->m_readError.clear();
    self->rebuild();
    const QPointer<DezStore> store = self->m_store;
    try {
        const DezQuery query{{QStringLiteral("card"), QStringLiteral("1")}};
        auto asking = store->api()->get(QStringLiteral("/api/kelvaro-feed"), query);
        const QJsonObject answer = co_await std::move(asking);
        if (!self || !self->current())
            co_return;
        // An answer without a list of parts has nothing to build the form from. m_settings then
        // stays empty, and rebuild() shows the failure view with this sentence as its reason.
        if (!answer.value(u"parts").isArray()) {
            self->m_readError = QStringLiteral("This is not available yet.");
        } else {
            self->m_settings = answer;
            // A missing "published" reads as false, so the page starts on private.
            self->m_published = answer.value(u"published").toBool();
            self->m_shows = traderCardShown(answer.value(u"show"));
        }
    } catch (const DezApiError &error) {
        if (self && self->current())
            self->m_readError = error.message();
    } catch (const std::exception &error) {
        if (self && self->current())
            self->m_readError = QString::fromUtf8(error.what());
    }
    // Success and failure meet here. What rebuild() shows next depends on m_settings: the form if
    // it was filled above, the failure view if not.
    if (self && self->current()) {
        self->m_reading = false;
        self->rebuild();
    }
}

QCoro::Task<> TraderCardSettingsPage::saving(QPointer<TraderCardSettingsPage> self)
{
    // The button already guards against these cases, but save() can be reached while a save is
    // running or after the member has changed, so they are checked again before anything is sent.
    if (self->m_saving || !self->current() || !self->choice().savable(false))
        co_return;
    // Taken before the first await, so the request carries the choice as it stood at the press.
    const QJsonObject body = self->choice().body();
    self->m_saving = true;
    self->m_saveError.clear();
    self->rebuild();
    const QPointer<DezStore> store = self->m_store;
    try {
        auto posting = store->api()->post(QStringLiteral("/api/kelvaro-feed"), body);
        const QJsonObject answer = co_await std::move(posting);
        if (self && self->current()) {
            // Cleared before the signal goes out, so a listener that closes the page does not find
            // a save under way.
            self->m_saving = false;
            Q_EMIT self->answered(answer);
            // A listener may have deleted the page during the signal; openTraderCardSettings(),
            // for one, closes the dialog or pops the page there.
            if (self)
                self->rebuild();
            co_return;
        }
    } catch (const DezApiError &error) {
        if (self && self->current())
            self->m_saveError = error.message();
    } catch (const std::exception &error) {
        if (self && self->current())
            self->m_saveError = QString::fromUtf8(error.what());
    }
    // Reached after a failed request. The choice is untouched and m_saveError is shown above the
    // button, so the member can press save again without choosing anew.
    if (self && self->current()) {
        self->m_saving = false;
        self->rebuild();
    }
}

// Draws one of three views: a progress bar while the settings are read, the failure with "Try
// again", or the form with its save bar. The heading with the close button is common to all of
// them.
void TraderCardSettingsPage::rebuild()
{
    // Read before the old list is let go. It is 0 on the first build and after the progress or
    // failure view, which have no list.
    const int kept = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_shown) {
        // A rebuild may come from a click inside the old content: it goes once that is over.
        m_shown->hide();
        m_shown->setParent(nullptr);
        m_shown->deleteLater();
    }
    m_scroll = nullptr;
    m_shown = new QWidget(this);
    m_body->addWidget(m_shown);
    auto *column = new QVBoxLayout(m_shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(m_windowed ? 22 : 8, 12, m_windowed ? 10 : 16, 10);
    head->setSpacing(6);
    auto *close = new QPushButton(glyphText(kCardCloseGlyph), m_shown);
    close->setObjectName(QStringLiteral("trader-card-settings-close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFlat(true);
    close->setAutoDefault(false);
    close->setStyleSheet(QStringLiteral("QPushButton { %1 }").arg(materialIconsFontRule(20)));
    close->setEnabled(!m_saving);
    connect(close, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            Q_EMIT closeRequested();
    });
    auto *title = cardText(QStringLiteral("Trader card"), TextStyle{17, 700}, FeedTone::ink,
                           QStringLiteral("trader-card-settings-title"), m_shown);
    // On the page stack the close button leads the heading, where a back button would be; in a
    // window it comes last, at the right.
    if (!m_windowed)
        head->addWidget(close);
    head->addWidget(title, 1, Qt::AlignVCenter);
    if (m_windowed)
        head->addWidget(close);
    column->addLayout(head);
    column->addWidget(profileHairline(m_shown));

    if (!m_settings) {
        auto *state = new QVBoxLayout;
        state->setContentsMargins(24, 28, 24, 28);
        state->setSpacing(10);
        if (m_reading) {
            auto *progress = new QProgressBar(m_shown);
            progress->setObjectName(QStringLiteral("trader-card-settings-reading"));
            // A range of 0 to 0 makes Qt draw a busy bar that shows no share of the work done.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setFixedSize(120, 4);
            state->addWidget(progress, 0, Qt::AlignHCenter);
        } else {
            state->addWidget(cardText(QStringLiteral("Your trader card settings could not be read."), TextStyle{14, 600},
                                      FeedTone::ink, QStringLiteral("trader-card-settings-failed"), m_shown));
            state->addWidget(cardText(m_readError, TextStyle{13, 400}, FeedTone::muted,
                                      QStringLiteral("trader-card-settings-reason"), m_shown));
            auto *again = cardButton(QStringLiteral("Try again"), QStringLiteral("trader-card-settings-retry"), KitButtonLook::outlined, m_shown);
            connect(again, &QPushButton::clicked, this, [this] {
                if (!m_reading)
                    startDetached(read()); // the read keeps its failure in readError
            });
            state->addWidget(again, 0, Qt::AlignLeft);
        }
        state->addStretch(1);
        column->addLayout(state, 1);
        return;
    }

    m_scroll = new QScrollArea(m_shown);
    m_scroll->setObjectName(QStringLiteral("trader-card-settings-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(buildForm());
    column->addWidget(m_scroll, 1);
    column->addWidget(profileHairline(m_shown));
    column->addWidget(buildBar());
    m_scroll->verticalScrollBar()->setValue(kept);
}

// Builds the form from m_settings, so it may be called only once the settings are read. The result
// has no parent; the scroll area in rebuild() takes it over.
QWidget *TraderCardSettingsPage::buildForm()
{
    const TraderCardChoice now = choice();
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(10);
    auto heading = [column](const QString &text) {
        column->addSpacing(8);
        column->addWidget(new Eyebrow(text));
    };

    heading(QStringLiteral("Who sees it"));
    // Private comes first, then published. Each row hands its own value to choosePublished(), and
    // tapping the one already chosen does nothing.
    for (const bool published : {false, true}) {
        const bool chosen = m_published == published;
        auto *row = new CardTapRow([this, published] { choosePublished(published); }, form);
        row->setObjectName(published ? QStringLiteral("trader-card-choose-published") : QStringLiteral("trader-card-choose-private"));
        row->setProperty("chosen", chosen);
        // A disabled widget gets no mouse events from Qt, so during a save a tap on the row goes
        // nowhere.
        row->setEnabled(!m_saving);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(12);
        const QColor tone = cardStateTone(this, published);
        line->addWidget(new CardToneBadge(published ? kCardPublishedGlyph : kCardPrivateGlyph,
                                      chosen ? std::optional<QColor>(tone) : std::nullopt, chosen ? 0.14 : 0.06, 34, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(cardText(published ? QStringLiteral("Published") : QStringLiteral("Private"), TextStyle{14, 600},
                                  FeedTone::ink, {}, row));
        texts->addWidget(cardText(published ? QStringLiteral("Every Dez member who opens your profile sees it.")
                                            : QStringLiteral("Only you see your trader card."),
                                  TextStyle{12.5, 400}, FeedTone::muted, {}, row));
        line->addLayout(texts, 1);
        auto *mark = new DezIcon(chosen ? kCardChosenGlyph : kCardUnchosenGlyph, 20, IconFont::material, row);
        if (chosen)
            mark->setColour(tone);
        else
            setFeedTone(mark, FeedTone::muted);
        line->addWidget(mark);
        column->addWidget(row);
    }

    heading(QStringLiteral("The account"));
    // Empty when the open account cannot be used for a card yet. The form then explains this in
    // place of the account line, and the rest of it is still built.
    const std::optional<QJsonObject> account = now.account();
    if (!account) {
        column->addWidget(cardText(QStringLiteral("Dez cannot read the account that is open here yet"), TextStyle{14, 600},
                                   FeedTone::ink, QStringLiteral("trader-card-no-account"), form));
        auto *note = cardText(QStringLiteral("A card can be published once this account is connected to Dez and its history has been read."),
                              TextStyle{12.5, 400}, FeedTone::muted, {}, form);
        note->setLineHeight(1.4);
        column->addWidget(note);
    } else {
        auto *row = new QWidget(form);
        row->setObjectName(QStringLiteral("trader-card-account"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        const QString broker = textValue(account->value(u"broker"), QStringLiteral("Account"));
        auto *name = cardText(broker + QStringLiteral(" · ") + textValue(account->value(u"login"), QString()),
                              TextStyle{14, 600}, FeedTone::ink, QStringLiteral("trader-card-account-line"), row);
        name->setFit(DezText::Fit::elide);
        name->setMinimumWidth(0);
        line->addWidget(name, 1);
        // Only the exact word "real" gives the "Real" chip in green; another value or a missing
        // one gives "Demo" in blue.
        const bool real = account->value(u"kind").toString() == u"real";
        auto *chip = cardText(real ? QStringLiteral("Real") : QStringLiteral("Demo"), TextStyle{11.5, 600}, FeedTone::ink,
                              QStringLiteral("trader-card-account-kind"), row);
        chip->setColour(argb(real ? tone::gainGreen : tone::accentBlue), true);
        line->addWidget(chip);
        column->addWidget(row);
        QString note = QStringLiteral("The card is this account's closed trades of the month. Dez reads them from your broker; "
                                      "you type nothing. To publish another account, open it in Dez first.");
        if (now.elsewhere())
            note += QStringLiteral(" Your published card is of another account now: saving moves it to this one.");
        auto *said = cardText(note, TextStyle{12.5, 400}, FeedTone::muted, QStringLiteral("trader-card-account-note"), form);
        said->setLineHeight(1.4);
        column->addWidget(said);
    }

    heading(QStringLiteral("Always on a published card"));
    auto *always = cardText(QStringLiteral("Win rate, wins and losses, profit factor, trading days, your run of winning days, "
                                           "Bot or manual, buy or sell, and your badges."),
                            TextStyle{13, 400}, FeedTone::ink, {}, form);
    always->setLineHeight(1.4);
    column->addWidget(always);

    // The server says which parts may be offered, and traderCardParts() gives their texts and
    // order. A part appears only if it is in both: a key the server sends that this list does not
    // have is passed over.
    const QSet<QString> offered = traderCardShown(m_settings->value(u"parts"));
    for (const bool money : {false, true}) {
        // Holds pointers into traderCardParts(), used after the loop that collects them, so that
        // list has to outlive this pass.
        QList<const TraderCardPart *> group;
        for (const TraderCardPart &part : traderCardParts()) {
            if (part.money == money && offered.contains(part.key))
                group.append(&part);
        }
        // A group with nothing on offer gets no heading either.
        if (group.isEmpty())
            continue;
        heading(money ? QStringLiteral("Money and broker") : QStringLiteral("Also show"));
        for (const TraderCardPart *part : std::as_const(group)) {
            auto *row = new QWidget(form);
            row->setObjectName(QStringLiteral("trader-card-show-") + part->key);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 4, 0, 4);
            line->setSpacing(12);
            auto *icon = new DezIcon(part->icon, 20, IconFont::material, row);
            setFeedTone(icon, FeedTone::muted);
            line->addWidget(icon, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(cardText(part->title, TextStyle{14, 600}, FeedTone::ink, {}, row));
            texts->addWidget(cardText(part->detail, TextStyle{12.5, 400}, FeedTone::muted, {}, row));
            line->addLayout(texts, 1);
            auto *toggle = new QCheckBox(row);
            toggle->setObjectName(QStringLiteral("trader-card-switch"));
            // Set before the signal is connected, so building the form does not itself call
            // setShown().
            toggle->setChecked(m_shows.contains(part->key));
            // On a private card the switches still show what is remembered in m_shows, but cannot
            // be moved.
            toggle->setEnabled(m_published && !m_saving);
            // A copy of the key goes into the handler, which thus does not depend on the part the
            // pointer leads to.
            const QString key = part->key;
            connect(toggle, &QCheckBox::toggled, this, [this, key](bool on) { setShown(key, on); });
            line->addWidget(toggle, 0, Qt::AlignVCenter);
            column->addWidget(row);
        }
    }

    column->addSpacing(8);
    column->addWidget(cardText(QStringLiteral("Your account number, your email and your open trades are never shown."),
                               TextStyle{12.5, 400}, FeedTone::muted, QStringLiteral("trader-card-never"), form));
    column->addStretch(1);
    return form;
}

// Needs m_shown, the parent of the bar, so rebuild() calls it after making the new content.
QWidget *TraderCardSettingsPage::buildBar()
{
    const TraderCardChoice now = choice();
    auto *bar = new QWidget(m_shown);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(22, 12, 22, 16);
    column->setSpacing(8);
    // Cleared only when the next save starts, so the refusal stays in view while the member
    // changes the choice.
    if (!m_saveError.isEmpty()) {
        auto *refusal = cardText(m_saveError, TextStyle{13, 500}, FeedTone::ink, QStringLiteral("trader-card-refusal"), bar);
        refusal->setColour(argb(tone::lossRed), true);
        column->addWidget(refusal);
    }
    // During a save the label is empty, because the progress bar below is laid out inside the
    // button in its place.
    auto *saveButton = cardButton(m_saving ? QString() : now.saveLabel(), QStringLiteral("trader-card-save"), KitButtonLook::filled, bar);
    saveButton->setMinimumHeight(40);
    saveButton->setEnabled(now.savable(m_saving));
    if (m_saving) {
        auto *inside = new QHBoxLayout(saveButton);
        auto *progress = new QProgressBar(saveButton);
        progress->setObjectName(QStringLiteral("trader-card-saving"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(48, 4);
        inside->addWidget(progress, 0, Qt::AlignCenter);
    }
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (!m_saving) // a second press during a save sends nothing
            startDetached(save()); // the save keeps its failure in saveError
    });
    column->addWidget(saveButton);
    return bar;
}

namespace {

// The settings dialog does not close while a save is under way.
class CardSettingsDialog : public QDialog {
public:
    using QDialog::QDialog;
    QPointer<TraderCardSettingsPage> page;

    // Escape, the window's own close button and the page's close button all arrive here, so this
    // one test holds the dialog open during a save. Otherwise the page is marked closed first, and
    // a read still under way no longer applies to it.
    void reject() override
    {
        if (page && page->saving())
            return;
        if (page)
            page->markClosed();
        QDialog::reject();
    }
};

} // namespace

// Resolves to the saved answer, or to nullopt if the member closed the settings. On a native
// desktop, or where the context has no page stack, the page opens in a dialog; elsewhere it is
// pushed as a full route. Callers see no difference.
QCoro::Task<std::optional<QJsonObject>> openTraderCardSettings(QWidget *context, DezStore *store)
{
    // Shared between this coroutine and the handler below: the dialog deletes itself on closing,
    // so the answer cannot be kept in it.
    auto answer = std::make_shared<std::optional<QJsonObject>>();
    const QPointer<DezPageStack> stack = context ? DezPageStack::rootOf(context) : nullptr;
    if (nativeDesktop() || !stack) {
        QWidget *window = context ? context->window() : nullptr;
        auto *dialog = new CardSettingsDialog(window);
        dialog->setObjectName(QStringLiteral("trader-card-settings-window"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("Trader card"));
        dialog->setModal(true);
        auto *page = new TraderCardSettingsPage(store, true, dialog);
        dialog->page = page;
        auto *column = new QVBoxLayout(dialog);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        const QSize room = window ? window->size() : QSize(1280, 900);
        // Leaves a margin inside the parent window, within limits. A window of 1280 by 900 gives
        // 520 by 760, both at the upper limit; one of 500 by 600 gives 444 by 552.
        dialog->resize(std::clamp(room.width() - 56, 320, 520), std::clamp(room.height() - 48, 320, 760));
        // The answer is stored before accept(), because closing the dialog is what lets the
        // coroutine go on and read it.
        QObject::connect(page, &TraderCardSettingsPage::answered, dialog, [answer, dialog, page](const QJsonObject &given) {
            *answer = given;
            page->markClosed();
            dialog->accept();
        });
        QObject::connect(page, &TraderCardSettingsPage::closeRequested, dialog, &QDialog::reject);
        // open() returns at once and runs no event loop of its own; the await on the next line
        // does the waiting.
        dialog->open();
        co_await chatDialogClosed(dialog);
        co_return *answer;
    }
    const QPointer<DezStore> kept(store);
    // The builder is handed over with the route, so it holds the store and the stack by QPointer
    // and not by plain pointers that could go stale before it runs.
    DezRoute route = workspaceFullRoute(context, [kept, stack]() -> QWidget * {
        auto *page = new TraderCardSettingsPage(kept, false);
        const QPointer<TraderCardSettingsPage> held(page);
        QObject::connect(page, &TraderCardSettingsPage::answered, page, [stack, held](const QJsonObject &given) {
            held->markClosed();
            if (stack)
                stack->pop(QVariant::fromValue(given));
        });
        QObject::connect(page, &TraderCardSettingsPage::closeRequested, page, [stack, held] {
            held->markClosed();
            if (stack)
                stack->pop();
        });
        return page;
    });
    auto pushing = stack->push(std::move(route));
    const QVariant result = co_await std::move(pushing);
    // Only the pop after a save carries a JSON object. Closing pops without a value, which gives a
    // variant of another type and so nullopt.
    if (result.metaType() == QMetaType::fromType<QJsonObject>())
        co_return result.value<QJsonObject>();
    co_return std::nullopt;
}

} // namespace dez

#include "moc_trader_card_sharing.cpp"
