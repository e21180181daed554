/*
 * Builds a scrolling page from a policy file packaged as a JSON asset, and holds two helpers, one
 * that pushes a page on the page stack and one that makes a top bar whose back pops it. The
 * constructor puts up a skeleton and starts load(), which reads the file on a worker thread and
 * then hands over to showPolicy() or showFailure(). Both remove the skeleton and insert their text
 * into the one column, m_body. The page can be closed during the read, so load() checks that it
 * still exists before it touches a member.
 */
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace dez {

const QString PrivacyPolicyPage::kContact = QStringLiteral("privacy@kelvaro.com");

namespace {
// Runs on a worker thread, so it takes just a path and touches no widget. A file that cannot be
// opened gives nullopt and an empty file gives an empty array; load() ends in the failure text for
// both.
std::optional<QByteArray> readAsset(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A missing key and a value that is not a string both give an empty text, so a version written as
// the number 3 would leave the word "Version" with nothing after it.
QString textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Selectable text in a theme style.
QLabel *policyText(const QString &text, double size, int weight, double lineHeight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setTextFormat(Qt::RichText);
    // The text is escaped first and the line breaks are added after; the other way round the break
    // tags would be escaped too and show as text.
    const QString escaped = text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    // A lineHeight of 1.4 becomes 140%. The policy text goes in with the last arg(), so a %1
    // inside it stays as written.
    label->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>").arg(int(lineHeight * 100)).arg(escaped));
    QFont font = label->font();
    setLogicalPixelSize(font, size);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}
} // namespace

namespace {
// Runs on after its caller has returned, so the stack is held by a QPointer and the route by
// value. Without a page stack nothing is pushed.
QCoro::Task<> pushOn(QPointer<DezPageStack> stack, DezRoute route)
{
    if (!stack)
        co_return;
    // Named before the await: g++ 12 destroys temporaries of an await expression twice.
    auto pushed = stack->push(std::move(route));
    co_await std::move(pushed);
}
} // namespace

void openWorkspacePage(QWidget *context, std::function<QWidget *()> builder)
{
    // The page has no result to wait for.
    startDetached(pushOn(DezPageStack::of(context), workspacePageRoute(context, std::move(builder))));
}

QWidget *personalDataTopBar(const QString &title, QWidget *page)
{
    // The stack is looked up at the click: a page makes this bar in its constructor, when it may
    // not be on a stack yet.
    return new PageAppBar(title, [page] {
        if (DezPageStack *stack = DezPageStack::of(page))
            stack->pop();
    }, page);
}

PrivacyPolicyPage::PrivacyPolicyPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("privacy-policy"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    page->addWidget(personalDataTopBar(QStringLiteral("Privacy policy"), this));

    auto *content = new QWidget;
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(24, 16, 24, 32);
    m_body->setSpacing(12);
    m_placeholder = new ReadViewSkeleton(false, content);
    m_body->addWidget(m_placeholder);
    m_body->addStretch();
    // See-through: the page's own ground shows behind the text.
    page->addWidget(transparentScrollArea(content, this), 1);

    startDetached(load()); // the outcome shows on the page
}

void PrivacyPolicyPage::paintEvent(QPaintEvent *)
{
    // The theme's ground: the workspace's page colour, or the program's backdrop where the
    // theme leaves it clear.
    QPainter(this).fillRect(rect(), dezThemeOf(this).pageBackground);
}

QCoro::Task<> PrivacyPolicyPage::load()
{
    QPointer self(this);
    auto reading = QtConcurrent::run(readAsset, dezAssetPath(QStringLiteral("assets/privacy-policy.json")));
    const std::optional<QByteArray> text = co_await reading;
    if (!self)
        co_return;
    // A missing file, text that is not JSON and JSON whose top level is an array all end with
    // isObject() false, and so in showFailure().
    const QJsonDocument document = text ? QJsonDocument::fromJson(*text) : QJsonDocument();
    if (document.isObject())
        showPolicy(document.object());
    else
        showFailure();
}

void PrivacyPolicyPage::showFailure()
{
    // Deleting the skeleton also takes it out of the layout, which leaves index 0 to the text.
    delete m_placeholder;
    m_placeholder = nullptr;
    auto *text = new DezText(QStringLiteral("Privacy policy could not load. Contact ") + kContact + u'.',
                             TextRole::bodyMedium, this);
    text->setAlignment(Qt::AlignCenter);
    m_body->insertWidget(0, text, 1);
}

void PrivacyPolicyPage::showPolicy(const QJsonObject &policy)
{
    delete m_placeholder;
    m_placeholder = nullptr;
    QWidget *content = m_body->parentWidget();
    // Counts the labels put in, which keeps them in order above the closing stretch: title at 0,
    // operator lines at 1, the first section's heading at 2 and its paragraphs from 3.
    int at = 0;
    m_body->insertWidget(at++, policyText(textOf(policy, "title"), 24, 700, 1.2, content));
    m_body->insertWidget(at++, policyText(textOf(policy, "operator") + u'\n' + textOf(policy, "contact") + u'\n'
                                              + QStringLiteral("Version ") + textOf(policy, "version")
                                              + QStringLiteral(" · ") + textOf(policy, "effective"),
                                          13, 400, 1.4, content));
    const QJsonArray sections = policy.value(u"sections").toArray();
    for (const QJsonValue &value : sections) {
        const QJsonObject section = value.toObject();
        const QString title = textOf(section, "title");
        // A section that is not an object reads as an empty one: a dash for its heading and no
        // paragraphs.
        m_body->insertWidget(at++, policyText(title.isEmpty() ? QStringLiteral("—") : title, 17, 600, 1.3, content));
        const QJsonArray paragraphs = section.value(u"paragraphs").toArray();
        for (const QJsonValue &paragraph : paragraphs) {
            if (paragraph.isString())
                m_body->insertWidget(at++, policyText(paragraph.toString(), 14, 400, 1.6, content));
        }
    }
    // Set only here, so loaded() is false during the read and also after a failure.
    m_loaded = true;
}

} // namespace dez

#include "moc_privacy_policy_page.cpp"
