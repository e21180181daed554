#pragma once

#include "kelvaro_workspace/core/order_flow/flow_settings.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace dez::flow {

class FlowRowList;
class FlowTabs;
class OrderFlowController;

// The time-and-sales column: the newest trades first, filtered by size, large trades marked, with
// pause, minimum, alert size and alert sound controls.
class FlowTape : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;

    explicit FlowTape(OrderFlowController *controller, QWidget *parent = nullptr);

    // The rows on show and the ids of the large trades among the unfiltered rows.
    const QList<QJsonObject> &rows() const { return m_rows; }
    const std::set<qint64> &marked() const { return m_marked; }
    // The texts of a row's cells: time, price and size.
    QStringList cells(int index) const;
    FlowRowList *list() const { return m_list; }
    void refresh();

private:
    void paintRow(QPainter &painter, const QRectF &rect, int index);

    QPointer<OrderFlowController> m_controller;
    // What the column was last filled from: the same again leaves it as it is.
    struct Shown {
        QList<QJsonObject> tape;
        double units = 0;
        FlowSettings settings;
        bool paused = false;
        bool dark = false;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    std::optional<Shown> m_shown;
    QList<QJsonObject> m_rows;
    std::set<qint64> m_marked;
    QToolButton *m_pause = nullptr;
    QComboBox *m_minimum = nullptr;
    QLabel *m_paused = nullptr;
    QComboBox *m_alert = nullptr;
    QToolButton *m_sound = nullptr;
    FlowRowList *m_list = nullptr;
};

// The desktop side column: a tab row choosing one panel ("Hunt" while the hunt is on, "Key levels",
// "Big trades", "Profile"), with the tape under any panel but the hunt when the column is tall enough.
class FlowSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTapeHeight = 420;

    explicit FlowSidePanel(OrderFlowController *controller, QWidget *parent = nullptr);

    // The panels by tab text; a tab whose panel is not given is left out. The column owns them.
    void setPanel(const QString &name, QWidget *panel);
    // A panel made only once its tab is first chosen: an opening builds no panel it does not show.
    void setPanel(const QString &name, std::function<QWidget *()> make);
    // The panel of a tab, made now when it was only promised; none when not given.
    QWidget *panel(const QString &name);
    // The tabs for the hunt setting and the panels given, in their order.
    QStringList tabs() const;
    // The chosen tab: the stored index clamped into the tabs.
    QString chosen() const;
    int storedIndex() const { return m_index; }
    bool tapeShown() const;
    // The tape under the panels, made the first time it is shown or asked for.
    FlowTape *tape();
    FlowTabs *tabRow() const { return m_tabRow; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<OrderFlowController> m_controller;
    int m_index = 0;
    void place(const QString &name, QWidget *panel);

    QHash<QString, QWidget *> m_panels;
    QHash<QString, std::function<QWidget *()>> m_makers;
    QVBoxLayout *m_column = nullptr;
    FlowTabs *m_tabRow = nullptr;
    QWidget *m_top = nullptr;
    QVBoxLayout *m_panelHolder = nullptr;
    QWidget *m_line = nullptr;
    FlowTape *m_tape = nullptr;
};

} // namespace dez::flow
