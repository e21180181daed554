/*
 * Builds the page on which a member writes or edits a journal reflection, and saves it through the
 * store. The constructor splits the given entry into a working draft (tags, mood, checklist,
 * images and the input fields) and connects the widgets to it; entry() puts the draft together
 * again as JSON. Changes to tags and images rebuild their part of the page, and refreshState()
 * brings buttons and error text in line with the draft and the saving flag. attach() and save()
 * are coroutines that can outlive the page, so they check that it still exists after each wait
 * before touching a member.
 */
#include "kelvaro_workspace/ui/calendar/journal_editor.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/outside_name.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/store/journal_photos.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kAttachGlyph = 0xE43E; // Material "add_photo_alternate"
constexpr char32_t kRemoveGlyph = 0xE872; // Material "delete"
// Counted in QString units, as size() does, which is not always the number of characters seen.
constexpr int kMostNoteChars = 10000;
const QString kRrSentence = QStringLiteral("Enter a finite R multiple from \u22121000 to 1000.");

// The device time in milliseconds with three zeros added: 1700000000000 gives
// "mobile-1700000000000000".
QString newEntryId()
{
    return QStringLiteral("mobile-") + QString::number(deviceNowMillis() * 1000);
}

// Puts a field between its label and its error line. The error label is hidden explicitly, so it
// stays hidden when the page is shown, and JournalEditor::fieldError() can take "hidden" to mean
// "no error". The layout gives all three widgets to the returned box.
QWidget *labelled(const QString &label, QWidget *field, DezText *error)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new DezText(label, TextRole::labelLarge));
    column->addWidget(field);
    error->setColour(argb(tone::lossRed), true);
    error->hide();
    column->addWidget(error);
    return box;
}

// The children pass into the ownership of the card's body and appear in the order of the list.
QWidget *card(const QString &eyebrow, QList<QWidget *> children)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new Eyebrow(eyebrow));
    for (QWidget *child : children)
        column->addWidget(child);
    return new GlassCard(body);
}

// A checkable button flips its own state on a click before the clicked signal arrives. The
// handlers of tags and moods therefore set the checked state again from the draft, which has the
// last word.
QPushButton *chip(const QString &text, bool selected)
{
    auto *b = new QPushButton(text);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    setKitButtonLook(b, KitButtonLook::chip);
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #8894A8;border-radius:14px;padding:4px 12px;}"
                                    "QPushButton:checked{background:#2864ED;color:white;border-color:#2864ED;}"));
    return b;
}

// The picture of a data URL: the base64 text after its last comma.
QPixmap pictureOf(const QString &data)
{
    // Without a comma lastIndexOf gives -1, so the text is read from position 0, that is, as plain
    // base64. Data that is no picture leaves the pixmap null, and rebuildImages() shows a sentence
    // in its place.
    QPixmap picture;
    picture.loadFromData(QByteArray::fromBase64(data.mid(data.lastIndexOf(u',') + 1).toLatin1()));
    return picture;
}

} // namespace

const QStringList &JournalEditor::presetTags()
{
    // Their order here is the order of the chips, as tagChips() starts with this list. Tags are
    // compared by their exact text, so a reworded preset no longer matches the tag in entries
    // already saved; that one then appears as a chip of its own.
    static const QStringList tags{QStringLiteral("Followed Plan"), QStringLiteral("Good Entry"),   QStringLiteral("Patient Exit"),
                                  QStringLiteral("FOMO"),          QStringLiteral("Revenge Trade"), QStringLiteral("Overleveraged"),
                                  QStringLiteral("Hesitated"),     QStringLiteral("Early Exit"),   QStringLiteral("Late Exit"),
                                  QStringLiteral("News Event")};
    return tags;
}

