#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace dez {

// The two faint ellipses over a creator's cover band.
class ProfileCoverLines : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One public link of the own page's About: a globe, the link's host ("Public link" when the link
// does not parse) and an open-in-new mark. Only an https link opens, through the URL launcher.
class CreatorOwnLinkRow : public QWidget {
    Q_OBJECT
public:
    explicit CreatorOwnLinkRow(const QString &link, QColor ink, QWidget *parent = nullptr);
    QString host() const { return m_host; }
    bool tappable() const { return m_url.has_value(); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_host;
    std::optional<QUrl> m_url;
};

// The member's own creator page where no account overview holds it: one card with the cover
// band, the picture, the name and its badges, "View public profile" and "Edit profile", the tabs
// "Profile" and "Account settings", then About, the privacy note and the toolkit, or the private
// sections the page was given. The private sections stay the caller's views across rebuilds.
class CreatorOwnPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 760;

    struct Inputs {
        QJsonObject profile; // its pictures already limited to the creators' folder
        bool read = false;
        QString error;
        QString saved;
        QString memberName;
        QString memberRole;
        std::function<void()> onEdit;          // none until the profile is read
        std::function<void()> onPublicProfile; // none without a handle
        std::function<void()> onRetry;
        std::function<void()> onToolkit;
    };

    explicit CreatorOwnPage(QList<QWidget *> sections, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    // Replaces the private sections; the earlier ones go.
    void setSections(QList<QWidget *> sections);
    const Inputs &inputs() const { return m_in; }
    bool settingsShown() const { return m_settingsShown; }
    void showSettings(bool shown);
    bool wide() const { return m_wide; }
    QString displayName() const;
    QString handleLine() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *buildCard();
    QWidget *buildSettingsScreen();
    QWidget *buildBand(QColor colour);
    QWidget *buildProfileBody();
    QWidget *buildSettingsBody();

    QList<QPointer<QWidget>> m_sections;
    QWidget *m_keep; // holds the private sections between builds
    Inputs m_in;
    bool m_settingsShown = false;
    bool m_wide = false;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_shown;
};

} // namespace dez
