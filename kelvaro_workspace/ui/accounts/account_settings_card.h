#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace dez {

// What the creator gives the settings card; the card keeps no state of its own but the typed name.
struct AccountSettingsFields {
    QString name;                                  // the name field starts with it
    std::function<void(const QString &typed)> onSaveName; // none disables "Save name"
    QString email;                                 // empty shows "Not available"
    std::optional<bool> dark;                      // none hides the row
    std::function<void()> onToggleTheme;
    std::optional<bool> sounds;                    // none hides the sound rows
    std::function<void(bool)> onSounds;
    QString voice;                                 // "en" or "km"
    std::function<void(const QString &)> onVoice;
    std::function<void()> onPrivacy;
    std::function<void()> onSignOut;
    std::function<void()> onDeleteAccount;         // none hides the row
    QString signOutLabel;
};

// The "Sign-in and settings" card of the member's own account: the name with its save button,
// the sign-in address, the desktop's appearance and sound settings, the privacy policy, the
// account deletion request and signing out.
class AccountSettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameLimit = 80;

    explicit AccountSettingsCard(AccountSettingsFields fields, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    // The creator's new values; the typed name stays. Rows are built again only when what they
    // show changed, so the name field keeps its focus while the creator follows the typing.
    void setFields(AccountSettingsFields fields);
    // The creator changes the save action as its busy state and the typed name change.
    void setOnSaveName(std::function<void(const QString &typed)> onSaveName);

    // The card's row kind for actions: an icon, the text and a chevron; a colour tints both.
    static QWidget *link(char32_t icon, const QString &text, std::function<void()> onTap,
                         std::optional<QColor> colour = std::nullopt, QWidget *parent = nullptr);

private:
    void build();
    void follow();
    void placeVoice();

    AccountSettingsFields m_fields;
    QLineEdit *m_name;
    QPushButton *m_save = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QCheckBox> m_dark;
    QPointer<QCheckBox> m_sounds;
    QPointer<QWidget> m_soundsRule;
    QPointer<QWidget> m_voiceRow;
    QPointer<QWidget> m_voiceRule;
};

} // namespace dez