JournalEditor::JournalEditor(DezStore *store, std::optional<QJsonObject> entry, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_given(entry.value_or(QJsonObject()))
    , m_edit(entry.has_value())
{
    setObjectName(QStringLiteral("journal-editor"));
    markHasAppBar(this);
    // A given entry keeps its id through the edit; a new one gets its id here, once, so that a
    // second try after a failed save sends the same id.
    m_id = textValue(m_given.value(u"id"), newEntryId());
    m_accountId = textValue(m_given.value(u"accountId"), QString());
    if (m_given.value(u"tags").isArray()) {
        // Empty and repeated tags are dropped, since tagChip() finds a chip by its text. The limit
        // on tags is not applied here: an entry with more keeps them all, but none can be added
        // until enough are removed.
        for (const QJsonValue &tag : m_given.value(u"tags").toArray()) {
            const QString text = textValue(tag, QString());
            if (!text.isEmpty() && !m_tags.contains(text))
                m_tags.append(text);
        }
    }
    const std::optional<double> mood = number(m_given.value(u"mood"));
    if (mood && *mood == std::floor(*mood) && *mood >= 1 && *mood <= 5)
        m_mood = int(*mood); // a score that is no whole number from 1 to 5 is left out
    m_checklist = objects(m_given.value(u"checklist"));
    const QList<QJsonObject> images = objects(m_given.value(u"images"));
    // The first images up to the limit can be edited; the rest are set aside whole and added again
    // by entry(), so that saving does not lose them. With a limit of three, an entry with five
    // images has three to edit and two kept.
    m_images = images.mid(0, kMostImages);
    for (qsizetype i = kMostImages; i < images.size(); ++i)
        m_keptImages.append(images.at(i));
    // Only a new reflection gets the standard checklist. An edited entry with an empty checklist
    // stays without one.
    if (!m_edit) {
        m_checklist.clear();
        for (const char *label : {"Trend aligned", "Key level respected", "Entry confirmed", "Risk sized correctly", "News checked"})
            m_checklist.append(QJsonObject{{QStringLiteral("label"), QLatin1String(label)}, {QStringLiteral("checked"), false}});
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(personalDataTopBar(m_edit ? QStringLiteral("Edit reflection") : QStringLiteral("New reflection"), this));

    auto *holder = new QWidget;
    auto *page = new QVBoxLayout(holder);
    page->setContentsMargins(24, 12, 24, 32);
    page->setSpacing(16);
    if (store && store->preview())
        page->addWidget(new Pill(QStringLiteral("Preview · Saved only for this session"), argb(tone::violet)), 0, Qt::AlignLeft);

    // Makes the error label of a field and files it under the field's name, by which validate()
    // and showFieldError() find it.
    auto fieldError = [this](const QString &name) {
        auto *error = new DezText(QString(), TextRole::bodySmall);
        error->setObjectName(QStringLiteral("journal-error-") + name);
        m_fieldErrors.insert(name, error);
        return error;
    };
    m_symbol = new QLineEdit;
    m_symbol->setObjectName(QStringLiteral("journal-symbol"));
    m_symbol->setMaxLength(40);
    m_symbol->setText(textValue(m_given.value(u"symbol"), QString()));
    m_account = new QComboBox;
    m_account->setObjectName(QStringLiteral("journal-account"));
    // The first choice carries an empty id, which means "no account" to validate() and entry().
    m_account->addItem(QStringLiteral("Unlinked reflection"), QString());
    for (const auto &[id, login] : accountChoices())
        m_account->addItem(login, id);
    // An id that is not found gives -1, which becomes the first choice. The handler is connected
    // after this, so setting up the box does not write to m_accountId.
    m_account->setCurrentIndex(std::max(0, m_account->findData(m_accountId)));
    connect(m_account, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_accountId = m_account->itemData(index).toString(); });
    m_ticket = new QLineEdit;
    m_ticket->setObjectName(QStringLiteral("journal-ticket"));
    m_ticket->setMaxLength(40);
    m_ticket->setText(textValue(m_given.value(u"ticket"), QString()));
    QWidget *trade = card(QStringLiteral("The trade"),
                          {labelled(QStringLiteral("Symbol (optional)"), m_symbol, fieldError(QStringLiteral("symbol"))),
                           labelled(QStringLiteral("Linked account (optional)"), m_account, fieldError(QStringLiteral("account"))),
                           labelled(QStringLiteral("Broker ticket (optional)"), m_ticket, fieldError(QStringLiteral("ticket")))});

    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("journal-note"));
    m_note->setPlainText(textValue(m_given.value(u"note"), QString()));
    const int line = m_note->fontMetrics().lineSpacing();
    // Room for 5 to 10 lines and a margin of 16: with a line spacing of 20 that is 116 to 216
    // pixels. Longer notes scroll inside the field.
    m_note->setMinimumHeight(5 * line + 16);
    m_note->setMaximumHeight(10 * line + 16);
    // Setting the shortened text sends textChanged again, but by then it is within the limit, so
    // this ends after one more call. setPlainText also moves the cursor to the start, hence the
    // move to the end. The given note was set before this connection and is measured at the first
    // edit.
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_note->toPlainText();
        if (text.size() > kMostNoteChars) {
            m_note->setPlainText(text.left(kMostNoteChars));
            m_note->moveCursor(QTextCursor::End);
        }
    });
    m_tagBox = new QWidget;
    auto *moodRow = new QWidget;
    auto *moods = new QHBoxLayout(moodRow);
    moods->setContentsMargins(0, 0, 0, 0);
    for (int n = 1; n <= 5; ++n) {
        QPushButton *b = chip(QString::number(n), m_mood == n);
        b->setObjectName(QStringLiteral("journal-mood-%1").arg(n));
        connect(b, &QPushButton::clicked, this, [this, n] {
            // A click on the chosen mood takes it back, so a mood can be left out again. All five
            // chips are then set from m_mood, as an empty mood equals no number and unchecks them
            // all.
            m_mood = m_mood == n ? std::nullopt : std::optional(n);
            for (int i = 0; i < m_moodChips.size(); ++i)
                m_moodChips.at(i)->setChecked(m_mood == i + 1);
        });
        // The chips are added in the order 1 to 5, which moodChip() relies on when it reads mood n
        // at index n - 1.
        m_moodChips.append(b);
        moods->addWidget(b);
    }
    moods->addStretch(1);
    m_rr = new QLineEdit;
    m_rr->setObjectName(QStringLiteral("journal-rr"));
    m_rr->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A missing or null value leaves the field empty, and entry() turns an empty field back into
    // null. Writing and reading both use a decimal point whatever the system's language, so 2.5
    // comes back as 2.5.
    const QJsonValue rr = m_given.value(u"rr");
    if (!rr.isUndefined() && !rr.isNull())
        // The shortest text that reads back as the same number: six digits would round the member's
        // R multiple on every save of an untouched entry.
        m_rr->setText(rr.isDouble() ? QString::number(rr.toDouble(), 'g', QLocale::FloatingPointShortest)
                                    : textValue(rr, QString()));
    QWidget *reflection = card(QStringLiteral("Your reflection"),
                               {labelled(QStringLiteral("What worked? What will you improve?"), m_note, fieldError(QStringLiteral("note"))),
                                m_tagBox, new DezText(QStringLiteral("Mindset"), TextRole::titleSmall), moodRow,
                                labelled(QStringLiteral("R multiple (optional)"), m_rr, fieldError(QStringLiteral("rr")))});

    auto *imagesBox = new QWidget;
    // A column of its own, so that rebuildImages() can replace the list of images and leave the
    // attach button where it is.
    m_imageColumn = new QVBoxLayout(imagesBox);
    m_imageColumn->setContentsMargins(0, 0, 0, 0);
    m_attach = new QPushButton(glyphIcon(kAttachGlyph, 18, argb(tone::accentBlue), IconFont::material), QString());
    m_attach->setObjectName(QStringLiteral("journal-attach"));
    setKitButtonLook(m_attach, KitButtonLook::outlined);
    connect(m_attach, &QPushButton::clicked, this, [this] { startDetached(attach()); });
    QWidget *shots = card(QStringLiteral("Chart screenshots"), {imagesBox, m_attach});

    QList<QWidget *> boxes;
    for (int i = 0; i < m_checklist.size(); ++i) {
        auto *box = new QCheckBox(textValue(m_checklist.at(i).value(u"label"), QString()));
        box->setChecked(m_checklist.at(i).value(u"checked").toBool(false));
        // The box remembers its item by index. That holds because the checklist keeps its length
        // and order once the boxes are made; code that adds or removes items would have to make
        // the boxes anew.
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { m_checklist[i].insert(QStringLiteral("checked"), on); });
        m_boxes.append(box);
        boxes.append(box);
    }
    // Goes by the given entry and not by the draft, so the sentence stays when images are removed
    // from the draft.
    if (!objects(m_given.value(u"images")).isEmpty())
        boxes.append(new DezText(QStringLiteral("Existing chart attachments are preserved. Manage images in the full Dez workspace."),
                                 TextRole::bodySmall));
    QWidget *checklist = card(QStringLiteral("Setup checklist"), boxes);

    page->addWidget(new DesktopSections({trade, reflection, shots, checklist}));
    m_errorText = new DezText(QString(), TextRole::bodyMedium);
    m_errorText->setObjectName(QStringLiteral("journal-save-error"));
    m_errorText->setColour(argb(tone::lossRed), true);
    m_errorText->hide();
    page->addWidget(m_errorText);
    m_save = new QPushButton(QStringLiteral("Save reflection"));
    m_save->setObjectName(QStringLiteral("journal-save"));
    setKitButtonLook(m_save, KitButtonLook::filled);
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(save()); });
    m_savingRing = new KitSpinner(16, 2);
    m_savingRing->setObjectName(QStringLiteral("journal-saving"));
    m_savingRing->hide();
    page->addWidget(kitRow({m_save, m_savingRing}, 10, Qt::AlignVCenter), 0, Qt::AlignLeft);
    page->addStretch(1);
    outer->addWidget(new Aurora(transparentScrollArea(holder)), 1);

    // These come last because they use widgets made above: the tag box, the image column, the
    // attach and save buttons and the error text.
    rebuildTags();
    rebuildImages();
    refreshState();
}

