/*
 * Shows a creator profile in one of three shapes and lets the member edit it. The constructor that
 * built a NativeCreatorProfile decides its shape: account overview, own page or public header.
 * load() reads the profile from the server and refresh() hands the outcome to that shape; for the
 * first two, a signature of the inputs decides whether a rebuild is needed. The editor prepares
 * picked pictures, sends the texts and then the pictures, and on success has the profile read
 * again before its panel closes. Slow work runs in detached coroutines that hold guarded pointers
 * and test them before touching a widget again, since it may have closed meanwhile.
 */
#include "kelvaro_workspace/ui/social/creator_profile.h"

#include "kelvaro_workspace/core/base/creators_media.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/social/profile_picture.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/accounts/account_overview.h"
#include "kelvaro_workspace/ui/feed/feed_post_lists.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"
#include "kelvaro_workspace/ui/pages/kelvaro_originals.h"
#include "kelvaro_workspace/ui/social/creator_own_page.h"
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"
#include "kelvaro_workspace/ui/social/trader_card_sharing.h"
#include "kelvaro_workspace/ui/social/trader_list.h"
#include "kelvaro_workspace/ui/social/trader_profile.h"
#include "kelvaro_workspace/ui/social/trader_profile_page.h"
#include "platform/image_picker.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace dez {

namespace {

// One path serves both directions: load() picks what to read with the "view" query value, and the
// editor picks what to write with the "action" field of the body.
const QString kCreatorPath = QStringLiteral("/api/custom-dez");
const QString kCreatorFeedPath = QStringLiteral("/api/kelvaro-feed");
// This and the next constant are keys of resources in the store, read in overviewInputs(). They
// are not requested from here.
const QString kCreatorAccountView = QStringLiteral("tools:/api/account");
const QString kCreatorSlots = QStringLiteral("account-slots");
const QString kPictureUnreadable = QStringLiteral("This picture could not be read. Choose another one.");
// Counted in QString units, that is UTF-16 code units, so a character outside the basic plane,
// such as most emoji, uses up two of the 600.
constexpr int kCreatorBioLimit = 600;
constexpr quint32 kCreatorRed = 0xFFC3465B;

// Maps a stored avatar name to its colour. "blue" has no branch of its own: it shares the last
// return with an empty or unknown name, so there is a colour for whatever the profile holds.
QColor creatorAvatarColour(const QString &name)
{
    if (name == u"violet")
        return QColor::fromRgba(0xFF8154D2);
    if (name == u"teal")
        return QColor::fromRgba(0xFF1495A0);
    if (name == u"amber")
        return QColor::fromRgba(0xFFBF8A39);
    return QColor::fromRgba(0xFF2864ED);
}

// The month whose history the overview shows, as its first day at 00:00 marked UTC. The year and
// month come from the date cambodiaNow() gives, so day 17 of a month yields day 1 of that month.
// No time zone conversion is made, which keeps the value the same all month; it serves both as the
// key of the history resource and as the argument of its reload.
QDateTime creatorMonth()
{
    const QDate today = cambodiaNow().date();
    return QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::UTC);
}

// The arguments are taken by value because a coroutine may outlive its caller: they live in its
// own frame. A closed store becomes an exception in the task, so whoever awaits the read learns of
// it instead of waiting for an answer.
QCoro::Task<QJsonObject> creatorFeedRead(QPointer<DezStore> store, DezQuery query)
{
    if (!store)
        throw DezApiError(QStringLiteral("The workspace has closed."));
    auto reading = store->api()->get(kCreatorFeedPath, query);
    co_return co_await std::move(reading);
}

// Ends quietly when the window or the store has gone, since there is nothing left to open the shop
// on. The shop is awaited so that this task lasts as long as the shop does.
QCoro::Task<> creatorShop(QPointer<QWidget> context, QPointer<DezStore> store, QString alias, bool owner, QString photo,
                          std::function<void(std::optional<FeedWear>)> onWear)
{
    if (!context || !store)
        co_return;
    auto shop = showFeedShop(context, alias, std::move(onWear), owner, photo, store);
    co_await std::move(shop);
}

// The profile as screens show it: pictures only from the creators' folder.
QJsonObject shownProfile(QJsonObject profile)
{
    // Works on a copy, so m_profile keeps the server's answer as it came. A picture that fails the
    // check loses its key altogether, and the views see the same profile as when no picture was
    // set.
    for (const char *key : {"photo", "cover"}) {
        const QString path = creatorPicturePath(profile.value(QLatin1String(key)));
        if (path.isEmpty())
            profile.remove(QLatin1String(key));
        else
            profile.insert(QLatin1String(key), path);
    }
    return profile;
}

} // namespace

QString creatorPicturePath(const QJsonValue &value)
{
    // Two checks in turn: the text must start with the creators' prefix, and creatorsMediaPath()
    // must then accept it. A value that is no string, or that fails either check, gives an empty
    // string, which shownProfile() takes as "no picture".
    if (!value.isString() || !value.toString().startsWith(kCreatorsMediaPrefix))
        return {};
    return creatorsMediaPath(value.toString()).value_or(QString());
}

