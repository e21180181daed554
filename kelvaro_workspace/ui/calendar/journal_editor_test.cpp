/*
 * Drives the reflection editor as a member would, through its fields, chips and buttons, and
 * checks both what it shows and the JSON it sends. Each test builds its own fixture, which joins a
 * store, a test server with journal routes and a scripted image picker, then opens one editor on
 * them. Clicks start work that ends later on the event loop, so those tests poll for the outcome,
 * while tests that run a task directly can check as soon as it returns. The requests logged by the
 * server show what was really saved.
 */
#include "kelvaro_workspace/ui/calendar/journal_editor.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "platform/image_picker.h"
#include "testing/routes/journal_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kJournal = QStringLiteral("/api/journal");

// Encodes a real 40 by 20 picture in memory, so the attach path gets bytes that are a valid JPEG
// and not just a matching header. The buffer writes straight into the returned array.
QByteArray jpeg()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The picture is the same for each number; the label alone tells the shots apart, so a test can
// follow which ones were kept and in what order.
QJsonObject shot(int n)
{
    return QJsonObject{{QStringLiteral("label"), QStringLiteral("Shot %1").arg(n)},
                       {QStringLiteral("data"), QString(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg().toBase64()))}};
}

// Stands in for the system's picker and answers at once from a list, front first. An empty list
// gives no value, the same answer as a cancelled pick.
class QueuedPicker : public ImagePicker {
public:
    QList<std::optional<QByteArray>> answers;
    QCoro::Task<std::optional<QByteArray>> pickImage(ImagePickOptions, QWidget *) override
    {
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

// Member order matters: the journal routes take the server inside the store fixture, so that
// fixture has to be built first and destroyed last.
struct EditorFixture {
    StoreFixture f;
    JournalRoutes journal{f.server};
    QueuedPicker picker;
    std::unique_ptr<JournalEditor> editor;

    // The address of a member is handed out here, so it has to be withdrawn again before this
    // fixture goes away.
    EditorFixture() { setImagePicker(&picker); }
    ~EditorFixture()
    {
        // The editor goes first, while the picker and the store it was given still exist. Left to
        // the unique_ptr, it would be destroyed after this body, when the picker has already been
        // unset.
        editor.reset();
        setImagePicker(nullptr);
    }
    // The fixture owns the returned editor, and a second call destroys the one before. Pass false
    // for signIn when the test has already put the store into another state, such as the preview.
    JournalEditor *open(std::optional<QJsonObject> entry = std::nullopt, bool signIn = true)
    {
        if (signIn)
            f.signIn(QStringLiteral("acc-1"));
        // One known account is put in the store before the editor is built. It becomes choice 1 in
        // the account menu, after the unlinked choice at 0.
        f.store->updateResource(QStringLiteral("billing"),
                                QJsonObject{{QStringLiteral("accounts"),
                                             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")},
                                                                    {QStringLiteral("login"), QStringLiteral("5100200")}}}}});
        editor = std::make_unique<JournalEditor>(f.store.get(), entry);
        editor->resize(1100, 1400);
        // A child widget counts as visible only when its parents are shown, so the check on the
        // saving ring depends on this call.
        editor->show();
        return editor.get();
    }
    // Reads of the journal use the same path, and a save is followed by one, so the log is
    // filtered by method before anything is counted.
    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &r : f.server.requests(kJournal)) {
            if (r.method == QStringLiteral("POST"))
                bodies.append(r.json());
        }
        return bodies;
    }
};

} // namespace

class JournalEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A non-empty result fails here, and QtTest then runs none of the tests below.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void newReflectionStartsEmpty()
    {
        EditorFixture x;
        const QJsonObject entry = x.open()->entry();
        // The anchored pattern has to match the whole id, so something like "mobile-12x" would
        // fail.
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("mobile-[0-9]+")))
                    .match(entry.value(u"id").toString()).hasMatch());
        QCOMPARE(entry.value(u"revision").toDouble(), 0.0);
        QCOMPARE(entry.value(u"tags").toArray(), QJsonArray());
        // A missing key reads as undefined, for which isNull() is false. This therefore checks
        // that the key is present and holds null; the same goes for rr.
        QVERIFY(entry.value(u"mood").isNull());
        QVERIFY(entry.value(u"rr").isNull());
        // Comparing with a JSON false also fails on a missing key, which toBool() would turn into
        // false unnoticed.
        QCOMPARE(entry.value(u"archived"), QJsonValue(false));
        QStringList labels;
        for (const QJsonValue &item : entry.value(u"checklist").toArray()) {
            labels << item.toObject().value(u"label").toString();
            QCOMPARE(item.toObject().value(u"checked"), QJsonValue(false));
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("Trend aligned"), QStringLiteral("Key level respected"),
                                      QStringLiteral("Entry confirmed"), QStringLiteral("Risk sized correctly"),
                                      QStringLiteral("News checked")}));
        QVERIFY(!x.editor->findChild<Pill *>());
    }

    // An empty field column marks a row that must save; otherwise it names the field whose check
    // must fail with the given sentence.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("rr");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("sentence");
        // The sentence uses the true minus sign U+2212, while the input rows use the plain hyphen
        // that is typed.
        const QString rr = QStringLiteral("Enter a finite R multiple from \u22121000 to 1000.");
        const QString note = QStringLiteral("Held the plan.");
        QTest::newRow("blank note") << QStringLiteral("  \n ") << QString() << false << QString() << QStringLiteral("note")
                                    << QStringLiteral("Write a reflection before saving.");
        QTest::newRow("ticket without account") << note << QStringLiteral(" 4411 ") << false << QString()
                                                << QStringLiteral("ticket") << QStringLiteral("Select an account to link a ticket.");
        QTest::newRow("ticket with account") << note << QStringLiteral("4411") << true << QString() << QString() << QString();
        // Both ends of the range are allowed: -1000 and 1000 save, 1000.01 does not.
        QTest::newRow("rr -1000") << note << QString() << false << QStringLiteral("-1000") << QString() << QString();
        QTest::newRow("rr 1000") << note << QString() << false << QStringLiteral("1000") << QString() << QString();
        QTest::newRow("rr 0.5") << note << QString() << false << QStringLiteral(" 0.5 ") << QString() << QString();
        QTest::newRow("rr 1000.01") << note << QString() << false << QStringLiteral("1000.01") << QStringLiteral("rr") << rr;
        QTest::newRow("rr letters") << note << QString() << false << QStringLiteral("two") << QStringLiteral("rr") << rr;
        // The largest double is about 1.8e308, so 1e400 has the form of a number but no finite
        // value.
        QTest::newRow("rr infinite") << note << QString() << false << QStringLiteral("1e400") << QStringLiteral("rr") << rr;
    }
    void fieldChecks()
    {
        QFETCH(QString, note);
        QFETCH(QString, ticket);
        QFETCH(bool, linked);
        QFETCH(QString, rr);
        QFETCH(QString, field);
        QFETCH(QString, sentence);
        EditorFixture x;
        JournalEditor *editor = x.open();
        editor->noteField()->setPlainText(note);
        editor->ticketField()->setText(ticket);
        editor->rrField()->setText(rr);
        if (linked)
            editor->accountMenu()->setCurrentIndex(1);
        editor->saveButton()->click();
        if (field.isEmpty()) {
            // The click only starts the save, so the request is waited for.
            QTRY_COMPARE(x.posted().size(), 1);
            QCOMPARE(x.posted().constFirst().value(u"ticket").toString(), ticket.trimmed());
            // An empty R field must be sent as an explicit null, and a filled one such as " 0.5 "
            // as a value.
            QCOMPARE(x.posted().constFirst().value(u"rr").isNull(), rr.isEmpty());
            return;
        }
        QCOMPARE(editor->fieldError(field), sentence);
        QCOMPARE(editor->noteField()->toPlainText(), note); // nothing changed, nothing sent
        QVERIFY(x.f.laterReadAnswered()); // an entry sent by the click has reached the double by then
        QCOMPARE(x.posted().size(), 0);
    }

    void tagsAndMood()
    {
        EditorFixture x;
        JournalEditor *editor = x.open(QJsonObject{{QStringLiteral("id"), QStringLiteral("e1")},
                                                   {QStringLiteral("note"), QStringLiteral("n")},
                                                   {QStringLiteral("tags"), QJsonArray{QStringLiteral("Asia range"), QStringLiteral("FOMO"),
                                                                                       QStringLiteral("FOMO")}},
                                                   {QStringLiteral("mood"), 2.5}});
        // The second "FOMO" is dropped and the order of the rest is kept.
        QCOMPARE(editor->tags(), (QStringList{QStringLiteral("Asia range"), QStringLiteral("FOMO")}));
        // A stored mood of 2.5 matches no chip, so the entry opens with no mood chosen.
        QCOMPARE(editor->mood(), std::nullopt);
        // Ten preset tags plus the entry's own "Asia range" make eleven; "FOMO" is a preset and
        // adds no chip.
        QCOMPARE(editor->tagChips().size(), 11);
        // Deselecting the entry's own tag takes its chip away.
        editor->tagChip(QStringLiteral("Asia range"))->click();
        QTRY_VERIFY(!editor->tagChip(QStringLiteral("Asia range")));
        QCOMPARE(editor->tags(), QStringList{QStringLiteral("FOMO")});

        const QStringList more{QStringLiteral("Followed Plan"), QStringLiteral("Good Entry"), QStringLiteral("Patient Exit"),
                               QStringLiteral("Revenge Trade"), QStringLiteral("Overleveraged"), QStringLiteral("Hesitated"),
                               QStringLiteral("Early Exit"), QStringLiteral("Late Exit"), QStringLiteral("News Event")};
        // The chip is looked up anew on each turn, after pending events have run, because a tag
        // change can rebuild the chips and leave an older pointer dangling.
        for (const QString &tag : more) {
            editor->tagChip(tag)->click();
            QCoreApplication::processEvents();
        }
        // "FOMO" was still selected, so the nine clicks bring the count to ten, under the limit of
        // twelve.
        QCOMPARE(editor->tags().size(), 10);

        editor->moodChip(3)->click();
        QCOMPARE(editor->mood(), std::optional(3));
        // A second click on the chosen mood clears it, which is the way back to no mood.
        editor->moodChip(3)->click();
        QCOMPARE(editor->mood(), std::nullopt);
    }

    void twelveTagsAtMost()
    {
        EditorFixture x;
        QJsonArray tags;
        // Twelve own tags fill the limit exactly, so the next click asks for a thirteenth.
        for (int i = 0; i < 12; ++i)
            tags.append(QStringLiteral("Own %1").arg(i));
        JournalEditor *editor = x.open(QJsonObject{{QStringLiteral("id"), QStringLiteral("e1")}, {QStringLiteral("tags"), tags}});
        editor->tagChip(QStringLiteral("FOMO"))->click();
        QCoreApplication::processEvents();
        QCOMPARE(editor->tags().size(), 12);
        QVERIFY(!editor->tags().contains(QStringLiteral("FOMO")));
        // A checkable button flips by itself when clicked, so refusing the tag is not enough: the
        // chip must also return to unchecked.
        QVERIFY(!editor->tagChip(QStringLiteral("FOMO"))->isChecked());
    }

    void screenshots()
    {
        EditorFixture x;
        JournalEditor *editor = x.open();
        QCOMPARE(editor->attachButton()->text(), QStringLiteral("Attach screenshot · 0 / 3"));
        // The bytes start with a GIF signature, so the pick succeeds but the format is refused and
        // nothing is added.
        x.picker.answers = {QByteArray("GIF89a....")};
        runTask(editor->attach());
        QCOMPARE(editor->error(), std::optional(QStringLiteral("Choose a JPEG or PNG chart screenshot.")));
        QVERIFY(editor->images().isEmpty());
        x.picker.answers = {std::nullopt}; // cancelled
        runTask(editor->attach());
        QVERIFY(editor->images().isEmpty());
        // Each attach runs to its end before the next answer is set, so the three pictures are
        // added one after another.
        for (int i = 0; i < 3; ++i) {
            x.picker.answers = {jpeg()};
            runTask(editor->attach());
        }
        QCOMPARE(editor->images().size(), 3);
        QCOMPARE(editor->images().constFirst().value(u"label").toString(), QStringLiteral("Chart screenshot"));
        QCOMPARE(editor->attachButton()->text(), QStringLiteral("Attach screenshot · 3 / 3"));
        QVERIFY(!editor->attachButton()->isEnabled());
        QCOMPARE(editor->removeButtons().size(), 3);
        // Removing the middle one frees a place, and the button must become usable again with its
        // count back at 2.
        editor->removeButtons().at(1)->click();
        QTRY_COMPARE(editor->images().size(), 2);
        QTRY_VERIFY(editor->attachButton()->isEnabled());
        QCOMPARE(editor->attachButton()->text(), QStringLiteral("Attach screenshot · 2 / 3"));
    }

    void editingKeepsWhatItDoesNotShow()
    {
        EditorFixture x;
        // Five are stored but the editor handles three, so shots 4 and 5 travel outside its list
        // and must be joined on again when saving.
        QJsonArray five;
        for (int i = 1; i <= 5; ++i)
            five.append(shot(i));
        const QJsonObject given{{QStringLiteral("id"), QStringLiteral("entry-7")},
                                {QStringLiteral("revision"), 4},
                                {QStringLiteral("archived"), true},
                                {QStringLiteral("accountId"), QStringLiteral("acc-gone")},
                                {QStringLiteral("ticket"), QStringLiteral("991")},
                                {QStringLiteral("note"), QStringLiteral("Kept to the plan.")},
                                {QStringLiteral("rr"), 1.5},
                                {QStringLiteral("images"), five}};
        JournalEditor *editor = x.open(given);
        // "acc-gone" is not among the store's accounts. The editor adds a last choice with a
        // general name for it, so that saving does not drop the link.
        QCOMPARE(editor->accountChoices().constLast(), qMakePair(QStringLiteral("acc-gone"), QStringLiteral("Linked account")));
        QCOMPARE(editor->accountMenu()->currentText(), QStringLiteral("Linked account"));
        QCOMPARE(editor->images().size(), 3);
        QCOMPARE(editor->rrField()->text(), QStringLiteral("1.5"));
        editor->removeButtons().at(0)->click(); // the member drops the first one
        // Two, not three: the free place is not filled with shot 4.
        QTRY_COMPARE(editor->images().size(), 2);
        editor->saveButton()->click();
        QTRY_COMPARE(x.posted().size(), 1);
        const QJsonObject sent = x.posted().constFirst();
        QCOMPARE(sent.value(u"revision").toDouble(), 4.0);
        QCOMPARE(sent.value(u"archived"), QJsonValue(true));
        QCOMPARE(sent.value(u"accountId").toString(), QStringLiteral("acc-gone"));
        QStringList labels;
        for (const QJsonValue &image : sent.value(u"images").toArray())
            labels << image.toObject().value(u"label").toString();
        // The screenshots past the third stay with the entry.
        QCOMPARE(labels, (QStringList{QStringLiteral("Shot 2"), QStringLiteral("Shot 3"), QStringLiteral("Shot 4"),
                                      QStringLiteral("Shot 5")}));
        QTRY_VERIFY(x.f.server.count(QStringLiteral("GET"), kJournal) >= 1); // the journal is read again
    }

    // A stored photo's label came from the server: it is shown without what could hide or turn
    // it, and saved back as it was.
    void aPhotoLabelShowsWithoutInvisibles()
    {
        EditorFixture x;
        QJsonObject image = shot(1);
        // Holds a right-to-left override (U+202E), which can make the end of a name read
        // backwards, and a zero-width space (U+200B). Both are taken out for display, while the
        // ordinary space stays.
        const QString label = QStringLiteral("Entry\u202E gnp.exe\u200B");
        image.insert(QStringLiteral("label"), label);
        JournalEditor *editor = x.open(QJsonObject{{QStringLiteral("id"), QStringLiteral("entry-8")},
                                                   {QStringLiteral("revision"), 1},
                                                   {QStringLiteral("images"), QJsonArray{image}}});
        QStringList shown;
        for (const DezText *text : editor->findChildren<DezText *>())
            shown << text->text();
        QVERIFY(shown.contains(QStringLiteral("Entry gnp.exe")));
        QVERIFY(!shown.contains(label));
        // Cleaning applies to the shown text alone; the stored label keeps both characters.
        QCOMPARE(editor->images().constFirst().value(u"label").toString(), label);
    }

    void aStoredRMultipleSavesBackUnchanged_data()
    {
        QTest::addColumn<double>("rr");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one decimal") << 1.5 << QStringLiteral("1.5");
        // Sixteen digits are the shortest text that reads back as the same double. With the usual
        // six, a third would become 0.333333 and 123.4567 would become 123.457, so opening and
        // saving would alter the entry.
        QTest::newRow("a third") << 1.0 / 3.0 << QStringLiteral("0.3333333333333333");
        QTest::newRow("seven digits") << 123.4567 << QStringLiteral("123.4567");
        QTest::newRow("negative") << -0.125 << QStringLiteral("-0.125");
    }
    void aStoredRMultipleSavesBackUnchanged()
    {
        QFETCH(double, rr);
        QFETCH(QString, shown);
        EditorFixture x;
        JournalEditor *editor = x.open(QJsonObject{{QStringLiteral("id"), QStringLiteral("entry-8")},
                                                   {QStringLiteral("note"), QStringLiteral("Held the plan.")},
                                                   {QStringLiteral("rr"), rr}});
        QCOMPARE(editor->rrField()->text(), shown);
        // QCOMPARE lets doubles differ by about one part in 10^12, far less than the error of a
        // value cut to six digits.
        QCOMPARE(editor->entry().value(u"rr").toDouble(), rr);
    }

    // Both failures must leave the text in place, but a 401 also ends the session in the store,
    // while a 503 leaves the member signed in.
    void failedSaveKeepsTheFields_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("server failure") << 503 << false;
        QTest::newRow("session ended") << 401 << true;
    }
    void failedSaveKeepsTheFields()
    {
        QFETCH(int, status);
        QFETCH(bool, signedOut);
        EditorFixture x;
        JournalEditor *editor = x.open();
        // Replaces the fixture's normal answer to a POST on this path, so it has to be set before
        // the save begins.
        x.f.server.route(QStringLiteral("POST"), kJournal,
                         DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("The journal is busy.")}}, status));
        editor->noteField()->setPlainText(QStringLiteral("Stayed patient."));
        bool saved = false;
        connect(editor, &JournalEditor::saved, [&] { saved = true; });
        runTask(editor->save());
        QVERIFY(!saved);
        QVERIFY(editor->error().has_value());
        QVERIFY(!editor->error()->isEmpty());
        QVERIFY(!editor->saving());
        // The button must be usable again, or the member could not retry with the text that was
        // kept.
        QVERIFY(editor->saveButton()->isEnabled());
        QCOMPARE(editor->noteField()->toPlainText(), QStringLiteral("Stayed patient."));
        QCOMPARE(!x.f.store->signedIn(), signedOut);
    }

    void aSaveInFlightShowsItsRing()
    {
        EditorFixture x;
        JournalEditor *editor = x.open();
        // The held reply keeps the save unfinished until releaseAll(), which gives the test time
        // to look at the page in that state.
        x.f.server.route(QStringLiteral("POST"), kJournal, DoubleReply::json(QJsonObject{{QStringLiteral("entry"), QJsonObject()}}).held());
        editor->noteField()->setPlainText(QStringLiteral("Stayed patient."));
        RunningTask saving(editor->save());
        // Once the server holds the request, the save is surely under way and the ring can be
        // checked without a race.
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        auto *ring = editor->findChild<KitSpinner *>(QStringLiteral("journal-saving"));
        QVERIFY(ring);
        QCOMPARE(editor->saveButton()->text(), QStringLiteral("Saving…"));
        QVERIFY(ring->isVisible());
        QVERIFY(ring->spinning());
        QCOMPARE(ring->diameter(), 16.0);
        x.f.server.releaseAll();
        QVERIFY(saving.finish());
        // The same ring is asked again after the save, so it has to be hidden then and not
        // deleted.
        QVERIFY(!ring->isVisible());
    }

    void sampleWorkspaceKeepsTheEntryLocally()
    {
        EditorFixture x;
        // The preview must start before the editor is built, and open() is told not to sign in,
        // which keeps the store in the sample workspace.
        x.f.store->startPreview();
        JournalEditor *editor = x.open(std::nullopt, false);
        QVERIFY(editor->findChild<Pill *>());
        editor->noteField()->setPlainText(QStringLiteral("Sample thoughts."));
        bool saved = false;
        connect(editor, &JournalEditor::saved, [&] { saved = true; });
        runTask(editor->save());
        QVERIFY(saved);
        // The save reports success although nothing went to the server; the entry is found in the
        // store's own journal instead.
        QCOMPARE(x.posted().size(), 0);
        const QJsonObject journal = *x.f.store->resource(QStringLiteral("journal"))->data();
        QCOMPARE(journal.value(u"entries").toArray().first().toObject().value(u"note").toString(), QStringLiteral("Sample thoughts."));
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc file is included at the end, after
// the class it refers to.
DEZ_TEST_MAIN(JournalEditorTest)
#include "journal_editor_test.moc"
