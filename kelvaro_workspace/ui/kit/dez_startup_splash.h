#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace dez {

class DezText;
class SplashProgress;

// The full-window screen shown while something must finish before the first real screen: the
// logo, a moving bar and one status line. It follows the operating system's light or dark look,
// not the member's choice.
class DezStartupSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kDarkBackground = 0xFF131519;

    // Wraps the splash's page in what the window adds over a full-window page (the caption of the
    // program's own frame, in the splash's look); the window layer sets it once at start.
    using PageWrap = std::function<QWidget *(QWidget *page, QWidget *splash)>;
    static void setPageWrap(PageWrap wrap);

    explicit DezStartupSplash(const QString &status, QWidget *parent = nullptr);

    // Starts reading the logo's file on a thread of its own, so that the first splash takes it
    // decoded instead of decoding it on the UI thread; the first splash waits for it if need be.
    static void readLogoAhead();

    QString status() const { return m_status; }
    void setStatus(const QString &status);
    bool dark() const { return m_dark; }
    QColor background() const;
    // The column that assistive technology reads as one live region.
    QWidget *column() const { return m_column; }
    // The wrapper the window layer put round the page, or the page itself.
    QWidget *wrapped() const { return m_wrapped; }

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
    QWidget *m_wrapped;
};

} // namespace dez