QList<QPair<QString, QString>> JournalEditor::accountChoices() const
{
    QList<QPair<QString, QString>> choices;
    if (m_store) {
        // Reads what the store holds of the billing data at this moment. Without data the list has
        // no accounts of its own, and a later answer does not change the choices already in the
        // box.
        const ResourceState billing = StoreResource(m_store, QStringLiteral("billing")).viewState();
        if (billing.data) {
            for (const QJsonObject &account : objects(billing.data->value(u"accounts")))
                choices.append({textValue(account.value(u"id"), QString()), textValue(account.value(u"login"))});
        }
    }
    // A linked account that the billing data does not name is added under a general name. Without
    // it the box would show "Unlinked reflection" for an entry that has an account.
    const QString linked = textValue(m_given.value(u"accountId"), QString());
    const bool listed = std::any_of(choices.cbegin(), choices.cend(), [&](const auto &c) { return c.first == linked; });
    if (!linked.isEmpty() && !listed)
        choices.append({linked, QStringLiteral("Linked account")});
    return choices;
}

QStringList JournalEditor::tagChips() const
{
    // The presets come first, then the draft's own tags in their order. A tag that is no preset
    // has a chip only as long as it is in the draft; once removed, it is gone after the next
    // rebuild.
    QStringList shown = presetTags();
    for (const QString &tag : m_tags) {
        if (!shown.contains(tag))
            shown.append(tag);
    }
    return shown;
}

