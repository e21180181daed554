#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class DezStore;

// "Blocked traders": the member's blocks a page at a time, each with "Unblock". It ends with
// Done, with an unblock that went through, or with the sentence of a failed read or unblock.
class FeedBlocksDialog : public QDialog {
    Q_OBJECT
public:
    static const QString kPath; // "/api/kelvaro-feed"
    enum class Outcome { done, unblocked, failed };

    FeedBlocksDialog(DezStore *store, QString owner, QWidget *parent = nullptr);

    Outcome outcome() const { return m_outcome; }
    const QString &failure() const { return m_failure; }
    const QString &cursor() const { return m_cursor; }
    // Reads the first page, or the next older one.
    QCoro::Task<> read(bool older = false);

private:
    bool current() const;
    void list(const QList<QJsonObject> &blocks);
    void fail(const QString &sentence);
    static QCoro::Task<> unblock(QPointer<FeedBlocksDialog> self, QString blockId);

    QPointer<DezStore> m_store;
    QString m_owner;
    QString m_cursor;
    QVBoxLayout *m_rows;
    QPushButton *m_older;
    Outcome m_outcome = Outcome::done;
    QString m_failure;
    bool m_busy = false;
};

// Opens the dialog over the context's window and ends when it closes.
QCoro::Task<FeedBlocksDialog::Outcome> showFeedBlocks(QWidget *context, DezStore *store, QString owner,
                                                      QString *failure);

// The community support address: the setting KELVARO_SUPPORT_EMAIL, else the service's own.
QString feedSupportAddress();
// "Community support": where to report a post, and the address to write to.
QCoro::Task<> showFeedSupport(QWidget *context);

} // namespace dez
