#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class BriefNotice;
class DezApi;
class DezText;
class PullRefresh;

// Picks the bank QR picture: the chosen file's path, or empty when the member chose none.
using BankQrChooser = std::function<QCoro::Task<QString>(QWidget *context)>;
// The run's chooser: the open-file dialog unless a test put another in its place; none restores it.
void setBankQrChooser(BankQrChooser chooser);

// The affiliate programme of the member: applying, the coupon, the commission totals and the next
// payout, the broker sub-IB links and the earned commissions. All amounts are US cents.
class AffiliatesPage : public QWidget {
    Q_OBJECT
public:
    static const QString kPath; // "/api/affiliates"

    explicit AffiliatesPage(DezApi *api, QWidget *parent = nullptr);
    ~AffiliatesPage() override;

    const std::optional<QJsonObject> &answer() const { return m_answer; }
    const std::optional<QString> &message() const { return m_message; }
    bool busy() const { return m_busy; }
    // The short notice on show, empty when none.
    QString notice() const;

    // GET the programme, or POST one action ("apply", "generate"); nothing while another runs.
    QCoro::Task<> load(QString action = {});
    QCoro::Task<> copy(QString text, QString what);
    QCoro::Task<> openBroker(QUrl address);
    // Pushes the payout bank details page.
    void openBankDetails();

    // The program's one language, which its windows take.
    static inline const QLocale kLocale{QLocale::English, QLocale::UnitedStates};

    // The calendar date in UTC+7 of epoch milliseconds in the locale's abbreviated month, day and
    // year; "—" for anything but a finite number.
    static QString payoutDate(const QJsonValue &value, const QLocale &locale = kLocale);
    static QString datePattern(const QLocale &locale);
    // Scheduled, due and paid cents of the answer's totals.
    struct Figures {
        double scheduled = 0;
        double due = 0;
        double paid = 0;
    };
    static Figures figures(const QJsonObject &answer);
    static QString payoutLine(const QJsonObject &answer, const QLocale &locale = kLocale);
    static QString earningStatus(const QJsonObject &earning, const QJsonObject &answer);
    // The https links with a host, in answer order, each with its section title.
    static QList<std::pair<QString, QUrl>> brokerLinks(const QJsonObject &answer);

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> run(QPointer<AffiliatesPage> self, QString action);
    static QCoro::Task<> runCopy(QPointer<AffiliatesPage> self, QString text, QString what);
    static QCoro::Task<> runOpen(QPointer<AffiliatesPage> self, QUrl address);
    static QCoro::Task<> pushBank(QPointer<AffiliatesPage> self);
    void rebuild();
    QWidget *section(const QString &title, const QList<QWidget *> &children, const QString &key);
    QWidget *couponSection(const QJsonObject &affiliate);
    QWidget *commissionsSection();
    QWidget *earningsSection();
    void say(const QString &text);

    QPointer<DezApi> m_api;
    std::optional<QJsonObject> m_answer;
    std::optional<QString> m_message;
    bool m_busy = false;
    bool m_started = false;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column;
    PullRefresh *m_pull;
    BriefNotice *m_notice;
};

// Where affiliate payouts are paid: bank, holder, account number, currency and the bank's QR picture.
class BankDetailsPage : public QWidget {
    Q_OBJECT
public:
    static const QString kPath; // "/api/affiliates/payout-details"
    static const QString kPictureRefused;
    static constexpr qint64 kMostPictureBytes = 512000;
    struct Field {
        QString key;
        QString label;
        int most;
    };
    static const QList<Field> &fields();

    explicit BankDetailsPage(DezApi *api, std::function<void()> onBack = {}, QWidget *parent = nullptr);
    ~BankDetailsPage() override;

    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }
    bool picking() const { return m_picking; }
    const std::optional<QString> &savedId() const { return m_savedId; }
    const std::optional<QString> &qrDataUrl() const { return m_qr; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    QLineEdit *field(const QString &key) const;
    // The form's message under a field, empty when it has none.
    QString fieldError(const QString &key) const;

    QCoro::Task<> load();
    QCoro::Task<> chooseQr();
    QCoro::Task<> save();

    // The picture bytes of a data address; empty when it is not one or does not decode.
    static QByteArray pictureBytes(const QString &dataUrl);

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> runLoad(QPointer<BankDetailsPage> self);
    static QCoro::Task<> runChoose(QPointer<BankDetailsPage> self);
    static QCoro::Task<> runSave(QPointer<BankDetailsPage> self);
    void rebuild();

    QPointer<DezApi> m_api;
    std::function<void()> m_onBack;
    bool m_busy = true;
    bool m_loaded = false;
    bool m_picking = false;
    bool m_started = false;
    std::optional<QString> m_savedId;
    std::optional<QString> m_qr;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    QHash<QString, QLineEdit *> m_fields;
    QHash<QString, DezText *> m_fieldErrors;
    QWidget *m_form;
    QVBoxLayout *m_status;
    QVBoxLayout *m_picture;
    QPushButton *m_choose;
    QPushButton *m_save;
};

} // namespace dez
