/*
 * Builds the account settings card from one set of fields: the name editor, the sign-in email,
 * optional switches for appearance and sounds, and the link rows. build() makes the whole content
 * anew, while setFields() prefers follow(), which adjusts the existing switches and the voice row
 * when the same rows are still wanted. The name editor is made once and moved into each new
 * content, so typed text outlasts a rebuild. The switches, the voice buttons and the save button
 * look up their callback in m_fields at the moment they are used, so a replaced callback applies
 * without building again.
 */
#include "kelvaro_workspace/ui/accounts/account_settings_card.h"

#include "kelvaro_workspace/ui/accounts/account_tab.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

namespace dez {

namespace {

// These are private-use code points that give the intended icon only in the Material font, so they
// are drawn with IconFont::material.
constexpr char32_t kMailGlyph = 0xE0BE;     // Material "email"
constexpr char32_t kPolicyGlyph = 0xE8E8;   // Material "verified_user"
constexpr char32_t kDeleteGlyph = 0xE872;   // Material "delete"
constexpr char32_t kSignOutGlyph = 0xE9BA;  // Material "logout"
constexpr char32_t kChevronGlyph = 0xE5CC;  // Material "chevron_right"

// The voice choices, in the order they are offered.
const QList<std::pair<QString, QString>> &voiceChoices()
{
    // Each pair is the key and the text shown. The key is what onVoice receives and what ends the
    // button's object name; a pair added here gets its button in placeVoice().
    static const QList<std::pair<QString, QString>> choices{{QStringLiteral("en"), QStringLiteral("English")},
                                                             {QStringLiteral("km"), QStringLiteral("ខ្មែរ")}};
    return choices;
}

// A plain widget that behaves like a button for mouse and keyboard. With an empty callback it
// stays visible but does nothing, as calling an empty std::function would throw.
class LinkRow : public QWidget {
public:
    explicit LinkRow(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Lets the row take focus by Tab and by click; without focus keyPressEvent() would receive
        // no keys.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed, even if the pointer has left it.
        // The rect test lets the member cancel by dragging off the row.
        if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Other keys go to the base class, which leaves them unaccepted, so that a parent can
        // still act on them, such as a dialog on Escape.
        if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space))
            m_onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// A dense row with a title, a subtitle and a switch at the right.
QCheckBox *switchRow(QVBoxLayout *column, const QString &title, const QString &subtitle, bool on, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new DezText(title, TextStyle{13, 500}, row));
    auto *under = new DezText(subtitle, TextStyle{11, 400}, row);
    under->setMuted(true);
    texts->addWidget(under);
    line->addLayout(texts, 1);
    auto *toggle = new QCheckBox(row);
    // The visible title is a separate label, so the box has no text of its own for a screen reader
    // to announce.
    toggle->setAccessibleName(title);
    // Set before the caller connects to toggled, so the starting value does not run the caller's
    // action.
    toggle->setChecked(on);
    line->addWidget(toggle);
    column->addWidget(row);
    return toggle;
}

} // namespace

// Makes one row of icon, text and chevron that acts as a whole. A given colour tints icon and
// text; without one only the icon is muted. The chevron is muted either way.
QWidget *AccountSettingsCard::link(char32_t icon, const QString &text, std::function<void()> onTap,
                                   std::optional<QColor> colour, QWidget *parent)
{
    auto *row = new LinkRow(std::move(onTap), parent);
    row->setAccessibleName(text);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 10, 4, 10);
    line->setSpacing(12);
    auto *glyph = new DezIcon(icon, 20, IconFont::material, row);
    auto *label = new DezText(text, TextStyle{13, 500}, row);
    // The label has this name in every link row, so a lookup has to start from the row, which
    // build() names individually.
    label->setObjectName(QStringLiteral("settings-link-text"));
    if (colour) {
        glyph->setColour(*colour);
        label->setColour(*colour);
    } else {
        glyph->setMuted(true);
    }
    line->addWidget(glyph);
    line->addWidget(label, 1);
    auto *chevron = new DezIcon(kChevronGlyph, 20, IconFont::material, row);
    chevron->setMuted(true);
    line->addWidget(chevron);
    return row;
}

AccountSettingsCard::AccountSettingsCard(AccountSettingsFields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("account-settings"));
    // Made here and not in build(), because it has to survive every rebuild. The first text is cut
    // to the same limit that typing is held to.
    m_name = new QLineEdit(m_fields.name.left(kNameLimit), this);
    m_name->setObjectName(QStringLiteral("settings-name"));
    m_name->setPlaceholderText(QStringLiteral("Your name"));
    m_name->setAccessibleName(QStringLiteral("Your name"));
    m_name->setMaxLength(kNameLimit);
    // Has to exist before build(), which adds the card to layout().
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    build();
}