QPushButton *JournalEditor::tagChip(const QString &tag) const
{
    for (QPushButton *b : m_tagChips) {
        if (b->text() == tag)
            return b;
    }
    return nullptr;
}

QPushButton *JournalEditor::moodChip(int mood) const
{
    return mood >= 1 && mood <= 5 ? m_moodChips.at(mood - 1) : nullptr;
}

QList<QCheckBox *> JournalEditor::checklistBoxes() const
{
    return m_boxes;
}

QList<QPushButton *> JournalEditor::removeButtons() const
{
    // Found by object name in the current list, so the result holds only until the next
    // rebuildImages().
    return m_imageList ? m_imageList->findChildren<QPushButton *>(QStringLiteral("journal-remove-image")) : QList<QPushButton *>();
}

void JournalEditor::rebuildTags()
{
    // Buttons and layout are deleted before the new layout is made, because a widget that still
    // has a layout does not accept another. This also destroys the chip that was clicked, so it
    // must not run directly inside a chip's click handler.
    qDeleteAll(m_tagChips);
    m_tagChips.clear();
    delete m_tagBox->layout();
    auto *flow = new QGridLayout(m_tagBox);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(6);
    const QStringList shown = tagChips();
    for (int i = 0; i < shown.size(); ++i) {
        const QString tag = shown.at(i);
        QPushButton *b = chip(tag, m_tags.contains(tag));
        b->setObjectName(QStringLiteral("journal-tag"));
        // The tag is captured by value, as the chips and the list they came from do not last. At
        // the limit a further tag is not added and the draft stays as it was.
        connect(b, &QPushButton::clicked, this, [this, tag] {
            if (m_tags.contains(tag))
                m_tags.removeAll(tag);
            else if (m_tags.size() < kMostTags)
                m_tags.append(tag);
            // Rebuilt after the click has been handled: the chip may go with it.
            QMetaObject::invokeMethod(this, [this] { rebuildTags(); }, Qt::QueuedConnection);
            // Done at once and not left to the queued rebuild: a chip refused at the limit has
            // already checked itself and must not look chosen in between.
            for (QPushButton *each : std::as_const(m_tagChips))
                each->setChecked(m_tags.contains(each->text()));
        });
        m_tagChips.append(b);
        // Four chips to a row: the chip with index 5 lands in row 1, column 1, counted from 0.
        flow->addWidget(b, i / 4, i % 4);
    }
}

