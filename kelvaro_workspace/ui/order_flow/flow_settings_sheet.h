#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QVBoxLayout;

namespace dez::flow {

class OrderFlowController;

// A size in XAU as the settings write it: "Auto" for 0, whole numbers without decimals.
QString flowXauChoice(double xau);

// The buy and sell pairs of the palette, in swatch order.
struct FlowPalettePair {
    quint32 buy = 0;
    quint32 sell = 0;
};
const QList<FlowPalettePair> &flowPalettePairs();

// "Workspace settings": every control edits the main controller's settings in place and tells
// it at once, so nothing is pending when the sheet closes. The sheet shows the settings again
// after each of its own changes.
class FlowSettingsSheet : public QWidget {
    Q_OBJECT
public:
    explicit FlowSettingsSheet(OrderFlowController *controller, QWidget *parent = nullptr);

    // Shows the settings as they are now.
    void refresh();

private:
    using Setter = std::function<void(const QVariant &)>;
    using Label = std::function<QString(const QVariant &)>;
    void section(const QString &title);
    // A drop-down row; query none means the setter tells the controller itself.
    void select(const QString &title, std::function<QVariant()> current, std::function<QList<QVariant>()> options,
                Setter set, Label label = {}, std::optional<bool> query = true, const QString &key = {},
                const QString &subtitle = {});
    void slider(const QString &title, std::function<double()> current, double minimum, double maximum,
                std::function<void(double)> set);
    void toggle(const QString &title, std::function<bool()> current, std::function<void(bool)> set,
                const QString &subtitle = {});
    void palette();
    void change(const std::function<void()> &edit, bool query = true);
    void addRow(QWidget *row);

    QPointer<OrderFlowController> m_controller;
    QVBoxLayout *m_rows = nullptr;
    QList<std::function<void()>> m_refreshers;
    bool m_refreshing = false;
};

// Opens the settings sheet over the context; returns when it is closed.
QCoro::Task<> flowSettingsSheet(QWidget *context, OrderFlowController *controller);

} // namespace dez::flow