// Turns the text of the links box into the list to send, one link per line and in the typed order.
// Empty lines drop out: "a", an empty line and "b" give two links. The editor's constructor does
// the reverse when it joins the stored links with line breaks.
QStringList creatorLinks(const QString &typed)
{
    QStringList links;
    for (const QString &line : typed.split(u'\n'))
        if (!line.isEmpty())
            links.append(line);
    return links;
}

// The 64-pixel circle of the chosen colour with the display name's first letter.
class CreatorAvatarDot : public QWidget {
public:
    explicit CreatorAvatarDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(64, 64);
    }
    // Hides QWidget::show() for callers that hold this type, so a call without arguments does not
    // compile through it. It sets what to paint and asks for a repaint; visibility follows the
    // parent as usual.
    void show(QColor colour, const QString &letter)
    {
        m_colour = colour;
        m_letter = letter;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // No pen for the circle, or it would get an outline; the letter needs one again, so white
        // is set before the text is drawn.
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(rect());
        QFont font = p.font();
        font.setPixelSize(24);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QColor m_colour;
    QString m_letter;
};

namespace {

// Room for that many lines in the themed box: its padding and border come with the polish.
int textBoxHeight(QPlainTextEdit *edit, int lines)
{
    // Without the polish the font and frame could still be those from before the style sheet. As
    // an example, 4 lines at a spacing of 18 with a document margin of 4 and a frame of 1 give 72
    // + 8 + 2 = 82 pixels.
    edit->ensurePolished();
    return lines * edit->fontMetrics().lineSpacing() + int(2 * edit->document()->documentMargin())
        + 2 * edit->frameWidth();
}

} // namespace

// The order matters: the constructor makes the colour buttons in this order, and refresh() matches
// button i with name i. The chosen name is also the value sent to the server as "avatar".
const QStringList &CreatorProfileEditor::avatarNames()
{
    static const QStringList names{QStringLiteral("blue"), QStringLiteral("violet"), QStringLiteral("teal"),
                                   QStringLiteral("amber")};
    return names;
}

