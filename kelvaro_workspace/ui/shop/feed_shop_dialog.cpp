#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_skin.h"
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_rows.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"

#include <QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

const QString FeedShopDialog::kPath = QStringLiteral("/api/kelvaro-feed/shop");
const QString FeedShopDialog::kUnavailable = QStringLiteral("The shop is unavailable right now. Try again.");
const QString FeedShopDialog::kPaymentUnreadable =
    QStringLiteral("The payment could not be read. Open the shop again before paying.");
const QString FeedShopDialog::kPriceChanged = QStringLiteral("The price changed. Review the total before paying.");
const QString FeedShopDialog::kBeingPrepared =
    QStringLiteral("Your payment is being prepared. Check again in a moment. Do not pay twice.");
const QString FeedShopDialog::kConfirmed =
    QStringLiteral("Payment confirmed. Your decorations are here: choose Wear to put them on.");
const QString FeedShopDialog::kWindowClosed = QStringLiteral("The window is closed.");

namespace {

constexpr QRgb kShopAccent = 0xFF5A5CF0;
constexpr QRgb kShopTeal = 0xFF087D74;
constexpr QRgb kShopOrange = 0xFFD97706;
constexpr char32_t kShopGlyph = 0xEA12;  // storefront
constexpr char32_t kTickGlyph = 0xE5CA;  // check
constexpr char32_t kBasketGlyph = 0xE8CC; // shopping_cart

enum class ShopPress { on, plain, primary };

QColor shopInk(const QWidget *w) { return feedColour(w, FeedTone::ink); }
QColor shopLine(const QWidget *w) { return feedColour(w, FeedTone::line); }
QColor shopSoft(const QWidget *w) { return withOpacity(shopInk(w), 0.06); }

QString cssColour(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A shop button in one of its three looks; without an action it shows disabled.
class ShopButton : public QPushButton {
public:
    ShopButton(const QString &label, const QString &key, std::function<void()> action, ShopPress press, QWidget *parent = nullptr)
        : QPushButton(parent)
        , m_press(press)
    {
        setObjectName(key);
        const QString shown = QString(label).replace(u'&', QStringLiteral("&&"));
        setText(press == ShopPress::on ? QString(QChar(0x2713)) + u' ' + shown : shown);
        setMinimumHeight(36);
        setCursor(Qt::PointingHandCursor);
        setAutoDefault(false);
        setEnabled(bool(action));
        if (action)
            connect(this, &QPushButton::clicked, this, [action] { action(); });
        restyle();
    }

protected:
    // The theme is known once the button stands in the dialog.
    void showEvent(QShowEvent *event) override
    {
        restyle();
        QPushButton::showEvent(event);
    }

private:
    void restyle()
    {
        const QColor accent = dezTone(this, QColor::fromRgba(kShopTeal));
        QString look;
        switch (m_press) {
        case ShopPress::primary:
            look = QStringLiteral("background:%1;color:white;border:none;").arg(cssColour(dezTone(this, QColor::fromRgba(kShopAccent))));
            break;
        case ShopPress::plain:
            look = QStringLiteral("background:transparent;color:%1;border:1px solid %2;")
                       .arg(cssColour(shopInk(this)), cssColour(shopLine(this)));
            break;
        case ShopPress::on:
            look = QStringLiteral("background:transparent;color:%1;border:1px solid %2;")
                       .arg(cssColour(accent), cssColour(withOpacity(accent, 0.7)));
            break;
        }
        setStyleSheet(QStringLiteral("QPushButton{%1border-radius:10px;padding:4px 12px;font-weight:700;font-size:12.5px;}"
                                     "QPushButton:disabled{opacity:0.5;color:%2;}")
                          .arg(look, cssColour(withOpacity(shopInk(this), 0.38))));
    }

    ShopPress m_press;
};

// A rounded box of a colour holding its children in a wrapping row.
QWidget *shopBanner(QColor colour, const QList<QWidget *> &children, const QString &key)
{
    class Box : public QWidget {
    public:
        explicit Box(QColor colour)
            : m_colour(colour)
        {
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_colour);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }

    private:
        QColor m_colour;
    };
    auto *box = new Box(colour);
    box->setObjectName(key);
    auto *row = new QVBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(feedWrapRow(children, 8, 6));
    auto *outer = new QWidget;
    auto *column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 10);
    column->addWidget(box);
    return outer;
}

DezText *shopWords(const QString &text, const QString &key = {})
{
    auto *words = new DezText(text, TextStyle{13, 400, 0, 1.45});
    words->setFit(DezText::Fit::wrap);
    if (!key.isEmpty())
        words->setObjectName(key);
    setFeedTone(words, FeedTone::ink);
    return words;
}

DezText *shopMuted(const QString &text, double size, const QString &key = {})
{
    auto *words = new DezText(text, TextStyle{size, 400, 0, 1.35});
    words->setFit(DezText::Fit::wrap);
    if (!key.isEmpty())
        words->setObjectName(key);
    setFeedTone(words, FeedTone::muted);
    return words;
}

QPushButton *shopLink(const QString &text, const QString &key, std::function<void()> action)
{
    auto *link = new QPushButton(QString(text).replace(u'&', QStringLiteral("&&")));
    link->setObjectName(key);
    link->setProperty("dezButton", QStringLiteral("text"));
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton{font-weight:700;font-size:12.5px;padding:2px 6px;}"));
    QObject::connect(link, &QPushButton::clicked, link, [action] {
        if (action)
            action();
    });
    return link;
}

// A note in place of a button, as tall as one.
QWidget *shopNote(const QString &text, const QString &key, bool check)
{
    auto *note = new QWidget;
    note->setObjectName(key);
    note->setMinimumHeight(36);
    auto *row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    if (check) {
        auto *tick = new DezIcon(kTickGlyph, 14, IconFont::material);
        setFeedTone(tick, FeedTone::muted);
        row->addWidget(tick);
    }
    auto *words = new DezText(text, TextStyle{12, 600, 0, 1.3});
    words->setFit(DezText::Fit::wrap);
    words->setAlignment(Qt::AlignCenter);
    setFeedTone(words, FeedTone::muted);
    row->addWidget(words, 1);
    row->addStretch();
    return note;
}