// Only a change that follow() cannot apply leads to a rebuild: the email, the sign-out label, or
// whether a switch or the deletion link exists. Sounds going from false to true is followed in
// place, while going from no value to false needs a new row. A new name is not put into the
// editor, so typing is not overwritten.
void AccountSettingsCard::setFields(AccountSettingsFields fields)
{
    // A switch's own signal brings the creator here: the switches and the voice row follow in
    // place, as building the card again would delete the switch the member is pressing.
    const bool sameRows = fields.email == m_fields.email && fields.dark.has_value() == m_fields.dark.has_value()
                          && fields.sounds.has_value() == m_fields.sounds.has_value()
                          && bool(fields.onDeleteAccount) == bool(m_fields.onDeleteAccount)
                          && fields.signOutLabel == m_fields.signOutLabel;
    // Replaced only after the comparison above, which needs the old fields.
    m_fields = std::move(fields);
    if (sameRows)
        follow();
    else
        build();
    // follow() does not touch the save button, so its enabled state is brought up to date here.
    setOnSaveName(m_fields.onSaveName);
}

void AccountSettingsCard::follow()
{
    if (m_dark && m_fields.dark) {
        // setChecked() emits toggled when the value changes, and that handler calls onToggleTheme.
        // Unblocked, following a new appearance would flip it again.
        const QSignalBlocker quiet(m_dark);
        m_dark->setChecked(*m_fields.dark);
    }
    if (m_sounds && m_fields.sounds) {
        const QSignalBlocker quiet(m_sounds);
        m_sounds->setChecked(*m_fields.sounds);
    }
    placeVoice();
}

// Brings the voice row in line with the sounds setting: removes it when sounds are off or absent,
// updates it when it is there, and otherwise inserts it below the sounds row. Both build() and
// follow() rely on it.
void AccountSettingsCard::placeVoice()
{
    const bool wanted = m_fields.sounds.value_or(false) && m_soundsRule;
    if (!wanted) {
        delete m_voiceRow;
        delete m_voiceRule;
        return;
    }
    if (m_voiceRow) {
        for (QPushButton *choice : m_voiceRow->findChildren<QPushButton *>()) {
            const QSignalBlocker quiet(choice);
            // The group is exclusive, so its checked button cannot be unchecked directly. Going
            // from en to km, the call with false on en is ignored, and checking km then releases
            // en.
            choice->setChecked(choice->objectName() == QStringLiteral("sound-voice-") + m_fields.voice);
        }
        return;
    }
    // Found through the rule and not through m_content, because build() calls this before
    // m_content is set to the new card. The cast relies on build() giving the content a
    // QVBoxLayout.
    QWidget *content = m_soundsRule->parentWidget();
    auto *column = static_cast<QVBoxLayout *>(content->layout());
    // An index is needed because, when sounds are switched on later, the link rows already follow.
    // Appending would put the voice row at the bottom of the card.
    const int at = column->indexOf(m_soundsRule) + 1;
    auto *voiceRow = new QWidget(content);
    voiceRow->setObjectName(QStringLiteral("settings-voice-row"));
    auto *line = new QHBoxLayout(voiceRow);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(new DezText(QStringLiteral("Voice"), TextStyle{13, 500}, voiceRow), 1);
    auto *selector = new QWidget(voiceRow);
    selector->setObjectName(QStringLiteral("sound-voice"));
    auto *segments = new QHBoxLayout(selector);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto *group = new QButtonGroup(selector);
    for (const auto &[key, shown] : voiceChoices()) {
        auto *choice = new QPushButton(shown, selector);
        choice->setObjectName(QStringLiteral("sound-voice-") + key);
        setKitButtonLook(choice, KitButtonLook::segment);
        choice->setCheckable(true);
        choice->setChecked(key == m_fields.voice);
        group->addButton(choice);
        segments->addWidget(choice);
        // clicked comes only from a press, not from setChecked(), so following a new voice does
        // not report it back. If onVoice leads to setFields() with the same rows, this button is
        // updated and not deleted during its own signal.
        connect(choice, &QPushButton::clicked, this, [this, key = key] {
            if (m_fields.onVoice)
                m_fields.onVoice(key);
        });
    }
    group->setExclusive(true);
    line->addWidget(selector);
    m_voiceRow = voiceRow;
    m_voiceRule = new Hairline(content);
    column->insertWidget(at, m_voiceRow);
    column->insertWidget(at + 1, m_voiceRule);
    // Made while the card may be shown: shown with it, never before it is placed.
    if (content->isVisible()) {
        m_voiceRow->show();
        m_voiceRule->show();
    }
}