void JournalEditor::rebuildImages()
{
    // Deletes the old list with all its labels and buttons; on the first call there is none, and
    // deleting null does nothing.
    delete m_imageList;
    m_imageList = new QWidget;
    auto *column = new QVBoxLayout(m_imageList);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (int i = 0; i < m_images.size(); ++i) {
        const QJsonObject image = m_images.at(i);
        // An image without data gets no row but stays in the draft and in the count on the attach
        // button. The index i still counts it, so the other rows remove the right image.
        const QString data = textValue(image.value(u"data"), QString());
        if (data.isEmpty())
            continue;
        const QPixmap picture = pictureOf(data);
        auto *shown = new QLabel;
        shown->setObjectName(QStringLiteral("journal-image"));
        shown->setFixedHeight(160);
        shown->setAlignment(Qt::AlignCenter);
        if (picture.isNull())
            shown->setText(QStringLiteral("Image could not be displayed"));
        else
            shown->setPixmap(picture.scaled(QSize(520, 160), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        column->addWidget(shown);
        auto *row = new QHBoxLayout;
        // The label is the server's text: shown without what could hide or turn it, kept as it was.
        row->addWidget(new DezText(withoutInvisibles(textValue(image.value(u"label"), QString())), TextRole::bodySmall), 1);
        auto *remove = new QPushButton(glyphIcon(kRemoveGlyph, 18, argb(tone::lossRed), IconFont::material), QString());
        remove->setObjectName(QStringLiteral("journal-remove-image"));
        remove->setToolTip(QStringLiteral("Remove attachment from draft"));
        remove->setEnabled(!m_saving);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            // The index dates from when the row was made, so it is checked against the present
            // length. The rebuild then gives the remaining rows new indexes; it is queued because
            // it deletes the button whose click is being handled.
            if (i < m_images.size())
                m_images.removeAt(i);
            QMetaObject::invokeMethod(this, [this] { rebuildImages(); refreshState(); }, Qt::QueuedConnection);
        });
        row->addWidget(remove);
        column->addLayout(row);
    }
    m_imageColumn->addWidget(m_imageList);
    kitShowPlaced(m_imageList);
}