DezText *shopName(const QString &text)
{
    auto *name = new DezText(text, TextStyle{13, 700});
    name->setFit(DezText::Fit::elide);
    name->setAlignment(Qt::AlignHCenter);
    setFeedTone(name, FeedTone::ink);
    return name;
}

// The "MOVES" chip of an animated item.
class MovesBadge : public QWidget {
public:
    MovesBadge()
    {
        setAccessibleName(QStringLiteral("Moves"));
        setFixedSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("MOVES")) + 20, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = dezTone(this, QColor::fromRgba(kShopAccent));
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, 0.15));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        QFont f = font();
        f.setPixelSize(9);
        f.setWeight(QFont::ExtraBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(f);
        p.setPen(mixColours(accent, shopInk(this), 0.22));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("MOVES"));
    }
};

// The price before a set's discount: muted and struck through.
class StruckPrice : public QWidget {
public:
    explicit StruckPrice(QString text)
        : m_text(std::move(text))
    {
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        f.setStrikeOut(true);
        setFont(f);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(m_text);
        setFixedSize(QFontMetrics(f).horizontalAdvance(m_text) + 2, QFontMetrics(f).height());
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(feedColour(this, FeedTone::muted));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// A post card in miniature that wears a skin: three bars standing for text.
class MiniPost : public QWidget {
public:
    MiniPost(bool small)
        : m_small(small)
    {
        setFixedSize(small ? QSize(86, 58) : QSize(126, 80));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dezThemeOf(this).surface());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const double margin = m_small ? 9 : 12;
        const double bar = m_small ? 5 : 6;
        const double gap = m_small ? 5 : 7;
        const double inner = width() - 2 * margin;
        const double total = 3 * bar + 2 * gap;
        double y = (height() - total) / 2;
        p.setBrush(withOpacity(shopInk(this), 0.22));
        for (const double share : {0.45, 0.92, 0.70}) {
            p.drawRoundedRect(QRectF(margin, y, inner * share, bar), 3, 3);
            y += bar + gap;
        }
    }

private:
    bool m_small;
};

QWidget *miniPost(const FeedLook &look, bool small)
{
    auto *card = new MiniPost(small);
    FeedDecorSkin::inside(look, 12, card);
    return new FeedDecorSkin(look, card, 12);
}

// The frame of every card: worn cards take a thicker accent border, tried ones a tinted ground.
class ShopCard : public QWidget {
public:
    ShopCard(bool worn, bool tried)
        : m_worn(worn)
        , m_tried(tried)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = m_worn ? 2 : 1;
        p.setPen(QPen(m_worn ? dezTone(this, QColor::fromRgba(kShopAccent)) : shopLine(this), border));
        p.setBrush(m_tried ? shopSoft(this) : Qt::transparent);
        p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 14, 14);
    }

private:
    bool m_worn;
    bool m_tried;
};

QWidget *shopCard(const QString &key, QWidget *artView, double artHeight, std::function<void()> onTap,
                  const QString &tapName, const QList<QWidget *> &badges, const QString &line, QWidget *action,
                  bool worn, bool tried)
{
    auto *card = new ShopCard(worn, tried);
    card->setObjectName(QStringLiteral("shop-item-") + key);
    auto *column = new QVBoxLayout(card);
    const int less = worn ? 1 : 0;
    column->setContentsMargins(10 - less, 10 - less, 10 - less, 12 - less);
    column->setSpacing(0);
    auto *tap = new FeedTapArea(Qt::Vertical, std::move(onTap), 10);
    tap->setObjectName(QStringLiteral("shop-art-") + key);
    tap->setAccessibleName(tapName);
    tap->setMinimumHeight(int(artHeight));
    tap->box()->setContentsMargins(0, 6, 0, 6);
    tap->box()->addStretch();
    tap->box()->addWidget(artView, 0, Qt::AlignHCenter);
    tap->box()->addStretch();
    column->addWidget(tap);
    if (!badges.isEmpty()) {
        column->addSpacing(6);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addStretch();
        for (QWidget *badge : badges)
            row->addWidget(badge, 0, Qt::AlignVCenter);
        row->addStretch();
        column->addLayout(row);
    }
    if (!line.isEmpty()) {
        column->addSpacing(6);
        auto *words = new DezText(line, TextStyle{11.5, 400, 0, 1.4});
        words->setFit(DezText::Fit::wrap);
        words->setAlignment(Qt::AlignHCenter);
        setFeedTone(words, FeedTone::muted);
        column->addWidget(words);
    }
    column->addStretch(1);
    column->addSpacing(8);
    action->setObjectName(QStringLiteral("shop-action-") + key);
    column->addWidget(action);
    return card;
}

QString tabName(FeedShopDialog::Tab tab)
{
    switch (tab) {
    case FeedShopDialog::Tab::frame:
        return QStringLiteral("frame");
    case FeedShopDialog::Tab::tag:
        return QStringLiteral("tag");
    case FeedShopDialog::Tab::skin:
        return QStringLiteral("skin");
    case FeedShopDialog::Tab::set:
        break;
    }
    return QStringLiteral("set");
}

QString tabLabel(FeedShopDialog::Tab tab)
{
    switch (tab) {
    case FeedShopDialog::Tab::frame:
        return QStringLiteral("Frames");
    case FeedShopDialog::Tab::tag:
        return QStringLiteral("Tags");
    case FeedShopDialog::Tab::skin:
        return QStringLiteral("Post skins");
    case FeedShopDialog::Tab::set:
        break;
    }
    return QStringLiteral("Sets");
}

std::optional<FeedDecorKind> tabKind(FeedShopDialog::Tab tab)
{
    switch (tab) {
    case FeedShopDialog::Tab::frame:
        return FeedDecorKind::frame;
    case FeedShopDialog::Tab::tag:
        return FeedDecorKind::tag;
    case FeedShopDialog::Tab::skin:
        return FeedDecorKind::skin;
    case FeedShopDialog::Tab::set:
        break;
    }
    return std::nullopt;
}

// The old views may hold the button whose press rebuilt them: they go once the press is over.
void dropView(QWidget *view)
{
    if (!view)
        return;
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

} // namespace

