#pragma once

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_palette.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace dez {

class NativeChartCandidate;

// How many columns a phone sheet gives a section: two for exactly two tiles, otherwise as many
// as fit with tiles at most 142 pixels wide and 8 apart.
int nativeMobileTileColumns(qsizetype tiles, double width);

// The heading of the phone chart sheets: an icon, a small upper-case line over the title and a
// close button that closes the sheet without a value.
class NativeMobileChartSheetHeading : public QWidget {
    Q_OBJECT
public:
    NativeMobileChartSheetHeading(const QString &title, const QString &overline, const QString &closeTooltip,
                                  char32_t icon, QWidget *parent = nullptr);
};

// A tile of the phone chart sheets; without a tap action it is shown disabled.
class NativeMobileChartTile : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 84;
    NativeMobileChartTile(const QString &label, char32_t icon, std::function<void()> tap, bool selected,
                          QWidget *parent = nullptr);
};

// A sheet of action tiles in sections; a tap on an enabled tile closes the sheet with the tile's
// place among all the sheet's actions.
class NativeMobileChartActionsSheet : public QWidget {
    Q_OBJECT
public:
    NativeMobileChartActionsSheet(const QString &title, const QList<NativeMobileChartSection> &sections,
                                  int maxHeight, QWidget *parent = nullptr);
};

// The phone drawing tools sheet: the palette's switches and favourites, and the catalogue's tools.
// Every change of the palette is reported; a tapped tool closes the sheet with its id.
class NativeMobileDrawingSheet : public QWidget {
    Q_OBJECT
public:
    NativeMobileDrawingSheet(NativeDrawingPalette palette, QString activeTool,
                             std::function<void(const NativeDrawingPalette &)> paletteChanged, QWidget *parent = nullptr);
    const NativeDrawingPalette &palette() const { return m_palette; }

private:
    void change(const NativeDrawingPalette &next);
    void rebuildFavorites();

    NativeDrawingPalette m_palette;
    QString m_activeTool;
    std::function<void(const NativeDrawingPalette &)> m_paletteChanged;
    QWidget *m_favorites = nullptr;
};

// The phone toolbar under the chart: the tool being placed with its finish and cancel controls,
// then one scrolling row of the host's market controls and the chart's own buttons.
class NativeMobileChartToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    explicit NativeMobileChartToolbar(NativeChartCandidate &chart, QWidget *parent = nullptr);
    void refresh();
    int toolbarHeight() const;

private:
    void placeLeading();

    NativeChartCandidate &m_chart;
    QWidget *m_toolRow = nullptr;
    QLabel *m_toolLabel = nullptr;
    QToolButton *m_finish = nullptr;
    QToolButton *m_cancel = nullptr;
    QHBoxLayout *m_marketLine = nullptr;
    QPointer<QWidget> m_market;
    QHBoxLayout *m_buttonLine = nullptr;
    QToolButton *m_drawings = nullptr;
    QList<QToolButton *> m_leading;
    QStringList m_leadingKeys;
};

} // namespace dez
