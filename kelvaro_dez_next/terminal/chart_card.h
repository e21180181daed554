#pragma once

#include <QString>
#include <QWidget>

class QProgressBar;
class QVBoxLayout;

namespace dez {
class DezText;
}

namespace dez::terminal {

class TerminalPageState;

// The chart panel of the terminal page: the chart of the current market and timeframe, its
// loading bar and failure sentence, and the line naming where chart and orders come from.
class ChartCard : public QWidget {
    Q_OBJECT
public:
    ChartCard(TerminalPageState *state, QString brokerName, QWidget *parent = nullptr);

    void refresh();
    void setBrokerName(const QString &name);
    // The canvas text while there is no chart, else empty.
    QString placeholder() const;
    QString errorText() const;
    bool loadingShown() const;

private:
    TerminalPageState *m_state;
    QVBoxLayout *m_column;
    QProgressBar *m_progress;
    DezText *m_error;
    QWidget *m_canvas;
    DezText *m_placeholder;
    DezText *m_source;
};

} // namespace dez::terminal
