/*
 * Frames a page with the workspace's chrome: an app bar, a sidebar or rail on desktop, and a
 * floating bottom bar on phones. plan() decides what is offered, rebuild() replaces the old chrome
 * with one made from that plan, and placeChildren() sets the geometry. A resize or a new parent
 * rebuilds only when planKey() differs from the key of the last build; a busy change or the
 * navigation's signal rebuilds directly. The body, account picker and action widgets are reused,
 * so they must leave the old chrome before it is deleted. A separate page of fixed text describes
 * the sample data.
 */
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace dez {

namespace {

constexpr double kAppBarHeight = 56;
constexpr int kSidebarWidth = 218;
// The rail's 46-pixel buttons plus the 14-pixel margins that buildSidebar sets on both sides: 14 +
// 46 + 14 = 74. Change the three together.
constexpr int kRailWidth = 74;
// A 21-pixel icon, a gap of 4 and a 12-pixel label line, as NavigationItem paints them: 21 + 4 +
// 12 = 37.
constexpr int kBottomCellHeight = 37;
constexpr int kBottomBarPadding = 8;

QColor ink() { return argb(scaffold::ink); }
QColor mutedGrey() { return argb(scaffold::muted); }
QColor accent() { return argb(scaffold::accent); }

// The picture is scaled to twice the asked side and marked with a ratio of 2, so it still measures
// `side` logical pixels but stays sharp on dense screens: a side of 32 holds up to 64 pixels. An
// asset that does not load comes back as a null pixmap.
QPixmap logo(int side)
{
    const qreal dpr = 2;
    QPixmap picture(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png")));
    if (picture.isNull())
        return picture;
    QPixmap scaled = picture.scaled(QSize(side, side) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

class LogoMark : public QWidget {
public:
    LogoMark(int side, QWidget *parent) : QWidget(parent), m_picture(logo(side)) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // With no picture the mark paints nothing but keeps its fixed square, so the sidebar
        // header does not shift.
        if (!m_picture.isNull())
            p.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
};

QToolButton *iconButton(char32_t icon, double size, QColor colour, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(glyphText(icon));
    button->setFont(materialIconsFont(size));
    button->setToolTip(tip);
    // The button's text is an icon glyph, which means nothing when read aloud, so the tip also
    // serves as the accessible name.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, colour);
    button->setPalette(pal);
    // HexArgb keeps the colour's alpha in the sheet; the plain name() would drop it.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; border-radius: 12px; background: transparent; }"
                                         "QToolButton:hover { background: rgba(40,100,237,0.06); }")
                              .arg(colour.name(QColor::HexArgb)));
    return button;
}

// An icon button of the compact rail: accent blue on accent at 8 % when selected.
class RailButton : public QAbstractButton {
public:
    RailButton(const ScaffoldEntry &entry, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_icon(entry.icon), m_selected(selected)
    {
        setText(entry.label);
        setToolTip(entry.label);
        setAccessibleName(entry.label);
        setCheckable(true);
        setChecked(selected);
        setFixedSize(46, 40);
        // An entry without an action, such as any navigation entry while the page is busy, is
        // disabled and gets no click handler.
        setEnabled(bool(entry.action));
        if (entry.action)
            connect(this, &QAbstractButton::clicked, this, [this, action = entry.action] {
                // A click toggles a checkable button, so the state is put back: selection is fixed
                // for the button's lifetime, and a new selection comes with new buttons. This runs
                // before the action, because the action may lead to a rebuild that deletes this
                // button.
                setChecked(m_selected);
                action();
            });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(accent(), 0.08));
            p.drawRoundedRect(rect(), 12, 12);
        }
        QColor c = m_selected ? accent() : mutedGrey();
        // Fades whichever colour was chosen, so a selected entry without an action still reads as
        // selected.
        if (!isEnabled())
            c = withOpacity(c, 0.38);
        paintGlyph(p, rect(), m_icon, 21, c, IconFont::material);
    }

private:
    char32_t m_icon;
    bool m_selected;
};

} // namespace

// The panel takes over the child and keeps it at its own full size. A null child is allowed: the
// app bar passes none and puts a layout on the panel instead.
DezGlassPanel::DezGlassPanel(QWidget *child, double radius, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_radius(radius)
{
    if (child)
        child->setParent(this);
}

// Asked for at each paint rather than stored, so a change of the contrast setting shows at the
// next repaint.
QColor DezGlassPanel::borderColour() const
{
    return argb(platformAccessibility().highContrast ? scaffold::panelBorderHighContrast : scaffold::panelBorder);
}

void DezGlassPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child) {
        m_child->setGeometry(rect());
        if (m_radius > 0) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
            // The child covers the whole panel, so without a mask its own painting could square
            // off the rounded corners. The mask is a fixed shape in the child's coordinates and
            // has to be made again at each new size.
            m_child->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
    }
}

void DezGlassPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A radius of 0 means a flat bar: plain white, with no border.
    if (m_radius <= 0) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    p.setPen(QPen(borderColour(), 1));
    p.setBrush(Qt::white);
    // A 1-pixel pen is centred on its path, so the half-pixel inset puts the line fully inside the
    // widget; on the bare rectangle half of it would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

// One class serves both bars: wide gives a sidebar row with the label beside the icon, otherwise a
// bottom cell with the label below it. An empty onTap leaves the item disabled.
NavigationItem::NavigationItem(const QString &label, char32_t icon, bool selected, bool wide, std::function<void()> onTap,
                               QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_selected(selected)
    , m_wide(wide)
    , m_highlight(selected ? 1 : 0)
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setChecked(selected);
    setEnabled(bool(onTap));
    if (onTap) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this, onTap] {
            // Undoes the toggle that the click made, before onTap can set off a rebuild that
            // removes this item.
            setChecked(m_selected);
            onTap();
        });
    }
    if (wide)
        setFixedHeight(40);
    else
        setFixedHeight(kBottomCellHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (selected) {
        // The highlight comes in over 200 ms.
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(200);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // The constructor started a selected item at full highlight; it goes back to 0 so that the
        // first paint does not flash the end state. As a rebuild makes new items, the fade also
        // plays again after each one.
        m_highlight = 0;
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_highlight = v.toDouble();
            update();
        });
        // The animation frees itself at the end, and being a child of the item it also goes if the
        // item is deleted halfway.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

QSize NavigationItem::sizeHint() const
{
    // Measured with the same size and weight that paintEvent uses, since a selected label at
    // weight 600 is usually wider than one at 400.
    const QFontMetrics m(TextStyle{m_wide ? 13.0 : 11.0, m_selected ? 600 : 400}.font());
    // Margin, icon, gap, text and margin: a label 60 pixels wide gives 12 + 21 + 12 + 60 + 12 =
    // 117.
    if (m_wide)
        return QSize(12 + 21 + 12 + m.horizontalAdvance(text()) + 12, 40);
    return QSize(std::max(21, m.horizontalAdvance(text())) + 8, kBottomCellHeight);
}

void NavigationItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_highlight > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent(), 0.08 * m_highlight));
        p.drawRoundedRect(rect(), 12, 12);
    }
    const QColor c = m_selected ? accent() : mutedGrey();
    const QFont font = TextStyle{m_wide ? 13.0 : 11.0, m_selected ? 600 : 400}.font();
    const QFontMetrics metrics(font);
    if (m_wide) {
        paintGlyph(p, QRectF(12, (height() - 21) / 2.0, 21, 21), m_icon, 21, c, IconFont::material);
        p.setFont(font);
        p.setPen(c);
        // The text starts at 45, which is 12 + 21 + 12, and stops 8 short of the right edge. In
        // the 194 pixels the full sidebar leaves, that is 141 for the label; a longer one is
        // elided.
        const QRectF label(12 + 21 + 12, 0, width() - 45 - 8, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(text(), Qt::ElideRight, int(label.width())));
        return;
    }
    const double top = (height() - kBottomCellHeight) / 2.0;
    paintGlyph(p, QRectF(0, top, width(), 21), m_icon, 21, c, IconFont::material);
    p.setFont(font);
    p.setPen(c);
    // The label line starts 25 below the top and is 12 high, so it ends exactly at the 37 of the
    // cell.
    p.drawText(QRectF(0, top + 21 + 4, width(), 12), Qt::AlignHCenter | Qt::AlignTop,
               metrics.elidedText(text(), Qt::ElideRight, width()));
}

