#include "runner/win32_window.h"

#include "runner/runner_icon.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace dez {

namespace {
int g_liveWindows = 0;
bool g_iconSet = false;
} // namespace

QRect keepInsideWorkArea(QPoint origin, QSize size, const QRect &workArea)
{
    const int width = qMin(size.width(), workArea.width());
    const int height = qMin(size.height(), workArea.height());
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    const int x = qMax(workArea.x(), qMin(origin.x(), right - width));
    const int y = qMax(workArea.y(), qMin(origin.y(), bottom - height));
    return {x, y, width, height};
}

// The top-level widget; it hands its events to its owner first.
class Win32Window::Surface : public QWidget {
public:
    explicit Surface(Win32Window *owner)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        , m_owner(owner)
    {
    }
    ~Surface() override
    {
        if (m_owner)
            m_owner->windowDestroyed();
    }
    void detach() { m_owner = nullptr; }
    void createNative() { create(); }

    void setVisible(bool visible) override
    {
        // Before its first showing, so that the window has the icon when it maps; as late as
        // that, so that the icon painted ahead has had the longest time.
        if (visible && !g_iconSet) {
            QApplication::setWindowIcon(runnerIcon());
            g_iconSet = true;
        }
        QWidget::setVisible(visible);
    }

protected:
    bool event(QEvent *event) override
    {
        if (m_owner && m_owner->handleMessage(event))
            return true;
        return QWidget::event(event);
    }

private:
    Win32Window *m_owner;
};

Win32Window::Win32Window()
{
    ++g_liveWindows;
}

Win32Window::~Win32Window()
{
    --g_liveWindows;
    destroyWindow(); // no onDestroyed from here: the derived part is already gone
}

int Win32Window::liveCount()
{
    return g_liveWindows;
}

bool Win32Window::createWindow(const QString &title, QPoint origin, QSize size)
{
    tearDown();
    QScreen *screen = QGuiApplication::screenAt(origin);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;

    auto *surface = new Surface(this);
    surface->setWindowTitle(title);
    surface->setMinimumSize(kMinimumWindowSize);
    surface->setGeometry(keepInsideWorkArea(origin, size, screen->availableGeometry()));
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The native window is made here, while the application library may still be loading: making
    // it waits for the display's answers, and the first showing then only maps it.
    surface->createNative();
    m_handle = surface;
    return onCreated();
}

bool Win32Window::show()
{
    if (!m_handle)
        return false;
    const bool wasVisible = m_handle->isVisible();
    m_handle->showNormal();
    return wasVisible;
}

void Win32Window::tearDown()
{
    onDestroyed();
    destroyWindow();
}

void Win32Window::destroyWindow()
{
    QWidget *window = m_handle;
    if (!window)
        return;
    m_handle = nullptr;
    static_cast<Surface *>(window)->detach();
    delete window;
    if (m_quitWhenDestroyed)
        QCoreApplication::exit(0);
}

void Win32Window::windowDestroyed()
{
    // The window went away on its own (not through tearDown).
    m_handle = nullptr;
    tearDown();
    if (m_quitWhenDestroyed)
        QCoreApplication::exit(0);
}

void Win32Window::adoptContent(QWidget *child)
{
    if (!m_handle || !child)
        return;
    m_content = child;
    child->setParent(m_handle);
    m_handle->layout()->addWidget(child);
    child->setFocus();
}

QRect Win32Window::clientRect() const
{
    return m_handle ? m_handle->rect() : QRect();
}

bool Win32Window::handleMessage(QEvent *event)
{
    // The content gets the keyboard when the window gets it, but a field of the content that holds
    // it already (the sign-in page's e-mail) keeps its caret.
    if (event->type() == QEvent::WindowActivate && m_content) {
        QWidget *focused = m_handle ? m_handle->focusWidget() : nullptr;
        if (!focused || (focused != m_content && !m_content->isAncestorOf(focused)))
            m_content->setFocus();
    }
    return false;
}

} // namespace dez
