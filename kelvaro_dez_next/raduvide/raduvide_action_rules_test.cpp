/*
 * Checks the action rules with one table: each row gives an HTTP method, a target, a JSON body, a
 * setting and the verdict expected of the rule. Qt Test runs rules_data() to fill the table and
 * then rules() once per row; rules() expands the shorthand in target and body, fills a RequestView
 * by hand and compares the answer of holds() with the row's verdict. Nothing is sent. Many refused
 * rows differ from a passing row in a single point, so change one thing at a time in a new row, or
 * a refusal won't tell which condition caused it.
 */
#include "kelvaro_dez_next/raduvide/raduvide_action_rules.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

using namespace dez;
using namespace dez::raduvide;

namespace {
// Serves both as the base of each tested URL and as the Origin header, so the two agree unless a
// row asks for "foreign".
const QString kOrigin = QStringLiteral("https://dez.kelvaro.com");
// Several bodies spell this id out as "member_01" to mean the member himself, such as the rows on
// mentioning or following oneself; a new value here has to be carried into them.
const QString kMember = QStringLiteral("member_01");

// The trading account that most rows run with. Bodies repeat its login, server and broker
// literally, so a change to one of these values turns passing rows into refusals.
DezAccount account(bool approved = true)
{
    DezAccount a;
    // Rows that name "acc-2" mean an account other than this one.
    a.id = QStringLiteral("acc-1");
    a.login = QStringLiteral("5100123");
    a.server = QStringLiteral("Exness-MT5Real8");
    a.broker = QStringLiteral("Exness");
    a.approved = approved;
    a.slotActive = true;
    return a;
}

// "$U" and "$V" stand for two request ids, "$rep(c,n)" for n copies of c, so rows stay readable.
QString expand(QString text)
{
    // The two ids must stay different: ["$U","$V"] stands for distinct entries and passes, while
    // ["$U","$U"] stands for a duplicate and is refused.
    text.replace(QStringLiteral("$U"), QStringLiteral("0f6c2c1e-7a4b-4c47-9d53-1f0e6b2a9c10"));
    text.replace(QStringLiteral("$V"), QStringLiteral("7d1e0b52-3c1a-4f7e-8a2b-6c5d4e3f2a1b"));
    // Takes exactly one character and a decimal count: "$rep(x,126)" becomes 126 times x. The
    // pattern is static, so it is compiled once for the whole table.
    static const QRegularExpression rep(QStringLiteral("\\$rep\\((.),(\\d+)\\)"));
    // Matches afresh after each replacement, because the positions of an earlier match no longer
    // fit a text whose length has changed.
    for (auto m = rep.match(text); m.hasMatch(); m = rep.match(text))
        text.replace(m.capturedStart(), m.capturedLength(), QString(m.captured(2).toInt(), m.captured(1).at(0)));
    return text;
}

// The rule the gate asks for the method.
bool holds(const RequestView &view)
{
    // Methods are compared in capitals. One outside these four, PATCH for instance, ends at false,
    // as no rule is asked for it; the session client decides PATCH by its path alone.
    if (view.method == u"GET")
        return readRule(view);
    if (view.method == u"POST")
        return postRule(view);
    if (view.method == u"PUT")
        return uploadRule(view);
    if (view.method == u"DELETE")
        return pushDeleteRule(view);
    return false;
}
} // namespace

// Q_OBJECT in a .cpp needs the generated .moc included at the end of the file; Qt Test finds the
// two slots through that meta-object.
class RaduvideActionRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
};

