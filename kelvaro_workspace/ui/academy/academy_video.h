#pragma once

#include "kelvaro_workspace/core/academy/academy_library.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QToolButton;
class QPushButton;

namespace dez {

class AcademyCover;
class DezText;

// The time of the Academy's labels: m:ss below an hour, h:mm:ss from there; negative is 0:00.
QString academyClock(qint64 seconds);

// Whether academy videos play inside the application: only on Android, iOS and macOS. The
// desktops this program runs on hand them to the browser.
bool academyVideoPlaysHere();

// Opens a video's address outside the application; answers whether that worked. By default the
// URL launcher's. Tests put their own in place; setting none restores the default.
using AcademyVideoOutside = std::function<QCoro::Task<bool>(QUrl)>;
QCoro::Task<bool> academyVideoOutside(QUrl address);
void setAcademyVideoOutside(AcademyVideoOutside outside);

// One academy video over the whole window: its cover and length, and an action that hands the
// video's address, with a fresh media pass, to the member's browser.
class AcademyVideo : public QWidget {
    Q_OBJECT
public:
    AcademyVideo(AcademyLibrary *library, AcademyBook book, QWidget *parent = nullptr);
    ~AcademyVideo() override;

    // The full page that shows the video, in the look of the screen that opens it.
    static DezRoute route(const QWidget *context, const AcademyBook &book, AcademyLibrary *library);

    QString message() const { return m_message; }
    const AcademyBook &book() const { return m_book; }
    // The video's place in whole seconds, clamped to 1 .. its length; without a player in the
    // application there is no position, so 1.
    qint64 second() const;
    // Plays in the browser; the task ends when the browser took the address or did not.
    QCoro::Task<> playOutside();

Q_SIGNALS:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void close();
    void lifecycleChanged(AppLifecycleState state);
    void setMessage(const QString &message);
    void rebuild();

    QPointer<AcademyLibrary> m_library;
    AcademyBook m_book;
    QString m_message;
    bool m_closed = false;
    bool m_opening = false;
    QToolButton *m_close = nullptr;
    AcademyCover *m_cover = nullptr;
    QWidget *m_block = nullptr;
    DezText *m_words = nullptr;
    QPushButton *m_outside = nullptr;
    QMetaObject::Connection m_lifecycle;
};

// Pushes the video view over the screen that holds the context, on its page stack; completes
// when the view closes. The academy shelf opens its videos through it.
QCoro::Task<> openAcademyVideo(QWidget *context, AcademyBook book, AcademyLibrary *library);

} // namespace dez
