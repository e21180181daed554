#pragma once

#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace dez {
class DesktopWorkspaceScope;
struct DezTheme;
}

namespace dez::flow {

// One tick-marked entry of the overlays menu: choosing it writes the negation of ticked.
struct FlowOverlaySwitch {
    QString label;
    bool ticked = false;
    std::function<void(FlowSettings &, bool)> set;
    bool server = false; // the change needs a new view from the server
};

// One tick-marked entry of the panels menu.
struct FlowPanelItem {
    QString label;
    bool ticked = false;
    std::function<void()> action;
};

// The overlay switches for these settings, in menu order.
QList<FlowOverlaySwitch> flowOverlaySwitches(const FlowSettings &settings);
// The panel items for these settings; multi is the multi-chart toggle, none when the page has no
// linked charts to offer.
QList<FlowPanelItem> flowPanelItems(FlowSettings &settings, bool phone, std::function<void()> multi);

// The preset views with the sentence each one shows in the view menu.
struct FlowViewEntry {
    QString name;
    QString description;
};
const QList<FlowViewEntry> &flowViewEntries();

// The title bar and the chart bar of the studio: mode and timeframe chips, the view, overlays and
// panels menus, follow latest, full screen, help, settings and the strong-levels button. They hold
// no state: every control writes the controller's settings and tells it, and refresh() shows the
// settings as they are.
class FlowStudioBars : public QWidget {
    Q_OBJECT
public:
    // What the page does for the bars; an empty one leaves its control out.
    struct Actions {
        std::function<void()> back;
        std::function<void()> help;
        std::function<void()> settings;
        std::function<void()> levels;
        std::function<void()> multi;
        std::function<void()> close;
    };
    static const QList<qint64> kTimeframes;

    explicit FlowStudioBars(QWidget *parent = nullptr);

    void setController(OrderFlowController *controller) { m_controller = controller; }
    void setActions(Actions actions);
    // Shows the current settings in the phone or the desktop arrangement.
    void refresh(bool phone);

    QToolButton *viewMenu() const { return m_view; }
    QToolButton *overlaysMenu() const { return m_overlays; }
    QToolButton *panelsMenu() const { return m_panels; }
    QPushButton *liveButton() const { return m_live; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *iconButton(const QString &label, char32_t glyph, const QString &key = {});
    QToolButton *menuButton(const QString &caption, const QString &tooltip, const QString &key);
    // A rule between groups, made in the bar it stands in.
    QWidget *separator(QWidget *bar);
    void arrange(bool phone);
    void fillViewMenu(QMenu *menu);
    void fillOverlaysMenu(QMenu *menu);
    void fillPanelsMenu(QMenu *menu);
    void setMenuCaption(QToolButton *button, const QString &caption);
    void restyle(const DezTheme &theme);
    void refreshRest(bool phone);
    void elideTitle();
    DesktopWorkspaceScope *scope();

    QPointer<OrderFlowController> m_controller;
    Actions m_actions;
    std::optional<bool> m_arrangedPhone;
    std::optional<bool> m_styledDark;
    bool m_phone = false;
    QPointer<DesktopWorkspaceScope> m_scope;

    QWidget *m_titleRow = nullptr;
    QHBoxLayout *m_title = nullptr;
    QWidget *m_chartRow = nullptr;
    QHBoxLayout *m_chart = nullptr;
    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_chips = nullptr;

    QToolButton *m_back = nullptr;
    QLabel *m_glyph = nullptr;
    QLabel *m_titleText = nullptr;
    QLabel *m_subtitle = nullptr;
    QToolButton *m_view = nullptr;
    QToolButton *m_overlays = nullptr;
    QToolButton *m_panels = nullptr;
    QPushButton *m_live = nullptr;
    QToolButton *m_fullScreen = nullptr;
    QToolButton *m_help = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_close = nullptr;
    QPushButton *m_levels = nullptr;
    QList<QPushButton *> m_modeChips;
    QList<QPushButton *> m_timeframeChips;
    QList<QWidget *> m_phoneOnly;
};

} // namespace dez::flow