ShopCheckPace::ShopCheckPace()
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kGapMs);
    connect(&m_timer, &QTimer::timeout, this, &ShopCheckPace::open);
}

QCoro::Task<> ShopCheckPace::wait()
{
    if (m_closed)
        co_await qCoro(this, &ShopCheckPace::opened);
}

void ShopCheckPace::asked()
{
    if (m_disposed)
        return;
    m_closed = true;
    m_timer.start();
}

void ShopCheckPace::dispose()
{
    m_disposed = true;
    m_timer.stop();
    open();
}

void ShopCheckPace::open()
{
    if (!m_closed)
        return;
    m_closed = false;
    Q_EMIT opened();
}

FeedShopDialog::FeedShopDialog(DezStore *store, QString alias, bool owner, QString photo, OnWear onWear, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_alias(std::move(alias))
    , m_ownerFlag(owner)
    , m_photo(std::move(photo))
    , m_onWear(std::move(onWear))
    , m_now([] { return DezTime::nowMillis(); })
    , m_pace(std::make_shared<ShopCheckPace>())
{
    setObjectName(QStringLiteral("shop-dialog"));
    setWindowTitle(QStringLiteral("Decorations"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One motion scope: every decoration of the shop shares its clock.
    m_motion = new FeedDecorMotion(this);
    outer->addWidget(m_motion);
    auto *column = new QVBoxLayout(m_motion);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("shop-header"));
    auto *headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(20, 14, 12, 10);
    headRow->setSpacing(10);
    auto *icon = new DezIcon(kShopGlyph, 22, IconFont::material);
    icon->setColour(QColor::fromRgba(kShopAccent), true);
    headRow->addWidget(icon);
    auto *title = new DezText(QStringLiteral("Decorations"), TextStyle{18, 700});
    title->setObjectName(QStringLiteral("shop-title"));
    title->setFit(DezText::Fit::elide);
    setFeedTone(title, FeedTone::ink);
    headRow->addWidget(title, 1);
    auto *close = new QPushButton(QString(QChar(0x2715)));
    close->setObjectName(QStringLiteral("shop-close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFlat(true);
    close->setAutoDefault(false);
    close->setFixedSize(36, 36);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    headRow->addWidget(close);
    column->addWidget(header);

    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_topScroll = transparentScrollArea(new QWidget);
    m_topScroll->setObjectName(QStringLiteral("shop-top"));
    m_listScroll = transparentScrollArea(new QWidget);
    m_listScroll->setObjectName(QStringLiteral("shop-list"));
    m_basketScroll = transparentScrollArea(new QWidget);
    m_basketScroll->setObjectName(QStringLiteral("shop-basket-area"));
    for (QScrollArea *area : {m_topScroll, m_listScroll, m_basketScroll}) {
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
    }
    m_body->addWidget(m_topScroll);
    m_body->addWidget(m_listScroll, 1);
    m_body->addWidget(m_basketScroll);
    column->addWidget(body, 1);
    redraw();
}

FeedShopDialog::~FeedShopDialog()
{
    m_open = false;
    m_pace->dispose();
}

void FeedShopDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    place();
    read();
}

void FeedShopDialog::done(int result)
{
    if (m_open) {
        m_open = false;
        // A check that waits is let go; it then finds the window closed.
        m_pace->dispose();
    }
    QDialog::done(result);
}

void FeedShopDialog::place()
{
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = host ? host->geometry() : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800));
    if (area.width() < 640) {
        setGeometry(area);
        return;
    }
    const int w = std::min(920, area.width() - 24);
    const int h = area.height() - 24;
    setGeometry(area.x() + (area.width() - w) / 2, area.y() + 12, w, h);
}

void FeedShopDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const bool tall = m_listScroll->parentWidget()->height() >= 600;
    const int columnsWidth = m_listScroll->viewport()->width();
    if (tall != m_tall || std::abs(columnsWidth - m_columnsWidth) > 4) {
        m_tall = tall;
        redraw();
    }
}

bool FeedShopDialog::current()
{
    if (!m_open || !m_store || !m_store->signedIn() || m_store->preview())
        return false;
    if (!m_owner)
        m_owner = m_store->owner();
    return !m_owner->isEmpty() && m_store->owner() == *m_owner;
}

QList<FeedShopDialog::Tab> FeedShopDialog::tabs() const
{
    QList<Tab> offered{Tab::frame, Tab::tag, Tab::skin};
    if (m_shop && !m_shop->sets.isEmpty())
        offered.append(Tab::set);
    return offered;
}

FeedShopDialog::Tab FeedShopDialog::currentTab() const
{
    const QList<Tab> offered = tabs();
    return offered.contains(m_tab) ? m_tab : offered.constFirst();
}

void FeedShopDialog::chooseTab(Tab tab)
{
    m_tab = tab;
    redraw();
    m_listScroll->verticalScrollBar()->setValue(0);
}

QCoro::Task<FeedShop> FeedShopDialog::ask(QPointer<DezStore> store, std::optional<QJsonObject> body)
{
    if (!store)
        throw DezApiError(kUnavailable, 0);
    DezApi *api = store->api();
    QJsonObject answer = body ? co_await api->post(kPath, *body) : co_await api->get(kPath);
    auto shop = FeedShop::of(answer);
    if (!shop)
        throw DezApiError(kUnavailable, 0);
    co_return *shop;
}

void FeedShopDialog::read()
{
    // A load shows its own failure in the notice.
    startDetached(load());
}

QCoro::Task<> FeedShopDialog::load()
{
    return runRead(QPointer(this));
}

QCoro::Task<> FeedShopDialog::runRead(QPointer<FeedShopDialog> self)
{
    if (!self->current())
        co_return;
    const int number = ++self->m_reads;
    std::optional<FeedShop> shop;
    QString failure;
    try {
        shop = co_await ask(self->m_store, std::nullopt);
    } catch (const Failure &error) {
        failure = error.sentence();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->current() || self->m_reads != number)
        co_return; // a newer load, another member or a closed window: the answer is dropped
    if (shop) {
        self->showShop(std::move(*shop));
        co_return;
    }
    self->m_notice = failure;
    self->m_retry = !self->m_shop;
    self->redraw();
}

