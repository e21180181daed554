#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;

namespace dez {

class DezText;

// The MT5 servers the system knows, by broker, both in the order the forms show them.
const QList<QPair<QString, QStringList>> &mt5Servers();
// The broker's servers whose lower-case name holds the trimmed, lower-cased search; none for an
// unknown broker.
QStringList matchingServers(const QString &broker, const QString &search);

// The list of one broker's servers with a search box; it answers with the chosen name through
// chosen(), or closes without one when cancelled.
class ServerDialog : public QDialog {
    Q_OBJECT
public:
    ServerDialog(QString broker, QString selected, QWidget *parent = nullptr);

    QLineEdit *search() const { return m_search; }
    QListWidget *list() const { return m_list; }
    DezText *emptyText() const { return m_empty; }

Q_SIGNALS:
    void chosen(const QString &server);

private:
    void refresh();

    QString m_broker;
    QString m_selected;
    QLineEdit *m_search;
    QListWidget *m_list;
    DezText *m_empty;
};

// The "MT5 server" field of a broker-account form: read-only; a click opens the server dialog of
// the chosen broker, and the dialog's answer becomes the field's text. Its line edit is the text
// holder the form reads.
class Mt5ServerPicker : public QWidget {
    Q_OBJECT
public:
    explicit Mt5ServerPicker(QString broker, bool enabled = true, QWidget *parent = nullptr);

    void setBroker(const QString &broker) { m_broker = broker; }
    QLineEdit *field() const { return m_field; }
    QString text() const;
    void setText(const QString &text);
    // The dialog while it is open.
    ServerDialog *dialog() const { return m_dialog; }
    // Opens the dialog, as a click on the enabled field does.
    void openDialog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_broker;
    QLineEdit *m_field;
    QPointer<ServerDialog> m_dialog;
};

} // namespace dez
