#include "kelvaro_workspace/ui/social/trader_social.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dez {

namespace {

const QString kNotFollowedYet = QStringLiteral("Dez could not be reached. You do not follow this trader yet.");
const QString kStillFollowed = QStringLiteral("Dez could not be reached. You still follow this trader.");

} // namespace

BriefNotice *nearestSnackBar(QWidget *context)
{
    for (QWidget *at = context; at; at = at->parentWidget()) {
        if (auto *notice = at->findChild<BriefNotice *>(QLatin1String(kSnackBarName), Qt::FindDirectChildrenOnly))
            return notice;
    }
    return nullptr;
}

QCoro::Task<std::optional<QJsonObject>> setTraderFollowing(QWidget *context, DezStore *store, QString traderId,
                                                           bool follow)
{
    const QPointer<BriefNotice> snack(nearestSnackBar(context));
    QString sentence;
    try {
        auto setting = TraderFollows::of(store)->set(traderId, follow);
        co_return co_await std::move(setting);
    } catch (const DezApiError &error) {
        sentence = error.message();
    } catch (const std::exception &) {
        // Shown below with the sentence of what stayed as it was.
    }
    if (sentence.isEmpty())
        sentence = follow ? kNotFollowedYet : kStillFollowed;
    if (snack) {
        snack->hideNotice();
        snack->showNotice(QStringLiteral("follow"), sentence, 4000);
    }
    co_return std::nullopt;
}

FollowButton::FollowButton(DezStore *store, QString traderId, QString name, bool following, bool compact,
                           QWidget *parent)
    : QPushButton(parent)
    , m_store(store)
    , m_follows(TraderFollows::of(store))
    , m_traderId(std::move(traderId))
    , m_name(std::move(name))
    , m_following(following)
    , m_compact(compact)
{
    QFont font = TextStyle{compact ? 12.5 : 13.5, 700}.font();
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(compact ? QSize(84, 32) : QSize(104, 38));
    connect(m_follows, &TraderFollows::changed, this, &FollowButton::refresh);
    connect(this, &QPushButton::clicked, this, &FollowButton::tapped);
    refresh();
}

bool FollowButton::shownFollowing() const
{
    return m_follows ? m_follows->following(m_traderId, m_following) : m_following;
}

void FollowButton::refresh()
{
    const bool on = shownFollowing();
    setObjectName((on ? QStringLiteral("following-") : QStringLiteral("follow-")) + m_traderId);
    setText(on ? QStringLiteral("Following") : QStringLiteral("Follow"));
    setEnabled(m_follows && !m_follows->busy(m_traderId));
    const int side = m_compact ? 14 : 18;
    const int width = fontMetrics().horizontalAdvance(text()) + 2 * side;
    setMinimumWidth(std::max(m_compact ? 84 : 104, width));
    update();
}

void FollowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    if (!isEnabled())
        painter.setOpacity(0.55);
    if (shownFollowing()) {
        painter.setPen(QPen(feedColour(this, FeedTone::line), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
        painter.setPen(feedColour(this, FeedTone::ink));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFF2864ED));
        painter.drawRoundedRect(box, radius, radius);
        painter.setPen(Qt::white);
    }
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void FollowButton::tapped()
{
    if (shownFollowing())
        confirmUnfollow();
    else
        startDetached(change(QPointer<FollowButton>(this), true)); // the change shows its own failure
}

void FollowButton::confirmUnfollow()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("unfollow-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Unfollow ") + m_name + u'?');
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Unfollow ") + m_name + u'?', dialog);
    title->setFont(TextStyle{16, 700}.font());
    column->addWidget(title);
    auto *content = new QLabel(
        QStringLiteral("Their posts leave your Following tab. You can follow them again at any time."), dialog);
    content->setWordWrap(true);
    column->addWidget(content);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("unfollow-cancel"));
    QPushButton *unfollow = buttons->addButton(QStringLiteral("Unfollow"), QDialogButtonBox::AcceptRole);
    unfollow->setObjectName(QStringLiteral("unfollow-confirm"));
    unfollow->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    const QPointer<FollowButton> self(this);
    connect(dialog, &QDialog::accepted, this, [self] {
        if (self && self->isVisible())
            startDetached(change(self, false)); // the change shows its own failure
    });
    dialog->open();
}

QCoro::Task<> FollowButton::change(QPointer<FollowButton> self, bool follow)
{
    const QPointer<DezStore> store = self->m_store;
    if (!store)
        co_return;
    auto setting = setTraderFollowing(self, store, self->m_traderId, follow);
    const std::optional<QJsonObject> answer = co_await std::move(setting);
    if (self && answer && self->onChanged)
        self->onChanged(*answer);
}

TraderRelation::TraderRelation(bool following, bool followsYou, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("trader-relation"));
    setFont(TextStyle{10.5, 600}.font());
    setContentsMargins(6, 2, 6, 2);
    setRelation(following, followsYou);
}

void TraderRelation::setRelation(bool following, bool followsYou)
{
    setText(following ? QStringLiteral("Friends") : QStringLiteral("Follows you"));
    // A label without a parent would open as a window of its own.
    if (parentWidget() || !followsYou)
        setVisible(followsYou);
    const QColor muted = feedColour(this, FeedTone::muted);
    QColor back = feedColour(this, FeedTone::ink);
    back.setAlphaF(0.07);
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 5px; }")
                      .arg(muted.name(QColor::HexArgb), back.name(QColor::HexArgb)));
}

} // namespace dez

#include "moc_trader_social.cpp"