void FeedShopDialog::showShop(FeedShop shop)
{
    QStringList kept;
    for (const QString &id : std::as_const(m_basket)) {
        if (const FeedShopSet *set = shop.set(id)) {
            if (set->buyable())
                kept.append(id);
            continue;
        }
        const FeedShopItem *item = shop.item(id);
        if (item && !item->owned && item->priceCents > 0)
            kept.append(id);
    }
    m_basket = kept;
    if (m_basket.isEmpty())
        m_confirming = false;
    m_retry = false;
    m_shop = std::move(shop);
    redraw();
    if (m_onWear)
        m_onWear(m_shop->wear);
}

void FeedShopDialog::tryOn(const FeedLook &look, FeedDecorKind kind)
{
    m_tried.insert(kind, look);
    redraw();
}

void FeedShopDialog::trySet(const FeedShopSet &set)
{
    if (!m_shop)
        return;
    for (const QString &id : set.items)
        if (const FeedShopItem *item = m_shop->item(id))
            m_tried.insert(item->kind, item->look);
    redraw();
}

void FeedShopDialog::untry()
{
    m_tried.clear();
    redraw();
}

void FeedShopDialog::toggle(const QString &id)
{
    if (!m_shop)
        return;
    m_confirming = false;
    m_basket = feedBasketToggle(*m_shop, m_basket, id);
    redraw();
}

QJsonObject FeedShopDialog::wearing(const FeedShop &shop, const FeedShopItem &item, bool on)
{
    if (item.kind == FeedDecorKind::tag && shop.maxTags > 1) {
        QStringList tags = shop.wornTags();
        tags.removeAll(item.look.id);
        if (on)
            tags.append(item.look.id);
        return QJsonObject{{QStringLiteral("action"), QStringLiteral("wear")},
                           {QStringLiteral("tags"), QJsonArray::fromStringList(tags)}};
    }
    return QJsonObject{{QStringLiteral("action"), QStringLiteral("wear")},
                       {feedDecorKey(item.kind), on ? item.look.id : QString()}};
}

std::pair<int, QJsonObject> FeedShopDialog::toWear() const
{
    QJsonObject map;
    int count = 0;
    if (!m_shop)
        return {0, map};
    const int limit = m_shop->maxTags;
    QStringList tags = m_shop->wornTags();
    for (const QString &id : m_bought) {
        const FeedShopItem *item = m_shop->item(id);
        if (!item || !item->owned || item->worn)
            continue;
        if (limit < 2 || item->kind != FeedDecorKind::tag) {
            const QString key = feedDecorKey(item->kind);
            if (!map.contains(key)) {
                map.insert(key, id);
                ++count;
            }
            continue;
        }
        if (tags.size() < limit && !tags.contains(id)) {
            tags.append(id);
            map.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
            ++count;
        }
    }
    return {count, map};
}

void FeedShopDialog::run(const QString &key, const QJsonObject &body, std::optional<FeedDecorKind> kind)
{
    if (!m_busy.isEmpty() || !current())
        return;
    m_busy = key;
    m_notice.clear();
    m_bought.clear();
    redraw();
    startDetached(runAction(QPointer(this), key, body, kind));
}

QCoro::Task<> FeedShopDialog::runAction(QPointer<FeedShopDialog> self, QString key, QJsonObject body,
                                        std::optional<FeedDecorKind> kind)
{
    std::optional<FeedShop> shop;
    QString failure;
    try {
        shop = co_await ask(self->m_store, body);
    } catch (const Failure &error) {
        failure = error.sentence();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->m_open)
        co_return;
    if (self->current()) {
        if (shop) {
            if (kind)
                self->m_tried.remove(*kind);
            else
                self->m_tried.clear();
            self->m_busy.clear();
            self->showShop(std::move(*shop));
            co_return;
        }
        self->m_notice = failure;
    }
    self->m_busy.clear();
    self->redraw();
}

void FeedShopDialog::take(const QString &id)
{
    run(id, QJsonObject{{QStringLiteral("action"), QStringLiteral("take")}, {QStringLiteral("item"), id}});
}

void FeedShopDialog::wear(const QString &id, bool on)
{
    if (!m_shop)
        return;
    const FeedShopItem *item = m_shop->item(id);
    if (!item)
        return;
    const FeedDecorKind kind = item->kind;
    run(id, wearing(*m_shop, *item, on), kind);
}

void FeedShopDialog::wearBought()
{
    const auto [count, map] = toWear();
    if (count == 0)
        return;
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("wear")}};
    for (auto it = map.begin(); it != map.end(); ++it)
        body.insert(it.key(), it.value());
    run(QStringLiteral("bought"), body);
}

void FeedShopDialog::pay()
{
    if (!m_shop || m_basket.isEmpty() || !m_busy.isEmpty() || !m_shop->canPay || m_shop->open || !current())
        return;
    m_busy = QStringLiteral("pay");
    m_notice.clear();
    m_bought.clear();
    redraw();
    startDetached(runPay(QPointer(this)));
}

QCoro::Task<> FeedShopDialog::runPay(QPointer<FeedShopDialog> self)
{
    const qint64 total = feedBasketTotal(*self->m_shop, self->m_basket).second;
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("buy")},
                           {QStringLiteral("items"), QJsonArray::fromStringList(self->m_basket)},
                           {QStringLiteral("amountCents"), total},
                           {QStringLiteral("confirm"), true},
                           {QStringLiteral("terms"), self->m_shop->terms}};
    QPointer<DezStore> store = self->m_store;
    std::optional<QJsonObject> answer;
    QString failure;
    try {
        if (!store)
            throw DezApiError(kUnavailable, 0);
        answer = co_await store->api()->post(kPath, body);
    } catch (const Failure &error) {
        failure = error.sentence();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->m_open)
        co_return;
    std::optional<FeedShopPayment> payment;
    if (self->current()) {
        if (answer) {
            payment = FeedShopPayment::of(answer->value(u"payment"));
            if (!payment)
                failure = kPaymentUnreadable;
        }
        if (!payment)
            self->m_notice = failure;
    }
    self->m_busy.clear();
    if (payment && self->m_shop) {
        self->m_shop = self->m_shop->withOpen(*payment);
        self->m_confirming = false;
        self->redraw();
        self->openPayment(*payment, total);
        co_return;
    }
    self->redraw();
}

