#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;

// What the two chips of the phone's context bar say.
struct ContextChipTexts {
    QString caption;
    QString value;
    QString status; // empty on the account chip
    friend bool operator==(const ContextChipTexts &, const ContextChipTexts &) = default;
};

// The account chip: the login of the account in use, else the live view's, else the member's.
ContextChipTexts contextAccountChip(DezStore *store);
// The bot chip; `showActiveBot` names the bot the account's suite selected on the server.
ContextChipTexts contextBotChip(DezStore *store, bool showActiveBot);

// One chip: an icon tile, the caption (with its status word), the value and a chevron.
class ContextChip : public QWidget {
    Q_OBJECT
public:
    ContextChip(char32_t icon, std::function<void()> onTap, QWidget *parent = nullptr);
    void setTexts(const ContextChipTexts &texts);
    const ContextChipTexts &texts() const { return m_texts; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    ContextChipTexts m_texts;
    DezText *m_caption;
    DezText *m_status;
    DezText *m_value;
};

// The two chips under the phone header that name the MT5 account in use and the bot trading it.
class AccountContextBar : public QWidget {
    Q_OBJECT
public:
    AccountContextBar(DezStore *store, bool showActiveBot, std::function<void()> onBots, QWidget *parent = nullptr);

    ContextChip *accountChip() const { return m_account; }
    ContextChip *botChip() const { return m_bot; }
    void refresh();

private:
    QPointer<DezStore> m_store;
    bool m_showActiveBot;
    ContextChip *m_account;
    ContextChip *m_bot;
};

// "Your MT5 accounts": the billing accounts, the one in use marked, the others to switch to.
class AccountPickerPanel : public QWidget {
    Q_OBJECT
public:
    explicit AccountPickerPanel(DezStore *store, QWidget *parent = nullptr);
    void refresh();

private:
    void manage();
    QPointer<DezStore> m_store;
    QVBoxLayout *m_list;
    QPointer<QWidget> m_body;
};

// Shows the account picker as a bottom sheet on phones and a dialog otherwise.
void showAccountPicker(QWidget *context, DezStore *store);

} // namespace dez