// Works from its arguments alone and changes nothing, which matters because planKey() calls it on
// resizes just to see whether a rebuild is due.
ScaffoldPlan DezWorkspaceScaffold::plan(const Fields &fields, double width, DezPlatform platform,
                                        const DezWorkspaceNavigation *navigation)
{
    ScaffoldPlan plan;
    // Windows and macOS count as desktop at any width, other platforms from 1000. So Windows at
    // 900 gets the compact rail, Linux at 999 the phone layout, and Android at 1050 the rail.
    plan.desktop = platform == DezPlatform::windows || platform == DezPlatform::macOS || width >= 1000;
    plan.compactRail = plan.desktop && width < 1100;
    const bool hasNavigation = fields.useWorkspaceNavigation && navigation;
    plan.navigationAction = hasNavigation;

    struct Row {
        DezSection section;
        QString label;
        char32_t icon;
        const std::function<void()> *explicitAction;
    };
    // Rows point at their action instead of copying it, so this empty function has to outlive the
    // list below.
    const std::function<void()> none;
    // The order here is the order of the menu and the sidebar.
    const QList<Row> rows{
        {DezSection::home, plan.desktop ? QStringLiteral("Dashboard") : QStringLiteral("Home"), 0xE9B0, &fields.onHome},
        {DezSection::positions, QStringLiteral("Positions"), 0xE896, &none},
        {DezSection::history, QStringLiteral("History"), 0xE889, &none},
        {DezSection::analytics, QStringLiteral("Analytics"), 0xE26B, &none},
        {DezSection::journal, QStringLiteral("Journal"), 0xE745, &none},
        {DezSection::terminal, QStringLiteral("Terminal"), 0xEAD4, &fields.onTerminal},
        {DezSection::strategy, QStringLiteral("Kelvaro Strategy Dez"), 0xEA4B, &none},
        {DezSection::smartCalendar, QStringLiteral("Smart Calendar"), 0xE616, &none},
        {DezSection::calendar, QStringLiteral("P&L Calendar"), 0xEBCC, &none},
        {DezSection::trade, plan.desktop && hasNavigation ? QStringLiteral("Trade Manager") : QStringLiteral("Trade"), 0xF06C,
         &fields.onTrade},
        {DezSection::accounts, QStringLiteral("Accounts"), 0xE850, &fields.onAccounts},
        {DezSection::billing, QStringLiteral("Plans & Billing"), 0xE870, &none},
        {DezSection::notifications, QStringLiteral("Notifications"), 0xE7F5, &none},
        {DezSection::profile, QStringLiteral("My account"), 0xE853, &none},
        {DezSection::updates, QStringLiteral("App updates"), 0xE62A, &none},
    };
    // The entries' actions are kept after this call and may run when the navigation is already
    // gone; the guarded pointer turns such a click into nothing.
    QPointer<DezWorkspaceNavigation> scope(const_cast<DezWorkspaceNavigation *>(navigation));
    for (const Row &row : rows) {
        ScaffoldEntry entry{row.section, row.label, row.icon, {}};
        // An action given by the page wins over the navigation, and it stays in force while the
        // page is busy; only the navigation's own actions are withheld then.
        if (*row.explicitAction) {
            entry.action = *row.explicitAction;
        } else if (hasNavigation && !fields.busy) {
            const DezSection section = row.section;
            entry.action = [scope, section] {
                if (scope)
                    scope->openSection(section);
            };
        }
        // The current section is listed even when it leads nowhere. While busy, the navigation's
        // entries stay listed without an action, so the chrome does not shrink and grow again.
        // Without navigation, a page on Positions that sets only onHome lists two entries, Home
        // and Positions.
        if (row.section == fields.section || entry.action || (hasNavigation && fields.busy))
            plan.visible << entry;
    }
    if (hasNavigation) {
        // The bar has its own order, with Trade and Terminal ahead of History, so the sections are
        // looked up one by one instead of filtering the visible list.
        for (DezSection s : {DezSection::home, DezSection::trade, DezSection::terminal, DezSection::history, DezSection::analytics}) {
            for (const ScaffoldEntry &entry : std::as_const(plan.visible)) {
                if (entry.section == s)
                    plan.bottomBar << entry;
            }
        }
    } else {
        plan.bottomBar = plan.visible;
    }
    // The limit looks at the visible entries, not at the bar's cells: with two or fewer a phone
    // gets no bar, and the app bar's menu lists them unless the page has a back action.
    plan.bottomBarShown = !plan.desktop && plan.visible.size() >= 3;
    return plan;
}