std::optional<MembershipPayment> FeedShopDialog::sheet(const FeedShopPayment &payment, qint64 expected)
{
    return MembershipPayment::fromCheckout(payment.checkoutAnswer(), expected);
}

void FeedShopDialog::openPayment(const FeedShopPayment &payment, std::optional<qint64> quoted)
{
    if (!current())
        return;
    const qint64 expected = quoted.value_or(payment.amountCents);
    const auto record = sheet(payment, expected);
    if (!record) {
        m_notice = quoted && *quoted != payment.amountCents ? kPriceChanged : kBeingPrepared;
        redraw();
        read();
        return;
    }
    auto paidFlag = std::make_shared<bool>(false);
    m_showing = payment.id;
    const QPointer<FeedShopDialog> self(this);
    const QString id = payment.id;
    const std::shared_ptr<ShopCheckPace> pace = m_pace;
    auto *dialog = MembershipPaymentDialog::showFor(
        this, *record, m_now, [self, pace, id] { return runCheck(self, pace, id); },
        [self, paidFlag, payment] {
            *paidFlag = true;
            if (self)
                self->paid(payment);
        },
        PaymentWording::shop(), true);
    connect(dialog, &QDialog::finished, this, [self, paidFlag] {
        if (!self)
            return;
        self->m_showing.clear();
        if (!*paidFlag)
            self->read();
    });
}

QCoro::Task<QJsonObject> FeedShopDialog::check(QString invoiceId)
{
    return runCheck(QPointer(this), m_pace, std::move(invoiceId));
}

QCoro::Task<QJsonObject> FeedShopDialog::runCheck(QPointer<FeedShopDialog> self, std::shared_ptr<ShopCheckPace> pace,
                                                  QString invoiceId)
{
    co_await pace->wait();
    if (!self || !self->current() || self->m_showing != invoiceId)
        throw StateError(kWindowClosed);
    pace->asked();
    QPointer<DezStore> store = self->m_store;
    if (!store)
        throw StateError(kWindowClosed);
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("check")}, {QStringLiteral("id"), invoiceId}};
    QJsonObject answer = co_await store->api()->post(kPath, body);
    co_return answer;
}

void FeedShopDialog::paid(const FeedShopPayment &payment)
{
    if (!current())
        return;
    m_basket.clear();
    m_confirming = false;
    m_bought = payment.items;
    m_notice = kConfirmed;
    if (m_shop)
        m_shop = m_shop->withOpen(std::nullopt);
    redraw();
    read();
}

QList<FeedShopItem> FeedShopDialog::itemsOf(const FeedShop &shop, FeedDecorKind kind)
{
    QList<FeedShopItem> kept;
    for (const FeedShopItem &item : shop.items)
        if (item.kind == kind)
            kept.append(item);
    return kept;
}

int FeedShopDialog::columnsFor(double width, bool sets)
{
    const double least = sets ? 250 : (width >= 600 ? 168 : 140);
    return std::max(1, int(std::floor((width + 10) / (least + 10))));
}

std::optional<FeedLook> FeedShopDialog::shownLook(FeedDecorKind kind) const
{
    if (m_tried.contains(kind))
        return m_tried.value(kind);
    if (m_shop && m_shop->wear)
        return (*m_shop->wear)[kind];
    return std::nullopt;
}

QList<FeedLook> FeedShopDialog::shownTags() const
{
    const QList<FeedLook> worn = m_shop && m_shop->wear ? m_shop->wear->tags : QList<FeedLook>{};
    if (!m_tried.contains(FeedDecorKind::tag))
        return worn;
    const FeedLook tried = m_tried.value(FeedDecorKind::tag);
    if ((m_shop ? m_shop->maxTags : 1) <= 1)
        return {tried};
    QList<FeedLook> tags = worn;
    const bool already = std::any_of(worn.cbegin(), worn.cend(), [&tried](const FeedLook &tag) { return tag.id == tried.id; });
    if (!already)
        tags.append(tried);
    return tags;
}

QWidget *FeedShopDialog::face(const std::optional<FeedLook> &look, double size)
{
    return new FeedFace(m_alias.isEmpty() ? QStringLiteral("Trader") : m_alias, m_ownerFlag, size, m_photo, QString(), look);
}

QWidget *FeedShopDialog::art(const FeedLook &look, FeedDecorKind kind, bool small)
{
    switch (kind) {
    case FeedDecorKind::frame:
        return face(look, small ? 44 : 56);
    case FeedDecorKind::tag:
        return new FeedDecorTag(look, true);
    case FeedDecorKind::skin:
        break;
    }
    return miniPost(look, small);
}

void FeedShopDialog::redraw()
{
    const bool narrow = width() < 640;
    const int margin = narrow ? 16 : 24;
    QWidget *top = topBlock();
    QWidget *list = listBlock();
    QWidget *bar = basketBar();
    const int height = m_listScroll->parentWidget()->height();
    m_tall = height >= 600;

    QWidget *oldTop = m_topScroll->takeWidget();
    QWidget *oldList = m_listScroll->takeWidget();
    QWidget *oldBar = m_basketScroll->takeWidget();
    dropView(oldTop);
    dropView(oldList);
    dropView(oldBar);

    auto padded = [margin](QWidget *content, int topGap) {
        auto *frame = new QWidget;
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(margin, topGap, margin, 12);
        column->setSpacing(0);
        column->addWidget(content);
        return frame;
    };
    if (m_tall) {
        m_topScroll->setWidget(padded(top, 0));
        m_topScroll->setVisible(true);
        m_topScroll->setMaximumHeight(int(0.45 * height));
        m_listScroll->setWidget(padded(list, 4));
    } else {
        // Not tall: the top block scrolls with the list.
        auto *both = new QWidget;
        auto *column = new QVBoxLayout(both);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(top);
        column->addWidget(list);
        m_topScroll->setVisible(false);
        m_listScroll->setWidget(padded(both, 0));
    }
    if (bar) {
        m_basketScroll->setWidget(bar);
        m_basketScroll->setVisible(true);
        m_basketScroll->setMaximumHeight(int((m_tall ? 0.38 : 0.45) * std::max(height, 200)));
        m_basketScroll->setMinimumHeight(std::min(bar->sizeHint().height(), m_basketScroll->maximumHeight()));
    } else {
        m_basketScroll->setWidget(new QWidget);
        m_basketScroll->setVisible(false);
    }
    m_topScroll->setMinimumHeight(m_tall ? std::min(m_topScroll->widget()->sizeHint().height(), m_topScroll->maximumHeight()) : 0);
    showAdopted(m_motion);
}

