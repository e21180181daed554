#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;

namespace dez {

// A dialog of the Dez app drawn inside the window: a barrier over the application's route stack,
// inside the window frame and over the backdrop, with the dialog centred on it. A screen shown
// outside the application (alone in a window) gets the layer over its window. Presses on the
// barrier do nothing, and the keyboard focus stays inside the dialog while it is open. The layer
// goes with its dialog.
class AppDialogLayer : public QWidget {
    Q_OBJECT
public:
    // Moves the dialog into a new layer over the routes of the context and shows it there.
    static AppDialogLayer *open(QDialog *dialog, QWidget *context);
    // Where a dialog opened from the context lies.
    static QWidget *hostFor(QWidget *context);

    QDialog *dialog() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AppDialogLayer(QDialog *dialog, QWidget *host);
    void place();
    void keepFocus();

    // As a widget: the layer still hears of focus and layout while the dialog is taken down.
    QPointer<QWidget> m_dialog;
};

} // namespace dez
