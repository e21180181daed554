#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace dez::flow {

class OrderFlowController;
struct FlowSettings;

// One section of the help: the kind of its sample drawing, its title and its text.
struct FlowHelpSection {
    QString kind;
    QString title;
    QString text;
};
// The sections for these settings, theme and device; the stop-hunt ones only while the hunt is on.
QList<FlowHelpSection> flowHelpSections(const FlowSettings &settings, bool dark, bool touch);
// How far back the recorded data reaches, none with the first stream protocol or no coverage.
std::optional<QString> flowHistoryLine(const OrderFlowController &controller);
// True on the touch platforms, where the help speaks of pinching and holding.
bool flowTouchDevice();

// The small drawing beside a help section.
struct FlowSamplePainter {
    QString kind;
    bool dark = true;
    QColor buy;
    QColor sell;
    QColor ink;

    void paint(QPainter &painter, QSizeF size) const;
    // The ink colour is left out: it follows the theme, which repaints anyway.
    bool shouldRepaint(const FlowSamplePainter &old) const;
};

// "How to read this chart": the sections with their samples, then the four views.
class FlowHelp : public QWidget {
    Q_OBJECT
public:
    FlowHelp(const FlowSettings &settings, bool touch, bool dark, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Wrapped texts and the width the rest of their row takes; a scroll area sizes its content by
    // the size hint, so each keeps the height its wrapping needs.
    QList<QPair<QWidget *, int>> m_wrapped;
};

// Opens the help over the context; returns when it is closed.
QCoro::Task<> flowHelpSheet(QWidget *context, OrderFlowController *controller);

} // namespace dez::flow
