#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawing_palette.h"

#include <QColor>
#include <QIcon>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace dez {

// An icon button of the chart's bars: its label is its tooltip and what a screen reader says;
// without an action it is shown disabled.
QToolButton *nativeDrawingIconButton(char32_t icon, std::function<void()> action, const QString &label,
                                     QColor colour = QColor(), double iconSize = 18, QWidget *parent = nullptr);

// The drawn icon of a drawing tool, by the tool's group in the catalogue.
class NativeDrawingGlyph {
public:
    static char32_t codePoint(const QString &tool);
    static QIcon icon(const QString &tool, QColor colour, double size = 18);
};

// The desktop column of drawing tools at the plot's left edge: the cursor, one menu per tool
// group, the palette's switches, the objects list, removing every drawing and zooming in. It
// keeps only what it shows; the palette and the tool are the chart's.
class NativeDrawingToolbar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const NativeDrawingPalette &)> paletteChanged;
        std::function<void(const QString &)> toolSelected;
        std::function<void()> showObjects; // none: shown disabled
        std::function<void()> removeDrawings;
        std::function<void()> zoomIn;
    };
    static constexpr int kWidth = 44;

    NativeDrawingToolbar(NativeDrawingPalette palette, QString selectedTool, bool dark, Actions actions,
                         QWidget *parent = nullptr);

    void setState(const NativeDrawingPalette &palette, const QString &selectedTool, bool dark);
    const NativeDrawingPalette &palette() const { return m_palette; }
    const QString &selectedTool() const { return m_selectedTool; }

private:
    void rebuild();

    NativeDrawingPalette m_palette;
    QString m_selectedTool;
    bool m_dark = false;
    Actions m_actions;
    QScrollArea *m_scroll = nullptr;
};

} // namespace dez