// Takes over the widgets in the fields. The body and the account picker may be null, but each
// action must be a real widget, as it is used unchecked.
DezWorkspaceScaffold::DezWorkspaceScaffold(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    markHasAppBar(this);
    for (QWidget *w : {m_fields.body, m_fields.accountPicker}) {
        if (w)
            w->setParent(this);
    }
    for (QWidget *w : std::as_const(m_fields.actions))
        w->setParent(this);
    // The final width is often not known yet; the first resize compares keys and builds again if
    // the width falls in another range.
    rebuild();
}

void DezWorkspaceScaffold::setBusy(bool busy)
{
    // A rebuild replaces the buttons and restarts the highlight, so an unchanged value stops here.
    if (m_fields.busy == busy)
        return;
    m_fields.busy = busy;
    rebuild();
}

// Sums up what the chrome was built from, apart from plain size. The tests at 375 and 1200 repeat
// the widths at which buildAppBar changes its account element: going from 1150 to 1250 changes the
// key, from 1250 to 1400 does not. A new breakpoint in a builder must be added here too, or
// crossing it will only move the old widgets. The navigation's address catches a swap for another
// one.
QString DezWorkspaceScaffold::planKey(double width) const
{
    const ScaffoldPlan p = plan(m_fields, width, dezThemeOf(this).reportedPlatform(), DezWorkspaceNavigation::of(this));
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(p.desktop).arg(p.compactRail).arg(p.navigationAction).arg(m_fields.busy)
        .arg(width >= 375).arg(width >= 1200).arg(quintptr(DezWorkspaceNavigation::of(this)));
}

void DezWorkspaceScaffold::rebuild()
{
    const double width = this->width();
    DezWorkspaceNavigation *navigation = DezWorkspaceNavigation::of(this);
    // Connects only when the navigation is a different one; connecting at each rebuild would pile
    // up connections and run rebuild several times per signal.
    if (navigation != m_navigation) {
        if (m_navigation)
            disconnect(m_navigation, nullptr, this, nullptr);
        m_navigation = navigation;
        if (navigation)
            connect(navigation, &DezWorkspaceNavigation::changed, this, &DezWorkspaceScaffold::rebuild);
    }
    m_plan = plan(m_fields, width, dezThemeOf(this).reportedPlatform(), navigation);
    m_builtKey = planKey(width);

    // The page's own widgets outlive the chrome around them.
    for (QWidget *w : {m_fields.body, m_fields.accountPicker}) {
        if (w) {
            // Back under the scaffold, because deleting the old page below also deletes whatever
            // is still inside it.
            w->hide();
            w->setParent(this);
        }
    }
    for (QWidget *w : std::as_const(m_fields.actions)) {
        w->hide();
        w->setParent(this);
    }
    // Deletion clears these guarded pointers, so a bar that the new plan does not build stays null
    // and placeChildren skips it.
    for (QPointer<QWidget> *old : {&m_page, &m_sidebar, &m_bottomBar}) {
        if (*old)
            delete old->data();
    }
    // The listed buttons were children of the bars just deleted.
    m_navButtons.clear();

    m_page = new QWidget(this);
    auto *column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = buildAppBar(m_plan, width);
    column->addWidget(m_appBar);
    // The strip is the phone's way to show the account when there is only a label; on desktop the
    // label goes into the app bar.
    if (!m_plan.desktop && !m_fields.accountLabel.isEmpty() && !m_fields.accountPicker) {
        m_strip = new QWidget(m_page);
        m_strip->setObjectName(QStringLiteral("account-strip"));
        m_strip->setAutoFillBackground(true);
        QPalette pal = m_strip->palette();
        pal.setColor(QPalette::Window, Qt::white);
        m_strip->setPalette(pal);
        auto *row = new QHBoxLayout(m_strip);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        auto *wallet = new DezIcon(0xE850, 16, IconFont::material);
        wallet->setColour(accent());
        row->addWidget(wallet);
        auto *label = new DezText(m_fields.accountLabel, TextStyle{12});
        label->setColour(mutedGrey());
        label->setFit(DezText::Fit::elide);
        row->addWidget(label, 1);
        column->addWidget(m_strip);
        auto *line = new QWidget(m_page);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette linePal = line->palette();
        linePal.setColor(QPalette::Window, argb(scaffold::stripLine));
        line->setPalette(linePal);
        column->addWidget(line);
    } else {
        // The old strip went with the old page, so the pointer must not keep its address.
        m_strip = nullptr;
    }
    if (m_fields.body) {
        column->addWidget(m_fields.body, 1);
        // It was hidden explicitly above, and a widget hidden that way does not come back with its
        // parent.
        m_fields.body->show();
    } else {
        // Without a body, the stretch holds the app bar at the top.
        column->addStretch(1);
    }

    if (m_plan.desktop)
        m_sidebar = buildSidebar(m_plan);
    if (m_plan.bottomBarShown)
        m_bottomBar = buildBottomBar(m_plan);
    placeChildren();
    // Children created under a parent that is already visible stay hidden until shown.
    for (QWidget *w : {m_page.data(), m_sidebar.data(), m_bottomBar.data()}) {
        if (w)
            w->show();
    }
    // The scaffold's own ground depends on the plan, so it is repainted even if no child moved.
    update();
}

