#include "kelvaro_workspace/ui/shop/broker_referral_card.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "platform/clipboard_text.h"
#include "platform/url_launcher.h"
#include "testing/announcements.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

using namespace dez;

namespace {
// Holds an answer until release(), so the test can change the card meanwhile.
class Gate : public QObject {
    Q_OBJECT
public:
    // Read once, when a fake is called. Clearing it later does not free a call that already waits;
    // release() does.
    bool holding = false;
    // Resumes the calls waiting at this moment. A release with none waiting is lost, because
    // nothing remembers it.
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

class FakeLauncher : public UrlLauncher {
public:
    // Filled on entry, before the gate and the failure, so it lists attempts and not successes.
    QList<QUrl> opened;
    // The answer when fails is false; fails wins over it.
    bool opens = true;
    bool fails = false;
    Gate gate;
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        if (gate.holding)
            co_await qCoro(&gate, &Gate::released);
        // Looked at after the gate, so a held call can still be turned into a failure before its
        // release.
        if (fails)
            throw Failure(QStringLiteral("No handler."));
        co_return opens;
    }
};

class FakeClipboard : public ClipboardText {
public:
    // Filled last, after the gate and the failure, so unlike the launcher's list it holds
    // successful writes only.
    QStringList written;
    bool fails = false;
    Gate gate;
    QCoro::Task<> write(QString text) override
    {
        if (gate.holding)
            co_await qCoro(&gate, &Gate::released);
        if (fails)
            throw Failure(QStringLiteral("No clipboard."));
        written.append(text);
    }
};
} // namespace

class BrokerReferralCardTest : public QObject {
    Q_OBJECT
private:
    // The test keeps its own reference next to the one given to the setter, so it can steer the
    // fake and read its records.
    std::shared_ptr<FakeLauncher> m_launcher;
    std::shared_ptr<FakeClipboard> m_clipboard;

private Q_SLOTS:
    void init()
    {
        m_launcher = std::make_shared<FakeLauncher>();
        m_clipboard = std::make_shared<FakeClipboard>();
        setUrlLauncher(m_launcher);
        setClipboardText(m_clipboard);
    }
    void cleanup()
    {
        setUrlLauncher(nullptr);
        setClipboardText(nullptr);
    }

