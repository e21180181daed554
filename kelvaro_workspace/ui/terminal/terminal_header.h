#pragma once

#include "kelvaro_workspace/core/terminal/terminal_controls.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace dez {

class DezText;

// The three forms of the terminal's header.
enum class TerminalHeaderForm {
    desktop, // a window at least 800 wide
    classic, // narrower, the painted chart
    compact, // narrower, the native chart
};
TerminalHeaderForm terminalHeaderForm(int width, bool identity);

// What one redraw of the header shows.
struct TerminalHeaderInputs {
    int width = 0; // the page's width
    bool identity = false;
    bool sample = false;
    bool compactHeight = false;
    QString instrument = QStringLiteral("XAU_USD");
    QString timeframe = QStringLiteral("M5");
    std::optional<double> price; // the header candle's close
    // The date of the candle that history browsing moved to, with browsing on.
    bool browsingHistory = false;
    QString historyDate;
    bool tradeDockVisible = true;
    bool alertsHeld = false;
    // The desktop shell's scope; the studio button only where the shell offers the studio.
    bool shellFocus = false;
    bool studioOffered = false;
    bool studioVisible = false;
    friend bool operator==(const TerminalHeaderInputs &, const TerminalHeaderInputs &) = default;
};

struct TerminalHeaderActions {
    std::function<void(const QString &)> selectInstrument;
    std::function<void(const QString &)> frame;
    std::function<void()> custom;
    std::function<void()> alerts;
    std::function<void()> toggleTrade;
    std::function<void()> studio;
    std::function<void()> fullChart;
    // The menu's entries are taken when it opens.
    std::function<QList<TerminalOption>()> options;
    std::function<void(const QString &)> selectOption;
};

// The menu button of the chart's timeframe: the current label with a chevron, the listed
// timeframes with a check on the current one, then "Custom timeframe…".
QToolButton *terminalTimeframeMenu(const QString &timeframe, const TerminalHeaderActions &actions, QWidget *parent);
// The overflow menu of the terminal, built each time it opens.
QToolButton *terminalOptionsMenu(const TerminalHeaderActions &actions, QWidget *parent);

// The strip above the terminal's chart: the instrument picker, the timeframe controls, the chart
// price and its source, and the buttons of chart alerts, the order ticket, the Order Flow
// Studio, chart focus and the terminal options. It keeps no state: each redraw gives its inputs.
class TerminalHeader : public QWidget {
    Q_OBJECT
public:
    explicit TerminalHeader(TerminalHeaderActions actions, QWidget *parent = nullptr);

    void setInputs(const TerminalHeaderInputs &inputs);
    const TerminalHeaderInputs &inputs() const { return m_in; }
    TerminalHeaderForm form() const { return m_form; }

    // Each by its element name; none when the form does not show it.
    QWidget *element(const QString &name) const;
    QString priceText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Whether two inputs lay out the same row; the rest changes in place.
    static bool sameLayout(const TerminalHeaderInputs &a, const TerminalHeaderInputs &b);
    void rebuild();
    // The price, the held-alerts dot and the buttons' tips, icons and looks of the inputs.
    void showState();
    void pressable(QToolButton *button, std::function<void()> press, int iconSize);
    QToolButton *instrumentPicker(int width, bool compact, QWidget *parent);
    QToolButton *iconButton(const QString &name, char32_t glyph, int size, const QString &tip,
                            std::function<void()> press, QWidget *parent);
    QWidget *alertsButton(QWidget *parent);
    DezText *priceLabel(int points, bool bold, QWidget *parent);

    TerminalHeaderActions m_actions;
    TerminalHeaderInputs m_in;
    bool m_built = false;
    TerminalHeaderForm m_form = TerminalHeaderForm::desktop;
    int m_builtWidth = -1;
    QWidget *m_holder = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_heldDot = nullptr;
    std::optional<std::tuple<bool, bool, bool>> m_buttonsShown; // shell focus, studio shown, dock shown
    QScrollArea *m_scroll = nullptr;
    DezText *m_price = nullptr;
};

} // namespace dez
