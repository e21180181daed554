#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;

namespace dez {

class NativeChartCandidateState;

// The rows above the chart: the header with its buttons, the "Show drawing tools" row
// while the drawing tools are hidden, the time row, and the chips of the chart's studies. Its
// widgets are made once and take the chart's state on every refresh; only a changed set of
// leading actions or of studies makes those buttons again. Its height is that of the rows it shows;
// in the phone layout only the chips row, the phone toolbar taking the rest.
class NativeChartHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kShowToolsHeight = 40;
    static constexpr int kTimeHeight = 44;
    static constexpr int kChipsHeight = 34;
    static constexpr int kNarrowWidth = 600;

    explicit NativeChartHeader(NativeChartCandidateState &state, QWidget *parent = nullptr);

    // Sets the rows to the chart's state; throws FormatError for a control visibility or a time
    // zone it does not know, before anything changed.
    void refresh();
    int rowsHeight() const { return m_rowsHeight; }
    // The chart's width and its window's at the last refresh (the rows follow both, as a size of
    // those two widths), and how many refreshes there were.
    QSize refreshedFor() const { return m_refreshedFor; }
    int refreshes() const { return m_refreshes; }

private:
    // A button whose icon is drawn in the header's ink.
    struct Inked {
        QPointer<QToolButton> button;
        char32_t glyph = 0;
        int size = 18;
        bool text = false; // a text button also takes the ink as its text colour
    };
    struct Chip {
        QString id;
        QWidget *chip = nullptr;
        QToolButton *text = nullptr;
        QToolButton *remove = nullptr;
    };

    void build();
    void buildHeaderRow(QWidget *content);
    void buildShowToolsRow(QWidget *content);
    void buildTimeRow(QWidget *content);
    void buildChipsRow(QWidget *content);
    Inked &inkOf(const QToolButton *button);
    QToolButton *inkedButton(char32_t glyph, const QString &text, int size, std::function<void()> action, QWidget *parent,
                             QToolButton *made = nullptr);
    void placeLeading();
    void placeFavorites();
    void fillFavorites();
    void placeChips(bool dark);
    void applyInk(bool dark);

    NativeChartCandidateState &m_state;
    QWidget *m_content = nullptr;
    int m_rowsHeight = 0;
    QSize m_refreshedFor;
    int m_refreshes = 0;
    std::optional<bool> m_inkDark;

    QWidget *m_headerRow = nullptr;
    QWidget *m_timeRow = nullptr;
    QHBoxLayout *m_headerLine = nullptr;
    QList<QToolButton *> m_leading;
    QStringList m_leadingKeys;
    QLabel *m_title = nullptr;
    QToolButton *m_indicators = nullptr;
    QToolButton *m_drawings = nullptr;
    std::optional<bool> m_drawingsOn;
    QToolButton *m_favorites = nullptr;
    QMenu *m_favoritesMenu = nullptr;
    std::optional<QStringList> m_favoriteTools;
    QToolButton *m_finish = nullptr;
    QToolButton *m_cancel = nullptr;
    QList<QToolButton *> m_navigation;
    QToolButton *m_undo = nullptr;
    QToolButton *m_redo = nullptr;
    QList<Inked> m_inked;

    QWidget *m_showToolsRow = nullptr;

    QToolButton *m_zone = nullptr;
    QToolButton *m_hours = nullptr;
    QToolButton *m_goTo = nullptr;

    QWidget *m_chipsRow = nullptr;
    QHBoxLayout *m_chipsLine = nullptr;
    QList<Chip> m_chips;
    QString m_chipsInk;
};

} // namespace dez
