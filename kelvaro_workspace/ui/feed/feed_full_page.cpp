#include "kelvaro_workspace/ui/feed/feed_full_page.h"

#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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

// Keeps a window over the workspace out of the way of pages pushed above the place it was
// opened from: hidden while the stack is deeper than it was then, open again once it is not.
class FeedWindowAside : public QObject {
    Q_OBJECT
public:
    FeedWindowAside(QDialog *dialog, DezPageStack *stack)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_stack(stack)
        , m_depth(stack->depth())
    {
        setObjectName(QStringLiteral("feed-window-aside"));
        stack->installEventFilter(this);
        connect(stack, &DezPageStack::routePopped, this, [this] { QTimer::singleShot(0, this, [this] { follow(); }); });
    }
    void dismiss()
    {
        m_aside = false;
        if (m_dialog)
            m_dialog->reject();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A pushed page's frame is a new child of the stack.
        if (watched == m_stack && event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] { follow(); });
        return false;
    }

private:
    void follow()
    {
        if (!m_dialog || !m_stack)
            return;
        const bool covered = m_stack->depth() > m_depth;
        if (covered && m_dialog->isVisible()) {
            m_aside = true;
            m_dialog->hide();
        } else if (!covered && m_aside) {
            m_aside = false;
            m_dialog->open();
        }
    }

    QPointer<QDialog> m_dialog;
    QPointer<DezPageStack> m_stack;
    int m_depth;
    bool m_aside = false;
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

QDialog *feedWorkspaceWindow(QWidget *context)
{
    DezPageStack *root = context ? DezPageStack::rootOf(context) : nullptr;
    QWidget *host = context ? context->window() : nullptr;
    // The page of the stack that holds the context: a page is the child of a frame of the stack.
    // A window is never a child of a frame, so a context inside an earlier window finds the page
    // under that window.
    for (QWidget *at = root ? context : nullptr; at && at != root; at = at->parentWidget()) {
        QWidget *above = at->parentWidget();
        if (above && above->parentWidget() == root) {
            host = at;
            break;
        }
    }
    auto *dialog = new QDialog(host);
    dialog->setModal(true);
    if (root)
        new FeedWindowAside(dialog, root);
    return dialog;
}

void closeFeedWorkspaceWindows(DezPageStack *stack)
{
    if (!stack)
        return;
    // Latest first, so a window never comes back over one that is going.
    QList<FeedWindowAside *> asides = stack->findChildren<FeedWindowAside *>();
    std::reverse(asides.begin(), asides.end());
    for (const QPointer<FeedWindowAside> &aside : QList<QPointer<FeedWindowAside>>(asides.begin(), asides.end())) {
        if (aside)
            aside->dismiss();
    }
}

} // namespace dez

#include "feed_full_page.moc"
#include "moc_feed_full_page.cpp"
