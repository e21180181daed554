/*
 * Lays groups of table cards over a chart, one scroll area for each position named by the tables.
 * setTables stores the data and calls rebuild, which deletes and recreates the group widgets;
 * placeGroups then sizes them, positions them and masks this widget to their rectangles.
 * m_expanded remembers by table id which cards were turned over, so that choice survives a
 * rebuild. A resize rebuilds when the width crosses 600 or no group exists, and otherwise only
 * places the groups again.
 */
#include "kelvaro_workspace/ui/native_chart/native_company_tables.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
constexpr int kTableEdge = 6;

// Paints its own background so that just the rounded shape is filled and a translucent colour lets
// the chart show through.
class TableCard : public QWidget {
public:
    TableCard(QColor background, QWidget *parent)
        : QWidget(parent)
        , m_background(background)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter canvas(this);
        canvas.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        canvas.fillPath(path, m_background);
    }

private:
    QColor m_background;
};

// The card's title row: a tap turns the card over.
// A tappable header whose press spreads a ripple of its accent from the pointer.
class TableHeader : public QWidget {
public:
    std::function<void()> onTap;
    TableHeader(QColor accent, QWidget *parent)
        : QWidget(parent)
        , m_accent(accent)
    {
        m_ripple.setStartValue(0.0);
        m_ripple.setEndValue(1.0);
        m_ripple.setDuration(350);
        QObject::connect(&m_ripple, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepting the press, whatever the button, keeps it from travelling on to the widgets
        // behind the header.
        event->accept();
        if (event->button() != Qt::LeftButton)
            return;
        m_rippleAt = event->position();
        // start() does nothing on a running animation, so it is stopped first; a quick second
        // press then begins a new ripple at its own point.
        m_ripple.stop();
        m_ripple.start();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the header cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (m_ripple.state() != QAbstractAnimation::Running)
            return;
        const double t = m_ripple.currentValue().toDouble();
        // The distance from the press to the farthest corner, so the full circle covers the
        // header. Pressed at (50, 12) in a header of 200 by 24, it is hypot(150, 12), about 150.5.
        const double reach = std::hypot(std::max(m_rippleAt.x(), width() - m_rippleAt.x()),
                                        std::max(m_rippleAt.y(), height() - m_rippleAt.y()));
        QPainter canvas(this);
        canvas.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        canvas.setClipPath(clip);
        QColor wave = m_accent;
        // Fades from 0.16 to nothing while the circle grows, so the ripple has vanished by the
        // time painting stops.
        wave.setAlphaF(0.16 * (1 - t));
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(wave);
        canvas.drawEllipse(m_rippleAt, reach * t, reach * t);
    }

private:
    QColor m_accent;
    QPointF m_rippleAt;
    QVariantAnimation m_ripple;
};

// Style sheets take the alpha as a fraction: red 38, green 52, blue 66 at 0.7 becomes
// "rgba(38,52,66,0.700)".
QString colourCss(const QColor &colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF(), 'f', 3));
}

QLabel *tableText(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    // Titles, labels and values come from the table data; as plain text, any markup in them is
    // shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(u"color: " + colourCss(colour) + u"; background: transparent;");
    return label;
}

QString positionOf(const QJsonObject &table)
{
    return textValue(table.value(u"position"), QStringLiteral("top_right"));
}
} // namespace

NativeCompanyTables::NativeCompanyTables(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("native-company-tables"));
}

void NativeCompanyTables::setTables(const QList<QJsonObject> &tables, bool dark)
{
    // Unchanged data keeps the widgets, and with them the scroll positions. With no groups the
    // rebuild still runs, so even a first call with an empty list sets the mask.
    if (tables == m_tables && dark == m_dark && !m_groups.isEmpty())
        return;
    m_tables = tables;
    m_dark = dark;
    rebuild();
}

