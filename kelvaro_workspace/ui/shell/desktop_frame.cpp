/*
 * Lays out the desktop workspace by explicit geometry: top strip, sidebar, centred pages, an
 * optional studio pane with its divider, a scrim and the chat layer. Changes of state go through
 * relayout(), which hands fresh inputs to the scope, header and sidebar and ends in place(), where
 * rectangles and stacking are set. Divider drags and sidebar width changes call place() directly,
 * as they alter none of those inputs. Sidebar and studio preferences live in the store, while
 * focus mode, the open drawer and a running drag live in the frame. The strip can move out of the
 * frame onto the window's caption, and m_pinned tells which of the two holds it.
 */
#include "kelvaro_workspace/ui/shell/desktop_frame.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/shell/desktop_chrome.h"
#include "kelvaro_workspace/ui/shell/desktop_sidebar.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace dez {

namespace {

// Widest the pages get outside the terminal; place() centres them in what is left over.
constexpr int kPageAreaLimit = 1480;
// Least row width, in pixels, at which the terminal and the studio pane are put side by side.
constexpr int kStudioRoom = 760;

const QStringList &shortLabels()
{
    static const QStringList labels{
        QStringLiteral("Home"),     QStringLiteral("Trade"),    QStringLiteral("History"),
        QStringLiteral("Stats"),    QStringLiteral("Trade Manager"), QStringLiteral("Terminal"),
        QStringLiteral("Research"), QStringLiteral("More"),
    };
    return labels;
}

// The strip the header lies in: 40 px, the surface colour and a bottom border.
class TopStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DezTheme &theme = dezThemeOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.surface());
        painter.fillRect(QRect(0, height() - 1, width(), 1), theme.outlineColour());
    }
};

// Darkens what lies under the open drawer. The press handler doesn't call the base class, so the
// event stays accepted and a tap that closes the drawer doesn't also reach the page below.
class Scrim : public QWidget {
public:
    Scrim(std::function<void()> tap, QWidget *parent) : QWidget(parent), m_tap(std::move(tap))
    {
        setObjectName(QStringLiteral("desktop-sidebar-scrim"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(0.4 * 255)));
    }
    void mousePressEvent(QMouseEvent *) override
    {
        if (m_tap)
            m_tap();
    }

private:
    std::function<void()> m_tap;
};

// The studio pane's divider: a grip; a horizontal drag resizes the pane.
class StudioDivider : public QWidget {
public:
    // Holds a bare frame pointer, which is sound because the frame is also the parent and so
    // outlives the divider's event handlers.
    explicit StudioDivider(DesktopShellFrame *frame) : QWidget(frame), m_frame(frame)
    {
        setObjectName(QStringLiteral("terminal-studio-divider"));
        setCursor(Qt::SplitHCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dezThemeOf(this).outlineColour());
        painter.drawRoundedRect(QRectF((width() - 3) / 2.0, (height() - 44) / 2.0, 3, 44), 2, 2);
    }
    // Global coordinates are needed: each drag step moves the divider itself, so a position
    // relative to it would shift under a still pointer.
    void mousePressEvent(QMouseEvent *event) override { m_lastX = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double x = event->globalPosition().x();
        const double dx = x - m_lastX;
        // Each move reports only the step since the last one; dragStudio() adds it to the pane
        // width last laid out.
        m_lastX = x;
        if (dx != 0)
            m_frame->dragStudio(dx);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_frame->endStudioDrag(); }

private:
    DesktopShellFrame *m_frame;
    double m_lastX = 0;
};

// Both arguments are taken by value so that they live in the coroutine while it waits. The target
// is a QPointer because the frame may be destroyed while the dialog is open.
QCoro::Task<> refocusAfter(QCoro::Task<> dialog, QPointer<QWidget> target)
{
    co_await std::move(dialog);
    if (!target || !target->isVisible())
        co_return;
    // Focus is taken back only when no visible widget of this window has it, so a page opened from
    // the dialog that has focused a field keeps it.
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !focused->isVisible() || focused->window() != target->window())
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace

TerminalStudioPane::TerminalStudioPane(QWidget *child, double radius, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_radius(radius)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (child)
        column->addWidget(child);
}

void TerminalStudioPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, dezThemeOf(this).surface());
}

// The mask is in widget coordinates, so it is rebuilt at each size. It also clips the child, which
// the rounded fill in paintEvent() can't do. With radius 0, as place() passes, the mask is cleared
// and the pane stays rectangular.
void TerminalStudioPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_radius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