// Fills the fields once from the profile it is given; a later read of the profile does not change
// an open editor. The owner may be null: the editor then has no theme to copy, and save() does
// nothing.
CreatorProfileEditor::CreatorProfileEditor(NativeCreatorProfile *owner, const QJsonObject &profile,
                                           const QString &memberName, QWidget *parent)
    : QWidget(parent)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("creator-editor"));
    // The panel sits on the window, outside the themed shell: the editor carries the profile's theme.
    if (owner)
        installDezTheme(this, dezThemeOf(owner));
    setMaximumWidth(560);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->addWidget(new DezText(QStringLiteral("Edit your public profile"), TextRole::titleLarge, this), 1);
    m_close = new QPushButton(QStringLiteral("\u2715"), this);
    m_close->setObjectName(QStringLiteral("creator-editor-close"));
    m_close->setToolTip(QStringLiteral("Close profile editor"));
    m_close->setFlat(true);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, [this] { closeDezPanel(this, QVariant()); });
    head->addWidget(m_close);
    column->addLayout(head);
    auto *intro = new DezText(QStringLiteral("These details appear beside your published work. Your sign-in details and "
                                             "trading accounts stay private."),
                              TextRole::bodyMedium, this);
    intro->setMuted(true);
    column->addWidget(intro);

    // The stored name is kept as it is. One that avatarNames() does not list paints the dot blue
    // and ticks no button, and it goes back unchanged on save unless a colour is chosen.
    m_avatar = textValue(profile.value(u"avatar"), QStringLiteral("blue"));
    auto *colours = new QHBoxLayout;
    m_dot = new CreatorAvatarDot(this);
    colours->addWidget(m_dot);
    colours->addSpacing(8);
    for (const QString &name : avatarNames()) {
        auto *choice = new QPushButton(this);
        choice->setObjectName(QStringLiteral("creator-avatar-") + name);
        // The button shows at most a tick, so the accessible name is what tells a screen reader
        // which colour it is.
        choice->setAccessibleName(name + QStringLiteral(" avatar"));
        choice->setCheckable(true);
        choice->setFixedSize(34, 34);
        choice->setAutoDefault(false);
        choice->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 17px; color: white; border: none; }")
                                  .arg(creatorAvatarColour(name).name()));
        // Uses clicked, not toggled: refresh() calls setChecked() on these buttons, which emits
        // toggled and would come back here. A click on the colour already chosen unticks it for a
        // moment, and refresh() ticks it again.
        connect(choice, &QPushButton::clicked, this, [this, name] { chooseAvatar(name); });
        m_colours.append(choice);
        colours->addWidget(choice);
    }
    colours->addStretch(1);
    column->addLayout(colours);

    auto *pictures = new QHBoxLayout;
    for (const QString &kind : {QStringLiteral("photo"), QStringLiteral("cover")}) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("creator-picture-") + kind);
        setKitButtonLook(button, KitButtonLook::outlined);
        // The property ties a button to its picture kind; pictureButton() and refresh() read it
        // back, so the order of the buttons carries no meaning.
        button->setProperty("kind", kind);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, kind] { choosePicture(kind); });
        m_pictureButtons.append(button);
        pictures->addWidget(button);
    }
    pictures->addStretch(1);
    column->addLayout(pictures);
    m_consent = new QCheckBox(QStringLiteral("Use these images on my public creator profile"), this);
    m_consent->setObjectName(QStringLiteral("creator-consent"));
    // The tick decides whether Save is enabled, so each change has to pass through refresh().
    connect(m_consent, &QCheckBox::toggled, this, &CreatorProfileEditor::refresh);
    column->addWidget(m_consent);

    const auto label = [this, column](const QString &text) {
        auto *l = new DezText(text, TextRole::bodySmall, this);
        l->setMuted(true);
        column->addWidget(l);
    };
    label(QStringLiteral("Display name"));
    // The text is given to the constructor, before textChanged is connected below, so filling the
    // field does not call refresh() while later widgets are still missing. The stored name comes
    // first, then the member's name, then a dash.
    m_name = new QLineEdit(textValue(profile.value(u"name"), memberName.isEmpty() ? QStringLiteral("\u2014") : memberName), this);
    m_name->setObjectName(QStringLiteral("creator-name"));
    m_name->setMaxLength(80);
    connect(m_name, &QLineEdit::textChanged, this, &CreatorProfileEditor::refresh);
    column->addWidget(m_name);
    label(QStringLiteral("Creator handle"));
    m_handle = new QLineEdit(textValue(profile.value(u"handle"), QString()), this);
    m_handle->setObjectName(QStringLiteral("creator-handle"));
    m_handle->setMaxLength(40);
    m_handle->setPlaceholderText(QStringLiteral("@"));
    column->addWidget(m_handle);
    auto *handleNote = new DezText(QStringLiteral("Letters, numbers and hyphens."), TextRole::bodySmall, this);
    handleNote->setMuted(true);
    column->addWidget(handleNote);
    label(QStringLiteral("Bio"));
    m_bio = new QPlainTextEdit(textValue(profile.value(u"bio"), QString()), this);
    m_bio->setObjectName(QStringLiteral("creator-bio"));
    m_bio->setPlaceholderText(QStringLiteral("Your approach and what you build…"));
    m_bio->setFixedHeight(textBoxHeight(m_bio, 4));
    // QPlainTextEdit has no length limit of its own, so longer text is cut here. Setting the cut
    // text emits textChanged again, but that second call finds exactly 600 units and stops: 650
    // units become 600 in one extra round.
    connect(m_bio, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_bio->toPlainText();
        if (text.size() > kCreatorBioLimit)
            m_bio->setPlainText(text.left(kCreatorBioLimit));
    });
    column->addWidget(m_bio);
    label(QStringLiteral("Public HTTPS social links"));
    // Entries that are not strings are left out, so they do not turn into empty lines in the box.
    QStringList links;
    for (const QJsonValue &link : profile.value(u"links").toArray())
        if (link.isString())
            links.append(link.toString());
    m_links = new QPlainTextEdit(links.join(u'\n'), this);
    m_links->setObjectName(QStringLiteral("creator-links"));
    m_links->setFixedHeight(textBoxHeight(m_links, 3));
    column->addWidget(m_links);
    auto *linksNote = new DezText(QStringLiteral("One per line · up to four"), TextRole::bodySmall, this);
    linksNote->setMuted(true);
    column->addWidget(linksNote);

    m_errorText = new DezText(QString(), TextRole::bodyMedium, this);
    m_errorText->setObjectName(QStringLiteral("creator-editor-error"));
    m_errorText->setColour(QColor::fromRgba(kCreatorRed), true);
    column->addWidget(m_errorText);
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("creator-save"));
    setKitButtonLook(m_save, KitButtonLook::filled);
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &CreatorProfileEditor::save);
    column->addWidget(m_save);
    // Has to come last: refresh() writes to the dot, the buttons, the consent box, the error text
    // and the Save button, which all exist only from here on. It also gives the picture and Save
    // buttons their first labels.
    refresh();
}

// Null when no button carries that kind.
QPushButton *CreatorProfileEditor::pictureButton(const QString &kind) const
{
    for (QPushButton *button : m_pictureButtons)
        if (button->property("kind").toString() == kind)
            return button;
    return nullptr;
}

// The kinds with a prepared picture waiting for Save, in the order they were first picked. A kind
// appears once at most, because prepare() replaces an earlier picture of the same kind.
QStringList CreatorProfileEditor::pictureKinds() const
{
    QStringList kinds;
    for (const auto &[kind, data] : m_pictures)
        kinds.append(kind);
    return kinds;
}

// The one place where the editor's state becomes visible. Other methods change m_avatar,
// m_pictures, m_preparing, m_saving or m_error and then call this, so a new state needs its effect
// added here and not at each caller.
void CreatorProfileEditor::refresh()
{
    const QString name = m_name->text().trimmed();
    // The name is trimmed for the letter alone: " ada" shows "A", and a name of spaces shows "K".
    // The field itself is left as typed.
    m_dot->show(creatorAvatarColour(m_avatar), name.isEmpty() ? QStringLiteral("K") : name.left(1).toUpper());
    for (int i = 0; i < m_colours.size(); ++i) {
        const bool chosen = avatarNames().at(i) == m_avatar;
        m_colours[i]->setChecked(chosen);
        m_colours[i]->setText(chosen ? QStringLiteral("\u2713") : QString());
    }
    for (QPushButton *button : m_pictureButtons) {
        const QString kind = button->property("kind").toString();
        // Preparing is tested before ready, so replacing a photo that is already prepared reads
        // "Preparing photo…" and not "New photo ready".
        if (m_preparing == kind)
            button->setText(QStringLiteral("Preparing ") + kind + QStringLiteral("…"));
        else if (pictureKinds().contains(kind))
            button->setText(QStringLiteral("New ") + kind + QStringLiteral(" ready"));
        else
            button->setText(QStringLiteral("Choose ") + kind);
        // Both buttons are blocked while either picture is prepared, because m_preparing has room
        // for one kind.
        button->setEnabled(!m_saving && m_preparing.isEmpty());
    }
    m_consent->setVisible(!m_pictures.isEmpty());
    m_close->setEnabled(!m_saving);
    m_save->setText(m_saving ? QStringLiteral("Saving…") : QStringLiteral("Save public profile"));
    // Consent counts only when there are pictures. With none waiting, Save is open whatever the
    // hidden box holds; with one waiting and the box unticked it is closed. save() tests the same
    // conditions again.
    m_save->setEnabled(!m_saving && m_preparing.isEmpty() && (m_pictures.isEmpty() || m_consent->isChecked()));
    m_errorText->setText(m_error);
    m_errorText->setVisible(!m_error.isEmpty());
}

