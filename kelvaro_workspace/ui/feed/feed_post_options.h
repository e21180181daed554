#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QPushButton;

namespace dez {

class DezStore;
class DezText;
class FeedNotice;

// The options of one post or comment: another member's item is reported with a reason or its
// author blocked; the member's own item is removed. Closes with the server's answer after a
// removal or a block; a report stays open with its confirmation.
class FeedItemDialog : public QDialog {
    Q_OBJECT
public:
    static const QString kPath; // "/api/kelvaro-feed"

    FeedItemDialog(DezStore *store, QString owner, QString postId, std::optional<QString> commentId, bool mine,
                   QWidget *parent = nullptr);

    const QString &reason() const { return m_reason; }
    const QString &error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool sent() const { return m_sent; }
    // What the dialog closed with: the server's answer after a removal or a block.
    const std::shared_ptr<std::optional<QJsonObject>> &outcome() const { return m_outcome; }

    QString titleText() const;
    QComboBox *reasonField() const { return m_reasonField; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *blockButton() const { return m_block; }
    QPushButton *confirmButton() const { return m_confirm; }
    FeedNotice *notice() const { return m_notice; }

    // Sends the member's choice; nothing while a request is in flight or once the session changed.
    void submit(bool block = false);

private:
    static QCoro::Task<> send(QPointer<FeedItemDialog> self, QPointer<DezStore> store, QString owner, QJsonObject body,
                              bool closes);
    QString itemWord() const;
    void refresh();

    QPointer<DezStore> m_store;
    QString m_owner;
    QString m_postId;
    std::optional<QString> m_commentId;
    bool m_mine;
    QString m_reason = QStringLiteral("spam");
    QString m_error;
    bool m_busy = false;
    bool m_sent = false;
    std::shared_ptr<std::optional<QJsonObject>> m_outcome = std::make_shared<std::optional<QJsonObject>>();

    DezText *m_title;
    DezText *m_text;
    QWidget *m_reasonRow;
    QComboBox *m_reasonField;
    FeedNotice *m_notice;
    QPushButton *m_cancel;
    QPushButton *m_block;
    QPushButton *m_confirm;
};

// The options of a whole post the caller holds; the answer after a removal or a block, else none.
QCoro::Task<std::optional<QJsonObject>> showFeedPostOptions(QWidget *context, DezStore *store, QJsonObject post);
// The options dialog of a post or, with a comment id, of one of its comments.
QCoro::Task<std::optional<QJsonObject>> feedOptions(QWidget *context, DezStore *store, QString owner, QString postId,
                                                    bool mine, std::optional<QString> commentId = std::nullopt);

} // namespace dez