DesktopShellFrame::DesktopShellFrame(OriginalDezShell *shell, QWidget *pages, QWidget *botPanel, QWidget *parent)
    : QWidget(parent)
    , m_shell(shell)
    , m_pages(pages)
{
    setObjectName(QStringLiteral("desktop-shell-frame"));
    setFocusPolicy(Qt::StrongFocus);
    m_scope = DesktopWorkspaceScope::install(this);
    m_sidebar = new DesktopSidebar(this);
    // Lets the pages follow the sidebar's current width as it changes, without renewing any
    // inputs.
    connect(m_sidebar, &DesktopSidebar::widthChanged, this, &DesktopShellFrame::place);
    m_pages->setParent(this);
    m_divider = new StudioDivider(this);
    m_divider->hide();
    m_scrim = new Scrim([this] { closeOverlaid(); }, this);
    m_scrim->hide();

    m_strip = new TopStrip(this);
    m_strip->setObjectName(QStringLiteral("desktop-top-strip"));
    auto *stripRow = new QVBoxLayout(m_strip);
    // The one pixel left free at the bottom is where TopStrip paints its border; without it the
    // header would cover the line.
    stripRow->setContentsMargins(0, 0, 0, 1);
    m_header = new DesktopWorkspaceHeader(shell->activity(), botPanel, m_strip);
    stripRow->addWidget(m_header);
    m_chatLayer = new ChatDesktopLayer(this);
    // Read before the first relayout(), so that followTheme() finds no change there and installs
    // nothing.
    m_dark = shell->store()->dark();

    QPointer<DesktopShellFrame> self(this);
    if (const auto &watch = desktopWindowChrome().watchCustom) {
        watch(this, [self] {
            if (self) {
                self->placeStrip();
                self->place();
            }
        });
    }
    // Has to come last: it uses the scope, sidebar, header, strip, divider, scrim and chat layer
    // made above.
    relayout();
}

DesktopShellFrame::~DesktopShellFrame()
{
    // The strip over the caption belongs to the window frame's layer: it goes with the shell.
    if (m_pinned)
        delete m_strip.data();
}

// Tab 5 is the sixth entry of shortLabels(), "Terminal". With an extra page open the answer is
// false even if tab 5 is still the selected one.
bool DesktopShellFrame::terminalShown() const
{
    return !m_shell->extraPath() && m_shell->tab() == 5;
}

bool DesktopShellFrame::focusAllowed() const
{
    return terminalShown() || m_shell->extraPath() == std::optional<QString>(QStringLiteral("/app/order-flow"));
}

// True only without a desktop pointer and below 1000 px: 999 is compact, 1000 is not. The sidebar
// then becomes a drawer that lies over the pages instead of pushing them aside.
bool DesktopShellFrame::compact() const
{
    return !desktopPointer() && width() < 1000;
}

// A compact frame goes by its own drawer flag and ignores the stored preference. Otherwise the
// store is asked with terminalShown(), the same argument toggleSidebar() writes with, so a toggle
// flips the value read here.
bool DesktopShellFrame::collapsed() const
{
    if (compact())
        return !m_drawerOpen;
    return m_shell->store()->desktopSidebarCollapsed(terminalShown());
}

bool DesktopShellFrame::scrim() const
{
    return compact() && !collapsed() && !focusActive();
}

bool DesktopShellFrame::studioVisible() const
{
    return terminalShown() && m_shell->store()->desktopTerminalStudioVisible();
}

// The width the sidebar settles at, unlike currentWidth() which place() uses. A compact frame
// counts the collapsed width even with the drawer open, since the drawer takes no room from the
// pages.
int DesktopShellFrame::sidebarWidth() const
{
    if (focusActive())
        return 0;
    return collapsed() || compact() ? DesktopSidebar::kCollapsedWidth : DesktopSidebar::kExpandedWidth;
}

bool DesktopShellFrame::studioOffered() const
{
    return terminalShown() && width() - sidebarWidth() >= kStudioRoom;
}

// A running drag's share wins over the stored one. The pane gets at least 340 px and leaves 420
// for the pages and divider: in a row of 1200 a share of 0.4 gives 480, within 340 to 780. The
// inner max keeps the upper limit from falling below 340 in rows under 760, as std::clamp needs
// ordered limits.
int DesktopShellFrame::studioPaneWidth(int rowWidth) const
{
    const double share = m_dragShare.value_or(m_shell->store()->desktopTerminalStudioShare());
    return std::clamp(int(std::lround(share * rowWidth)), 340, std::max(340, rowWidth - 420));
}

void DesktopShellFrame::toggleFocus()
{
    if (!focusAllowed())
        return;
    m_focusMode = !m_focusMode;
    relayout();
}