QWidget *FeedShopDialog::topBlock()
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<FeedShopDialog> self(this);
    if (!m_notice.isEmpty()) {
        QList<QWidget *> parts{shopWords(m_notice, QStringLiteral("shop-notice-text"))};
        if (m_retry)
            parts.append(shopLink(QStringLiteral("Try again"), QStringLiteral("shop-retry"), [self] {
                if (!self)
                    return;
                self->m_notice.clear();
                self->m_retry = false;
                self->redraw();
                self->read();
            }));
        const int count = m_shop ? toWear().first : 0;
        if (count > 0) {
            auto *wearNow = new ShopButton(count == 1 ? QStringLiteral("Wear it now") : QStringLiteral("Wear them now"),
                                           QStringLiteral("shop-wear-bought"),
                                           m_busy.isEmpty() ? std::function<void()>([self] {
                                               if (self)
                                                   self->wearBought();
                                           })
                                                            : std::function<void()>(),
                                           ShopPress::primary);
            parts.append(wearNow);
        }
        QWidget *banner = shopBanner(withOpacity(dezTone(this, QColor::fromRgba(kShopAccent)), 0.12), parts,
                                     QStringLiteral("shop-notice"));
        banner->findChild<QWidget *>(QStringLiteral("shop-notice"))->setAccessibleDescription(QStringLiteral("live"));
        column->addWidget(banner);
    }
    if (!m_shop) {
        if (m_notice.isEmpty())
            column->addWidget(shopMuted(QStringLiteral("Opening the shop…"), 13, QStringLiteral("shop-opening")));
        return block;
    }
    column->addWidget(preview(width() < 640));
    if (!m_tried.isEmpty()) {
        column->addSpacing(6);
        auto *row = new QHBoxLayout;
        auto *untryButton = new ShopButton(QStringLiteral("Back to what you wear now"), QStringLiteral("shop-untry"),
                                           [self] {
                                               if (self)
                                                   self->untry();
                                           },
                                           ShopPress::plain);
        row->addWidget(untryButton);
        row->addStretch();
        column->addLayout(row);
        column->addSpacing(10);
    } else {
        column->addSpacing(10);
    }
    if (m_shop->open) {
        const FeedShopPayment &open = *m_shop->open;
        const QString what = open.items.size() == 1 ? QStringLiteral("one decoration")
                                                    : QString::number(open.items.size()) + QStringLiteral(" decorations");
        QList<QWidget *> parts{shopWords(QStringLiteral("You have an unpaid payment of ") + feedShopMoney(open.amountCents)
                                             + QStringLiteral(" for ") + what + u'.',
                                         QStringLiteral("shop-open-payment-text"))};
        if (open.state == u"pending" && sheet(open, open.amountCents)) {
            parts.append(shopLink(QStringLiteral("Show the QR"), QStringLiteral("shop-show-qr"), [self, open] {
                if (self)
                    self->openPayment(open);
            }));
        }
        column->addWidget(shopBanner(withOpacity(QColor::fromRgba(kShopOrange), 0.16), parts, QStringLiteral("shop-open-payment")));
    }
    if (!m_shop->canPay) {
        column->addWidget(shopMuted(QStringLiteral("Payments are not available right now. Nothing is charged; try again later."),
                                    12.5, QStringLiteral("shop-cannot-pay")));
        column->addSpacing(10);
    }
    column->addWidget(tabRow());
    column->addSpacing(12);
    return block;
}

QWidget *FeedShopDialog::preview(bool narrow)
{
    const std::optional<FeedLook> skin = shownLook(FeedDecorKind::skin);
    class Panel : public QWidget {
    public:
        explicit Panel(bool skinned)
            : m_skinned(skinned)
        {
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            if (m_skinned) {
                p.setPen(Qt::NoPen);
                p.setBrush(dezThemeOf(this).surface());
            } else {
                p.setPen(QPen(shopLine(this), 2));
                p.setBrush(shopSoft(this));
            }
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        }

    private:
        bool m_skinned;
    };
    auto *panel = new Panel(bool(skin));
    FeedDecorSkin::inside(skin, 16, panel);
    auto *row = new QHBoxLayout(panel);
    if (narrow)
        row->setContentsMargins(26, 22, 14, 22);
    else
        row->setContentsMargins(38, 30, 22, 30);
    row->setSpacing(0);
    row->addWidget(face(shownLook(FeedDecorKind::frame), narrow ? 52 : 64), 0, Qt::AlignVCenter);
    row->addSpacing(narrow ? 24 : 34);
    auto *words = new QVBoxLayout;
    words->setSpacing(4);
    QList<QWidget *> line;
    auto *name = new DezText(m_alias, TextStyle{15, 700});
    name->setObjectName(QStringLiteral("shop-preview-name"));
    name->setFit(DezText::Fit::elide);
    setFeedTone(name, FeedTone::ink);
    line.append(name);
    if (m_ownerFlag)
        line.append(new FeedOwnerBadge);
    for (const FeedLook &tag : shownTags()) {
        auto *view = new FeedDecorTag(tag, false);
        view->setObjectName(QStringLiteral("shop-preview-tag"));
        line.append(view);
    }
    words->addWidget(feedWrapRow(line, 8, 4));
    auto *caption = new DezText(QStringLiteral("This is how your name, your picture and your posts look in the Feed."),
                                TextStyle{12, 400, 0, 1.35});
    caption->setFit(DezText::Fit::wrap);
    setFeedTone(caption, FeedTone::muted);
    words->addWidget(caption);
    row->addLayout(words, 1);
    QWidget *view = skin ? static_cast<QWidget *>(new FeedDecorSkin(skin, panel, 16)) : panel;
    view->setObjectName(QStringLiteral("shop-preview"));
    return view;
}

