#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include <functional>

namespace dez {

// The text field laid over a text drawing while its text is typed on the chart: Roboto at the
// drawing's size in its ink on the chart's canvas, at most 2000 characters, 24 to 600 pixels wide.
// Escape cancels; Ctrl+Enter or Meta+Enter saves.
class NativeChartTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMostCharacters = 2000;

    struct Actions {
        std::function<void(const QString &)> changed;
        std::function<void()> submit;
        std::function<void()> cancel;
        std::function<void()> focusLost;
    };

    NativeChartTextEditor(const QString &text, double textSize, QColor color, QColor background, const QString &hint,
                          Actions actions, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Actions m_actions;
};

} // namespace dez