void DesktopShellFrame::toggleSidebar()
{
    if (compact()) {
        m_drawerOpen = !m_drawerOpen;
        relayout();
        return;
    }
    // Stored at once; the store's notice lays the frame out again.
    m_shell->store()->setDesktopSidebarCollapsed(!collapsed(), terminalShown());
}

// Passes only the visibility, with no share; endStudioDrag() does the reverse.
void DesktopShellFrame::toggleStudio()
{
    DezStore *store = m_shell->store();
    store->setDesktopTerminalStudio(std::nullopt, !store->desktopTerminalStudioVisible());
}

void DesktopShellFrame::openJump()
{
    QPointer<OriginalDezShell> shell(m_shell);
    auto open = [shell](const QString &title, const QString &path) {
        if (shell)
            shell->openDesktop(title, path);
    };
    auto select = [shell](int tab) {
        if (shell)
            shell->select(tab);
    };
    runThenRefocus(showDesktopJump(this, open, select, m_shell->store()));
}

void DesktopShellFrame::runThenRefocus(QCoro::Task<> dialog)
{
    // The dialog completes when it closes; nothing else waits for it.
    startDetached(refocusAfter(std::move(dialog), QPointer<QWidget>(this)));
}

// Does nothing unless a compact drawer is open, so the sidebar's callbacks can call it before each
// navigation.
void DesktopShellFrame::closeOverlaid()
{
    if (compact() && m_drawerOpen) {
        m_drawerOpen = false;
        relayout();
    }
}

// The pane is at the right, so a step to the left widens it: from 480 in a row of 1200, dx -60
// gives 540 / 1200 = 0.45. Both widths come from the last place(), which runs again here so that
// the next step starts from the width on screen, even where the pixel limits overrode the share.
void DesktopShellFrame::dragStudio(double dx)
{
    // Without a row laid out yet there is nothing to divide by.
    if (m_lastRowWidth <= 0)
        return;
    m_dragShare = std::clamp((m_lastPaneWidth - dx) / m_lastRowWidth, 0.25, 0.65);
    place();
}

void DesktopShellFrame::endStudioDrag()
{
    if (!m_dragShare)
        return; // released without moving: nothing to keep
    const double share = *m_dragShare;
    // Cleared before the store is written, so a layout set off by that write already reads the
    // stored share and not the drag's.
    m_dragShare.reset();
    m_shell->store()->setDesktopTerminalStudio(share, std::nullopt);
}

// Built anew for each key press, so the bindings match the page and mode of that moment. The
// actions hold QPointers, as one may close or replace what it acts on.
DesktopShortcuts DesktopShellFrame::shortcuts()
{
    QPointer<OriginalDezShell> shell(m_shell);
    DesktopShortcuts map = desktopNavigationShortcuts([shell](int tab) {
        if (shell)
            shell->select(tab);
    });
    QPointer<DesktopShellFrame> self(this);
    // Binds a key under both Control and Meta, so either modifier works whichever way the platform
    // maps them. An entry already in the map under the same combination is replaced.
    auto bind = [&map](Qt::KeyboardModifiers extra, Qt::Key key, std::function<void()> action) {
        map.insert(QKeyCombination(Qt::ControlModifier | extra, key).toCombined(), action);
        map.insert(QKeyCombination(Qt::MetaModifier | extra, key).toCombined(), action);
    };
    bind({}, Qt::Key_B, [self] {
        if (self)
            self->toggleSidebar();
    });
    bind({}, Qt::Key_K, [self] {
        if (self)
            self->openJump();
    });
    auto focus = [self] {
        if (self)
            self->toggleFocus();
    };
    if (focusAllowed())
        bind(Qt::ShiftModifier, Qt::Key_F, focus);
    // Added only in focus mode, so that at other times this adds no claim on Escape.
    if (focusActive())
        map.insert(QKeyCombination(Qt::Key_Escape).toCombined(), focus);
    if (terminalShown()) {
        bind(Qt::ShiftModifier, Qt::Key_O, [self] {
            if (self)
                self->toggleStudio();
        });
    }
    return map;
}

void DesktopShellFrame::keyPressEvent(QKeyEvent *event)
{
    // A held key repeats its binding: each repeat acts as a press does.
    // Only the digits of the main row select tabs; the keypad's are left to the pages.
    if (event->modifiers() & Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The lookup is exact: an extra modifier gives another number and finds nothing, so the key
    // goes on to the base class.
    const int combined = QKeyCombination(event->modifiers(), Qt::Key(event->key())).toCombined();
    const DesktopShortcuts map = shortcuts();
    const auto found = map.constFind(combined);
    if (found == map.constEnd()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    found.value()();
}

void DesktopShellFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show takes focus, which the shortcuts need to reach keyPressEvent(). Later
    // shows leave the focus alone.
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus(Qt::OtherFocusReason);
    }
    // The strip can't be pinned while the frame is hidden, as during construction, and hideEvent()
    // hides a pinned one. Both are made good here, before place() reads m_pinned.
    placeStrip();
    place();
}

