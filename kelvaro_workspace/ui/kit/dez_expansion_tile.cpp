/*
 * Builds a section that folds under its header, and a region whose left edge takes a drag to go
 * back. A header click, a controller's signal and a direct call all end in setExpanded(), which
 * records the state, shows or hides the body and tells listeners. A keyed tile also writes its
 * state to a store that hangs on the page, and the constructor reads that store before it falls
 * back on the options. The back region watches the application's mouse events and turns a press in
 * its strip into dragStart(), dragUpdate() and dragEnd().
 */
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {
const QString kExpandedKey = QStringLiteral("expanded");
const QString kSectionStoreName = QStringLiteral("kit-section-store");
}

std::optional<bool> KitSectionStore::expanded(const QString &key) const
{
    // An absent key gives nullopt, which is not the same as a stored false: a section closed by
    // hand stays closed even where its options say it starts open.
    const auto found = m_expanded.constFind(key);
    if (found == m_expanded.cend())
        return std::nullopt;
    return *found;
}

void KitSectionStore::setExpanded(const QString &key, bool expanded)
{
    m_expanded.insert(key, expanded);
}

KitSectionStore *kitSectionStore(QObject *page)
{
    Q_ASSERT(page);
    // The lookup goes by type and object name among the page's direct children, so a store deeper
    // in the tree is not taken for this page's. It depends on the name set below; without it each
    // call would make a further store.
    if (auto *found = page->findChild<KitSectionStore *>(kSectionStoreName, Qt::FindDirectChildrenOnly))
        return found;
    auto *store = new KitSectionStore(page);
    store->setObjectName(kSectionStoreName);
    return store;
}

DezExpansionTile::Options DezExpansionTile::keyed(QObject *page, QString key, bool initiallyExpanded)
{
    Options options;
    options.key = std::move(key);
    options.page = page;
    options.initiallyExpanded = initiallyExpanded;
    return options;
}

DezExpansionTile::DezExpansionTile(QWidget *title, QWidget *subtitle, QList<QWidget *> children, Options options, QWidget *parent)
    : QWidget(parent)
    , m_key(options.key)
{
    Q_ASSERT(m_key.isEmpty() || options.page);
    if (!m_key.isEmpty() && options.page)
        m_sections = kitSectionStore(options.page);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("expansion-header"));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setMinimumHeight(options.dense ? 50 : 56);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(options.headerInsets.value_or(QMargins(16, 0, 16, 0)));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (title)
        texts->addWidget(title);
    if (subtitle)
        texts->addWidget(subtitle);
    headerRow->addLayout(texts, 1);
    m_chevron = new DezIcon(0xE06D, 18);  // chevron-down
    m_chevron->setMuted(true);
    headerRow->addWidget(m_chevron);
    m_header->installEventFilter(this);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(options.childrenInsets.value_or(QMargins(16, 0, 16, 12)));
    for (QWidget *child : children)
        bodyColumn->addWidget(child);
    column->addWidget(m_body);

    if (options.controller)
        connect(options.controller, &DezExpansionController::expandRequested, this, &DezExpansionTile::setExpanded);
    if (!m_tileStore.contains(kExpandedKey)) {
        // A kept state beats the options: kept false with initiallyExpanded true gives false, and
        // the body is hidden. The starting state is not written to the section store; the first
        // change in setExpanded() does that.
        const std::optional<bool> kept = m_sections ? m_sections->expanded(m_key) : std::nullopt;
        m_tileStore.insert(kExpandedKey, kept.value_or(options.initiallyExpanded));
    }
    // An open body shows with the tile: shown here, it would be styled and laid out before the
    // tile is placed, then all over again in its place.
    if (!isExpanded())
        m_body->hide();
    m_chevron->setCodePoint(isExpanded() ? 0xE070 : 0xE06D);
}

bool DezExpansionTile::isExpanded() const
{
    return m_tileStore.value(kExpandedKey).toBool();
}

