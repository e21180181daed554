/*
 * Turns the state of one resource into widgets: content, content with a status line, a loading
 * skeleton, or a card with a retry button. ResourceViewLook::of makes that choice from the state
 * alone, and refresh() then reconciles the layout with it, keeping the built content where the
 * shown data is unchanged. The view holds a plain pointer to its resource and counts itself as a
 * viewer from setResource until it switches or is destroyed. DataStamp is separate: its owner
 * hands it a state, which it turns into a line of text.
 */
#include "kelvaro_workspace/ui/kit/resource_view.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kUpdatingIcon = 0xE145;
constexpr char32_t kRetryingIcon = 0xE08D;
constexpr char32_t kCloudIcon = 0xE088;

// These statuses withhold data that is already held; others, such as 504 or the 0 of a failure
// without an answer, leave it on view.
bool blocksData(const std::optional<ResourceError> &error)
{
    if (!error)
        return false;
    const int s = error->status;
    return s == 401 || s == 402 || s == 403 || s == 409;
}

// The small muted text button under saved data: an icon and the status text.
class StatusLine : public QAbstractButton {
public:
    StatusLine(char32_t icon, const QString &text, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Saved data remains visible while Dez retries in the background. Tap to refresh."));
        setObjectName(QStringLiteral("cached-read-status"));
    }
    QSize sizeHint() const override
    {
        // The width is left inset, icon, gap, text and right inset, so a text 100 wide gives 8 +
        // 12 + 6 + 100 + 8 = 134. paintEvent starts the text at 26, the sum of the first three,
        // and uses the same font; change these together or the text is cut off.
        const QFontMetrics m(font12());
        return QSize(8 + 12 + 6 + m.horizontalAdvance(text()) + 8, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = dezThemeOf(this).mutedColour();
        if (!isEnabled())
            c = withOpacity(c, 0.5);
        paintGlyph(p, QRectF(8, 0, 12, height()), m_icon, 12, c);
        p.setFont(font12());
        p.setPen(c);
        p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static QFont font12() { return TextStyle{12, 500}.font(); }
    char32_t m_icon;
};

} // namespace

// The order of the tests matters: usable data wins over loading, and loading wins over an error. A
// 402 over held data therefore shows the skeleton during a reload and the card once that load has
// ended.
ResourceViewLook ResourceViewLook::of(const ResourceState &state)
{
    ResourceViewLook look;
    if (state.data && !blocksData(state.error)) {
        // Loading is not looked at here, so a reload over fresh data shows no status line.
        if (!state.error && !state.stale) {
            look.kind = Kind::content;
            return look;
        }
        look.kind = Kind::contentWithStatus;
        // Stale data without an error counts as updating even before a load starts. With an error
        // it reads as retrying until loading is set.
        const bool updating = state.loading || (state.stale && !state.error);
        look.form = updating ? StatusForm::updating : StatusForm::retrying;
        // Only a JSON boolean true marks a saved view; a missing key or the string "true" does
        // not. The test of loadedAt also guards the dereference in the next statement, which runs
        // only when a time exists.
        const bool savedView = state.data->value(QStringLiteral("stale")) == QJsonValue(true) || !state.loadedAt;
        const QString label = savedView ? QStringLiteral("Saved view")
                                        : QStringLiteral("Updated ") + cambodiaClock(*state.loadedAt);
        look.statusText = label + (updating ? QStringLiteral(" · updating…") : QStringLiteral(" · retrying"));
        look.statusEnabled = !state.loading;
        return look;
    }
    if (state.loading) {
        look.kind = Kind::skeleton;
        return look;
    }
    look.kind = Kind::failed;
    // No data, no load and no error is the state of a resource not asked for yet, and also what
    // refresh() uses for a null resource. 401 and 409 get the general title below.
    if (!state.error)
        look.title = QStringLiteral("Your account view is next");
    else if (state.error->status == 402)
        look.title = QStringLiteral("Membership required");
    else if (state.error->status == 403)
        look.title = QStringLiteral("Account approval required");
    else
        look.title = QStringLiteral("This view could not be loaded");
    look.sentence = state.error ? state.error->sentence : QStringLiteral("Your connected account will appear here.");
    return look;
}

ResourceView::ResourceView(ViewedResource *resource, std::function<void()> retry, Builder builder, QWidget *parent)
    : ResourceView(resource, std::move(retry), std::move(builder), {}, parent)
{
}

ResourceView::ResourceView(ViewedResource *resource, std::function<void()> retry, QWidget *parent, PlacedBuilder builder)
    : ResourceView(resource, std::move(retry), {}, std::move(builder), parent)
{
}

// Both public constructors end here with one of the builders empty. The layout has to exist before
// setResource, which refreshes at once, so the builder can run before the constructor returns.
ResourceView::ResourceView(ViewedResource *resource, std::function<void()> retry, Builder builder, PlacedBuilder placed,
                           QWidget *parent)
    : QWidget(parent)
    , m_retry(std::move(retry))
    , m_builder(std::move(builder))
    , m_placedBuilder(std::move(placed))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    setResource(resource);
}

