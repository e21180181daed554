#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace dez {

// The Dez guide: eight tasks a new member can do, each opening the page where it is done. It
// reads and changes nothing; it only hands a path to its host.
class DezOnboardingTour : public QWidget {
    Q_OBJECT
public:
    struct Task {
        QString title;
        QString desktopPlace;
        QString phonePlace;
        QString instruction;
        QString path;
    };
    static const QList<Task> &tasks();

    explicit DezOnboardingTour(std::function<void(const QString &path)> onOpen, QWidget *parent = nullptr);

private:
    QWidget *buildDesktop();
    QWidget *buildPhone();
    std::function<void(const QString &)> m_onOpen;
};

} // namespace dez