QWidget *FeedShopDialog::tabRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("shop-tabs"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const QPointer<FeedShopDialog> self(this);
    const Tab chosen = currentTab();
    const QColor accent = dezTone(this, QColor::fromRgba(kShopAccent));
    for (const Tab tab : tabs()) {
        auto *chip = new QPushButton(tabLabel(tab));
        chip->setObjectName(QStringLiteral("shop-tab-") + tabName(tab));
        chip->setCheckable(true);
        chip->setChecked(tab == chosen);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:8px;padding:6px 14px;color:%2;"
                                           "background:transparent;font-weight:600;}"
                                           "QPushButton:checked{background:%3;border-color:%4;}")
                                .arg(cssColour(shopLine(this)), cssColour(shopInk(this)),
                                     cssColour(withOpacity(accent, 0.16)), cssColour(accent)));
        connect(chip, &QPushButton::clicked, chip, [self, tab] {
            if (self)
                self->chooseTab(tab);
        });
        line->addWidget(chip);
    }
    line->addStretch();
    QScrollArea *scroll = transparentScrollArea(row);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(row->sizeHint().height() + 4);
    return scroll;
}

QWidget *FeedShopDialog::listBlock()
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_shop)
        return block;
    column->addWidget(shopMuted(QStringLiteral("Frames for your picture, fun tags for your name and skins for your posts. "
                                               "They change how you look in the Feed and nothing else. Tap one to see it on you."),
                                13, QStringLiteral("shop-intro")));
    column->addSpacing(12);
    if (currentTab() == Tab::tag && m_shop->maxTags > 1) {
        column->addWidget(shopMuted(QStringLiteral("Wear up to ") + QString::number(m_shop->maxTags)
                                        + QStringLiteral(" tags at once · ") + QString::number(m_shop->wornTags().size())
                                        + QStringLiteral(" on"),
                                    12, QStringLiteral("shop-tag-count")));
        column->addSpacing(10);
    }
    const bool narrow = width() < 640;
    m_columnsWidth = m_listScroll->viewport()->width();
    const double available = std::max(1, m_columnsWidth - 2 * (narrow ? 16 : 24));
    column->addWidget(grid(available));
    column->addStretch();
    return block;
}

QWidget *FeedShopDialog::grid(double width)
{
    const Tab tab = currentTab();
    QList<QWidget *> cards;
    if (tab == Tab::set) {
        for (const FeedShopSet &set : std::as_const(m_shop->sets))
            cards.append(setCard(set));
    } else {
        for (const FeedShopItem &item : itemsOf(*m_shop, *tabKind(tab)))
            cards.append(itemCard(item));
    }
    if (cards.isEmpty()) {
        auto *empty = shopMuted(QStringLiteral("Nothing here yet."), 13, QStringLiteral("shop-empty-tab"));
        empty->setAlignment(Qt::AlignHCenter);
        return empty;
    }
    const int columns = columnsFor(width, tab == Tab::set);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("shop-grid"));
    view->setProperty("columns", columns);
    auto *layout = new QGridLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(10);
    for (int c = 0; c < columns; ++c)
        layout->setColumnStretch(c, 1);
    for (int i = 0; i < cards.size(); ++i)
        layout->addWidget(cards.at(i), i / columns, i % columns);
    return view;
}

QWidget *FeedShopDialog::itemCard(const FeedShopItem &item)
{
    const QPointer<FeedShopDialog> self(this);
    const QString id = item.look.id;
    const bool idle = m_busy.isEmpty();
    const FeedShop &shop = *m_shop;
    auto idleAction = [idle](std::function<void()> action) { return idle ? action : std::function<void()>(); };
    const bool inSet = std::any_of(m_basket.cbegin(), m_basket.cend(), [&shop, &id](const QString &entry) {
        const FeedShopSet *set = shop.set(entry);
        return set && set->items.contains(id);
    });
    QWidget *action = nullptr;
    if (item.owned && item.worn) {
        action = new ShopButton(QStringLiteral("Wearing\nTake off"), QString(), idleAction([self, id] {
                                    if (self)
                                        self->wear(id, false);
                                }),
                                ShopPress::on);
    } else if (item.owned && item.kind == FeedDecorKind::tag && shop.maxTags >= 2
               && shop.wornTags().size() >= shop.maxTags) {
        action = new ShopButton(QStringLiteral("Take one off first"), QString(), {}, ShopPress::plain);
    } else if (!item.owned && item.priceCents == 0) {
        action = new ShopButton(m_busy == id ? QStringLiteral("Getting…") : QStringLiteral("Get it · Free"), QString(),
                                idleAction([self, id] {
                                    if (self)
                                        self->take(id);
                                }),
                                ShopPress::primary);
    } else if (!item.owned && inSet) {
        action = shopNote(QStringLiteral("In your set"), QString(), false);
    } else if (!item.owned && m_basket.contains(id)) {
        action = new ShopButton(QStringLiteral("In basket"), QString(), [self, id] {
            if (self)
                self->toggle(id);
        },
                                ShopPress::on);
    } else if (!item.owned) {
        action = new ShopButton(QStringLiteral("Add · ") + feedShopMoney(item.priceCents), QString(), [self, id] {
            if (self)
                self->toggle(id);
        },
                                ShopPress::plain);
    } else {
        action = new ShopButton(m_busy == id ? QStringLiteral("Putting on…") : QStringLiteral("Wear"), QString(),
                                idleAction([self, id] {
                                    if (self)
                                        self->wear(id, true);
                                }),
                                ShopPress::primary);
    }
    QList<QWidget *> badges;
    if (item.kind != FeedDecorKind::tag)
        badges.append(shopName(item.displayName()));
    if (item.animated)
        badges.append(new MovesBadge);
    const FeedLook look = item.look;
    const FeedDecorKind kind = item.kind;
    const bool tried = m_tried.contains(kind) && m_tried.value(kind).id == id;
    return shopCard(id, art(look, kind, false), kind == FeedDecorKind::tag ? 58 : 108,
                    [self, look, kind] {
                        if (self)
                            self->tryOn(look, kind);
                    },
                    QStringLiteral("See ") + item.displayName() + QStringLiteral(" on you"), badges, item.line, action,
                    item.worn, tried);
}