void CreatorProfileEditor::setError(const QString &error)
{
    m_error = error;
    refresh();
}

// A name outside the list is ignored, so the colour chosen before stays.
void CreatorProfileEditor::chooseAvatar(const QString &name)
{
    if (!avatarNames().contains(name))
        return;
    m_avatar = name;
    refresh();
}

// Stops a second picker while a picture is prepared or a save runs. Nothing is marked while the
// picker itself is open; that is why takePicture() tests the state again when the bytes arrive.
void CreatorProfileEditor::choosePicture(const QString &kind)
{
    if (m_saving || !m_preparing.isEmpty())
        return;
    startDetached(pick(this, kind)); // a failure to read the file is told in the editor
}

// Takes a guarded pointer and no member access through this, because the editor can close while
// the picker is open or the file is read. Each wait is followed by a test of self.
QCoro::Task<> CreatorProfileEditor::pick(QPointer<CreatorProfileEditor> self, QString kind)
{
    auto choosing = chooseFiles(QStringLiteral("Choose a ") + kind, QStringLiteral("Pictures"),
                                {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                                 QStringLiteral("gif"), QStringLiteral("bmp")},
                                false, self);
    const QStringList chosen = co_await std::move(choosing);
    // Closing the picker without a choice gives an empty list and changes nothing, so an earlier
    // error or picture stays.
    if (!self || chosen.isEmpty())
        co_return;
    // Up to 25 MiB read in a worker; a file too large to be a profile picture is not read whole.
    auto reading = QtConcurrent::run(readPickedPicture, chosen.constFirst());
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!self)
        co_return;
    if (!bytes) {
        self->setError(kPictureUnreadable);
        co_return;
    }
    self->takePicture(*bytes, kind);
}

// Sets m_preparing before the work starts, so that Save and both picture buttons are already
// blocked when prepare() runs. Bytes that arrive during a save or another preparation, or with a
// kind other than "photo" or "cover", are dropped.
void CreatorProfileEditor::takePicture(QByteArray bytes, const QString &kind)
{
    if (m_saving || !m_preparing.isEmpty() || (kind != u"photo" && kind != u"cover"))
        return;
    m_preparing = kind;
    m_error.clear();
    refresh();
    startDetached(prepare(this, std::move(bytes), kind)); // the failure is told in the editor
}

// Turns the picked bytes into the JPEG to send and keeps it as Base64 text, ready for a JSON body.
// Nothing goes to the server before Save. If it fails, a picture of that kind prepared earlier
// stays in place.
QCoro::Task<> CreatorProfileEditor::prepare(QPointer<CreatorProfileEditor> self, QByteArray bytes, QString kind)
{
    QString error;
    QByteArray jpeg;
    try {
        auto preparing = prepareProfilePicture(std::move(bytes), kind);
        jpeg = (co_await std::move(preparing)).bytes;
    } catch (const FormatError &) {
        // Handlers are tried in order, so a FormatError gets the fixed sentence about an
        // unreadable picture, while another Failure speaks for itself.
        error = kPictureUnreadable;
    } catch (const Failure &failure) {
        error = failure.sentence();
    }
    if (!self)
        co_return; // the editor closed meanwhile: nothing is kept
    if (error.isEmpty()) {
        const QString data = QString::fromLatin1(jpeg.toBase64());
        bool replaced = false;
        for (auto &[k, d] : self->m_pictures)
            if (k == kind) {
                d = data;
                replaced = true;
            }
        if (!replaced)
            self->m_pictures.append({kind, data});
    }
    // Runs for success and failure alike. On success the error is empty and clears the old one.
    // Emptying m_preparing is what opens the buttons again, so no path with a living editor may
    // skip it.
    self->m_error = error;
    self->m_preparing.clear();
    self->refresh();
}

