// Version numbers, reply fields, note line breaks, redirects and the service address.
#include "common/test_env.h"
#include "core/app_info.h"
#include "core/settings/settings_store.h"
#include "core/update/update_check_worker.h"
#include "core/update/update_reply.h"
#include "core/update/version.h"

#include <QtTest>

using namespace morvane;

// Registers VersionTuple with Qt's meta-type system so that QTest::addColumn and QFETCH can carry
// it as a data column.
Q_DECLARE_METATYPE(morvane::VersionTuple)

class TestUpdateVersion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void version_tuple_parts_data();
    void version_tuple_parts();
    void newer_than_running_data();
    void newer_than_running();
    void reply_fields_data();
    void reply_fields();
    void status_must_be_success_data();
    void status_must_be_success();
    void line_breaks_data();
    void line_breaks();
    void toast_note_picks_first_line_data();
    void toast_note_picks_first_line();
    void shown_text_is_cut_data();
    void shown_text_is_cut();
    void redirects_data();
    void redirects();
    void service_address_from_settings();
};

// Each row pairs a text with the tuple version_tuple should give. Digit runs become parts in order
// and at most four are kept. Leading zeros fold away, so 06 reads as 6. Non-digits only separate
// runs, so "3.6-rc2" yields 3, 6, 2. Text without digits yields the single part 0, and full-width
// digits count as digits.
void TestUpdateVersion::version_tuple_parts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<VersionTuple>("expected");
    QTest::newRow("running") << "3.6" << VersionTuple{3, 6};
    QTest::newRow("leading zeros") << "3.06" << VersionTuple{3, 6};
    QTest::newRow("v prefix, three parts") << "v3.6.0" << VersionTuple{3, 6, 0};
    QTest::newRow("fifth part dropped") << "1.2.3.4.5" << VersionTuple{1, 2, 3, 4};
    QTest::newRow("no digits") << "beta" << VersionTuple{0};
    QTest::newRow("empty") << "" << VersionTuple{0};
    QTest::newRow("pre-release digit") << "3.6-rc2" << VersionTuple{3, 6, 2};
    QTest::newRow("full-width digits") << QString::fromUtf8("３.７") << VersionTuple{3, 7};
    // Twenty-three nines exceed quint64's range (about 1.8e19), so this row expects the part
    // clamped to the type's maximum rather than wrapped, while the next part still reads as 1.
    QTest::newRow("overlong run saturates")
        << "99999999999999999999999.1" << VersionTuple{std::numeric_limits<quint64>::max(), 1};
}

void TestUpdateVersion::version_tuple_parts() {
    // The overview comment for the convert-dialog file goes here, above its first line of code:
    // Drives the video converter dialog through its public methods and through its child widgets,
    // which it finds by object name. It checks option defaults and enabling rules, the ffmpeg
    // arguments built from those options, the rows made from added or dropped paths, progress and
    // state display, real conversions of short clips that ffmpeg generates in initTestCase, and
    // what happens when the dialog is closed or destroyed during a run. initTestCase swaps the
    // desktop opener for a recorder, init empties that record before every test, and
    // cleanupTestCase puts the default opener back. Tests that convert wait for
    // conversion_finished before they compare the destination and state columns and the recorded
    // folder.
    QFETCH(QString, text);
    QFETCH(VersionTuple, expected);
    QCOMPARE(version_tuple(text), expected);
}

// Rows compare against the running APP_VERSION; the "same" and "older" rows show it reads as 3.6.
// So 3.6.0 counts as newer (three parts beat two), a trailing word adds no part, and "-rc2" adds a
// digit part that makes it newer.
void TestUpdateVersion::newer_than_running_data() {
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("newer");
    QTest::newRow("3.6.0") << "3.6.0" << true;
    QTest::newRow("3.7") << "3.7" << true;
    QTest::newRow("v3.7") << "v3.7" << true;
    QTest::newRow("3.10") << "3.10" << true;
    QTest::newRow("4") << "4" << true;
    QTest::newRow("rc2") << "3.6-rc2" << true;
    QTest::newRow("same") << "3.6" << false;
    QTest::newRow("same with word") << "3.6 beta" << false;
    QTest::newRow("older") << "3.5.9" << false;
    QTest::newRow("no digits") << "latest" << false;
}

