#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

namespace dez {

// What the desktop frame tells the pages inside it. Dependants hear changed() only when focus
// mode, the studio pane's visibility, or whether the studio toggle is offered changes.
class DesktopWorkspaceScope : public QObject {
    Q_OBJECT
public:
    static DesktopWorkspaceScope *install(QWidget *host);
    // The nearest scope around the view; none outside the desktop frame.
    static DesktopWorkspaceScope *maybeOf(const QWidget *context);

    bool focused() const { return m_focused; }
    bool studioVisible() const { return m_studioVisible; }
    bool studioOffered() const { return bool(m_toggleStudio); }
    void toggleFocus() const;
    // Nothing while the frame does not offer the pane.
    void toggleStudio() const;

    // The frame's new values; tells the dependants under the rule above.
    void update(bool focused, std::function<void()> toggleFocus, std::function<void()> toggleStudio, bool studioVisible);

Q_SIGNALS:
    void changed();

private:
    explicit DesktopWorkspaceScope(QWidget *host);
    bool m_focused = false;
    bool m_studioVisible = false;
    std::function<void()> m_toggleFocus;
    std::function<void()> m_toggleStudio;
};

} // namespace dez
