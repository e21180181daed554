#pragma once

#include <QCoroTask>
#include <QWidget>

class QVBoxLayout;

namespace dez {

// The privacy policy packaged with the application ("assets/privacy-policy.json"), in one
// scrolling list whose text can be selected and copied.
class PrivacyPolicyPage : public QWidget {
    Q_OBJECT
public:
    static const QString kContact; // the privacy contact address, a setting

    explicit PrivacyPolicyPage(QWidget *parent = nullptr);

    bool loaded() const { return m_loaded; }

private:
    QCoro::Task<> load();
    void showPolicy(const QJsonObject &policy);
    void showFailure();

    QVBoxLayout *m_body;
    QWidget *m_placeholder;
    bool m_loaded = false;
};

} // namespace dez
