/*
 * Declares the page frame of the workspace: app bar, sidebar or bottom bar, account element and
 * the body between them, plus the panel and navigation buttons it is drawn with. A page fills in
 * Fields; plan() turns these, a width, a platform and an optional navigation scope into a
 * ScaffoldPlan, and the build methods take that plan to make the widgets. Because plan() is static
 * and gets all it needs as arguments, layout decisions can be checked without showing a window.
 */
#pragma once

#include "kelvaro_workspace/ui/kit/dez_section.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QMenu>
#include <QToolButton>
class QVariantAnimation;

namespace dez {

class DezWorkspaceNavigation;

// The scaffold's fixed light colours; they do not follow the dark theme.
namespace scaffold {
inline constexpr quint32 ink = 0xFF131722;
inline constexpr quint32 muted = 0xFF6A6D78;
inline constexpr quint32 accent = 0xFF2864ED;
inline constexpr quint32 desktopPage = 0xFFF2F6FC;
inline constexpr quint32 stripLine = 0xFFE3EAF5;
inline constexpr quint32 panelBorder = 0xFFE4E8EE;
// borderColour() returns this in place of panelBorder when high contrast is on.
inline constexpr quint32 panelBorderHighContrast = 0xFF7788A5;
} // namespace scaffold

// The white rounded panel the scaffold and several Dez screens draw on.
class DezGlassPanel : public QWidget {
    Q_OBJECT
public:
    DezGlassPanel(QWidget *child, double radius, QWidget *parent = nullptr);
    double radius() const { return m_radius; }
    QColor borderColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The child may be null, which leaves a bare panel. The guarded pointer turns null if the
    // child is deleted elsewhere.
    QPointer<QWidget> m_child;
    double m_radius;
};

// A sidebar row or a bottom-bar cell.
class NavigationItem : public QAbstractButton {
    Q_OBJECT
public:
    NavigationItem(const QString &label, char32_t icon, bool selected, bool wide, std::function<void()> onTap,
                   QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    bool wide() const { return m_wide; }
    QString label() const { return text(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    bool m_selected;
    bool m_wide;
    double m_highlight;
};

// An empty action is a normal state: a page lists its own section even when it has no callback for
// it. Test the action before calling it, as calling an empty std::function throws.
struct ScaffoldEntry {
    DezSection section;
    QString label;
    char32_t icon;  // Material Icons code point
    std::function<void()> action;
};

// What the scaffold shows at a width, from its fields.
struct ScaffoldPlan {
    bool desktop = false;
    // Set for a desktop layout narrower than 1100. At 1050 the sidebar is 74 px wide, at 1300 it
    // is 218.
    bool compactRail = false;
    bool navigationAction = false;
    QList<ScaffoldEntry> visible;
    QList<ScaffoldEntry> bottomBar;
    // Stays false when the page's own section is the one visible entry, as there is nowhere to go.
    bool bottomBarShown = false;
};

class DezWorkspaceScaffold : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        DezSection section = DezSection::home;
        // The scaffold takes the body in below itself, so Qt deletes it along with the scaffold.
        QWidget *body = nullptr;
        QString accountLabel;
        QWidget *accountPicker = nullptr;
        std::function<void()> onBack;
        std::function<void()> onHome;
        std::function<void()> onTrade;
        std::function<void()> onTerminal;
        std::function<void()> onAccounts;
        QList<QWidget *> actions;
        // While this is false, plan() ignores the navigation scope even if it is given one.
        bool useWorkspaceNavigation = false;
        bool busy = false;
    };

    explicit DezWorkspaceScaffold(Fields fields, QWidget *parent = nullptr);

    static ScaffoldPlan plan(const Fields &fields, double width, DezPlatform platform, const DezWorkspaceNavigation *navigation);
    ScaffoldPlan currentPlan() const { return m_plan; }

    void setBusy(bool busy);
    // The chrome is built again at the layout's breakpoints, when the navigation scope changes,
    // and on request.
    void rebuild();

    // These accessors return null for a part the current layout does not have, such as the sidebar
    // on a phone. Ask again after a resize, since a rebuild can replace the widgets.
    QWidget *appBar() const { return m_appBar; }
    QWidget *sidebar() const { return m_sidebar; }
    QWidget *bottomBar() const { return m_bottomBar; }
    QWidget *accountStrip() const { return m_strip; }
    QWidget *accountElement() const { return m_accountElement; }
    QToolButton *leadingButton() const { return m_leading; }
    QMenu *menu() const { return m_menu; }
    QList<QAbstractButton *> navigationButtons() const { return m_navButtons; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildAppBar(const ScaffoldPlan &plan, double width);
    QWidget *buildSidebar(const ScaffoldPlan &plan);
    QWidget *buildBottomBar(const ScaffoldPlan &plan);
    void placeChildren();
    QString planKey(double width) const;

    Fields m_fields;
    ScaffoldPlan m_plan;
    QString m_builtKey;
    QPointer<DezWorkspaceNavigation> m_navigation;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_appBar;
    QPointer<QWidget> m_strip;
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_bottomBar;
    QPointer<QWidget> m_accountElement;
    QPointer<QToolButton> m_leading;
    QPointer<QMenu> m_menu;
    // Plain pointers, not guarded as the members above are, so the list has to be refilled
    // whenever the buttons are replaced.
    QList<QAbstractButton *> m_navButtons;
};

// The explanation page of the sample workspace.
class SampleCoveragePage : public QWidget {
    Q_OBJECT
public:
    explicit SampleCoveragePage(QWidget *parent = nullptr);
    // Gives the page's bar its back chevron.
    void setBack(std::function<void()> back);

private:
    class PageAppBar *m_bar;
};

} // namespace dez