void TestUpdateVersion::newer_than_running() {
    QFETCH(QString, latest);
    QFETCH(bool, newer);
    // The two fixed checks show parts compare as numbers, not text: in 3.10 the part 10 beats 9,
    // whereas a string comparison would rank "3.10" below "3.9".
    QCOMPARE(is_newer_version(latest, QLatin1String(APP_VERSION)), newer);
    QVERIFY(is_newer_version(QStringLiteral("3.10"), QStringLiteral("3.9")));
    QVERIFY(!is_newer_version(QStringLiteral("3.9"), QStringLiteral("3.10")));
}

// The rows pin how read_update_reply turns release_notes into text. Absent, null and falsy values
// (false, 0, empty text, empty array or object) give the fallback. Text is trimmed, other scalars
// print as text, and arrays come out as compact JSON. Blanks-only text trims to empty instead of
// taking the fallback, since it is not empty before trimming.
void TestUpdateVersion::reply_fields_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("notes"); // as read from "release_notes"
    const QString fallback = QStringLiteral("暂无更新说明");
    QTest::newRow("missing") << QVariant() << fallback;
    QTest::newRow("null") << QVariant::fromValue(nullptr) << fallback;
    QTest::newRow("false") << QVariant(false) << fallback;
    QTest::newRow("zero") << QVariant(0.0) << fallback;
    QTest::newRow("empty text") << QVariant(QString()) << fallback;
    QTest::newRow("empty array") << QVariant(QVariantList()) << fallback;
    QTest::newRow("empty object") << QVariant(QVariantMap()) << fallback;
    QTest::newRow("blanks only") << QVariant(QStringLiteral("  \t\n ")) << QString();
    QTest::newRow("trimmed") << QVariant(QStringLiteral("  new things \n")) << "new things";
    QTest::newRow("number") << QVariant(3.7) << "3.7";
    QTest::newRow("integer") << QVariant(qlonglong(12)) << "12";
    QTest::newRow("true") << QVariant(true) << "true";
    QTest::newRow("array") << QVariant(QVariantList{1, QStringLiteral("a")}) << R"([1,"a"])";
}

void TestUpdateVersion::reply_fields() {
    QFETCH(QVariant, value);
    QFETCH(QString, notes);
    QVariantMap reply{{QStringLiteral("status"), QStringLiteral("success")},
                      {QStringLiteral("latest_version"), QStringLiteral("3.7")}};
    // An invalid QVariant marks the "missing" row, so the key is left out of the map entirely
    // rather than present with a null value as in the "null" row.
    if (value.isValid())
        reply.insert(QStringLiteral("release_notes"), value);
    const UpdateReply r = read_update_reply(reply);
    QCOMPARE(r.notes, notes);
    // Status and latest_version are fixed valid values here, so every row must report a version
    // and no link, which isolates the notes handling.
    QVERIFY(r.has_version);
    QCOMPARE(r.link, QString());
}