void DezExpansionTile::setExpanded(bool expanded)
{
    // A repeated request ends here, so expansionChanged tells of real changes only. The state is
    // stored before the signal goes out, so a slot that asks isExpanded() gets the new value.
    if (expanded == isExpanded())
        return;
    m_tileStore.insert(kExpandedKey, expanded);
    if (m_sections)
        m_sections->setExpanded(m_key, expanded);
    m_body->setVisible(expanded);
    m_chevron->setCodePoint(expanded ? 0xE070 : 0xE06D);  // chevron-up when open
    Q_EMIT expansionChanged(expanded);
}

bool DezExpansionTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()))
            setExpanded(!isExpanded());
    }
    return QWidget::eventFilter(watched, event);
}

EdgeBackRegion::EdgeBackRegion(std::function<void()> onBack, QWidget *child, bool enabled, QWidget *parent)
    : QWidget(parent)
    , m_onBack(std::move(onBack))
    , m_child(child)
    , m_enabled(enabled)
{
    if (child)
        child->setParent(this);
    // Presses anywhere below the region are watched, never taken, until a drag is claimed.
    qApp->installEventFilter(this);
}

void EdgeBackRegion::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

void EdgeBackRegion::dragStart()
{
    m_tracking = true;
    m_distance = 0;
}

void EdgeBackRegion::dragUpdate(double dx)
{
    // Steps are signed, so moving back to the left takes distance away: 100 and then -30 leave 70,
    // too little for kBackDistance.
    if (m_tracking)
        m_distance += dx;
}

void EdgeBackRegion::dragEnd()
{
    // The limit itself is not enough: exactly 80 does not go back. Tracking ends before m_onBack
    // runs, so the callback finds no drag in progress.
    const bool goBack = m_tracking && m_distance > kBackDistance;
    m_tracking = false;
    if (goBack && m_onBack)
        m_onBack();
}

void EdgeBackRegion::dragCancel()
{
    m_tracking = false;
}

bool EdgeBackRegion::eventFilter(QObject *watched, QEvent *event)
{
    auto *target = qobject_cast<QWidget *>(watched);
    if (!m_enabled || !target || (target != this && !isAncestorOf(target)))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF at = mapFromGlobal(mouse->globalPosition());
        m_pressInStrip = mouse->button() == Qt::LeftButton && at.x() >= 0 && at.x() < kStripWidth;
        m_claimed = false;
        m_pressAt = m_lastAt = at;
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressInStrip)
            break;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF at = mapFromGlobal(mouse->globalPosition());
        if (!m_claimed) {
            // With a start distance of 10, a move of (4, 12) or (12, 12) is left to the child and
            // one of (12, 5) is claimed. The claim looks at the size of x alone, so a leftward
            // drag is claimed too and adds up to a negative distance.
            const QPointF moved = at - m_pressAt;
            // The strip claims horizontal drags only; a vertical one stays with the child.
            if (std::abs(moved.y()) > QApplication::startDragDistance() && std::abs(moved.y()) >= std::abs(moved.x())) {
                m_pressInStrip = false;
                break;
            }
            if (std::abs(moved.x()) > QApplication::startDragDistance()) {
                m_claimed = true;
                dragStart();
                // The first step counts from the press: pressed at 10 and claimed at 22, the drag
                // starts with 12, and once the pointer reaches 95 it has 85.
                dragUpdate(at.x() - m_pressAt.x());
                m_lastAt = at;
            }
            break;
        }
        dragUpdate(at.x() - m_lastAt.x());
        m_lastAt = at;
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The release of a claimed drag is kept from the child. The flags are cleared before
        // dragEnd(), because that may run the callback.
        if (m_claimed) {
            m_claimed = false;
            m_pressInStrip = false;
            dragEnd();
            return true;
        }
        m_pressInStrip = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dez

#include "moc_dez_expansion_tile.cpp"