void DesktopShellFrame::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Over the caption the strip shows only while the shell does.
    if (m_pinned && m_strip)
        m_strip->hide();
}

void DesktopShellFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A full relayout and not just place(): the width decides compact() and studioOffered(), which
    // feed the sidebar's and the scope's inputs.
    relayout();
}

void DesktopShellFrame::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), dezThemeOf(this).surface());
}

// Returns early when the brightness is unchanged, so the frequent calls from relayout() don't
// install a theme each time. A pinned strip is outside the shell's widget tree and gets the theme
// separately.
void DesktopShellFrame::followTheme()
{
    const bool dark = m_shell->store()->dark();
    if (dark == m_dark)
        return;
    m_dark = dark;
    const DezTheme &theme = dezTheme(dark, desktopPointer(), runningPlatform());
    installDezTheme(m_shell, theme);
    if (m_pinned && m_strip)
        installDezTheme(m_strip, theme);
}

// Moves the strip between the frame and the caption. Callers run place() afterwards, because
// m_pinned decides whether the pages start below the strip or at the top.
void DesktopShellFrame::placeStrip()
{
    if (!m_strip)
        return;
    const bool custom = desktopCustomCaption();
    if (custom && !m_pinned && isVisible()) {
        const auto &pin = desktopWindowChrome().pinOverCaption;
        // The strip leaves the shell's scopes: it takes the theme, the chat controller and the
        // shell's page switch along (the Bot switch opens its Bot's screen through it).
        installDezTheme(m_strip, dezThemeOf(this));
        ChatScope::install(m_strip, ChatScope::read(this));
        const QPointer<OriginalDezShell> shell(m_shell);
        WorkspaceNavigation::install(m_strip, [shell](const QString &title, const QString &path) {
            if (shell)
                shell->openDesktop(title, path);
        });
        // If there is no hook or it returns false, the strip stays in the frame and the next call
        // tries again.
        if (pin && pin(this, m_strip))
            m_pinned = true;
    } else if (!custom && m_pinned) {
        // Changing the parent hides a widget; the place() that follows shows the strip again
        // unless focus mode is on.
        m_strip->setParent(this);
        m_pinned = false;
    }
    if (m_pinned)
        m_strip->setVisible(isVisible()); // shown from the start, in focus mode too
}

// Renews everything derived from the shell and the store, then places it. The callbacks hold
// QPointers to frame and shell, since the widgets that keep them may call after either has gone.
void DesktopShellFrame::relayout()
{
    followTheme();
    OriginalDezShell *shell = m_shell;
    DezStore *store = shell->store();
    QPointer<DesktopShellFrame> self(this);
    QPointer<OriginalDezShell> guard(shell);

    // Left empty when the row is too narrow or the terminal isn't shown, so the scope receives no
    // toggle to offer.
    std::function<void()> studioToggle;
    if (studioOffered()) {
        studioToggle = [self] {
            if (self)
                self->toggleStudio();
        };
    }
    m_scope->update(focusActive(), [self] {
        if (self)
            self->toggleFocus();
    }, studioToggle, studioVisible());

    DesktopHeaderInputs header;
    header.title = shell->extraPath() ? shell->extraTitle() : dezShellTabTitle(shell->tab());
    // Only the path part is compared, so "/app/feed?x=1" counts as the feed too.
    const bool feed = shell->extraPath() && QUrl(*shell->extraPath()).path() == u"/app/feed";
    // The start is tab 0 with no history and no extra page: there is nothing to go back to, so the
    // header gets no back action.
    const bool start = shell->history().isEmpty() && !shell->extraPath() && shell->tab() == 0;
    if (!feed && !start) {
        header.onBack = [guard] {
            if (guard)
                guard->backPage();
        };
    }
    header.onJump = [self] {
        if (self)
            self->openJump();
    };
    if (!terminalShown()) {
        header.onOpenTerminal = [guard] {
            if (guard)
                guard->select(5);
        };
    }
    header.onNotifications = [guard] {
        if (guard)
            guard->openDesktop(QStringLiteral("Notifications"), QStringLiteral("/app/notifications"));
    };
    header.onMenu = [guard] {
        if (guard)
            guard->openMenu();
    };
    m_header->setInputs(std::move(header));

    DesktopSidebarInputs side;
    side.store = store;
    side.tab = shell->tab();
    side.select = [self, guard](int tab) {
        if (self)
            self->closeOverlaid();
        if (guard)
            guard->select(tab);
    };
    side.labels = shortLabels();
    side.extraPath = shell->extraPath();
    side.open = [self, guard](const QString &title, const QString &path) {
        if (self)
            self->closeOverlaid();
        if (guard)
            guard->openDesktop(title, path);
    };
    side.collapsed = collapsed();
    side.toggle = [self] {
        if (self)
            self->toggleSidebar();
    };
    m_sidebar->setInputs(std::move(side));

    // The pane lives only beside the terminal; another account builds it afresh.
    const bool wantStudio = studioVisible();
    // Hidden at once because deleteLater() waits for the event loop, and deferred because this may
    // run from a handler inside the pane. With the pointer cleared, place() below can build the
    // new account's pane in the same pass.
    if (m_studio && (!wantStudio || m_studioAccount != store->accountId())) {
        m_studio->hide();
        m_studio->deleteLater();
        m_studio = nullptr;
    }
    placeStrip();
    place();
}

