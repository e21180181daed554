#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;
class KitSpinner;

// The page on which a member writes a new trading journal reflection or edits one. Nothing is
// written before "Save reflection"; the whole entry then goes to the store, and the page closes
// once it was saved.
class JournalEditor : public QWidget {
    Q_OBJECT
public:
    static const QStringList &presetTags();
    static constexpr int kMostTags = 12;
    static constexpr int kMostImages = 3;

    JournalEditor(DezStore *store, std::optional<QJsonObject> entry, QWidget *parent = nullptr);

    // The entry as it would be saved now.
    QJsonObject entry() const;
    // Runs the field checks; true when all pass (each failing field shows its sentence).
    bool validate();
    QCoro::Task<> save();
    QCoro::Task<> attach();

    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    const QStringList &tags() const { return m_tags; }
    std::optional<int> mood() const { return m_mood; }
    const QList<QJsonObject> &images() const { return m_images; }
    // The shown sentence of a field's check ("ticket", "note", "rr"); empty when none.
    QString fieldError(const QString &field) const;
    QStringList tagChips() const;
    // The account choices after "Unlinked reflection": (id, login).
    QList<QPair<QString, QString>> accountChoices() const;

    QLineEdit *symbolField() const { return m_symbol; }
    QLineEdit *ticketField() const { return m_ticket; }
    QLineEdit *rrField() const { return m_rr; }
    QPlainTextEdit *noteField() const { return m_note; }
    QComboBox *accountMenu() const { return m_account; }
    QPushButton *attachButton() const { return m_attach; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *tagChip(const QString &tag) const;
    QPushButton *moodChip(int mood) const;
    QList<QCheckBox *> checklistBoxes() const;
    QList<QPushButton *> removeButtons() const;

Q_SIGNALS:
    // After a successful save; the page has asked its stack to close it.
    void saved();

private:
    void rebuildTags();
    void rebuildImages();
    void refreshState();
    void showFieldError(const QString &field, const QString &sentence);

    QPointer<DezStore> m_store;
    QJsonObject m_given;
    bool m_edit;
    QString m_id;
    QString m_accountId;
    QStringList m_tags;
    std::optional<int> m_mood;
    QList<QJsonObject> m_checklist;
    QList<QJsonObject> m_images;
    // Screenshots past the editor's three: not edited here, saved back unchanged.
    QJsonArray m_keptImages;
    bool m_saving = false;
    std::optional<QString> m_error;

    QLineEdit *m_symbol;
    QComboBox *m_account;
    QLineEdit *m_ticket;
    QPlainTextEdit *m_note;
    QLineEdit *m_rr;
    QWidget *m_tagBox;
    QList<QPushButton *> m_tagChips;
    QList<QPushButton *> m_moodChips;
    QVBoxLayout *m_imageColumn;
    QPointer<QWidget> m_imageList;
    QPushButton *m_attach;
    QList<QCheckBox *> m_boxes;
    DezText *m_errorText;
    QPushButton *m_save;
    KitSpinner *m_savingRing = nullptr;
    QHash<QString, DezText *> m_fieldErrors;
};

// Opens the editor over the context's page stack; ends when it was left or saved.
QCoro::Task<> openJournalEditor(QWidget *context, DezStore *store, std::optional<QJsonObject> entry);

} // namespace dez