// Builds the row from left to right: back button or menu, title, account element, then the page's
// actions. Needs m_page to exist, as the bar is created inside it.
QWidget *DezWorkspaceScaffold::buildAppBar(const ScaffoldPlan &plan, double width)
{
    auto *bar = new DezGlassPanel(nullptr, 0, m_page);
    bar->setObjectName(QStringLiteral("dez-app-bar"));
    bar->setFixedHeight(int(kAppBarHeight));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);
    // A page with a back action gets no menu, so m_menu is null for it.
    if (m_fields.onBack) {
        m_leading = iconButton(0xE5CB, 24, ink(), QStringLiteral("Back to account"), bar);
        connect(m_leading, &QToolButton::clicked, this, [back = m_fields.onBack] { back(); });
        m_menu = nullptr;
    } else {
        m_leading = new QToolButton(bar);
        m_leading->setToolTip(QStringLiteral("Open Kelvaro menu"));
        m_leading->setAccessibleName(QStringLiteral("Open Kelvaro menu"));
        m_leading->setIcon(QIcon(logo(32)));
        m_leading->setIconSize(QSize(32, 32));
        m_leading->setAutoRaise(true);
        m_leading->setFixedSize(44, 44);
        m_leading->setPopupMode(QToolButton::InstantPopup);
        // A tool button with a menu draws a small arrow by default; the rule removes it so that
        // the logo stands alone.
        m_leading->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
        m_menu = new QMenu(m_leading);
        kitTallMenu(m_menu);
        for (const ScaffoldEntry &entry : plan.visible) {
            QAction *item = m_menu->addAction(entry.label);
            // A disabled entry stays listed and does nothing when chosen.
            if (entry.action)
                connect(item, &QAction::triggered, this, [action = entry.action] { action(); });
        }
        m_leading->setMenu(m_menu);
    }
    row->addWidget(m_leading);
    auto *title = new DezText(m_fields.title, TextStyle{17, 600});
    title->setObjectName(QStringLiteral("scaffold-title"));
    title->setColour(ink());
    title->setFit(DezText::Fit::elide);
    row->addWidget(title, 1);

    m_accountElement = nullptr;
    // On a phone without navigation the picker is not placed and stays hidden, as rebuild() left
    // it.
    if (m_fields.accountPicker && (plan.desktop || plan.navigationAction)) {
        // The box is 52 wide beside the compact rail and 260 beside the full sidebar; on a phone
        // it is 120 from a width of 375 and 52 below. A window of 1050 therefore gives 52 and one
        // of 1100 gives 260.
        const int boxWidth = plan.desktop ? (plan.compactRail ? 52 : 260) : (width >= 375 ? 120 : 52);
        auto *box = new QWidget(bar);
        box->setObjectName(QStringLiteral("account-picker-box"));
        box->setFixedWidth(boxWidth);
        auto *boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(m_fields.accountPicker);
        m_fields.accountPicker->show();
        m_accountElement = box;
    } else if (plan.desktop && !m_fields.accountLabel.isEmpty()) {
        // Below 1200 there is no room for the text, so a wallet icon stands for the account; in
        // both cases the tip carries the full label.
        if (width >= 1200) {
            auto *box = new QWidget(bar);
            box->setObjectName(QStringLiteral("account-label-box"));
            box->setFixedWidth(260);
            auto *boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(0, 0, 0, 0);
            auto *label = new DezText(m_fields.accountLabel, TextStyle{12});
            label->setColour(mutedGrey());
            label->setFit(DezText::Fit::elide);
            boxLayout->addWidget(label);
            box->setToolTip(m_fields.accountLabel);
            m_accountElement = box;
        } else {
            auto *wallet = new DezIcon(0xE850, 20, IconFont::material, bar);
            wallet->setObjectName(QStringLiteral("account-label-icon"));
            wallet->setColour(accent());
            wallet->setToolTip(m_fields.accountLabel);
            m_accountElement = wallet;
        }
    }
    if (m_accountElement)
        row->addWidget(m_accountElement);
    // The layout moves each action widget into the bar; rebuild() hid them, so they are shown
    // again here.
    for (QWidget *action : std::as_const(m_fields.actions)) {
        row->addWidget(action);
        action->show();
    }
    return bar;
}

