#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace dez {

// The top bar of the personal-data pages: the workspace's page header, whose back pops the page.
QWidget *personalDataTopBar(const QString &title, QWidget *page);
// Pushes a page as a workspace page on the context's page stack; nothing waits for its result.
void openWorkspacePage(QWidget *context, std::function<QWidget *()> builder);

// The privacy policy packaged with the application ("assets/privacy-policy.json"), in one
// scrolling list whose text can be selected and copied.
class PrivacyPolicyPage : public QWidget {
    Q_OBJECT
public:
    static const QString kContact; // the privacy contact address, a setting

    explicit PrivacyPolicyPage(QWidget *parent = nullptr);

    bool loaded() const { return m_loaded; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> load();
    void showPolicy(const QJsonObject &policy);
    void showFailure();

    QVBoxLayout *m_body;
    QWidget *m_placeholder;
    bool m_loaded = false;
};

} // namespace dez