void AccountSettingsCard::build()
{
    // The editor belongs to the old content by now and would be deleted along with it. Changing
    // the parent also hides a widget, which is why it is shown again at the end.
    m_name->setParent(this); // kept with what was typed
    delete m_content;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new CardTitle(QStringLiteral("Account"), QStringLiteral("Sign-in and settings"), nullptr, content));

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(2);
    // Adding this layout to the content's column below makes the editor a child of the new
    // content.
    nameColumn->addWidget(m_name);
    auto *counter = new DezText(QString(), TextStyle{11, 400}, content);
    counter->setObjectName(QStringLiteral("settings-name-counter"));
    counter->setMuted(true);
    counter->setAlignment(Qt::AlignRight);
    const auto count = [this, counter] {
        // size() counts UTF-16 units, as left() and the editor's maximum length do, so the counter
        // and the limit agree. An emoji can count as 2.
        counter->setText(QString::number(m_name->text().size()) + u'/' + QString::number(kNameLimit));
    };
    count();
    // The counter is the connection's context, so the connection ends when the counter is deleted.
    // The editor lives on, and would otherwise call into the deleted label of an earlier build.
    connect(m_name, &QLineEdit::textChanged, counter, count);
    nameColumn->addWidget(counter);
    nameRow->addLayout(nameColumn, 1);
    m_save = new QPushButton(QStringLiteral("Save name"), content);
    m_save->setObjectName(QStringLiteral("settings-save-name"));
    setKitButtonLook(m_save, KitButtonLook::tonal);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The text is handed over exactly as typed, without trimming.
        if (m_fields.onSaveName)
            m_fields.onSaveName(m_name->text());
    });
    nameRow->addWidget(m_save, 0, Qt::AlignTop);
    column->addLayout(nameRow);

    auto *emailRow = new QHBoxLayout;
    emailRow->setSpacing(12);
    auto *mail = new DezIcon(kMailGlyph, 20, IconFont::material, content);
    mail->setMuted(true);
    emailRow->addWidget(mail);
    auto *emailTexts = new QVBoxLayout;
    emailTexts->setSpacing(2);
    auto *caption = new DezText(QStringLiteral("Sign-in email"), TextStyle{11, 400}, content);
    caption->setMuted(true);
    emailTexts->addWidget(caption);
    auto *email = new DezText(m_fields.email.isEmpty() ? QStringLiteral("Not available") : m_fields.email,
                              TextStyle{13, 400}, content);
    email->setObjectName(QStringLiteral("settings-email"));
    email->setFit(DezText::Fit::elide);
    emailTexts->addWidget(email);
    emailRow->addLayout(emailTexts, 1);
    column->addLayout(emailRow);
    column->addWidget(new Hairline(content));

    // The row depends on whether there is a value, not on the value: false gives a switch that is
    // off, no value gives no row.
    if (m_fields.dark) {
        QCheckBox *dark = switchRow(column, QStringLiteral("Dark appearance"),
                                    QStringLiteral("Applies to your native workspace"), *m_fields.dark, content);
        dark->setObjectName(QStringLiteral("settings-dark"));
        m_dark = dark;
        // The action flips the appearance: the switch's own value is not passed on.
        connect(dark, &QCheckBox::toggled, this, [this] {
            if (m_fields.onToggleTheme)
                m_fields.onToggleTheme();
        });
        column->addWidget(new Hairline(content));
    }
    if (m_fields.sounds) {
        QCheckBox *sounds = switchRow(column, QStringLiteral("Sounds"),
                                      QStringLiteral("A voice says when an order is filled or a trade is closed, and "
                                                     "when a message or a notification arrives"),
                                      *m_fields.sounds, content);
        sounds->setObjectName(QStringLiteral("account-sounds"));
        m_sounds = sounds;
        connect(sounds, &QCheckBox::toggled, this, [this](bool on) {
            if (m_fields.onSounds)
                m_fields.onSounds(on);
        });
        // Kept as a member because placeVoice() inserts the voice row right below it.
        m_soundsRule = new Hairline(content);
        column->addWidget(m_soundsRule);
    }
    placeVoice();
    QWidget *privacy = link(kPolicyGlyph, QStringLiteral("Privacy policy"), m_fields.onPrivacy, std::nullopt, content);
    privacy->setObjectName(QStringLiteral("settings-privacy"));
    column->addWidget(privacy);
    // Without a callback this row is left out, whereas the privacy and sign-out rows are always
    // built.
    if (m_fields.onDeleteAccount) {
        column->addWidget(new Hairline(content));
        QWidget *deletion = link(kDeleteGlyph, QStringLiteral("Request account deletion"), m_fields.onDeleteAccount,
                                 std::nullopt, content);
        deletion->setObjectName(QStringLiteral("settings-delete"));
        column->addWidget(deletion);
    }
    column->addWidget(new Hairline(content));
    QWidget *signOut = link(kSignOutGlyph, m_fields.signOutLabel, m_fields.onSignOut,
                            dezTone(this, argb(tone::lossRed)), content);
    signOut->setObjectName(QStringLiteral("settings-sign-out"));
    column->addWidget(signOut);

    m_content = new GlassCard(content, this);
    layout()->addWidget(m_content);
    // Made while the card may already be shown. A card not shown yet shows them with itself:
    // shown now, they would take the style of wherever the card stands before it is placed.
    if (isVisible()) {
        m_content->show();
        m_name->show();
    }
    // A new button starts enabled, so its state has to be set after each build.
    setOnSaveName(m_fields.onSaveName);
}

// The save button is enabled exactly when there is a callback. It needs m_save, so it may run only
// once build() has made the button.
void AccountSettingsCard::setOnSaveName(std::function<void(const QString &typed)> onSaveName)
{
    m_fields.onSaveName = std::move(onSaveName);
    m_save->setEnabled(bool(m_fields.onSaveName));
}

} // namespace dez

#include "moc_account_settings_card.cpp"