// Repeats the conditions of the Save button, because the method can also be reached without it,
// and adds that the owner and its store must still exist.
void CreatorProfileEditor::save()
{
    if (m_saving || !m_preparing.isEmpty() || (!m_pictures.isEmpty() && !m_consent->isChecked()) || !m_owner
        || !m_owner->store())
        return;
    // The fields are read here, at the moment of saving. The handle goes out in lower case:
    // "Ada-Lee" is sent as "ada-lee".
    QJsonObject texts{{QStringLiteral("action"), QStringLiteral("profile")},
                      {QStringLiteral("name"), m_name->text()},
                      {QStringLiteral("handle"), m_handle->text().toLower()},
                      {QStringLiteral("bio"), m_bio->toPlainText()},
                      {QStringLiteral("avatar"), m_avatar},
                      {QStringLiteral("links"), QJsonArray::fromStringList(creatorLinks(m_links->toPlainText()))}};
    // Set before send() starts, so that a second click, a new picture or the close button cannot
    // get in while the requests run. On failure send() takes it back; on success the panel closes.
    m_saving = true;
    m_error.clear();
    refresh();
    // The texts and the pictures are passed by value, so typing during the requests does not alter
    // what is being sent.
    startDetached(send(this, m_owner, m_owner->store(), texts, m_pictures)); // failures are told in the editor
}

// Sends the texts first, then one request per picture, and stops at the first failure. Pictures
// stay in the editor after a failure, so the next Save sends the texts and all of them again,
// including any that had already gone through.
QCoro::Task<> CreatorProfileEditor::send(QPointer<CreatorProfileEditor> self, QPointer<NativeCreatorProfile> owner,
                                         QPointer<DezStore> store, QJsonObject texts,
                                         QList<std::pair<QString, QString>> pictures)
{
    QString error;
    bool textsSaved = false;
    try {
        auto sending = store->api()->post(kCreatorPath, texts);
        co_await std::move(sending);
        // Remembered apart from the error: with the texts accepted and the photo refused, both are
        // set, and the profile behind must be read again although the save as a whole failed.
        textsSaved = true;
        for (const auto &[kind, data] : pictures) {
            // Tested in each round, because the workspace may close while the request before is on
            // its way.
            if (!store)
                throw DezApiError(QStringLiteral("The workspace has closed."));
            QJsonObject body{{QStringLiteral("action"), QStringLiteral("profile-image")},
                             {QStringLiteral("kind"), kind},
                             {QStringLiteral("data"), data},
                             {QStringLiteral("publicConsent"), true}};
            // The consent is a fixed true: save() does not start with pictures waiting and the box
            // unticked.
            auto picture = store->api()->post(kCreatorPath, body);
            co_await std::move(picture);
        }
    } catch (const Failure &failure) {
        error = failure.sentence();
    }
    if (error.isEmpty()) {
        if (owner) {
            // Awaited before the panel closes, so the profile behind already holds the new answer
            // when it comes into view. Owner and editor are tested separately afterwards, since
            // either can go during this wait.
            auto reading = owner->load();
            co_await std::move(reading);
        }
        if (self)
            closeDezPanel(self, QVariant());
        if (owner)
            owner->afterSave();
        co_return;
    }
    // The texts are on the server even when a picture was refused: the profile behind shows them.
    if (textsSaved && owner)
        startDetached(owner->load()); // its failure shows on the profile
    if (!self)
        co_return;
    // Must come before setError(), which refreshes: the other way round the buttons would be drawn
    // as still saving.
    self->m_saving = false;
    self->setError(error);
}