void JournalEditor::refreshState()
{
    // The 3 is written out in the text, while the limit itself is kMostImages, so the two have to
    // be changed together.
    m_attach->setText(QStringLiteral("Attach screenshot · ") + QString::number(m_images.size()) + QStringLiteral(" / 3"));
    m_attach->setEnabled(!m_saving && m_images.size() < kMostImages);
    // Needed although rebuildImages() sets the same state: a save starts and ends without a
    // rebuild of the list.
    for (QPushButton *remove : removeButtons())
        remove->setEnabled(!m_saving);
    m_save->setText(m_saving ? QStringLiteral("Saving…") : QStringLiteral("Save reflection"));
    m_save->setEnabled(!m_saving);
    m_savingRing->setVisible(m_saving);
    m_errorText->setVisible(bool(m_error));
    m_errorText->setText(m_error.value_or(QString()));
}

QString JournalEditor::fieldError(const QString &field) const
{
    // An unknown field gives a null pointer and so an empty text. isHidden() asks whether the
    // label itself was hidden, so the answer is right even while the page is not on screen.
    const DezText *error = m_fieldErrors.value(field);
    return error && !error->isHidden() ? error->text() : QString();
}

void JournalEditor::showFieldError(const QString &field, const QString &sentence)
{
    // The field must be one of those registered in the constructor, as the pointer is used without
    // a check. An empty sentence hides the label and so clears an earlier error.
    DezText *error = m_fieldErrors.value(field);
    error->setText(sentence);
    error->setVisible(!sentence.isEmpty());
}

bool JournalEditor::validate()
{
    // All three checks run before any result is returned, so the member sees every error at once
    // and errors that were put right disappear.
    const QString ticket = m_ticket->text().trimmed();
    const QString ticketError = !ticket.isEmpty() && m_accountId.isEmpty()
        ? QStringLiteral("Select an account to link a ticket.") : QString();
    const QString noteError = m_note->toPlainText().trimmed().isEmpty()
        ? QStringLiteral("Write a reflection before saving.") : QString();
    QString rrError;
    const QString rr = m_rr->text().trimmed();
    if (!rr.isEmpty()) {
        bool ok = false;
        const double value = rr.toDouble(&ok);
        // The reader also accepts words such as "inf" and "nan", hence the check for a finite
        // number. Both ends belong to the range: "-1000" and "1e3" pass, "1000.5" does not, and
        // "2,5" is not read as a number.
        if (!ok || !std::isfinite(value) || std::fabs(value) > 1000)
            rrError = kRrSentence;
    }
    showFieldError(QStringLiteral("ticket"), ticketError);
    showFieldError(QStringLiteral("note"), noteError);
    showFieldError(QStringLiteral("rr"), rrError);
    return ticketError.isEmpty() && noteError.isEmpty() && rrError.isEmpty();
}

