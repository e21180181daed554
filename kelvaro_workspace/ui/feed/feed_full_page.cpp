#include "kelvaro_workspace/ui/feed/feed_full_page.h"

#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kFullCloseGlyph = 0xE5CD; // close

// The child in the middle, as wide as it may be up to the reading column.
QWidget *fullCentred(QWidget *child, const QString &name = QString())
{
    auto *host = new QWidget;
    if (!name.isEmpty())
        host->setObjectName(name);
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    child->setMaximumWidth(FeedFullPage::kColumn);
    child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
    row->addStretch(1);
    row->addWidget(child, 1000);
    row->addStretch(1);
    return host;
}

class FullDivider : public QWidget {
public:
    explicit FullDivider(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("feed-full-divider"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), dezThemeOf(this).outlineColour());
    }
};

} // namespace

FeedFullPage::FeedFullPage(Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_busy(parts.busy)
    , m_close(new FeedGlyphButton(kFullCloseGlyph, 20, QStringLiteral("Close")))
    , m_body(parts.body ? parts.body : new QWidget)
{
    setObjectName(QStringLiteral("feed-full-page"));
    setFocusPolicy(Qt::StrongFocus);
    m_close->setObjectName(QStringLiteral("feed-full-close"));
    m_close->setTone(FeedTone::ink);
    m_close->setEnabled(!m_busy);
    connect(m_close, &QAbstractButton::clicked, this, [this] { leave(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("feed-full-bar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 12, 6);
    barRow->setSpacing(8);
    barRow->addWidget(m_close);
    if (parts.titleView) {
        barRow->addWidget(parts.titleView, 1);
    } else {
        auto *title = new DezText(parts.title, TextStyle{17, 700});
        title->setObjectName(QStringLiteral("feed-full-title"));
        title->setFit(DezText::Fit::elide);
        title->setMinimumWidth(0);
        barRow->addWidget(title, 1);
    }
    if (parts.action)
        barRow->addWidget(parts.action);
    column->addWidget(fullCentred(bar));
    column->addWidget(new FullDivider);

    if (parts.scrolls) {
        auto *content = fullCentred(m_body);
        m_scroll = transparentScrollArea(content);
        m_scroll->setObjectName(QStringLiteral("feed-full-scroll"));
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(m_scroll, 1);
    } else {
        column->addWidget(m_body, 1);
    }
    if (parts.bottomBar) {
        column->addWidget(new FullDivider);
        column->addWidget(fullCentred(parts.bottomBar));
    }
}

void FeedFullPage::setBusy(bool busy)
{
    m_busy = busy;
    m_close->setEnabled(!busy);
}

bool FeedFullPage::leave()
{
    if (m_busy)
        return false;
    DezPageStack *stack = DezPageStack::of(this);
    // The page may be the body of the route's own page (a post page showing its thread).
    QWidget *top = stack ? stack->topPage() : nullptr;
    if (!top || (top != this && !top->isAncestorOf(this)))
        return false;
    return stack->pop();
}

void FeedFullPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), dezThemeOf(this).pageBackground);
}

void FeedFullPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        leave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedFullPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

QCoro::Task<QVariant> openFeedFull(QWidget *context, std::function<QWidget *()> builder)
{
    DezPageStack *stack = DezPageStack::rootOf(context);
    if (!stack)
        co_return QVariant();
    DezRoute route = workspaceFullRoute(context, std::move(builder));
    co_return co_await stack->push(std::move(route));
}

} // namespace dez

#include "moc_feed_full_page.cpp"