// Qt Test ties this to rules() by the _data suffix. Values must follow the order of the columns,
// and since the first four are all strings, a swapped body and setting would not be caught by the
// type check.
void RaduvideActionRulesTest::rules_data()
{
    // Qt Test stores a plain string literal as a QString, so rows may mix literals and QString
    // values in the text columns.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("target"); // path and query
    QTest::addColumn<QString>("body");
    // "approved" (default), "pending" (not approved), "none"; "enrol"; "foreign" Origin; "octet" body.
    QTest::addColumn<QString>("setting");
    // The verdict of the rule alone. The session client puts further checks around the rules, so
    // true here does not mean that a request would be sent.
    QTest::addColumn<bool>("allowed");

    const QString P = QStringLiteral("POST");
    const QString G = QStringLiteral("GET");
    // %1 lengthens the password after "pw", %2 is the request id, and %3 takes extra keys in front
    // of the closing brace.
    const QString connect = QStringLiteral(
        R"({"action":"connect","broker":"Exness","login":"5100123","server":"Exness-MT5Real8","password":"pw%1",)"
        R"("requestId":"%2","instrument":"XAUUSD","consent":true%3})");
    // Fills all three markers in one arg() call, so a percent sign inside a value is not taken for
    // a marker. c({}) gives the password "pw", the id $U and no extra key.
    const auto c = [&](const QString &password, const QString &id = QStringLiteral("$U"), const QString &more = {}) {
        return connect.arg(password, id, more);
    };
    QTest::newRow("connect") << P << "/api/mt5" << c({}) << "" << true;
    // "pw" and 126 times x make 128 characters, the longest password the table shows passing; the
    // next row has 2 + 127 = 129 and is refused.
    QTest::newRow("connect: password of 128") << P << "/api/mt5" << c("$rep(x,126)") << "" << true;
    QTest::newRow("connect: password of 129") << P << "/api/mt5" << c("$rep(x,127)") << "" << false;
    // The body holds a backslash and an n, which the JSON parser turns into a real line feed. A
    // raw line feed would already fail the parse in rules() and never reach the rule.
    QTest::newRow("connect: line feed in password") << P << "/api/mt5" << c("\\n") << "" << false;
    QTest::newRow("connect: upper-case request id") << P << "/api/mt5" << c({}, "0F6C2C1E-7A4B-4C47-9D53-1F0E6B2A9C10") << "" << true;
    // The extra key brings its own leading comma, since the template has none before %3.
    QTest::newRow("connect: extra key") << P << "/api/mt5" << c({}, "$U", ",\"remember\":true") << "" << false;
    // Same body as the first row; just the approved flag of the account differs.
    QTest::newRow("connect: account not approved") << P << "/api/mt5" << c({}) << "pending" << false;
    QTest::newRow("connect: no account") << P << "/api/mt5" << c({}) << "none" << false;
    QTest::newRow("connect: enrolment client") << P << "/api/mt5" << c({}) << "enrol" << false;
    QTest::newRow("connect: foreign origin") << P << "/api/mt5" << c({}) << "foreign" << false;
    QTest::newRow("connect: with a query") << P << "/api/mt5?x=1" << c({}) << "" << false;
    // One digit off the login of account(), while broker and server still match: the body must
    // name the account in use.
    QTest::newRow("connect: another login")
        << P << "/api/mt5" << QString(c({})).replace("5100123", "5100124") << "" << false;

    // %1 is the server to leave and %2 the one to move to. The three rows show that the first has
    // to be the account's present server and the second a different one.
    const QString change = QStringLiteral(
        R"({"action":"change_server","login":"5100123","previousServer":"%1","server":"%2","confirm":true})");
    QTest::newRow("server change") << P << "/api/mt5" << change.arg("Exness-MT5Real8", "Exness-MT5Real9") << "" << true;
    QTest::newRow("server change to the present server")
        << P << "/api/mt5" << change.arg("Exness-MT5Real8", "Exness-MT5Real8") << "" << false;
    QTest::newRow("server change from another server")
        << P << "/api/mt5" << change.arg("Exness-MT5Real7", "Exness-MT5Real9") << "" << false;

    // %1 is the owner and %2 the word typed as acknowledgement; that word counts only in capitals,
    // as the "delete" row shows.
    const QString deletion = QStringLiteral(
        R"({"action":"request","ownerId":"%1","confirm":true,"acknowledgement":"%2","requestId":"$U"})");
    QTest::newRow("deletion") << P << "/api/account/deletion" << deletion.arg(kMember, "DELETE") << "" << true;
    QTest::newRow("deletion of another member")
        << P << "/api/account/deletion" << deletion.arg("member_02", "DELETE") << "" << false;
    QTest::newRow("deletion acknowledged in lower case")
        << P << "/api/account/deletion" << deletion.arg(kMember, "delete") << "" << false;

    // %1 stands without quotes, so the page arrives as a JSON number. 14400 is the last page
    // accepted; 1.5 is a number too, but not a whole one.
    const QString progress = QStringLiteral(R"({"action":"progress","book":"$U","page":%1})");
    QTest::newRow("academy page 14400") << P << "/api/academy" << progress.arg("14400") << "" << true;
    QTest::newRow("academy page 14401") << P << "/api/academy" << progress.arg("14401") << "" << false;
    QTest::newRow("academy page 1.5") << P << "/api/academy" << progress.arg("1.5") << "" << false;
    QTest::newRow("academy progress with a query") << P << "/api/academy?pass=1" << progress.arg("3") << "" << false;

    QTest::newRow("invoice") << P << "/api/custom-dez" << R"({"action":"verify-invoice","id":"$U"})" << "" << true;
    QTest::newRow("profile")
        << P << "/api/custom-dez"
        << R"({"action":"profile","name":"Dara","handle":"dara","bio":"","avatar":"","links":["https://x.example"]})"
        << "" << true;
    // The list itself is well formed; its entry 5 is not text, so entries are checked one by one.
    QTest::newRow("profile with a link that is no text")
        << P << "/api/custom-dez" << R"({"action":"profile","name":"D","handle":"d","bio":"","avatar":"","links":[5]})"
        << "" << false;
    QTest::newRow("profile picture without public consent")
        << P << "/api/custom-dez" << R"({"action":"profile-image","kind":"photo","data":"abc","publicConsent":false})"
        << "" << false;

    // %4 follows the closing quote of the action and takes optional keys with their leading comma.
    // id and requestId are both $U, which the rule accepts.
    const QString suite = QStringLiteral(
        R"({"id":"$U","profileId":"$V","requestId":"$U","revision":%1,"product":"%2","action":"%3"%4})");
    // Takes the revision last, unlike the template, so that it can default to 3; arg() below puts
    // the four values back into marker order.
    const auto s = [&](const QString &product, const QString &action, const QString &more,
                       const QString &revision = QStringLiteral("3")) {
        return suite.arg(revision, product, action, more);
    };
    // The two confirmations together. Rows that leave one or both out write their own keys
    // instead.
    const QString sure = QStringLiteral(",\"confirm\":true,\"flatConfirmed\":true");
    QTest::newRow("suite start quick scalp") << P << "/api/bots/suite" << s("tavio-quick-scalp", "start", sure) << "" << true;
    // The same product with the same keys passes for "select" in the next row, so the refusal
    // hangs on product and action together.
    QTest::newRow("suite start Dar Udada") << P << "/api/bots/suite" << s("dar-udada-ziredo", "start", sure) << "" << false;
    QTest::newRow("suite select Dar Udada") << P << "/api/bots/suite" << s("dar-udada-ziredo", "select", sure) << "" << true;
    QTest::newRow("suite start without flat confirmation")
        << P << "/api/bots/suite" << s("tavio-quick-scalp", "start", ",\"confirm\":true") << "" << false;
    // For this product a stop-review needs neither confirmation nor scope, whereas the
    // stop-confirm below is refused without a confirmation.
    QTest::newRow("suite stop-review without confirm or scope")
        << P << "/api/bots/suite" << s("tavio-quick-scalp", "stop-review", {}) << "" << true;
    QTest::newRow("suite stop-confirm without confirm")
        << P << "/api/bots/suite" << s("tavio-quick-scalp", "stop-confirm", {}) << "" << false;
    // For the semi-auto product the same bare stop-review is refused; the next row adds the scope
    // and passes.
    QTest::newRow("suite stop-review semi-auto without scope")
        << P << "/api/bots/suite" << s("tavio-semi-auto", "stop-review", {}) << "" << false;
    QTest::newRow("suite stop-review semi-auto with its scope")
        << P << "/api/bots/suite" << s("tavio-semi-auto", "stop-review", ",\"scope\":\"account-positions-after-pause\"")
        << "" << true;
    // Carries both confirmations and still fails: the action is refused for this product, not a
    // missing key.
    QTest::newRow("suite stop semi-auto") << P << "/api/bots/suite" << s("tavio-semi-auto", "stop", sure) << "" << false;
    QTest::newRow("suite stop-only quick scalp")
        << P << "/api/bots/suite" << s("tavio-quick-scalp", "stop-only", sure) << "" << false;
    // Without the scope this is the passing start row, so a key that the action does not take is
    // enough for a refusal.
    QTest::newRow("suite start with a scope")
        << P << "/api/bots/suite" << s("tavio-quick-scalp", "start", sure + ",\"scope\":\"account-after-pause\"") << ""
        << false;
    // The settings action needs a configuration object, and an empty one is enough, as the row
    // after it shows.
    QTest::newRow("suite settings without configuration")
        << P << "/api/bots/suite" << s("tressane", "settings", sure) << "" << false;
    QTest::newRow("suite settings") << P << "/api/bots/suite" << s("tressane", "settings", sure + ",\"configuration\":{}")
                                    << "" << true;
    // 0 is refused here, while the configure, preset and Tressane configure rows further down pass
    // with revision 0.
    QTest::newRow("suite revision 0") << P << "/api/bots/suite" << s("tavio-quick-scalp", "start", sure, "0") << "" << false;
    QTest::newRow("suite without account") << P << "/api/bots/suite" << s("tavio-quick-scalp", "start", sure) << "none"
                                           << false;

    // %1 stands at the start and brings its own trailing comma, so an empty %1 still leaves valid
    // JSON. %3 takes keys at the end with a leading comma.
    const QString configure = QStringLiteral(
        R"({%1"botId":"tavio-semi-auto","revision":0,"symbol":"XAUUSD","timeframe":"M5","settings":{},"action":"%2"%3})");
    QTest::newRow("configure") << P << "/api/bots" << configure.arg("\"accountId\":\"acc-1\",", "configure", "") << ""
                               << true;
    QTest::newRow("configure for another account")
        << P << "/api/bots" << configure.arg("\"accountId\":\"acc-2\",", "configure", "") << "" << false;
    // exitsReviewed is refused with "configure" but accepted with "configure-suite" in the next
    // row, where a request id goes with it.
    QTest::newRow("configure with exits reviewed")
        << P << "/api/bots" << configure.arg("\"accountId\":\"acc-1\",", "configure", ",\"exitsReviewed\":true") << ""
        << false;
    QTest::newRow("configure suite with exits reviewed")
        << P << "/api/bots"
        << configure.arg("\"accountId\":\"acc-1\",", "configure-suite", ",\"exitsReviewed\":true,\"requestId\":\"$U\"")
        << "" << true;
    // With no account on the client and no accountId in the body, the plain configure still
    // passes; the suite rows need an account.
    QTest::newRow("configure without account") << P << "/api/bots" << configure.arg("", "configure", "") << "none"
                                               << true;

    QTest::newRow("preset") << P << "/api/bots/presets"
                            << R"({"product":"tavio-semi-auto","preset":{},"revision":0,"confirm":true})" << "" << true;
    QTest::newRow("preset of Dar Udada") << P << "/api/bots/presets"
                                         << R"({"product":"dar-udada-ziredo","preset":{},"revision":0,"confirm":true})"
                                         << "" << false;

    // The login is a JSON number here and text in the rows below; both forms match the account's
    // login "5100123".
    QTest::newRow("Tressane configure, login as a number")
        << P << "/api/tressane" << R"({"action":"configure","login":5100123,"server":"Exness-MT5Real8","revision":0,"config":{}})"
        << "" << true;
    QTest::newRow("Tressane configure on another server")
        << P << "/api/tressane" << R"({"action":"configure","login":"5100123","server":"Other","revision":0,"config":{}})"
        << "" << false;
    QTest::newRow("Tressane pause")
        << P << "/api/tressane" << R"({"action":"pause","login":"5100123","server":"Exness-MT5Real8","revision":2})" << ""
        << true;
    // Repeats the pause above with a config added, a key that belongs to configure.
    QTest::newRow("Tressane pause with a config")
        << P << "/api/tressane"
        << R"({"action":"pause","login":"5100123","server":"Exness-MT5Real8","revision":2,"config":{}})" << "" << false;
    // %1 takes the revision and any keys after it: the first row puts in 1 followed by
    // strategyRevision. A retry needs a revision above 0 and takes no confirm.
    const QString retry = QStringLiteral(
        R"({"action":"retry-confirmation","login":"5100123","server":"Exness-MT5Real8","revision":%1})");
    QTest::newRow("Tressane retry") << P << "/api/tressane" << retry.arg("1,\"strategyRevision\":2") << "" << true;
    QTest::newRow("Tressane retry of revision 0") << P << "/api/tressane" << retry.arg("0") << "" << false;
    QTest::newRow("Tressane retry confirmed") << P << "/api/tressane" << retry.arg("1,\"confirm\":true") << "" << false;

    const QString F = QStringLiteral("/api/kelvaro-feed");
    QTest::newRow("feed post") << P << F << R"({"action":"post","text":"gold up"})" << "" << true;
    // Refused although "acc-1" is the client's own account: a post may name an account inside
    // trade or pnl, not at its top level.
    QTest::newRow("feed post naming an account") << P << F << R"({"action":"post","accountId":"acc-1"})" << "" << false;
    QTest::newRow("feed post with a query") << P << F + "?x=1" << R"({"action":"post"})" << "" << false;
    // Five different members, none of them the sender. The two rows below break this with the
    // sender's own id and with a repeated one.
    QTest::newRow("feed mentions of distinct members")
        << P << F << R"({"action":"post","mentions":["member_02","member_03","member_04","member_05","member_06"]})" << ""
        << true;
    QTest::newRow("feed mention of oneself") << P << F << R"({"action":"post","mentions":["member_01"]})" << "" << false;
    QTest::newRow("feed mention twice") << P << F << R"({"action":"post","mentions":["member_02","member_02"]})" << ""
                                        << false;
    // Four different media pass; a fifth is refused, and so is the same one twice even though the
    // count is then just two.
    QTest::newRow("feed post with four media") << P << F << R"({"action":"post","media":["a","b","c","d"]})" << "" << true;
    QTest::newRow("feed post with five media") << P << F << R"({"action":"post","media":["a","b","c","d","e"]})" << ""
                                               << false;
    QTest::newRow("feed post with the same media twice") << P << F << R"({"action":"post","media":["a","a"]})" << ""
                                                         << false;
    QTest::newRow("feed like with media") << P << F << R"({"action":"like","media":"a"})" << "" << false;
    QTest::newRow("feed quote on a comment") << P << F << R"({"action":"comment","quoteOf":"$U"})" << "" << false;
    QTest::newRow("feed trade") << P << F << R"({"action":"post","trade":{"accountId":"acc-1","ticket":"77"}})" << ""
                                << true;
    QTest::newRow("feed trade of another account")
        << P << F << R"({"action":"post","trade":{"accountId":"acc-2","ticket":"77"}})" << "" << false;
    // Trade and pnl each pass alone in the rows around this one; a post may carry one of them, not
    // both.
    QTest::newRow("feed pnl beside a trade")
        << P << F << R"({"action":"post","trade":{"accountId":"acc-1","ticket":"77"},"pnl":{"accountId":"acc-1","period":"day"}})"
        << "" << false;
    QTest::newRow("feed pnl") << P << F << R"({"action":"post","pnl":{"accountId":"acc-1","period":"month","showAmount":false}})"
                              << "" << true;
    QTest::newRow("feed follow") << P << F << R"({"action":"follow","traderId":"member_02"})" << "" << true;
    QTest::newRow("feed follow oneself") << P << F << R"({"action":"follow","traderId":"member_01"})" << "" << false;
    QTest::newRow("feed repost") << P << F << R"({"action":"repost","postId":"$U","reposted":true})" << "" << true;
    QTest::newRow("feed text story")
        << P << F << R"({"action":"story","id":"$U","kind":"text","text":"Gold","style":"mint","mood":"bull"})" << ""
        << true;
    // A text story takes a style but no media. The image story below is the reverse: media, but no
    // style.
    QTest::newRow("feed text story with media")
        << P << F << R"({"action":"story","id":"$U","kind":"text","text":"Gold","style":"mint","media":"m"})" << ""
        << false;
    QTest::newRow("feed image story") << P << F << R"({"action":"story","id":"$U","kind":"image","media":"m"})" << ""
                                      << true;
    QTest::newRow("feed image story with a style")
        << P << F << R"({"action":"story","id":"$U","kind":"image","media":"m","style":"ink"})" << "" << false;
    QTest::newRow("feed stories seen") << P << F << R"({"action":"story-seen","stories":["$U","$V"]})" << "" << true;
    // Duplicates are refused rather than merged; the row above passes with two different ids.
    QTest::newRow("feed story seen twice") << P << F << R"({"action":"story-seen","stories":["$U","$U"]})" << "" << false;
    QTest::newRow("feed card shown")
        << P << F << R"({"action":"card-settings","published":true,"account":"acc-1","show":["pnl","curve"]})" << ""
        << true;
    // A published card must name its account. The row above differs by having one, besides showing
    // one more part.
    QTest::newRow("feed card of no account")
        << P << F << R"({"action":"card-settings","published":true,"show":["pnl"]})" << "" << false;
    // The repeated part is refused even though the card is not published.
    QTest::newRow("feed card showing a part twice")
        << P << F << R"({"action":"card-settings","published":false,"show":["pnl","pnl"]})" << "" << false;

    // %1 is the address of the picture; the preview stays the same valid still throughout, so each
    // refusal below comes from the url or from what stands beside the gif.
    const QString gif = QString::fromUtf8(
        R"({"action":"comment","gif":{"url":"%1","preview":"https://static.klipy.com/p/still.jpg","width":200,"height":150}})");
    QTest::newRow("gif") << P << F << gif.arg("https://static.klipy.com/g/cat.gif") << "" << true;
    // The ending is compared without regard to case; this row also uses the second host that
    // passes.
    QTest::newRow("gif in upper case") << P << F << gif.arg("https://media.klipy.com/g/cat.GIF") << "" << true;
    QTest::newRow("gif with media beside")
        << P << F << QString(gif.arg("https://static.klipy.com/g/cat.gif")).replace("\"comment\"", "\"comment\",\"media\":\"m\"")
        << "" << false;
    // A .jpg passes as preview in each accepted row but is refused as url.
    QTest::newRow("gif still as url") << P << F << gif.arg("https://static.klipy.com/g/cat.jpg") << "" << false;
    QTest::newRow("gif with a query") << P << F << gif.arg("https://static.klipy.com/g/cat.gif?x=1") << "" << false;
    QTest::newRow("gif with a port") << P << F << gif.arg("https://static.klipy.com:8443/g/cat.gif") << "" << false;
    QTest::newRow("gif with user information") << P << F << gif.arg("https://u@static.klipy.com/g/cat.gif") << "" << false;
    QTest::newRow("gif over http") << P << F << gif.arg("http://static.klipy.com/g/cat.gif") << "" << false;
    QTest::newRow("gif of another host") << P << F << gif.arg("https://evil.example/g/cat.gif") << "" << false;
    QTest::newRow("gif with ..") << P << F << gif.arg("https://static.klipy.com/g/../cat.gif") << "" << false;
    // %20 comes in through the value of the last arg() call, so it is not read as a marker and
    // reaches the rule as an escape.
    QTest::newRow("gif with an escape") << P << F << gif.arg("https://static.klipy.com/g/c%20t.gif") << "" << false;
    QTest::newRow("gif with a slash after the dot") << P << F << gif.arg("https://static.klipy.com/g.gif/") << "" << false;
    // 25 characters up to and including the slash after the host, 372 times a, and 4 for ".gif"
    // make 401.
    QTest::newRow("gif address of 401") << P << F << gif.arg("https://static.klipy.com/$rep(a,372).gif") << "" << false;
    // "comment" occurs once in the template, as the action, so the replacement turns the body into
    // a post and leaves the gif untouched.
    QTest::newRow("gif on a post") << P << F << QString(gif.arg("https://static.klipy.com/g/cat.gif")).replace("comment", "post")
                                   << "" << false;

    const QString S = QStringLiteral("/api/kelvaro-feed/shop");
    QTest::newRow("shop take") << P << S << R"({"action":"take","item":"gold-frame"})" << "" << true;
    // Nothing to wear is refused, while the empty frame in the next row passes: a key that is
    // present but empty differs from an absent one.
    QTest::newRow("shop wear nothing") << P << S << R"({"action":"wear"})" << "" << false;
    QTest::newRow("shop wear no frame") << P << S << R"({"action":"wear","frame":""})" << "" << true;
    // tag and tags exclude each other; the list alone passes in the next row.
    QTest::newRow("shop wear tag and tags") << P << S << R"({"action":"wear","tag":"a","tags":["b"]})" << "" << false;
    QTest::newRow("shop wear tags") << P << S << R"({"action":"wear","tags":["a","b"]})" << "" << true;
    // Buying the same item twice is fine, unlike repeated media or mentions in a post. The amount
    // must be above 0, as the row after it shows.
    QTest::newRow("shop buy")
        << P << S << R"({"action":"buy","items":["a","a"],"amountCents":500,"confirm":true,"terms":"t"})" << "" << true;
    QTest::newRow("shop buy for nothing")
        << P << S << R"({"action":"buy","items":["a"],"amountCents":0,"confirm":true,"terms":"t"})" << "" << false;
    QTest::newRow("shop check") << P << S << R"({"action":"check","id":"$U"})" << "" << true;
    QTest::newRow("shop gift") << P << S << R"({"action":"gift","item":"a"})" << "" << false;

    const QString M = QStringLiteral("/api/kelvaro-feed/media");
    QTest::newRow("feed media begin post") << P << M << R"({"action":"begin","use":"post","kind":"video","bytes":9})" << ""
                                           << true;
    QTest::newRow("feed media begin reply voice") << P << M << R"({"action":"begin","use":"reply","kind":"voice"})" << ""
                                                  << true;
    // The same action and use pass with a voice above; here it is the picture's type that is
    // refused.
    QTest::newRow("feed media reply picture not a GIF")
        << P << M << R"({"action":"begin","use":"reply","kind":"image","mime":"image/png"})" << "" << false;
    QTest::newRow("feed media reply with a thumb")
        << P << M << R"({"action":"begin","use":"reply","kind":"voice","thumb":"t"})" << "" << false;
    QTest::newRow("feed media complete") << P << M << R"({"action":"complete","upload":"u1","parts":2})" << "" << true;
    QTest::newRow("feed media complete with more") << P << M << R"({"action":"complete","upload":"u1","kind":"x"})" << ""
                                                   << false;

    QTest::newRow("chat send") << P << "/api/chat" << R"({"action":"send","text":"hi"})" << "" << true;
    QTest::newRow("chat naming an account") << P << "/api/chat" << R"({"action":"send","accountId":"acc-1"})" << ""
                                            << false;
    QTest::newRow("chat unknown action") << P << "/api/chat" << R"({"action":"broadcast"})" << "" << false;
    QTest::newRow("chat media begin") << P << "/api/chat/media" << R"({"action":"begin","name":"a.jpg"})" << "" << true;

    // 58 times A and two padding signs make 60 characters, a whole number of base64 groups of
    // four.
    const QString picture = QStringLiteral("$rep(A,58)==");
    QTest::newRow("fund apply") << P << "/api/fund" << R"({"action":"apply","phone":"1","telegram":"t","amountCents":100})"
                                << "" << true;
    QTest::newRow("fund apply with more")
        << P << "/api/fund" << R"({"action":"apply","phone":"1","telegram":"t","amountCents":100,"note":""})" << ""
        << false;
    QTest::newRow("fund apply without telegram") << P << "/api/fund" << R"({"action":"apply","phone":"1","amountCents":100})"
                                                 << "" << false;
    QTest::newRow("fund take out everything") << P << "/api/fund" << R"({"action":"take-out","everything":true})" << ""
                                              << true;
    // An optional request id is accepted for take-out if it has the form of $U. "r-1" fails in the
    // next row, and apply refuses the key altogether.
    QTest::newRow("fund take out with its request id")
        << P << "/api/fund" << R"({"action":"take-out","everything":true,"requestId":"$U"})" << "" << true;
    QTest::newRow("fund take out with a request id of another form")
        << P << "/api/fund" << R"({"action":"take-out","everything":true,"requestId":"r-1"})" << "" << false;
    QTest::newRow("fund apply with a request id")
        << P << "/api/fund" << R"({"action":"apply","phone":"1","telegram":"t","amountCents":100,"requestId":"$U"})" << ""
        << false;
    // Everything and an amount contradict each other, so one body may not hold both.
    QTest::newRow("fund take out everything and an amount")
        << P << "/api/fund" << R"({"action":"take-out","everything":true,"amountCents":5})" << "" << false;
    const QString add = QStringLiteral(R"({"action":"deposit","kind":"add","amountCents":%1,"picture":"%2","restart":true})");
    // 99 is refused and 100 passes with the same picture, which puts the lower bound at 100 cents.
    QTest::newRow("fund add 99 cents") << P << "/api/fund" << add.arg("99", picture) << "" << false;
    QTest::newRow("fund add 100 cents") << P << "/api/fund" << add.arg("100", picture) << "" << true;
    // 57 + 2 = 59 characters, which no longer divides into groups of four.
    QTest::newRow("fund picture of 59") << P << "/api/fund" << add.arg("100", "$rep(A,57)==") << "" << false;
    // 1 + 59 = 60 characters again, so the length is right and only the sign is at fault: "-" and
    // "_" belong to the URL variant of base64, not to the plain one.
    QTest::newRow("fund picture with -") << P << "/api/fund" << add.arg("100", "-$rep(A,59)") << "" << false;
    QTest::newRow("fund picture with _") << P << "/api/fund" << add.arg("100", "_$rep(A,59)") << "" << false;
    QTest::newRow("fund agree") << P << "/api/fund" << R"({"action":"agree","version":3,"agree":true})" << "" << true;

    // %1 is the account to remove, either an id of the form of $V or "primary-" with something
    // after it; the prefix alone is refused.
    const QString removal = QStringLiteral(
        R"({"ownerId":"member_01","accountId":"%1","requestId":"$U","confirm":true,"review":"%2"})");
    QTest::newRow("removal of a primary key") << P << "/api/accounts/removal" << removal.arg("primary-ab_9", "ok") << ""
                                              << true;
    QTest::newRow("removal of primary- alone") << P << "/api/accounts/removal" << removal.arg("primary-", "ok") << ""
                                               << false;
    // The account id is valid here, so the refusal comes from the 6001 characters of the review.
    QTest::newRow("removal with a review of 6001")
        << P << "/api/accounts/removal" << removal.arg("$V", "$rep(r,6001)") << "" << false;
    // The new account is always $V. With $U as the old one the two differ and the row passes; with
    // $V the account would replace itself.
    const QString replacement = QStringLiteral(
        R"({"ownerId":"member_01","oldAccountId":"%1","accountId":"$V","serverId":"$U","requestId":"$U",)"
        R"("instrument":"XAUUSD","confirm":true,"review":"ok","password":"pw"})");
    QTest::newRow("replacement") << P << "/api/accounts/replacement" << replacement.arg("$U") << "" << true;
    QTest::newRow("replacement by itself") << P << "/api/accounts/replacement" << replacement.arg("$V") << "" << false;

    QTest::newRow("push register") << P << "/api/activity/push" << R"({"id":"$U","platform":"ios","token":"t"})" << ""
                                   << true;
    QTest::newRow("push register without token") << P << "/api/activity/push" << R"({"id":"$U","platform":"ios","token":""})"
                                                 << "" << false;
    QTest::newRow("push removal") << "DELETE" << "/api/activity/push" << R"({"id":"$U"})" << "" << true;
    QTest::newRow("push removal with more") << "DELETE" << "/api/activity/push" << R"({"id":"$U","platform":"ios"})" << ""
                                            << false;
    // The session client lets this path through by its own fixed list before it asks postRule(),
    // so the rule itself has to say no.
    QTest::newRow("nothing for a plain post path") << P << "/api/billing" << "{}" << "" << false;

    // $V is not the account "acc-1" of the client, yet the read passes. The session client relies
    // on this when it exempts replacement queries from its account check.
    QTest::newRow("read: replacement of another account") << G << "/api/accounts/replacement?accountId=$V&requestId=$U"
                                                          << "" << "" << true;
    QTest::newRow("read: replacement without account") << G << "/api/accounts/replacement?targetId=$V" << "" << "" << false;
    // Neither value wins: a repeated name is refused as a whole.
    QTest::newRow("read: replacement with a name twice")
        << G << "/api/accounts/replacement?accountId=$V&accountId=$U" << "" << "" << false;
    QTest::newRow("read: replacement with more") << G << "/api/accounts/replacement?accountId=$V&page=1" << "" << ""
                                                 << false;
    QTest::newRow("read: removal") << G << "/api/accounts/removal?accountId=primary-x" << "" << "" << true;
    // targetId is refused for a removal, even beside a valid accountId.
    QTest::newRow("read: removal with a target") << G << "/api/accounts/removal?accountId=$V&targetId=$U" << "" << ""
                                                 << false;
    QTest::newRow("read: profile") << G << "/api/custom-dez?view=profile&accountId=acc-1" << "" << "" << true;
    QTest::newRow("read: public profile") << G << "/api/custom-dez?view=public-profile&handle=dara" << "" << "" << true;
    QTest::newRow("read: profile with a handle") << G << "/api/custom-dez?view=profile&handle=dara" << "" << "" << false;
    QTest::newRow("read: custom dez without view") << G << "/api/custom-dez" << "" << "" << false;
    QTest::newRow("read: fund") << G << "/api/fund" << "" << "" << true;
    QTest::newRow("read: fund picture") << G << "/api/fund?view=picture&id=$U" << "" << "" << true;
    QTest::newRow("read: fund picture and more") << G << "/api/fund?view=picture&id=$U&x=1" << "" << "" << false;
    QTest::newRow("read: fund of another view") << G << "/api/fund?view=bank&id=$U" << "" << "" << false;
    QTest::newRow("read: academy") << G << "/api/academy" << "" << "" << true;
    // The query must be exactly pass=1; another value or a further name is refused below.
    QTest::newRow("read: academy pass") << G << "/api/academy?pass=1" << "" << "" << true;
    QTest::newRow("read: academy other pass") << G << "/api/academy?pass=2" << "" << "" << false;
    QTest::newRow("read: academy pass and more") << G << "/api/academy?pass=1&x=1" << "" << "" << false;
    QTest::newRow("read: push") << G << "/api/activity/push?platform=android" << "" << "" << true;
    QTest::newRow("read: push of the web") << G << "/api/activity/push?platform=web" << "" << "" << false;
    QTest::newRow("read: push with two platforms") << G << "/api/activity/push?platform=ios&platform=web" << "" << ""
                                                   << false;
    // readRule() answers true for a path that it sets no condition on, whatever the query. Whether
    // the path may be read at all is settled by the session client's own list.
    QTest::newRow("read: a path without condition") << G << "/api/account?anything=1" << "" << "" << true;

    // The body column stays empty because uploaded bytes are not JSON and would fail the parse in
    // rules(); the rule sees just the query and the content type.
    QTest::newRow("upload part") << "PUT" << "/api/chat/media?upload=u1&part=2" << "" << "octet" << true;
    QTest::newRow("upload part of JSON") << "PUT" << "/api/kelvaro-feed/media?upload=u1&part=2" << "" << "" << false;
    QTest::newRow("upload part with more") << "PUT" << "/api/kelvaro-feed/media?upload=u1&key=x" << "" << "octet"
                                           << false;
}

// Runs once per row. Each field the rows rely on is set here, so a rule that starts to read
// another field of RequestView needs it filled in here as well.
void RaduvideActionRulesTest::rules()
{
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QString, body);
    QFETCH(QString, setting);
    QFETCH(bool, allowed);

    // Expansion comes before parsing, so the ids are in place when the query is split. StrictMode
    // keeps QUrl from quietly repairing a malformed target.
    RequestView view = RequestView::of(QUrl(kOrigin + expand(target), QUrl::StrictMode));
    view.method = method;
    view.serverOrigin = kOrigin;
    // Changes the header and not the URL, so a "foreign" row differs in its Origin alone.
    view.originHeader = setting == u"foreign" ? QStringLiteral("https://evil.example") : kOrigin;
    view.contentType = setting == u"octet" ? QStringLiteral("application/octet-stream") : QStringLiteral("application/json");
    view.enrollmentOnly = setting == u"enrol";
    view.memberId = kMember;
    // "none" leaves the optional empty. Other settings get the account, and "pending" is the one
    // that gets it unapproved.
    if (setting != u"none")
        view.account = account(setting != u"pending");
    // An empty text, as in the reads and uploads, leaves the body an empty object instead of
    // failing the parse.
    if (!body.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(expand(body).toUtf8(), &error);
        // Stops the row on a typing error in its JSON. Otherwise the body would be an empty
        // object, and a row that expects a refusal could pass for the wrong reason.
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        view.body = document.object();
    }
    QCOMPARE(holds(view), allowed);
}

DEZ_TEST_GUILESS_MAIN(RaduvideActionRulesTest)
#include "raduvide_action_rules_test.moc"