// The resource is called through a plain pointer, so it must still be alive here unless the view
// was switched away from it first.
ResourceView::~ResourceView()
{
    if (m_resource)
        m_resource->releaseView();
}

// Passing the current resource again leaves the viewer count alone and only refreshes. Null is
// allowed and shows the card of the empty state.
void ResourceView::setResource(ViewedResource *resource)
{
    if (resource != m_resource) {
        if (m_resource)
            m_resource->releaseView();
        m_resource = resource;
        if (m_resource)
            m_resource->retainView();
        // Forgetting what the content was built from forces a rebuild, even when the new resource
        // holds equal data.
        m_builtFrom.reset();
    }
    refresh();
}

// The widgets are deleted at once, not later, and the QPointers turn null with them; refresh()
// relies on that when it tests them afterwards. The status button goes with its row.
void ResourceView::clear()
{
    for (QPointer<QWidget> *w : {&m_content, &m_statusRow, &m_placeholder}) {
        if (*w) {
            m_layout->removeWidget(*w);
            delete w->data();
        }
    }
    m_builtFrom.reset();
}

// Narrows the remembered data so that the next refresh compares like with like: content built from
// {balance 10, checkedAt A} is remembered as {balance 10} under withoutCheckTime. Replacing one
// part by another does no such conversion, so the content is rebuilt if the two results differ.
// Nothing is refreshed here.
void ResourceView::setShownPart(ShownPart part)
{
    // Without a part the content was built from the whole data, which holds the part it shows.
    if (m_builtFrom && !m_shownPart && part && m_builtFrom->isObject())
        m_builtFrom = part(m_builtFrom->toObject());
    m_shownPart = std::move(part);
}

QJsonValue ResourceView::withoutCheckTime(const QJsonObject &data)
{
    QJsonObject shown = data;
    shown.remove(QStringLiteral("checkedAt"));
    return shown;
}