void NativeCompanyTables::rebuild()
{
    // Deleting a scroll area at once also deletes its cards and headers, so rebuild must not run
    // from inside a header's own event handler.
    for (const auto &group : m_groups)
        delete group.second;
    m_groups.clear();

    const QColor ink = m_dark ? QColor(0xE0, 0xE7, 0xEF) : QColor(0x26, 0x34, 0x42);
    const QColor card = m_dark ? QColor(0x14, 0x20, 0x2B) : QColor(Qt::white);
    // Accepts exactly six hex digits: "#1e90ff" is used, while "#801e90ff" or "red" falls back to
    // the ink colour.
    static const QRegularExpression opaque(QRegularExpression::anchoredPattern(u"#[0-9a-fA-F]{6}"));

    // A list and not a map, so groups keep the order in which their positions first occur. The
    // limit on tables is applied before grouping and so counts across all positions.
    QList<std::pair<QString, QList<QJsonObject>>> groups;
    for (const QJsonObject &table : m_tables.mid(0, kMostTables)) {
        const QString position = positionOf(table);
        auto it = std::find_if(groups.begin(), groups.end(), [&position](const auto &g) { return g.first == position; });
        if (it == groups.end())
            groups.append({position, {table}});
        else
            it->second.append(table);
    }

    const bool wide = width() >= 600;
    for (const auto &group : groups) {
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(u"native-table-group:" + group.first);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        auto *column = new QWidget;
        column->setAutoFillBackground(false);
        auto *cards = new QVBoxLayout(column);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->setSpacing(0);
        for (const QJsonObject &table : group.second) {
            const QString id = textValue(table.value(u"id"));
            // The user's own choice wins; a card that was never tapped starts open from a width of
            // 600 and closed below it.
            const bool expanded = m_expanded.value(id, wide);
            // A missing size counts as 10, and others are held between 8 and 16: 30 becomes 16, 4
            // becomes 8.
            const double fontSize = std::clamp(number(table.value(u"fontSize")).value_or(10.0), 8.0, 16.0);
            const QString colourText = table.value(u"color").toString();
            const QColor accent = opaque.match(colourText).hasMatch() ? QColor(colourText) : ink;
            const bool plain = table.value(u"plain") == QJsonValue(true);

            auto *tableCard = new TableCard(withOpacity(card, plain ? 0.70 : 0.94), column);
            tableCard->setObjectName(u"native-table-card-" + id);
            auto *inner = new QVBoxLayout(tableCard);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(0);

            auto *header = new TableHeader(accent, tableCard);
            header->setObjectName(u"native-table-" + id);
            header->setCursor(Qt::PointingHandCursor);
            auto *headerRow = new QHBoxLayout(header);
            headerRow->setContentsMargins(8, 5, 8, 5);
            headerRow->setSpacing(4);
            const QFont titleFont = nativeChartFont(fontSize, 700);
            QLabel *title = tableText(textValue(table.value(u"title")), titleFont, accent, header);
            title->setObjectName(QStringLiteral("native-table-title"));
            // At most two lines of title.
            title->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(titleFont).lineSpacing())));
            headerRow->addWidget(title, 1);
            auto *chevron = new QLabel(header);
            chevron->setPixmap(glyphIcon(expanded ? chart_glyph::expandLess : chart_glyph::expandMore, 15, accent, IconFont::material).pixmap(15, 15));
            headerRow->addWidget(chevron, 0, Qt::AlignTop);
            // id and expanded are copied because the loop's variables are gone when the tap comes.
            // The new state is the opposite of the one this card was built with, so two taps
            // before the rebuild ask for the same thing.
            header->onTap = [this, id, expanded] {
                m_expanded.insert(id, !expanded);
                // Rebuilt after the tap's own event is done with the header.
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            };
            inner->addWidget(header);

            if (expanded) {
                auto *rows = new QWidget(tableCard);
                rows->setObjectName(QStringLiteral("native-table-rows"));
                auto *rowList = new QVBoxLayout(rows);
                rowList->setContentsMargins(8, 0, 8, 6);
                rowList->setSpacing(0);
                const QFont font = nativeChartFont(fontSize);
                // Rows past kMostRows are dropped without a sign in the card.
                for (const QJsonObject &row : objects(table.value(u"rows")).mid(0, kMostRows)) {
                    auto *line = new QHBoxLayout;
                    line->setContentsMargins(0, 2, 0, 2);
                    line->setSpacing(6);
                    QLabel *label = tableText(textValue(row.value(u"label")), font, withOpacity(ink, 0.70), rows);
                    QLabel *value = tableText(textValue(row.value(u"value")), font, accent, rows);
                    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
                    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                    line->addWidget(label, 1, Qt::AlignTop);
                    line->addWidget(value, 1, Qt::AlignTop);
                    rowList->addLayout(line);
                }
                inner->addWidget(rows);
            }
            cards->addWidget(tableCard);
            cards->addSpacing(4);
        }
        // Takes up spare height below the cards, so they stay at the top at their natural size.
        cards->addStretch(1);
        scroll->setWidget(column);
        // setWidget fills the widget's background; between the cards the chart shows through.
        column->setAutoFillBackground(false);
        m_groups.append({group.first, scroll});
        // Children added to a parent that is already visible stay hidden until they are shown.
        scroll->show();
    }
    placeGroups();
}