// The content is built without a parent and handed to the glass panel at the end, which adopts it
// and keeps it at full size.
QWidget *DezWorkspaceScaffold::buildSidebar(const ScaffoldPlan &plan)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The rail's margins of 14 leave exactly the 46 pixels of a RailButton.
    column->setContentsMargins(plan.compactRail ? 14 : 12, 16, plan.compactRail ? 14 : 12, 16);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new LogoMark(34, content));
    if (!plan.compactRail) {
        auto *name = new DezText(QStringLiteral("Kelvaro Dez"), TextStyle{17, 600});
        name->setColour(ink());
        name->setFit(DezText::Fit::elide);
        header->addWidget(name, 1);
    }
    column->addLayout(header);
    column->addSpacing(38);
    if (!plan.compactRail) {
        auto *caption = new DezText(QStringLiteral("WORKSPACE"), TextStyle{10, 400, 1.6});
        caption->setColour(mutedGrey());
        column->addWidget(caption);
    }
    column->addSpacing(12);

    auto *list = new QWidget;
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(6);
    for (const ScaffoldEntry &entry : plan.visible) {
        const bool selected = entry.section == m_fields.section;
        QAbstractButton *button = nullptr;
        if (plan.compactRail)
            button = new RailButton(entry, selected, list);
        else
            button = new NavigationItem(entry.label, entry.icon, selected, true, entry.action, list);
        entries->addWidget(button, 0, plan.compactRail ? Qt::AlignHCenter : Qt::Alignment());
        m_navButtons << button;
    }
    // Keeps the entries together at the top when the list is shorter than the space.
    entries->addStretch(1);
    // Only the entries scroll; the header and footer stay in place, and in a low window the last
    // entries can still be reached.
    auto *scroll = transparentScrollArea(list, content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    if (!plan.compactRail) {
        auto *footer = new DezText(QStringLiteral("DEZ PREVIEW\nYour existing app stays available."), TextStyle{11, 400, 0, 1.6});
        footer->setColour(mutedGrey());
        column->addWidget(footer);
    }
    // The panel is a child of the scaffold and not of the page, so rebuild() has to delete it
    // separately.
    auto *panel = new DezGlassPanel(content, 12, this);
    panel->setObjectName(QStringLiteral("dez-sidebar"));
    return panel;
}

QWidget *DezWorkspaceScaffold::buildBottomBar(const ScaffoldPlan &plan)
{
    auto *cells = new QWidget;
    auto *row = new QHBoxLayout(cells);
    row->setContentsMargins(8, kBottomBarPadding, 8, kBottomBarPadding);
    row->setSpacing(0);
    for (const ScaffoldEntry &entry : plan.bottomBar) {
        auto *cell = new NavigationItem(entry.label, entry.icon, entry.section == m_fields.section, false, entry.action, cells);
        // Equal stretch shares out the width, so the cells do not depend on the length of their
        // labels.
        row->addWidget(cell, 1);
        m_navButtons << cell;
    }
    auto *panel = new DezGlassPanel(cells, 24, this);
    panel->setObjectName(QStringLiteral("dez-bottom-bar"));
    return panel;
}