// The shape with the account overview, which holds the settings card. m_own stays unset here, and
// that is how refresh() finds its way to the overview.
NativeCreatorProfile::NativeCreatorProfile(DezStore *store, std::function<AccountSettingsFields()> settings,
                                           std::function<void(const QString &path)> openPath, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_fields(std::move(settings))
    , m_openPath(std::move(openPath))
{
    setObjectName(QStringLiteral("creator-profile"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_settings = new AccountSettingsCard(m_fields ? m_fields() : AccountSettingsFields());
    connect(m_settings->nameField(), &QLineEdit::textChanged, this, &NativeCreatorProfile::refresh);
    // Built at once with what the store holds, not empty first and again a moment later.
    std::optional<AccountOverview::Inputs> first = store ? overviewInputs() : std::nullopt;
    m_overview = new AccountOverview(first ? std::move(*first) : AccountOverview::Inputs(), m_settings, this);
    m_column->addWidget(m_overview);
    if (store)
        connect(store, &DezStore::changed, this, &NativeCreatorProfile::refresh);
    refresh();
    startDetached(load()); // a failed read shows as the profile's error
}

// The shape with the own page. m_own is set before refresh() runs, as refresh() chooses the shape
// by it.
NativeCreatorProfile::NativeCreatorProfile(DezStore *store, QList<QWidget *> privateSections,
                                           std::function<void(const QString &path)> openPath, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_openPath(std::move(openPath))
{
    setObjectName(QStringLiteral("creator-profile"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_own = new CreatorOwnPage(std::move(privateSections), this);
    m_column->addWidget(m_own);
    if (store)
        connect(store, &DezStore::changed, this, &NativeCreatorProfile::refresh);
    refresh();
    startDetached(load()); // a failed read shows on the page with its retry
}

// The shape for a public profile, asked for by handle. It does not listen to the store, because it
// shows nothing but the answer of its own read. The handle must not be empty: load() would take an
// empty one as a request for the member's own profile.
NativeCreatorProfile::NativeCreatorProfile(DezStore *store, const QString &handle, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_handle(handle)
{
    setObjectName(QStringLiteral("creator-public-profile"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(18, 18, 18, 18);
    rebuildPublic();
    startDetached(load()); // a failed read shows above the header
}

// Reaches the screen in the overview shape, and there only while no saved notice is set:
// overviewInputs() prefers m_saved.
void NativeCreatorProfile::setNotice(const QString &notice)
{
    m_notice = notice;
    refresh();
}

// Has an effect in the own page shape alone; in the others the widgets are left untouched.
void NativeCreatorProfile::setPrivateSections(QList<QWidget *> sections)
{
    if (m_own)
        m_own->setSections(std::move(sections));
}

void NativeCreatorProfile::setPage(bool fullPage, std::function<void()> onBack, std::function<QCoro::Task<>()> onRefresh)
{
    // Callbacks cannot be compared, so only the presence of onBack counts. onRefresh needs no
    // test: pullFrom() reads m_onRefresh when a pull happens and so finds the current one.
    const bool changed = fullPage != m_fullPage || bool(onBack) != bool(m_onBack);
    m_fullPage = fullPage;
    m_onBack = std::move(onBack);
    m_onRefresh = std::move(onRefresh);
    // An invalid QVariant removes the property. It then reads as an empty object, which equals no
    // signature, so the refresh() below passes the inputs on.
    if (changed)
        setProperty("creatorSignature", QVariant());
    refresh();
    fillPage();
}

QCoro::Task<> NativeCreatorProfile::pullRefresh()
{
    co_await pullFrom(QPointer<NativeCreatorProfile>(this));
}

// Static with a guarded pointer, since the profile may close during the pull. A QCoro task runs
// from the moment it is called, so the read is already under way while the outer refresh is
// awaited.
QCoro::Task<> NativeCreatorProfile::pullFrom(QPointer<NativeCreatorProfile> self)
{
    if (!self)
        co_return;
    // Both start now; the pull ends when both have.
    auto reading = self->load();
    // A copy, so the callback survives if setPage() replaces it or the profile goes while it runs.
    std::function<QCoro::Task<>()> outer = self->m_onRefresh;
    if (outer) {
        try {
            auto refreshing = outer();
            co_await std::move(refreshing);
        } catch (const Failure &) {
            // The page's own views keep their failures.
        }
    }
    // Brings no Failure of the read out to the puller: load() catches it and puts it in m_error.
    co_await std::move(reading);
}

void NativeCreatorProfile::fillPage()
{
    // The full page scrolls by itself: it takes the whole height of the scrolling page it sits in.
    QWidget *viewport = nullptr;
    // Climbs to the nearest scroll area. When the view is not a full page the loop does not run,
    // viewport stays null, and the code below drops the old filter and sets the minimum height
    // back to 0.
    for (QWidget *at = parentWidget(); at && m_fullPage; at = at->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(at)) {
            viewport = area->viewport();
            break;
        }
    }
    if (m_filled && m_filled != viewport)
        m_filled->removeEventFilter(this);
    m_filled = viewport;
    if (viewport) {
        // Installing the filter again on the same viewport adds no second call, as Qt keeps one
        // entry per filter object. So fillPage() may run at every show.
        viewport->installEventFilter(this);
        setMinimumHeight(viewport->height());
    } else {
        setMinimumHeight(0);
    }
}

void NativeCreatorProfile::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fillPage(); // the page that holds the view is known once it is shown there
}

// Keeps the minimum height equal to the viewport's: a window resize that makes it 700 high sets
// 700 here. The event is passed on, so the scroll area still handles it.
bool NativeCreatorProfile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filled && event->type() == QEvent::Resize)
        setMinimumHeight(m_filled->height());
    return QWidget::eventFilter(watched, event);
}

// Empty when there is no store or no member; the editor then falls back to a dash.
QString NativeCreatorProfile::memberName() const
{
    if (!m_store || !m_store->member())
        return {};
    return textValue(m_store->member()->value(u"name"), QString());
}

// Chooses the shape by which view exists: the own page first, then the public header when there is
// no overview either. The overview needs a store for its inputs; the settings fields are set on
// each call, the overview's inputs only when they changed.
void NativeCreatorProfile::refresh()
{
    if (m_own) {
        refreshOwn();
        return;
    }
    if (!m_overview) {
        rebuildPublic();
        return;
    }
    if (!m_store)
        return;
    if (m_fields)
        m_settings->setFields(m_fields());
    if (std::optional<AccountOverview::Inputs> in = overviewInputs())
        m_overview->setInputs(std::move(*in));
}

// Collects what the overview shows, or returns nothing when it matches the last time. m_store must
// not be null; both callers test it. The call also records the new signature, so a returned value
// has to be used: if dropped, the next call would report no change and the overview would stay out
// of date.
std::optional<AccountOverview::Inputs> NativeCreatorProfile::overviewInputs()
{
    // The callbacks below can be called after the profile or the store has gone, so they capture
    // guarded pointers and test them instead of capturing this.
    QPointer self(this);
    QPointer<DezStore> store = m_store;
    const bool preview = m_store->preview();
    const QDateTime month = creatorMonth();
    AccountOverview::Inputs in;
    const auto &account = m_store->resource(kCreatorAccountView)->data();
    in.member = account ? object(account->value(u"member")) : QJsonObject();
    in.profile = shownProfile(m_profile);
    in.profileLoaded = m_read;
    in.slots = m_store->resource(kCreatorSlots)->data();
    const auto history = m_store->resource(m_store->monthHistoryKey(month));
    in.month = history->data();
    // An error counts only when there is no month to show. If a reload fails while older data is
    // held, the data stays and no error is passed.
    if (!in.month && history->error())
        in.monthError = history->error()->message();
    in.reloadMonth = [store, month] {
        if (store)
            startDetached(store->loadHistoryMonth(month, true)); // its failure lives in the resource
    };
    // In preview these callbacks, and ownPosts further down, stay empty, so the overview gets no
    // way to read the feed or open the shop through them.
    if (!preview) {
        in.readPosts = [store] { return creatorFeedRead(store, DezQuery{{QStringLiteral("mine"), QStringLiteral("1")}}); };
        in.readTrader = [store](QString id) {
            return creatorFeedRead(store, DezQuery{{QStringLiteral("trader"), id}});
        };
        in.cardTop = [self, store](QJsonObject trader, std::function<void()> reread) -> QWidget * {
            if (!store)
                return nullptr;
            return new TraderCardSharing(store, std::move(trader), std::move(reread), [self, store] {
                if (self && store)
                    startDetached(openTraderProfilePreview(self, store)); // the preview tells its own failures
            });
        };
        in.openShop = [self, store](QString alias, bool owner, QString photo, std::function<void(std::optional<FeedWear>)> onWear) {
            startDetached(creatorShop(QPointer<QWidget>(self.data()), store, alias, owner, photo, std::move(onWear))); // the shop tells its own failures
        };
    }
    in.openFollows = [self, store](const QString &id, bool followers) {
        if (self && store)
            openTraderList(self, store, id, followers);
    };
    // Editing is offered once the profile has been read; before that the editor would start from
    // empty fields, and a save could overwrite the stored texts with them.
    if (m_read)
        in.onEdit = [self] {
            if (self)
                self->edit();
        };
    if (!textValue(m_profile.value(u"handle"), QString()).isEmpty())
        in.onPublicProfile = [self] {
            if (self)
                self->openPublicProfile();
        };
    in.onRetryProfile = [self] {
        if (self)
            startDetached(self->load()); // the failure shows as the profile's error
    };
    // An empty function replaces a missing callback, so the overview can call openPath without
    // testing it.
    in.openPath = m_openPath ? m_openPath : [](const QString &) {};
    in.notice = m_saved.isEmpty() ? m_notice : m_saved;
    in.error = m_error;
    in.fullPage = m_fullPage;
    in.onBack = m_onBack;
    in.onRefresh = [self]() -> QCoro::Task<> { return pullFrom(self); };
    if (!preview)
        in.ownPosts = [store](QJsonObject page, std::function<void(const QList<QJsonObject> &, bool)> report) -> QWidget * {
            if (!store)
                return nullptr;
            auto *list = new FeedOwnPostsSliver(store, std::move(page), std::move(report));
            list->setObjectName(QStringLiteral("own-posts"));
            return list;
        };
    // The store changes often (quotes, other views): the overview is rebuilt only for its own inputs.
    const QJsonObject signature{{QStringLiteral("member"), in.member},
                                {QStringLiteral("profile"), in.profile},
                                {QStringLiteral("read"), in.profileLoaded},
                                {QStringLiteral("slots"), in.slots ? QJsonValue(*in.slots) : QJsonValue()},
                                {QStringLiteral("month"), in.month ? QJsonValue(*in.month) : QJsonValue()},
                                {QStringLiteral("monthError"), in.monthError},
                                {QStringLiteral("notice"), in.notice},
                                {QStringLiteral("error"), in.error},
                                {QStringLiteral("preview"), preview},
                                {QStringLiteral("fullPage"), m_fullPage},
                                {QStringLiteral("back"), bool(m_onBack)}};
    if (property("creatorSignature").toJsonObject() == signature)
        return std::nullopt;
    setProperty("creatorSignature", signature);
    return in;
}

// The counterpart of overviewInputs() for the own page. Both use the property "creatorSignature",
// which does not clash because one instance has one shape.
void NativeCreatorProfile::refreshOwn()
{
    QPointer self(this);
    CreatorOwnPage::Inputs in;
    in.profile = shownProfile(m_profile);
    in.read = m_read;
    in.error = m_error;
    in.saved = m_saved;
    in.memberName = memberName();
    in.memberRole = m_store && m_store->member() ? textValue(m_store->member()->value(u"role"), QString()) : QString();
    if (m_read)
        in.onEdit = [self] {
            if (self)
                self->edit();
        };
    if (!textValue(m_profile.value(u"handle"), QString()).isEmpty())
        in.onPublicProfile = [self] {
            if (self)
                self->openPublicProfile();
        };
    in.onRetry = [self] {
        if (self)
            startDetached(self->load()); // the failure shows on the page
    };
    QPointer<DezStore> store = m_store;
    in.onToolkit = [self, store] {
        if (self && store)
            openWorkspacePage(self, [store]() -> QWidget * { return new CustomDezPage(store, false, false); });
    };
    // Quotes and other views change the store often: the page is built again only for its own inputs.
    const QJsonObject signature{{QStringLiteral("profile"), in.profile}, {QStringLiteral("read"), in.read},
                                {QStringLiteral("error"), in.error},     {QStringLiteral("saved"), in.saved},
                                {QStringLiteral("name"), in.memberName}, {QStringLiteral("role"), in.memberRole}};
    if (property("creatorSignature").toJsonObject() == signature)
        return;
    setProperty("creatorSignature", signature);
    m_own->setInputs(std::move(in));
}

// Reads the profile and refreshes, whatever the outcome. An empty m_handle asks for the member's
// own profile, any other for the public one. A Failure is caught and kept in m_error, so callers
// can detach or await the task without handling it.
QCoro::Task<> NativeCreatorProfile::load()
{
    QPointer self(this);
    QPointer<DezStore> store = m_store;
    if (!store)
        co_return;
    DezQuery query{{QStringLiteral("view"), m_handle.isEmpty() ? QStringLiteral("profile") : QStringLiteral("public-profile")}};
    if (!m_handle.isEmpty())
        query.insert(QStringLiteral("handle"), m_handle);
    QString error;
    QJsonObject answer;
    try {
        auto reading = store->api()->get(kCreatorPath, query);
        answer = co_await std::move(reading);
    } catch (const Failure &failure) {
        error = failure.sentence();
    }
    if (!self)
        co_return;
    // On failure m_profile and m_read keep their values, so a profile read earlier stays on screen
    // next to the error. A later success empties m_error.
    if (error.isEmpty()) {
        self->m_profile = answer;
        self->m_read = true;
    }
    self->m_error = error;
    self->refresh();
}

void NativeCreatorProfile::afterSave()
{
    m_saved = kSavedNotice;
    refresh();
}

// Needs a profile that was read, and does nothing while m_editor is set, so a second click does
// not open a second panel.
void NativeCreatorProfile::edit()
{
    if (!m_read || m_editor)
        return;
    startDetached(openEditor(this)); // the panel has no failure of its own to tell
}

QCoro::Task<> NativeCreatorProfile::openEditor(QPointer<NativeCreatorProfile> self)
{
    // Copies taken before the wait; the panel's builder uses them and does not need the profile
    // widget for its contents.
    const QJsonObject profile = self->m_profile;
    const QString name = self->memberName();
    DezPanelOptions options;
    options.isScrollControlled = true;
    options.showDragHandle = true;
    options.useSafeArea = true;
    auto showing = showDezPanel(
        [self, profile, name]() -> QWidget * {
            auto *editor = new CreatorProfileEditor(self, profile, name);
            if (self)
                self->m_editor = editor;
            // Taller than a short window: the editor scrolls inside its panel.
            auto *scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("creator-editor-scroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            // The editor follows the width of the panel up to its own maximum of 560; in a wider
            // panel the alignment centres it.
            scroll->setWidgetResizable(true);
            scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            scroll->viewport()->setAutoFillBackground(false);
            editor->setAutoFillBackground(false);
            // The scroll area takes ownership of the editor, so it is deleted together with the
            // panel's contents.
            scroll->setWidget(editor);
            return scroll;
        },
        self, options);
    co_await std::move(showing);
}

// Opens the member's profile as others see it: the new page holds a second NativeCreatorProfile in
// the public shape, which makes its own read by handle. The builder captures the handle and a
// guarded store, not this view.
void NativeCreatorProfile::openPublicProfile()
{
    const QString handle = textValue(m_profile.value(u"handle"), QString());
    if (handle.isEmpty() || !m_store)
        return;
    QPointer<DezStore> store = m_store;
    openWorkspacePage(this, [store, handle]() -> QWidget * {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("creator-public-page"));
        page->setWindowTitle(QStringLiteral("Trader profile"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto *title = new DezText(QStringLiteral("Trader profile"), TextRole::titleLarge, page);
        title->setContentsMargins(18, 18, 18, 0);
        column->addWidget(title);
        // A long profile scrolls under the bar instead of being squeezed into the window.
        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(18, 18, 18, 18);
        listColumn->addWidget(new NativeCreatorProfile(store, handle, list));
        // Takes up the spare height, so a short profile stays at the top.
        listColumn->addStretch(1);
        QScrollArea *scroll = transparentScrollArea(list, page);
        scroll->setObjectName(QStringLiteral("creator-public-list"));
        column->addWidget(scroll, 1);
        return page;
    });
}

// Builds the public body anew from m_profile, m_read and m_error on each refresh, with no
// signature, as the store's changes do not lead here. It first runs in the constructor, before the
// answer, with an empty profile.
void NativeCreatorProfile::rebuildPublic()
{
    if (m_public) {
        // Deletion waits for the event loop, so the old body is hidden at once; otherwise both
        // would share the column until then.
        m_public->hide();
        m_public->deleteLater();
    }
    m_public = new QWidget(this);
    auto *column = new QVBoxLayout(m_public);
    column->setContentsMargins(0, 0, 0, 0);
    if (!m_error.isEmpty()) {
        auto *error = new DezText(m_error, TextRole::bodySmall, m_public);
        error->setObjectName(QStringLiteral("creator-public-error"));
        error->setColour(QColor::fromRgba(kCreatorRed), true);
        column->addWidget(error);
    }
    TraderProfileHeader::Inputs head;
    head.profile = shownProfile(m_profile);
    head.profileRead = m_read;
    head.own = false;
    column->addWidget(new TraderProfileHeader(std::move(head), m_public));
    m_column->addWidget(m_public);
}

} // namespace dez

#include "moc_creator_profile.cpp"