// Rows show that has_version needs status to equal "success" exactly (case and padding count, and
// a boolean true fails) plus a non-blank latest_version. When the status fails, latest is still
// filled and trimmed. A numeric version prints as text.
void TestUpdateVersion::status_must_be_success_data() {
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QVariant>("latest");
    QTest::addColumn<bool>("has_version");
    QTest::addColumn<QString>("expected_latest");
    const QVariant success(QStringLiteral("success"));
    QTest::newRow("ok, trimmed") << success << QVariant(QStringLiteral(" 3.7\n")) << true << "3.7";
    QTest::newRow("number version") << success << QVariant(3.7) << true << "3.7";
    QTest::newRow("other case") << QVariant(QStringLiteral("Success"))
                                << QVariant(QStringLiteral("3.7")) << false << "3.7";
    QTest::newRow("padded status") << QVariant(QStringLiteral("success "))
                                   << QVariant(QStringLiteral("3.7")) << false << "3.7";
    QTest::newRow("missing status")
        << QVariant() << QVariant(QStringLiteral("3.7")) << false << "3.7";
    QTest::newRow("status true") << QVariant(true) << QVariant(QStringLiteral("3.7")) << false
                                 << "3.7";
    QTest::newRow("missing version") << success << QVariant() << false << "";
    QTest::newRow("blank version") << success << QVariant(QStringLiteral("   ")) << false << "";
}

void TestUpdateVersion::status_must_be_success() {
    QFETCH(QVariant, status);
    QFETCH(QVariant, latest);
    QFETCH(bool, has_version);
    QFETCH(QString, expected_latest);
    // The link has spaces on both sides in every row, so the last check shows it is trimmed
    // whatever the status and version are.
    QVariantMap reply{{QStringLiteral("download_link"), QStringLiteral(" https://x.invalid/ ")}};
    if (status.isValid())
        reply.insert(QStringLiteral("status"), status);
    if (latest.isValid())
        reply.insert(QStringLiteral("latest_version"), latest);
    const UpdateReply r = read_update_reply(reply);
    QCOMPARE(r.has_version, has_version);
    QCOMPARE(r.latest, expected_latest);
    QCOMPARE(r.link, QStringLiteral("https://x.invalid/"));
}

// with_line_breaks turns br in any letter case into a newline, allowing blanks and an optional
// slash before the closing bracket. Tags with other letters, or with a slash before br, stay as
// they are.
void TestUpdateVersion::line_breaks_data() {
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "a<br>b"
                           << "a\nb";
    QTest::newRow("capitals") << "a<BR>b"
                              << "a\nb";
    QTest::newRow("mixed case") << "a<bR>b"
                                << "a\nb";
    QTest::newRow("self-closing") << "a<br/>b"
                                  << "a\nb";
    QTest::newRow("blank before slash") << "a<br />b"
                                        << "a\nb";
    QTest::newRow("blanks, no slash") << "a<Br  >b"
                                      << "a\nb";
    QTest::newRow("several") << "<br><br/>x"
                             << "\n\nx";
    QTest::newRow("not a break") << "a<brb>c<b>d"
                                 << "a<brb>c<b>d";
    QTest::newRow("slash first") << "a</br>b"
                                 << "a</br>b";
}

void TestUpdateVersion::line_breaks() {
    QFETCH(QString, notes);
    QFETCH(QString, expected);
    QCOMPARE(with_line_breaks(notes), expected);
}

// toast_note turns breaks into newlines, then takes the first line that is not blank after
// trimming. When no such line exists (empty, blanks only, breaks only), it returns the fixed
// prompt text.
void TestUpdateVersion::toast_note_picks_first_line_data() {
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two breaks and a blank line") << "<br><BR />\n   \n  First words  \nsecond"
                                                 << "First words";
    QTest::newRow("one line") << "Only"
                              << "Only";
    QTest::newRow("blanks") << "   " << QStringLiteral("点击下载最新版。");
    QTest::newRow("breaks only") << " <br> \r\n <br/>" << QStringLiteral("点击下载最新版。");
    QTest::newRow("empty") << "" << QStringLiteral("点击下载最新版。");
}

void TestUpdateVersion::toast_note_picks_first_line() {
    QFETCH(QString, notes);
    QFETCH(QString, expected);
    QCOMPARE(toast_note(notes), expected);
}