// Sets all geometry from the current size and state. It can run at each step of a drag or width
// change, so it renews no inputs; the studio pane is built here only when first needed.
void DesktopShellFrame::place()
{
    const int w = width();
    const int h = height();
    const bool focus = focusActive();
    const bool isCompact = compact();
    // In focus mode the strip is hidden, and a pinned one lies outside the frame; in both cases
    // the body starts at 0.
    const bool inlineStrip = !m_pinned && !focus;
    if (m_strip && !m_pinned) {
        m_strip->setVisible(inlineStrip);
        m_strip->setGeometry(0, 0, w, kTopStrip);
    }
    const int top = inlineStrip ? kTopStrip : 0;
    const int bodyHeight = std::max(0, h - top);

    // The slot is the width kept free of pages. When compact it stays at the collapsed width while
    // the sidebar below may be wider and overlap them.
    const int slot = isCompact ? (focus ? 0 : DesktopSidebar::kCollapsedWidth) : (focus ? 0 : m_sidebar->currentWidth());
    m_sidebar->setVisible(!focus);
    m_sidebar->setGeometry(0, top, isCompact ? m_sidebar->currentWidth() : slot, bodyHeight);

    const int room = std::max(0, w - slot);
    const int area = terminalShown() ? room : std::min(room, kPageAreaLimit);
    // With a width of 1800 and a slot of 200, room is 1600, area 1480 and left 200 + 60 = 260. The
    // terminal takes the whole room, so its left equals the slot.
    const int left = slot + (room - area) / 2;

    int pagesWidth = area;
    // The preference alone isn't enough: in a row under 760 px the pane is only hidden, and comes
    // back with its content when the row widens.
    const bool studio = studioVisible() && area >= kStudioRoom;
    if (studio) {
        if (!m_studio) {
            QWidget *content = m_shell->studioContent(this);
            m_studio = new TerminalStudioPane(content, 0, this);
            m_studioAccount = m_shell->store()->accountId();
            m_studio->setObjectName(QStringLiteral("terminal-studio-") + m_studioAccount);
        }
        const int pane = studioPaneWidth(area);
        // Kept for dragStudio(), which turns pixel steps into a share of this row.
        m_lastPaneWidth = pane;
        m_lastRowWidth = area;
        pagesWidth = area - pane - kDivider;
        m_divider->setGeometry(left + pagesWidth, top, kDivider, bodyHeight);
        m_studio->setGeometry(left + pagesWidth + kDivider, top, pane, bodyHeight);
        m_divider->show();
        m_studio->show();
    } else {
        m_divider->hide();
        if (m_studio)
            m_studio->hide();
    }
    m_pages->setGeometry(left, top, pagesWidth, bodyHeight);

    const bool showScrim = scrim();
    m_scrim->setVisible(showScrim);
    if (showScrim) {
        m_scrim->setGeometry(0, top, w, bodyHeight);
        // The order of the raise() calls sets the stacking: scrim over the pages, then the drawer
        // over the scrim so it can still be clicked, then the strip and the chat layer.
        m_scrim->raise();
    }
    if (isCompact)
        m_sidebar->raise();
    if (m_strip && !m_pinned)
        m_strip->raise();
    // Chat lies over the whole page area, above the drawer and its scrim.
    m_chatLayer->setGeometry(slot, top, room, bodyHeight);
    m_chatLayer->raise();
}

} // namespace dez

#include "moc_desktop_frame.cpp"