    void exnessShowsItsCodeAndCopiesIt()
    {
        BrokerReferralCard card(QStringLiteral("Exness"), true);
        // isVisible() is false for a child of a window that has not been shown, so the visibility
        // checks need this call.
        card.show();
        QVERIFY(card.copyButton()->isVisible());
        // Taken from the label and compared onwards from there, so the test holds for whatever
        // code is set, as long as it has the right form.
        const QString code = card.codeLabel()->text();
        // The anchored pattern has to match the whole text. Unanchored, a code of eleven
        // characters would pass as well.
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]{10}"))).match(code).hasMatch());
        QCOMPARE(card.copyButton()->text(), QStringLiteral("Copy code"));
        QTest::mouseClick(card.copyButton(), Qt::LeftButton);
        QVERIFY(testing::spinUntil([&] { return !card.status().isEmpty(); }));
        QCOMPARE(m_clipboard->written, QStringList{code});
        QCOMPARE(card.status(), QStringLiteral("Partner code copied."));
        QCOMPARE(card.copyButton()->text(), QStringLiteral("Copied"));
        // Another broker and back: the card starts over.
        card.setBroker(QStringLiteral("Lirunex Limited"));
        // The detour over another broker is needed: setting the broker already chosen would keep
        // the status line.
        card.setBroker(QStringLiteral("Exness"));
        QCOMPARE(card.copyButton()->text(), QStringLiteral("Copy code"));
        QVERIFY(card.status().isEmpty());
        QCOMPARE(card.registerButton()->text(), QStringLiteral("Register with Exness"));
        QTest::mouseClick(card.registerButton(), Qt::LeftButton);
        QVERIFY(testing::spinUntil([&] { return !m_launcher->opened.isEmpty(); }));
        const QUrl link = m_launcher->opened.first();
        QCOMPARE(link.scheme(), QStringLiteral("https"));
        // The link has to end in the very code the label shows, so copying and registering name
        // the same partner.
        QCOMPARE(link.path(), QStringLiteral("/boarding/sign-up/a/") + code);
        QVERIFY(card.status().isEmpty());
    }

    void lirunexHasNoCodeAndOpensItsSignup()
    {
        BrokerReferralCard card(QStringLiteral("Lirunex Limited"), true);
        card.show();
        QVERIFY(!card.copyButton()->isVisible());
        QCOMPARE(card.registerButton()->text(), QStringLiteral("Register with Lirunex Limited"));
        // Called directly because the button is hidden. Without a code it must write nothing,
        // which is checked at the end, after the click has gone through.
        card.copy();
        QTest::mouseClick(card.registerButton(), Qt::LeftButton);
        QVERIFY(testing::spinUntil([&] { return !m_launcher->opened.isEmpty(); }));
        const QUrl link = m_launcher->opened.first();
        QCOMPARE(link.scheme(), QStringLiteral("https"));
        QCOMPARE(link.path(), QStringLiteral("/auth/signup"));
        const QUrlQuery query(link);
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")))
                    .match(query.queryItemValue(QStringLiteral("partnerId"))).hasMatch());
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{5}")))
                    .match(query.queryItemValue(QStringLiteral("affiliateId"))).hasMatch());
        QVERIFY(m_clipboard->written.isEmpty());
    }

    void partnerValuesComeFromSettings_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("broker");
        QTest::addColumn<QString>("expected"); // the link, or empty for the built-in one
        QTest::newRow("code") << QByteArray("KELVARO_EXNESS_PARTNER_CODE") << QStringLiteral("ab12cd34ef")
                              << QStringLiteral("Exness") << QStringLiteral("/boarding/sign-up/a/ab12cd34ef");
        QTest::newRow("code of the wrong form") << QByteArray("KELVARO_EXNESS_PARTNER_CODE") << QStringLiteral("AB12CD34EF")
                                                << QStringLiteral("Exness") << QString();
        QTest::newRow("host") << QByteArray("KELVARO_EXNESS_REFERRAL_HOST") << QStringLiteral("partners.example.com")
                              << QStringLiteral("Exness") << QStringLiteral("partners.example.com");
        // A host setting has to be a bare host name. One that brings a path and a query is
        // refused, and the link stays the built-in one.
        QTest::newRow("host with a path") << QByteArray("KELVARO_EXNESS_REFERRAL_HOST") << QStringLiteral("evil.example/x?y=")
                                          << QStringLiteral("Exness") << QString();
        QTest::newRow("host with a scheme") << QByteArray("KELVARO_LIRUNEX_CLIENT_HOST") << QStringLiteral("http://evil.example")
                                            << QStringLiteral("Lirunex Limited") << QString();
        QTest::newRow("partner number") << QByteArray("KELVARO_LIRUNEX_PARTNER_ID") << QStringLiteral("123456")
                                        << QStringLiteral("Lirunex Limited") << QStringLiteral("partnerId=123456");
        // Seven digits where six are asked for: the value is refused whole, not cut to "123456".
        QTest::newRow("partner number too long") << QByteArray("KELVARO_LIRUNEX_PARTNER_ID") << QStringLiteral("1234567")
                                                 << QStringLiteral("Lirunex Limited") << QString();
        QTest::newRow("affiliate number") << QByteArray("KELVARO_LIRUNEX_AFFILIATE_ID") << QStringLiteral("54321")
                                          << QStringLiteral("Lirunex Limited") << QStringLiteral("affiliateId=54321");
    }
    void partnerValuesComeFromSettings()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, value);
        QFETCH(QString, broker);
        QFETCH(QString, expected);
        // Taken before the setting changes, as the measure for the rows whose value is refused.
        const QUrl builtIn = brokerReferralOf(broker)->link;
        qputenv(setting.constData(), value.toUtf8());
        const auto referral = brokerReferralOf(broker);
        // Unset before the first check: a failing QVERIFY leaves the function at once, and the
        // value would leak into the later rows.
        qunsetenv(setting.constData());
        QVERIFY(referral);
        QCOMPARE(referral->link.scheme(), QStringLiteral("https"));
        if (expected.isEmpty()) {
            QCOMPARE(referral->link, builtIn);
            return;
        }
        QVERIFY2(referral->link.toString().contains(expected), qPrintable(referral->link.toString()));
        // The setting has to reach both fields. For "/boarding/sign-up/a/ab12cd34ef" the last
        // section is "ab12cd34ef", which must equal the code.
        if (broker == u"Exness")
            QCOMPARE(referral->link.path().section(u'/', -1), referral->code);
    }

    void unknownBrokerShowsNothing_data()
    {
        QTest::addColumn<QString>("broker");
        QTest::newRow("other") << QStringLiteral("IC Markets");
        QTest::newRow("empty") << QString();
        // Names are matched with their case, so "exness" is as unknown as any other name.
        QTest::newRow("other case") << QStringLiteral("exness");
    }
    void unknownBrokerShowsNothing()
    {
        QFETCH(QString, broker);
        BrokerReferralCard card(broker, true);
        card.show();
        QCOMPARE(card.sizeHint().height() <= 0 || !card.registerButton()->isVisible(), true);
        QVERIFY(!card.registerButton()->isVisible());
        // The button is hidden, but the slot is public and has to refuse by itself.
        card.open();
        QCoreApplication::sendPostedEvents(); // a queued open would have reached the launcher now
        QVERIFY(m_launcher->opened.isEmpty());
    }

    void disabledCardKeepsItsCodeSelectable()
    {
        BrokerReferralCard card(QStringLiteral("Exness"), false);
        card.show();
        QVERIFY(!card.copyButton()->isEnabled());
        QVERIFY(!card.registerButton()->isEnabled());
        // The label is left out of the disabling because a disabled label takes no mouse
        // selection.
        QVERIFY(card.codeLabel()->isEnabled());
        QVERIFY(card.codeLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        card.open();
        card.copy();
        QCoreApplication::sendPostedEvents(); // a queued open or copy would have run now
        QVERIFY(m_launcher->opened.isEmpty() && m_clipboard->written.isEmpty());
        card.setCardEnabled(true);
        QVERIFY(card.copyButton()->isEnabled() && card.registerButton()->isEnabled());
    }

    void failuresAreReportedOnTheCard_data()
    {
        QTest::addColumn<bool>("launcherThrows");
        QTest::newRow("launcher says no") << false;
        QTest::newRow("launcher fails") << true;
    }
    void failuresAreReportedOnTheCard()
    {
        QFETCH(bool, launcherThrows);
        m_launcher->opens = false;
        // A launcher that answers false and one that throws have to end in the same sentence on
        // the card.
        m_launcher->fails = launcherThrows;
        m_clipboard->fails = true;
        // Created before the first failure, so that both sentences are heard.
        testing::Announcements heard;
        BrokerReferralCard card(QStringLiteral("Exness"), true);
        card.show();
        card.open();
        QVERIFY(testing::spinUntil([&] { return !card.status().isEmpty(); }));
        QCOMPARE(card.status(), QStringLiteral("Could not open the broker. Try again shortly."));
        auto *status = card.findChild<QWidget *>(QStringLiteral("broker-referral-status"));
        QVERIFY(status && status->isVisible());
        card.copy();
        // The status still holds the sentence of the failed open, so waiting for a text that is
        // not empty would end at once.
        QVERIFY(testing::spinUntil([&] { return card.status() != BrokerReferralCard::kOpenFailed; }));
        QCOMPARE(card.status(), QStringLiteral("Could not copy. Select the code to copy it."));
        QCOMPARE(card.copyButton()->text(), QStringLiteral("Copy code"));
        // The enabled value alone keeps the status.
        card.setCardEnabled(false);
        QCOMPARE(card.status(), BrokerReferralCard::kCopyFailed);
        // Each sentence was read out as it came.
        QCOMPARE(heard.said(), (QStringList{BrokerReferralCard::kOpenFailed, BrokerReferralCard::kCopyFailed}));
    }

    void lateAnswersAreDropped()
    {
        m_launcher->opens = false;
        m_launcher->gate.holding = true;
        m_clipboard->gate.holding = true;
        // Held by pointer so that the test can destroy the card while a call is under way.
        auto card = std::make_unique<BrokerReferralCard>(QStringLiteral("Exness"), true);
        card->open();
        card->copy();
        card->setBroker(QStringLiteral("Lirunex Limited"));
        // The same name as when the calls began, so comparing names could not tell that their
        // answers are out of date.
        card->setBroker(QStringLiteral("Exness"));
        m_launcher->gate.release();
        m_clipboard->gate.release();
        QCoreApplication::sendPostedEvents(); // the released answers have been taken by now
        QVERIFY(card->status().isEmpty());
        // A card that went away takes no answer.
        card->open();
        // The gate still holds, so the open() above is waiting while its card is destroyed. The
        // release below then resumes it with no card left.
        card.reset();
        m_launcher->gate.release();
        QCoreApplication::sendPostedEvents();
        // Deferred deletes are asked for by type, because a plain sendPostedEvents() can leave
        // them queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

DEZ_TEST_MAIN(BrokerReferralCardTest)
#include "broker_referral_card_test.moc"