// shown_text keeps at most 2000 characters and 40 lines, and appends an ellipsis only when it cut
// something.
void TestUpdateVersion::shown_text_is_cut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Builds n numbered lines joined by single newlines with no trailing newline, so lines(40)
    // holds 39 newlines.
    const auto lines = [](int n) {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l << QString::number(i);
        return l.join(u'\n');
    };
    const QString x2000(2000, u'x');
    QTest::newRow("short") << "a\nb"
                           << "a\nb";
    QTest::newRow("2000 characters") << x2000 << x2000;
    QTest::newRow("2001 characters") << x2000 + u'y' << x2000 + u'…';
    // A 10-million-character word without any break checks that the character limit alone stops
    // the text.
    QTest::newRow("one 10 MB word") << QString(10'000'000, u'w') << QString(2000, u'w') + u'…';
    QTest::newRow("40 lines") << lines(40) << lines(40);
    QTest::newRow("41 lines") << lines(41) << lines(40) + u'…';
    // A string of 100 newlines holds 101 empty lines; keeping 40 leaves 39 newlines and then the
    // ellipsis, so empty lines count toward the limit.
    QTest::newRow("blank lines count") << QString(100, u'\n') << QString(39, u'\n') + u'…';
    // A pair of surrogates across the cut goes whole.
    QTest::newRow("surrogate pair at the cut")
        << QString(1999, u'x') + QStringLiteral("😀😀") << QString(1999, u'x') + u'…';
}

void TestUpdateVersion::shown_text_is_cut() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(shown_text(text), expected);
}

// redirect_allowed accepts https to https, http to https and http to http. It refuses https to
// http even when the scheme is written in capitals, and it refuses a target whose scheme is
// neither http nor https.
void TestUpdateVersion::redirects_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https to https") << "https://a.invalid/x"
                                    << "https://b.invalid/y" << true;
    QTest::newRow("http to https") << "http://a.invalid/x"
                                   << "https://a.invalid/x" << true;
    QTest::newRow("http to http") << "http://a.invalid/x"
                                  << "http://b.invalid/y" << true;
    QTest::newRow("https to http") << "https://a.invalid/x"
                                   << "http://a.invalid/x" << false;
    QTest::newRow("HTTPS to http") << "HTTPS://a.invalid/x"
                                   << "http://a.invalid/x" << false;
    QTest::newRow("to file") << "http://a.invalid/x"
                             << "file:///etc/passwd" << false;
    QTest::newRow("to ftp") << "https://a.invalid/x"
                            << "ftp://a.invalid/x" << false;
}

void TestUpdateVersion::redirects() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(redirect_allowed(QUrl(from), QUrl(to)), allowed);
}

void TestUpdateVersion::service_address_from_settings() {
    // The test set-up points the default at this machine; check the program's own default.
    set_default_update_check_url(QString::fromLatin1(UPDATE_CHECK_URL));
    // The stored key is removed and synced before the comparison, so a value left by an earlier
    // run cannot mask the compiled default.
    auto settings = open_settings();
    settings->remove(QLatin1String(keys::UPDATE_CHECK_URL));
    settings->sync();
    QCOMPARE(update_check_url(), QString::fromLatin1(UPDATE_CHECK_URL));
    QVERIFY(update_check_url().startsWith(QLatin1String("https://")));
    QVERIFY(update_check_url().contains(QLatin1String("/api/check_version?product_id=velmorine")));

    // A stored address replaces the default as written, even plain http to a local port.
    settings->setValue(QLatin1String(keys::UPDATE_CHECK_URL),
                       QStringLiteral("http://127.0.0.1:9/api/check_version?product_id=x"));
    settings->sync();
    QCOMPARE(update_check_url(),
             QStringLiteral("http://127.0.0.1:9/api/check_version?product_id=x"));

    // A blanks-only setting counts as unset, so the compiled default comes back instead of an
    // empty address.
    settings->setValue(QLatin1String(keys::UPDATE_CHECK_URL), QStringLiteral("  "));
    settings->sync();
    QCOMPARE(update_check_url(), QString::fromLatin1(UPDATE_CHECK_URL));
}

MORVANE_TEST_MAIN(TestUpdateVersion, QCoreApplication)
#include "test_update_version.moc"
