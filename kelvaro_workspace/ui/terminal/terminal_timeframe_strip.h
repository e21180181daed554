#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace dez {

// The painted chart's timeframes under the terminal header, scrolling sideways: one button per
// timeframe of the fixed list, one more for a current timeframe outside it, then "Custom
// timeframe". The button of the current timeframe is drawn in the accent colour.
class TerminalTimeframeStrip : public QWidget {
    Q_OBJECT
public:
    TerminalTimeframeStrip(std::function<void(const QString &code)> frame, std::function<void()> custom,
                           QWidget *parent = nullptr);

    // Buttons are 34 x 30 in the wide layout, else 44 x 40.
    void setInputs(const QString &timeframe, bool wide);
    QPushButton *button(const QString &code) const;

private:
    void rebuild();

    std::function<void(const QString &)> m_frame;
    std::function<void()> m_custom;
    QString m_timeframe;
    bool m_wide = false;
    bool m_built = false;
    QHBoxLayout *m_row = nullptr;
};

} // namespace dez