// Sets geometry only and creates nothing, so it can run at each resize. It must follow the plan of
// the last build, as it picks the layout from m_plan.
void DezWorkspaceScaffold::placeChildren()
{
    const QRect area = rect();
    if (m_plan.desktop) {
        const int sideWidth = m_plan.compactRail ? kRailWidth : kSidebarWidth;
        if (m_sidebar)
            m_sidebar->setGeometry(0, 0, sideWidth, area.height());
        if (m_page) {
            // The page starts 14 pixels after the sidebar: at a width of 1200 it sits at 232 and
            // is 968 wide. The lower bound of 0 covers windows narrower than the sidebar and gap.
            m_page->setGeometry(sideWidth + 14, 0, std::max(0, area.width() - sideWidth - 14), area.height());
            QPainterPath shape;
            shape.addRoundedRect(QRectF(m_page->rect()), 18, 18);
            // Rounds the page's corners by clipping. The shape is made from the page's new size,
            // so it comes after setGeometry.
            m_page->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
        return;
    }
    int pageBottom = area.height();
    if (m_bottomBar) {
        // The bar floats 8 above the bottom edge and the page ends 4 above the bar. At a height of
        // 800 the bar is 53 high and starts at 739, and the page ends at 735.
        const int barHeight = kBottomCellHeight + 2 * kBottomBarPadding;
        const int top = area.height() - 8 - barHeight;
        m_bottomBar->setGeometry(14, top, std::max(0, area.width() - 28), barHeight);
        pageBottom = top - 4;
    }
    if (m_page) {
        m_page->clearMask();
        m_page->setGeometry(0, 0, area.width(), std::max(0, pageBottom));
    }
}

void DezWorkspaceScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (planKey(width()) != m_builtKey)
        rebuild();
    else
        placeChildren();
}

void DezWorkspaceScaffold::changeEvent(QEvent *event)
{
    // The navigation and the theme are both looked up through the ancestors, so a move to another
    // parent can change the plan without any resize.
    if (event->type() == QEvent::ParentChange && planKey(width()) != m_builtKey)
        rebuild();
    QWidget::changeEvent(event);
}

void DezWorkspaceScaffold::paintEvent(QPaintEvent *)
{
    // The phone page is transparent, so what lies behind the scaffold shows.
    if (!m_plan.desktop)
        return;
    QPainter p(this);
    // This ground shows in the gap between sidebar and page and behind their rounded corners.
    p.fillRect(rect(), argb(scaffold::desktopPage));
}

void SampleCoveragePage::setBack(std::function<void()> back)
{
    m_bar->setBack(std::move(back));
}

SampleCoveragePage::SampleCoveragePage(QWidget *parent)
    : QWidget(parent)
{
    markHasAppBar(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PageAppBar(QStringLiteral("About this sample"), {}, this);
    column->addWidget(m_bar);

    auto *content = new QWidget;
    auto *texts = new QVBoxLayout(content);
    texts->setContentsMargins(20, 20, 20, 24);
    texts->setSpacing(0);
    // Adds one paragraph and the space below it; a gap of 0 adds no spacer, as for the last one.
    auto add = [texts](const QString &text, TextStyle style, int gapAfter) {
        auto *t = new DezText(text, style);
        texts->addWidget(t);
        if (gapAfter)
            texts->addSpacing(gapAfter);
    };
    // The line height is a multiple of the size: 14 * 1.65 gives lines about 23 pixels apart.
    const TextStyle body{14, 400, 0, 1.65};
    add(QStringLiteral("Explore with fictional data"), TextStyle{24, 700}, 16);
    add(QStringLiteral("Home, positions, closed-trade history, statistics, journal reflections and research views use local "
                       "sample data. Chart opens the native canvas with interactive studies, drawings, profiles and position "
                       "planning. A drawing or plan cannot place an order."),
        body, 20);
    add(QStringLiteral("What the sample cannot verify"), TextStyle{18, 700}, 12);
    add(QStringLiteral("This is not a connected MT5 DEMO account. Sign-in, referral approval, membership verification, account "
                       "setup/replacement, live broker execution, Bot activation/Stop/Pause receipts, remote AI analysis and push "
                       "delivery require their real services. They are not represented as successfully tested here."),
        body, 20);
    add(QStringLiteral("Kelvaro’s signed-in product includes real broker order and protection reviews and Bot automation "
                       "controls. This sample does not hide or replace those features. No customer session, receipt, balance or "
                       "trading history is read or modified."),
        body, 20);
    add(QStringLiteral("Use Exit sample to return to normal sign-in. Sample data and changes are kept separate from customer accounts."),
        body, 0);
    // Takes up the spare height in a tall window, so the paragraphs stay together at the top.
    texts->addStretch(1);
    // The text scrolls beneath the bar, which stays fixed because it is in the outer column.
    auto *scroll = transparentScrollArea(content, this);
    column->addWidget(scroll, 1);
}

} // namespace dez

#include "moc_dez_workspace_scaffold.cpp"
