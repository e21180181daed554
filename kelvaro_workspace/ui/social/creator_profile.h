#pragma once

#include "kelvaro_workspace/ui/accounts/account_overview.h"
#include "kelvaro_workspace/ui/accounts/account_settings_card.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;

// A profile picture path of the Dez server's creators' folder, none for anything else.
QString creatorPicturePath(const QJsonValue &value);
// The public links of the links field: its non-empty lines, as typed, in order; the server judges them.
QStringList creatorLinks(const QString &typed);

class NativeCreatorProfile;

// The editor of the member's public profile: texts, avatar colour, photo and cover.
class CreatorProfileEditor : public QWidget {
    Q_OBJECT
public:
    static const QStringList &avatarNames();

    CreatorProfileEditor(NativeCreatorProfile *owner, const QJsonObject &profile, const QString &memberName,
                         QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *handleField() const { return m_handle; }
    QPlainTextEdit *bioField() const { return m_bio; }
    QPlainTextEdit *linksField() const { return m_links; }
    QCheckBox *consent() const { return m_consent; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *pictureButton(const QString &kind) const;
    QString avatar() const { return m_avatar; }
    QString error() const { return m_error; }
    bool saving() const { return m_saving; }
    QString preparing() const { return m_preparing; }
    QStringList pictureKinds() const;

    void chooseAvatar(const QString &name);
    // Opens the file dialog for the kind and prepares what is chosen.
    void choosePicture(const QString &kind);
    // Prepares the bytes of a chosen file for the kind.
    void takePicture(QByteArray bytes, const QString &kind);
    void save();

private:
    static QCoro::Task<> pick(QPointer<CreatorProfileEditor> self, QString kind);
    static QCoro::Task<> prepare(QPointer<CreatorProfileEditor> self, QByteArray bytes, QString kind);
    static QCoro::Task<> send(QPointer<CreatorProfileEditor> self, QPointer<NativeCreatorProfile> owner,
                              QPointer<DezStore> store, QJsonObject texts,
                              QList<std::pair<QString, QString>> pictures);
    void setError(const QString &error);
    void refresh();

    QPointer<NativeCreatorProfile> m_owner;
    QLineEdit *m_name;
    QLineEdit *m_handle;
    QPlainTextEdit *m_bio;
    QPlainTextEdit *m_links;
    QCheckBox *m_consent;
    QPushButton *m_save;
    QPushButton *m_close;
    QList<QPushButton *> m_colours;
    QList<QPushButton *> m_pictureButtons;
    class CreatorAvatarDot *m_dot;
    DezText *m_errorText;
    QString m_avatar;
    QString m_error;
    QString m_preparing;
    bool m_saving = false;
    QList<std::pair<QString, QString>> m_pictures; // kind -> base64, in the order first prepared
};

// The member's own creator profile in the hosted workspace, shown through the account overview
// with the account settings card; or, given a handle, that creator's public page.
class NativeCreatorProfile : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSavedNotice = QStringLiteral("Public profile saved. Account details remain private.");

    // The own profile: `settings` gives the settings card's fields afresh on every change.
    NativeCreatorProfile(DezStore *store, std::function<AccountSettingsFields()> settings,
                         std::function<void(const QString &path)> openPath, QWidget *parent = nullptr);
    // The own profile as its own page, without the settings card: the private sections of the
    // caller under "Account settings".
    NativeCreatorProfile(DezStore *store, QList<QWidget *> privateSections, std::function<void(const QString &path)> openPath,
                         QWidget *parent = nullptr);
    // The public page of a handle.
    NativeCreatorProfile(DezStore *store, const QString &handle, QWidget *parent = nullptr);

    DezStore *store() const { return m_store; }
    AccountSettingsCard *settings() const { return m_settings; }
    AccountOverview *overview() const { return m_overview; }
    class CreatorOwnPage *ownPage() const { return m_own; }
    const QJsonObject &profile() const { return m_profile; }
    bool profileRead() const { return m_read; }
    QString error() const { return m_error; }
    QString saved() const { return m_saved; }
    void setNotice(const QString &notice);
    // The caller's private sections, built again; the earlier ones go.
    void setPrivateSections(QList<QWidget *> sections);
    // The own profile as a page of its own (the overview's full page, filling the height of the
    // page that holds it), with its Back and the extra work of a pull to refresh.
    void setPage(bool fullPage, std::function<void()> onBack, std::function<QCoro::Task<>()> onRefresh);
    bool fullPage() const { return m_fullPage; }
    // Pull to refresh: the profile read again and the page's own refresh, at once.
    QCoro::Task<> pullRefresh();
    CreatorProfileEditor *editor() const { return m_editor; }

    // Follows the store's account view, slots and month.
    void refresh();
    QCoro::Task<> load();
    void edit();
    void openPublicProfile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class CreatorProfileEditor;
    static QCoro::Task<> pullFrom(QPointer<NativeCreatorProfile> self);
    void fillPage();
    static QCoro::Task<> openEditor(QPointer<NativeCreatorProfile> self);
    void afterSave();
    void refreshOwn();
    void rebuildPublic();
    // The overview's inputs from the store, none when they are the ones it was last given.
    std::optional<AccountOverview::Inputs> overviewInputs();
    QString memberName() const;

    QPointer<DezStore> m_store;
    QString m_handle;
    std::function<AccountSettingsFields()> m_fields;
    std::function<void(const QString &path)> m_openPath;
    AccountSettingsCard *m_settings = nullptr;
    AccountOverview *m_overview = nullptr;
    class CreatorOwnPage *m_own = nullptr;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_public;
    QPointer<CreatorProfileEditor> m_editor;
    QJsonObject m_profile;
    bool m_read = false;
    QString m_error;
    QString m_saved;
    QString m_notice;
    bool m_fullPage = false;
    std::function<void()> m_onBack;
    std::function<QCoro::Task<>()> m_onRefresh;
    QPointer<QWidget> m_filled; // the scrolling page whose height the full page fills
};

} // namespace dez
