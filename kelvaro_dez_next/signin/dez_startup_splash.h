#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace dez {

class DezText;
class SplashProgress;
class WindowBarOverride;

// The full-window screen shown while something must finish before the first real screen: the
// logo, a moving bar and one status line. It follows the operating system's light or dark look,
// not the member's choice.
class DezStartupSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kDarkBackground = 0xFF131519;

    explicit DezStartupSplash(const QString &status, QWidget *parent = nullptr);

    QString status() const { return m_status; }
    void setStatus(const QString &status);
    bool dark() const { return m_dark; }
    QColor background() const;
    // The column that assistive technology reads as one live region.
    QWidget *column() const { return m_column; }
    WindowBarOverride *barOverride() const { return m_barOverride; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLook(bool dark);

    QString m_status;
    bool m_dark = false;
    QWidget *m_column;
    QLabel *m_logo;
    SplashProgress *m_progress;
    DezText *m_text;
    WindowBarOverride *m_barOverride;
};

} // namespace dez
