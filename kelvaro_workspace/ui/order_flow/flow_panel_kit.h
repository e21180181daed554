#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QComboBox;
class QPainter;

namespace dez {
class DezText;
struct DezTheme;
}

namespace dez::flow {

struct FlowSettings;

// The pieces every list panel of the studio shares.

// A settings colour for the theme: as stored on the dark theme, mixed 30% toward black on the light one.
QColor flowPanelSide(bool buy, const FlowSettings &settings, bool dark);
// A number in its plain decimal form with at least one decimal: 0.0, 0.1, 2.5, 20.0.
QString flowDecimal(double value);
// The title row of a panel: the text in the large label style at weight 600, then the trailing control.
QWidget *flowPanelTitle(const QString &text, QWidget *trailing = nullptr);
// A pop-up menu button whose face is the text (text colour, weight 500, `size` px, one line) and
// then an 18 px drop-down arrow in the secondary text colour; as narrow as both. Its own text is
// the text too, for readers, but it paints only its panel under the face.
class FlowMenuButton : public QToolButton {
public:
    explicit FlowMenuButton(QWidget *parent = nullptr);
    // A label that changes nothing repaints nothing.
    void setLabel(const QString &text, double size = 12);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DezText *m_face;
    double m_size = 0;
};
// A compact drop-down of values with their texts, the current value added at the end when it is not
// one of them; choosing calls back with the value.
QComboBox *flowValueBox(const QString &key, const QList<double> &values, double current,
                        const std::function<QString(double)> &textOf, std::function<void(double)> onChoose,
                        double textSize);
// Sets the box to its values again without calling back.
void flowFillValueBox(QComboBox *box, const QList<double> &values, double current,
                      const std::function<QString(double)> &textOf);
// One row of equal-width cells of centred monospace text, cut with an ellipsis: 9 px in the
// secondary text colour for a header, 10 px in the text colour (or the given colours) otherwise.
void flowPaintTableRow(QPainter &painter, const QRectF &rect, const QStringList &cells, bool header,
                       const DezTheme &theme, const QList<QColor> &colours = {});
QColor flowSecondaryText(const DezTheme &theme);

// A header row of a table.
class FlowTableHeader : public QWidget {
public:
    explicit FlowTableHeader(QStringList cells, QWidget *parent = nullptr);
    const QStringList &cells() const { return m_cells; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_cells;
};

// A list of rows of one fixed height that paints only the rows in view; a tap reports the row.
// Painted rows are no widgets, so the list tells screen readers of them itself: one item per row,
// named by what the row shows. A tappable list takes the keyboard: Up and Down move the focused
// row, Enter and Space tap it.
class FlowRowList : public QAbstractScrollArea {
    Q_OBJECT
public:
    using PaintRow = std::function<void(QPainter &painter, const QRectF &rect, int index)>;
    // A row's key, by which tools and tests find it, and the texts it shows, in reading order.
    struct RowText {
        QString key;
        QStringList texts;
    };
    using DescribeRow = std::function<RowText(int index)>;

    FlowRowList(int rowHeight, PaintRow paintRow, std::function<void(int)> onTap = {}, QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    int rowHeight() const { return m_rowHeight; }
    // The row under a point of the viewport, -1 for none.
    int rowAt(QPointF point) const;
    // Scrolls so that the offset in px is at the top.
    void scrollTo(double offset);
    double offset() const;

    void setDescribeRow(DescribeRow describe) { m_describe = std::move(describe); }
    RowText describeRow(int index) const;
    // The row the keyboard is on, -1 for none.
    int focusedRow() const { return m_focused; }
    void setFocusedRow(int index);
    // The row in the viewport's coordinates.
    QRect rowRect(int index) const;
    void tap(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateRange();

    int m_rowHeight;
    int m_count = 0;
    int m_focused = -1;
    PaintRow m_paintRow;
    std::function<void(int)> m_onTap;
    DescribeRow m_describe;
};

} // namespace dez::flow