QWidget *FeedShopDialog::setCard(const FeedShopSet &set)
{
    const QPointer<FeedShopDialog> self(this);
    QList<QWidget *> pieces;
    for (const QString &id : set.items)
        if (const FeedShopItem *item = m_shop->item(id))
            pieces.append(art(item->look, item->kind, true));
    QWidget *artRow = feedWrapRow(pieces, 18, 14);
    const QString id = set.id;
    QWidget *action = nullptr;
    if (set.owned == u"all") {
        action = shopNote(QStringLiteral("Yours"), QString(), true);
    } else if (set.owned == u"some") {
        action = shopNote(QStringLiteral("You have a piece. Buy the others one by one."), QString(), false);
    } else if (m_basket.contains(id)) {
        action = new ShopButton(QStringLiteral("In basket"), QString(), [self, id] {
            if (self)
                self->toggle(id);
        },
                                ShopPress::on);
    } else {
        auto *button = new ShopButton(QStringLiteral("Add · ") + feedShopMoney(set.priceCents), QString(), [self, id] {
            if (self)
                self->toggle(id);
        },
                                      ShopPress::plain);
        action = button;
        if (set.fullCents > set.priceCents) {
            // The price before the discount follows the label, struck through.
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(0, 0, 14, 0);
            row->addStretch();
            auto *full = new StruckPrice(feedShopMoney(set.fullCents));
            full->setObjectName(QStringLiteral("shop-full-price"));
            row->addWidget(full);
        }
    }
    const FeedShopSet copy = set;
    return shopCard(id, artRow, 108,
                    [self, copy] {
                        if (self)
                            self->trySet(copy);
                    },
                    QStringLiteral("See the ") + set.name + QStringLiteral(" on you"), {shopName(set.name)}, set.line, action,
                    false, false);
}

QWidget *FeedShopDialog::basketBar()
{
    if (!m_shop || m_basket.isEmpty())
        return nullptr;
    const bool narrow = width() < 640;
    const int margin = narrow ? 16 : 24;
    class Bar : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.fillRect(QRect(0, 0, width(), 1), shopLine(this));
        }
    };
    auto *bar = new Bar;
    bar->setObjectName(QStringLiteral("shop-basket"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(margin, 12, margin, 12);
    column->setSpacing(8);
    const FeedShop &shop = *m_shop;
    QStringList names;
    for (const QString &id : std::as_const(m_basket)) {
        if (const FeedShopSet *set = shop.set(id))
            names.append(set->name);
        else if (const FeedShopItem *item = shop.item(id))
            names.append(item->displayName());
        else
            names.append(id);
    }
    const auto [count, cents] = feedBasketTotal(shop, m_basket);
    const QPointer<FeedShopDialog> self(this);
    const bool free = !shop.open && shop.canPay;
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (!m_confirming) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *icon = new DezIcon(kBasketGlyph, 18, IconFont::material);
        setFeedTone(icon, FeedTone::ink);
        line->addWidget(icon);
        auto *total = new DezText(QString(), TextStyle{13, 400});
        total->setObjectName(QStringLiteral("shop-basket-total"));
        total->setText(feedDecorationCount(count) + QStringLiteral(" · ") + feedShopMoney(cents));
        setFeedTone(total, FeedTone::ink);
        total->setWeight(700);
        line->addWidget(total, 1);
        column->addLayout(line);
        buttons->addWidget(new ShopButton(QStringLiteral("Empty"), QStringLiteral("shop-empty"), [self] {
            if (!self)
                return;
            self->m_basket.clear();
            self->m_confirming = false;
            self->redraw();
        },
                                          ShopPress::plain));
        buttons->addStretch();
        buttons->addWidget(new ShopButton(QStringLiteral("Continue"), QStringLiteral("shop-continue"),
                                          free ? std::function<void()>([self] {
                                              if (!self)
                                                  return;
                                              self->m_confirming = true;
                                              self->redraw();
                                          })
                                               : std::function<void()>(),
                                          ShopPress::primary));
    } else {
        column->addWidget(shopWords(feedShopMoney(cents) + QStringLiteral(" for ") + names.join(QStringLiteral(", "))
                                        + QStringLiteral(". ") + shop.terms,
                                    QStringLiteral("shop-confirm")));
        const bool idle = m_busy.isEmpty();
        buttons->addWidget(new ShopButton(QStringLiteral("Back"), QStringLiteral("shop-back"),
                                          idle ? std::function<void()>([self] {
                                              if (!self)
                                                  return;
                                              self->m_confirming = false;
                                              self->redraw();
                                          })
                                               : std::function<void()>(),
                                          ShopPress::plain));
        buttons->addStretch();
        const QString label = m_busy == u"pay" ? QStringLiteral("Starting the payment…")
                                               : QStringLiteral("Pay ") + feedShopMoney(cents) + QStringLiteral(" with KHQR");
        buttons->addWidget(new ShopButton(label, QStringLiteral("shop-pay"),
                                          idle && free ? std::function<void()>([self] {
                                              if (self)
                                                  self->pay();
                                          })
                                                       : std::function<void()>(),
                                          ShopPress::primary));
    }
    column->addLayout(buttons);
    if (shop.open)
        column->addWidget(shopMuted(QStringLiteral("Finish or let your unpaid payment expire before starting another."), 12.5,
                                    QStringLiteral("shop-open-wait")));
    return bar;
}

QCoro::Task<> showFeedShop(QWidget *context, QString alias, FeedShopDialog::OnWear onWear, bool owner, QString photo,
                           DezStore *store)
{
    auto *dialog = new FeedShopDialog(store, std::move(alias), owner, std::move(photo), std::move(onWear),
                                      context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await chatDialogClosed(dialog);
}

} // namespace dez

#include "moc_feed_shop_dialog.cpp"