// Content and placeholder never stand together: either one is cleared before the other is made.
// The placeholder and the status row are made anew on each call, so a pointer from statusButton()
// or retryButton() must be fetched again after a refresh.
void ResourceView::refresh()
{
    const ResourceState state = m_resource ? m_resource->viewState() : ResourceState{};
    const ResourceViewLook look = ResourceViewLook::of(state);
    m_look = look;
    const bool showsContent = look.kind == ResourceViewLook::Kind::content || look.kind == ResourceViewLook::Kind::contentWithStatus;

    if (!showsContent || m_placeholder) {
        clear();
    }
    if (showsContent) {
        // The content is built again only when what it shows changed, so its own state survives refreshes.
        const QJsonValue shown = m_shownPart ? m_shownPart(*state.data) : QJsonValue(*state.data);
        // The content may also have been deleted elsewhere, which the QPointer reports as null and
        // which leads to a new build.
        if (!m_content || !m_builtFrom || *m_builtFrom != shown) {
            if (m_content) {
                m_layout->removeWidget(m_content);
                delete m_content.data();
            }
            // The builder gets the whole data though only the part is compared. Whatever it shows
            // from outside that part stays as it was until the part changes.
            m_content = m_placedBuilder ? m_placedBuilder(*state.data, this)
                        : m_builder       ? m_builder(*state.data)
                                          : new QWidget;
            m_builtFrom = shown;
            m_layout->insertWidget(0, m_content);
        }
        // Removed even when the look has no status, so the line vanishes once the data is fresh.
        if (m_statusRow) {
            m_layout->removeWidget(m_statusRow);
            delete m_statusRow.data();
        }
        if (look.kind == ResourceViewLook::Kind::contentWithStatus) {
            m_statusRow = new QWidget(this);
            auto *row = new QHBoxLayout(m_statusRow);
            row->setContentsMargins(0, 0, 0, 0);
            row->addStretch(1);
            auto *status = new StatusLine(look.form == ResourceViewLook::StatusForm::updating ? kUpdatingIcon : kRetryingIcon,
                                          look.statusText, m_statusRow);
            status->setEnabled(look.statusEnabled);
            connect(status, &QAbstractButton::clicked, this, [this] {
                if (m_retry)
                    m_retry();
            });
            row->addWidget(status);
            m_status = status;
            m_layout->addWidget(m_statusRow);
        }
    } else if (look.kind == ResourceViewLook::Kind::skeleton) {
        m_placeholder = new ReadViewSkeleton(false, this);
        m_layout->addWidget(m_placeholder);
    } else {
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        auto *icon = new DezIcon(kCloudIcon, 24);
        icon->setColour(argb(tone::accentBlue), true);
        v->addWidget(icon);
        auto *title = new DezText(look.title, TextRole::titleMedium);
        title->setObjectName(QStringLiteral("resource-title"));
        v->addWidget(title);
        auto *sentence = new DezText(look.sentence, TextRole::bodyMedium);
        sentence->setObjectName(QStringLiteral("resource-sentence"));
        v->addWidget(sentence);
        auto *retry = new QPushButton(QStringLiteral("Try again"));
        setKitButtonLook(retry, KitButtonLook::outlined);
        retry->setIcon(glyphIcon(kUpdatingIcon, 14, dezTone(this, argb(tone::accentBlue))));
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_retry)
                m_retry();
        });
        auto *buttonRow = new QHBoxLayout;
        buttonRow->addWidget(retry);
        buttonRow->addStretch(1);
        v->addLayout(buttonRow);
        m_retryButton = retry;
        auto *card = new GlassCard(column, this);
        card->setPadding(18);
        m_placeholder = card;
        m_layout->addWidget(card);
    }
    updateGeometry();
    // What took the place of the old content is shown with it, not a turn later.
    kitShowPlaced(this);
}

// Prefers the broker's check time, falls back to the load time, and leaves the time out when
// neither is usable. A checkedAt of 0 with a load at 07:05 gives "Loaded 07:05 · Account data is
// read only".
QString dataStampText(const ResourceState &state, bool brokerDates)
{
    QString text;
    const QJsonValue checked = state.data ? state.data->value(QStringLiteral("checkedAt")) : QJsonValue();
    // A missing or non-numeric value becomes 0, which the next test rejects along with negative
    // and non-finite numbers.
    const double checkedAt = checked.isDouble() ? checked.toDouble() : 0;
    if (std::isfinite(checkedAt) && checkedAt > 0) {
        const auto millis = qint64(std::trunc(checkedAt));
        text += QStringLiteral("Broker snapshot ") + cambodiaClock(QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC))
            + QStringLiteral(" · ");
    } else if (state.loadedAt) {
        text += QStringLiteral("Loaded ") + cambodiaClock(*state.loadedAt) + QStringLiteral(" · ");
    }
    text += brokerDates ? QStringLiteral("Broker dates · commission & swap included") : QStringLiteral("Account data is read only");
    // The error's status plays no part here, so the suffix also appears for errors that make
    // ResourceView hide the data.
    if (state.data && state.error)
        text += QStringLiteral(" · Saved snapshot");
    return text;
}

DataStamp::DataStamp(const ResourceState &state, bool brokerDates, QWidget *parent)
    : QWidget(parent)
    , m_brokerDates(brokerDates)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new DezText(QString(), TextRole::bodySmall);
    layout->addWidget(m_text);
    setState(state);
}

void DataStamp::setState(const ResourceState &state)
{
    m_text->setText(dataStampText(state, m_brokerDates));
}

QString DataStamp::text() const
{
    return m_text->text();
}

} // namespace dez

#include "moc_resource_view.cpp"
