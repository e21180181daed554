#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace dez {

class DezText;
class TerminalPageState;

// What the indicator controls ask of the terminal page.
struct TerminalIndicatorActions {
    std::function<void()> library;                                      // the "Kelvaro Indicators" sheet
    // Completes when the editor closes.
    std::function<QCoro::Task<>(QString family, QString title)> settings;
    std::function<void(const QString &family)> alerts;
};

// The block over the chart's top-left corner (or, for the native chart, the legend row above
// it): the "Kelvaro Indicators" chip, the labels button and, while labels are on, one chip per
// maker indicator on the chart with its eye, remove, alert and settings buttons.
class TerminalIndicatorControls : public QWidget {
    Q_OBJECT
public:
    TerminalIndicatorControls(TerminalPageState *state, TerminalIndicatorActions actions, QWidget *parent = nullptr);

    // Rebuilt from the page state; the width follows the chart area's.
    void refresh(bool onlyLegend, double chartWidth);
    // The families of the legend's chips, in order.
    QStringList legend() const { return m_legend; }
    // A button by its tooltip, none when not shown.
    QAbstractButton *button(const QString &tooltip) const;
    // The change of height when the content changes.
    QVariantAnimation *transition() const { return m_transition; }

private:
    QWidget *chip(const QString &title, const QString &family);

    TerminalPageState *m_state;
    TerminalIndicatorActions m_actions;
    QString m_built;
    QStringList m_legend;
    QWidget *m_content = nullptr;
    QVariantAnimation *m_transition;
};

// The "Kelvaro Indicators" sheet: the Tressane switch and one card per maker indicator, with
// "Add" or, once on the chart, "Show" or "Hide", "Create alert", "Settings" and "Remove".
class TerminalIndicatorSheet : public QWidget {
    Q_OBJECT
public:
    TerminalIndicatorSheet(TerminalPageState *state, TerminalIndicatorActions actions, QWidget *parent = nullptr);

    QCheckBox *tressaneSwitch() const { return m_tressane; }
    // A card's button by the family and its label, none when not shown.
    QPushButton *cardButton(const QString &family, const QString &label) const;
    void refresh();

private:
    static QCoro::Task<> openSettings(QPointer<TerminalIndicatorSheet> self, QString family, QString title);

    QPointer<TerminalPageState> m_state;
    TerminalIndicatorActions m_actions;
    QCheckBox *m_tressane = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
};

// Opens the sheet over the context's window; completes when it closes. Its "Create alert"
// closes it before the alert sheet opens.
QCoro::Task<> originalIndicators(QWidget *context, TerminalPageState *state, TerminalIndicatorActions actions);

} // namespace dez