void NativeCompanyTables::placeGroups()
{
    const int w = width();
    const int h = height();
    // Six pixels stay free on each side, up to a width of 230: a widget 200 wide gives 188, one
    // 400 wide gives 230. The lower bounds of 1 keep the sizes positive while the widget is tiny.
    const int maxWidth = std::min(std::max(w - 2 * kTableEdge, 1), 230);
    const int maxHeight = std::max(int(0.48 * h), 1);
    QRegion mask;
    for (const auto &group : m_groups) {
        auto *scroll = static_cast<QScrollArea *>(group.second);
        QWidget *column = scroll->widget();
        // The width is fixed before measuring because the labels wrap, so the height depends on
        // it.
        column->setFixedWidth(maxWidth);
        const int content = column->layout()->hasHeightForWidth() ? column->layout()->heightForWidth(maxWidth)
                                                                   : column->sizeHint().height();
        // A group is as tall as its cards up to 48 percent of the widget, and scrolls beyond that:
        // in a height of 500, content of 300 gets a box of 240.
        const int boxHeight = std::max(std::min(content, maxHeight), 1);
        const QString &position = group.first;
        // Right and top are the defaults, and the end and start of the name override them one by
        // one. In a width of 800 with boxes of 230, x is 564 at the right, 285 in the centre and 6
        // at the left; an unknown name lands at the top right.
        int x = w - kTableEdge - maxWidth;
        if (position.endsWith(u"left"))
            x = kTableEdge;
        else if (position.endsWith(u"center"))
            x = (w - maxWidth) / 2;
        int y = kTableEdge;
        if (position.startsWith(u"bottom"))
            y = h - kTableEdge - boxHeight;
        else if (position.startsWith(u"middle"))
            y = (h - boxHeight) / 2;
        scroll->setGeometry(x, y, maxWidth, boxHeight);
        mask += scroll->geometry();
    }
    // The plot beneath keeps every pointer event outside the cards.
    if (mask.isEmpty())
        mask = QRegion(0, 0, 1, 1);
    // An empty region would count as no mask, and the whole widget would then take the pointer;
    // hence the single pixel when there are no groups.
    setMask(mask);
}

// The rectangles are in this widget's coordinates and hold until the next resize or rebuild.
QList<std::pair<QString, QRect>> NativeCompanyTables::groupRects() const
{
    QList<std::pair<QString, QRect>> out;
    for (const auto &group : m_groups)
        out.append({group.first, group.second->geometry()});
    return out;
}

void NativeCompanyTables::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The default of an untouched card depends on the width.
    const bool crossed = (event->oldSize().width() >= 600) != (event->size().width() >= 600);
    // Going from 590 to 610 rebuilds, from 610 to 900 only places. The old width of a first resize
    // is -1 and counts as narrow, so starting out at 800 is a crossing as well.
    if (crossed || m_groups.isEmpty())
        rebuild();
    else
        placeGroups();
}

} // namespace dez

#include "moc_native_company_tables.cpp"