QJsonObject JournalEditor::entry() const
{
    // The draft is written in its own fixed set of fields: anything else in the given entry is not
    // carried over. Checklist items and edited images are likewise reduced to the two fields named
    // here.
    QJsonArray tags;
    for (const QString &tag : m_tags)
        tags.append(tag);
    QJsonArray checklist;
    for (const QJsonObject &item : m_checklist)
        checklist.append(QJsonObject{{QStringLiteral("label"), textValue(item.value(u"label"), QString())},
                                     {QStringLiteral("checked"), item.value(u"checked").toBool(false)}});
    QJsonArray images;
    for (const QJsonObject &image : m_images)
        images.append(QJsonObject{{QStringLiteral("label"), textValue(image.value(u"label"), QString())},
                                  {QStringLiteral("data"), textValue(image.value(u"data"), QString())}});
    // Images beyond the limit follow the edited ones with all their fields as they came. If some
    // of the first were removed, these move up and can be edited the next time the entry is
    // opened.
    for (const QJsonValue &kept : m_keptImages)
        images.append(kept);
    // Text that is no number would be read as 0 here, so validate() has to pass first, as it does
    // in save(). The revision goes back as it was given, 0 for a new entry, and archived is true
    // only for a real JSON true.
    const QString rr = m_rr->text().trimmed();
    return QJsonObject{
        {QStringLiteral("id"), m_id},
        {QStringLiteral("revision"), number(m_given.value(u"revision")).value_or(0)},
        {QStringLiteral("accountId"), m_accountId},
        {QStringLiteral("ticket"), m_ticket->text().trimmed()},
        {QStringLiteral("symbol"), m_symbol->text().trimmed()},
        {QStringLiteral("note"), m_note->toPlainText().trimmed()},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("mood"), m_mood ? QJsonValue(*m_mood) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("rr"), rr.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(rr.toDouble())},
        {QStringLiteral("checklist"), checklist},
        {QStringLiteral("images"), images},
        {QStringLiteral("archived"), m_given.value(u"archived") == QJsonValue(true)},
    };
}

QCoro::Task<> JournalEditor::attach()
{
    // The page may be closed while the picker is open; this pointer then turns null, while "this"
    // would still point to the deleted object.
    QPointer<JournalEditor> self(this);
    std::exception_ptr failure;
    std::optional<QJsonObject> photo;
    try {
        auto picking = JournalPhotos::pick(this);
        photo = co_await std::move(picking);
    } catch (const std::exception &) {
        // The failure is kept for later so that the check for the page comes before any use of its
        // members, on success and on failure alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = failureSentence(failure);
    } else if (photo && m_images.size() < kMostImages) {
        m_images.append(*photo);
        rebuildImages();
    }
    refreshState();
}

QCoro::Task<> JournalEditor::save()
{
    // The saving flag comes first, so a second call neither starts another save nor touches the
    // errors. validate() runs before the check of the store and shows its errors even when the
    // store is gone.
    if (m_saving || !validate() || !m_store)
        co_return;
    QPointer<JournalEditor> self(this);
    // Set before the first wait: the new state disables the save, attach and remove buttons and
    // shows the spinner until the answer is there.
    m_saving = true;
    m_error.reset();
    refreshState();
    std::exception_ptr failure;
    try {
        // entry() is built before the wait, so the store gets the fields as they were when the
        // member pressed the button.
        auto saving = m_store->saveReflection(entry());
        co_await std::move(saving);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Reset on success and on failure, or the buttons would stay disabled after a failed save.
    m_saving = false;
    if (failure)
        m_error = failureSentence(failure);
    refreshState();
    // A failed save leaves the page open with all its fields and the sentence on it, so the member
    // can try again.
    if (failure)
        co_return;
    // The signal goes out before the page is taken off the stack, while the editor is still in
    // place for its listeners. The pop stays last, as nothing here may rely on the page after it.
    Q_EMIT saved();
    if (DezPageStack *stack = DezPageStack::of(this))
        stack->pop();
}

QCoro::Task<> openJournalEditor(QWidget *context, DezStore *store, std::optional<QJsonObject> entry)
{
    DezPageStack *stack = DezPageStack::of(context);
    // A widget outside any page stack has nowhere to open the editor, so the call ends without
    // doing anything.
    if (!stack)
        co_return;
    // The builder holds its own copy of the entry and a guarded pointer to the store, as it may
    // run later than this line. If the store is gone by then, the editor gets null, which it
    // allows for: no accounts from billing and no saving.
    QPointer<DezStore> held(store);
    PageBuilder builder = [held, entry]() -> QWidget * { return new JournalEditor(held, entry); };
    auto pushed = stack->push(workspacePageRoute(context, std::move(builder)));
    co_await std::move(pushed);
}

} // namespace dez

#include "moc_journal_editor.cpp"
