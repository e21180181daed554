#pragma once

#include <QFrame>
#include <QString>
#include <QTimer>

class QLabel;
class QToolButton;

namespace dez {

// A short notice over the bottom of a screen: its lines and a close button. A new notice takes
// the place of the one on show; it keeps to the bottom of the screen as the screen resizes.
class BriefNotice : public QFrame {
    Q_OBJECT
public:
    explicit BriefNotice(QWidget *screen);

    // Shows the text (lines apart by line breaks) under its key; it hides itself after `ms`, never
    // with 0.
    void showNotice(const QString &key, const QString &text, int ms = 0);
    void hideNotice();
    bool showing() const { return !m_key.isEmpty(); }
    const QString &key() const { return m_key; }
    QString text() const;
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    // The member closed it.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLabel *m_text;
    QToolButton *m_close;
    QTimer m_timer;
    QString m_key;
};

} // namespace dez
