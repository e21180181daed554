#pragma once

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace dez {

class NativeChartCandidateState;

// The desktop rows above the chart: the header with its buttons, the "Show drawing tools" row
// while the drawing tools are hidden, the time row, and the chips of the chart's studies. Rebuilt
// from the chart's state on every refresh; its height is that of the rows it shows.
class NativeChartHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kShowToolsHeight = 40;
    static constexpr int kTimeHeight = 44;
    static constexpr int kChipsHeight = 34;
    static constexpr int kNarrowWidth = 600;

    explicit NativeChartHeader(NativeChartCandidateState &state, QWidget *parent = nullptr);

    // Builds the rows anew; throws FormatError for a control visibility it does not know.
    void refresh();
    int rowsHeight() const { return m_rowsHeight; }

private:
    QWidget *headerRow(bool dark);
    QWidget *showToolsRow();
    QWidget *timeRow(bool dark);
    QWidget *chipsRow(bool dark);

    NativeChartCandidateState &m_state;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_content = nullptr;
    int m_rowsHeight = 0;
};

} // namespace dez
