/*
 * Checks the theme from the stored preference to the painted pixel: reading and saving the mode,
 * the two palettes and style sheets, what an apply changes and announces, and how the desktop's
 * colour scheme is followed over D-Bus. The portal tests share one order: start a FakePortal,
 * store a preference, apply the theme, then attach a PortalListener and show a ThemedWindow. The
 * listener tells when a signal has been dealt with, the window tells what is really shown. The
 * preferences file, the application's style sheet and the applied mode are shared by all tests in
 * the process.
 */
#include "testsupport.h"

#include "fakes/fake_portal.h"
#include "prefs.h"
#include "resources.h"
#include "theme/app_style_sheet.h"
#include "theme/theme.h"
#include "widgets/gradient_header.h"

#include <QCheckBox>
#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHoverEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

using theme::ThemeMode;

namespace {

// Namespace and key of the colour scheme setting. The malformed signals further down change one of
// them at a time.
constexpr char APPEARANCE[] = "org.freedesktop.appearance";
constexpr char COLOR_SCHEME[] = "color-scheme";

// The signal's third argument has the D-Bus type "variant", so a plain value must be wrapped
// before it is sent; one malformed row leaves the wrapping out on purpose.
QVariant in_variant(const QVariant &value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// The portal's change signal as the application's own bus connection receives it, from
// any sender: what the theme hears, in the same order.
class PortalSignals final : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    PortalSignals()
        : QDBusAbstractInterface(QString(), QStringLiteral("/org/freedesktop/portal/desktop"),
                                 "org.freedesktop.portal.Settings", QDBusConnection::sessionBus(), nullptr)
    {
        // Qt's relay connects nothing for a signal whose argument type is unregistered.
        qRegisterMetaType<QDBusVariant>();
    }

Q_SIGNALS:
    void SettingChanged(const QString &name_space, const QString &key, const QDBusVariant &value);
};

// Listens beside the theme, to tell when it has handled everything the portal sent.
class PortalListener
{
public:
    // Runs after the members are built, so the spy is already connected when the bus is asked.
    // Create the listener after the apply_theme() under test, or the answer says nothing about the
    // theme's own subscription.
    PortalListener()
    {
        // The bus answers a question only after handling everything this connection sent
        // before it, the subscriptions (ours, and the theme's of an apply before) included.
        m_subscribed = QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // Whether the portal was up and both subscriptions are in force.
    bool subscribed() const { return m_subscribed; }

    // True once everything the portal sent so far has been handled: a last signal that the
    // theme ignores (another appearance setting) reaches this listener after the rest.
    bool handled_all_sent(FakePortal &portal)
    {
        // The marker travels as the same signal from the same sender, so it cannot overtake what
        // was sent before it. Only the last signal heard is looked at, so the wait means something
        // only while no earlier marker is last; the tests call this once per listener.
        portal.send_setting_changed({QLatin1String(APPEARANCE), QStringLiteral("contrast"), in_variant(0u)});
        return QTest::qWaitFor(
            [this] { return !m_heard.isEmpty() && m_heard.constLast().at(1).toString() == QLatin1String("contrast"); });
    }

private:
    PortalSignals m_signals;
    // Connecting the spy is what makes the interface subscribe on the bus. It needs m_signals, so
    // it must stay declared after it.
    QSignalSpy m_heard{&m_signals, &PortalSignals::SettingChanged};
    bool m_subscribed = false;
};

// A window with a field styled by the application sheet and the roadmap's header, which
// repaints on the theme broadcast.
class ThemedWindow
{
public:
    // The header and the field already exist here, made by their member initialisers as children
    // of the window; the layout only places them.
    ThemedWindow()
    {
        auto *layout = new QVBoxLayout(&m_window);
        m_header->setFixedHeight(40);
        layout->addWidget(m_header);
        layout->addWidget(m_field);
        m_window.resize(320, 120);
        m_window.show();
    }

    // False when the window has not appeared within Qt's default wait. Checked before the first
    // look(), so that a window which never showed fails the test here.
    bool exposed() { return QTest::qWaitForWindowExposed(&m_window); }

    // "light" or "dark" when the field, the header and the palette that painted widgets
    // look up all show that mode; otherwise what each shows.
    QString look()
    {
        // Splits the 0 to 255 lightness scale in the middle. The dark #191C20 has (32 + 25) / 2,
        // about 28, and counts as dark; the light #FAFCFF has (255 + 250) / 2, about 252, and
        // counts as light.
        const auto mode = [](const QColor &shown) { return shown.lightness() < 128 ? "dark" : "light"; };
        // grab() makes the widgets paint afresh, so the result does not depend on a pending
        // repaint. The field holds no text, so its centre is plain background; the header is
        // sampled near its top edge.
        const QImage field = m_field->grab().toImage();
        const QImage header = m_header->grab().toImage();
        const QString parts[] = {
            QLatin1String(mode(field.pixelColor(field.width() / 2, field.height() / 2))),
            QLatin1String(mode(header.pixelColor(header.width() / 2, 1))),
            QLatin1String(mode(theme::color(theme::colors_for(theme::resolve_is_dark()).surface))),
        };
        // One word comes back only when all three agree. A comparison with "dark" therefore keeps
        // failing, and QTRY_COMPARE keeps trying, while just a part has switched, and the failure
        // message names the part that lags.
        if (parts[0] == parts[1] && parts[1] == parts[2])
            return parts[0];
        return QStringLiteral("field %1, header %2, palette %3").arg(parts[0], parts[1], parts[2]);
    }

private:
    // Declared first because the other two take its address as parent. It owns them and deletes
    // them when it is destroyed, so they are not deleted by hand.
    QWidget m_window;
    GradientHeader *m_header = new GradientHeader(&m_window);
    QLineEdit *m_field = new QLineEdit(&m_window);
};

} // namespace

// QtTest runs the slots in the order they are declared, and a slot with a _data partner once per
// row. The preference tests come first because they need resolve_is_dark() to read the file, which
// it stops doing after the first apply_theme().
class TestTheme final : public QObject
{
    Q_OBJECT

private:
    // Replaces the whole file. The folder is made each time because a test may have removed it,
    // and the file is closed on return, so the theme reads complete content. A failed QVERIFY here
    // leaves only this helper, not the calling test.
    static void write_prefs_file(const QByteArray &content)
    {
        QDir().mkpath(prefs::config_dir());
        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static void remove_prefs_file() { QFile::remove(prefs::settings_path()); }

private Q_SLOTS:
    // Runs after each test and each data row, failed and skipped ones too, so no stored mode
    // reaches the next one. The applied theme is not reset: a test that depends on it applies its
    // own.
    void cleanup() { remove_prefs_file(); }

    void loadPreference_readsOnlyTheThreeExactValues_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty = no file at all
        QTest::addColumn<ThemeMode>("expected");
        QTest::newRow("missing file") << QByteArray() << ThemeMode::LIGHT;
        // The closing brace is missing, yet the word "dark" is there: a reader that merely
        // searched the text would answer DARK. The array in the next row sets the same trap with
        // valid JSON.
        QTest::newRow("bad json") << QByteArray("{\"theme\": \"dark\"") << ThemeMode::LIGHT;
        QTest::newRow("json array") << QByteArray("[\"dark\"]") << ThemeMode::LIGHT;
        QTest::newRow("no theme key") << QByteArray("{\"locale\": \"de\"}") << ThemeMode::LIGHT;
        QTest::newRow("wrong case") << QByteArray("{\"theme\": \"Dark\"}") << ThemeMode::LIGHT;
        QTest::newRow("number") << QByteArray("{\"theme\": 1}") << ThemeMode::LIGHT;
        QTest::newRow("unknown word") << QByteArray("{\"theme\": \"sepia\"}") << ThemeMode::LIGHT;
        QTest::newRow("light") << QByteArray("{\"theme\": \"light\"}") << ThemeMode::LIGHT;
        QTest::newRow("dark") << QByteArray("{\"theme\": \"dark\"}") << ThemeMode::DARK;
        QTest::newRow("system") << QByteArray("{\"theme\": \"system\"}") << ThemeMode::SYSTEM;
    }

    void loadPreference_readsOnlyTheThreeExactValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(ThemeMode, expected);
        // The row with empty content writes nothing, and cleanup() has removed the file of the row
        // before, so the file is really missing.
        if (!content.isEmpty())
            write_prefs_file(content);
        QCOMPARE(theme::load_theme_preference(), expected);
        QCOMPARE(theme::resolve_is_dark(), expected == ThemeMode::DARK);
    }

    void savePreference_keepsOtherKeysAndIndentsByTwo()
    {
        // Starts without a "theme" key, so saving has to add one while carrying over two keys the
        // theme knows nothing about.
        write_prefs_file(R"({"locale": "de", "last_update_check": "2026-01-02T03:04:05"})");
        theme::save_theme_preference(ThemeMode::DARK);

        QFile file(prefs::settings_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        const QJsonObject object = QJsonDocument::fromJson(written).object();
        QCOMPARE(object.value("theme").toString(), QStringLiteral("dark"));
        QCOMPARE(object.value("locale").toString(), QStringLiteral("de"));
        QCOMPARE(object.value("last_update_check").toString(), QStringLiteral("2026-01-02T03:04:05"));
        // The key must stand after exactly two spaces. The next check rules out the four spaces
        // that QJsonDocument's own indented output would give; the object is flat, so no deeper
        // level could need them.
        QVERIFY2(written.contains("\n  \"theme\": \"dark\""), written.constData());
        QVERIFY(!written.contains("\n    \""));
        QCOMPARE(theme::load_theme_preference(), ThemeMode::DARK);
    }

    void savePreference_createsTheMissingFolder()
    {
        // Takes the folder away and not just the file, so the save succeeds only if it creates the
        // folder itself. Reading the mode back proves that it was written.
        QDir(prefs::config_dir()).removeRecursively();
        theme::save_theme_preference(ThemeMode::SYSTEM);
        QCOMPARE(theme::load_theme_preference(), ThemeMode::SYSTEM);
    }

    void palettes_haveTheSame33KeysAndTheDocumentedValues()
    {
        const theme::Palette &light = theme::colors_for(false);
        const theme::Palette &dark = theme::colors_for(true);
        QCOMPARE(theme::palette_keys().size(), 33);
        const auto &fields = theme::palette_fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const theme::PaletteField &field = fields[i];
            // The key list and the field table must keep the same order, entry by entry.
            QCOMPARE(QLatin1String(field.key), theme::palette_keys().at(int(i)));
            for (std::size_t j = 0; j < i; ++j)
                QVERIFY2(fields[j].color != field.color, field.key); // no colour listed twice
            QVERIFY2(theme::color(light.*field.color).isValid(), field.key);
            QVERIFY2(theme::color(dark.*field.color).isValid(), field.key);
        }
        // Together with the check for duplicates this proves the table complete: 33 different
        // QString members are listed and the struct has room for no more. A 34th member left out
        // of the table would make the size 34 strings and fail here.
        QCOMPARE(sizeof(theme::Palette), 33 * sizeof(QString)); // every member is listed
        QCOMPARE(light.header_gradient_bottom, QString::fromLatin1(theme::SURFACE));
        QCOMPARE(light.header_gradient_bottom, QStringLiteral("#FAFCFF"));
        QCOMPARE(dark.surface_container_low, QStringLiteral("#191C20"));
        QCOMPARE(dark.primary_hover, QStringLiteral("#B8CCFF"));
        QCOMPARE(light.disabled_fg, QStringLiteral("rgba(25, 28, 32, 97)"));
        QCOMPARE(dark.primary_container_pressed, QStringLiteral("#3355E0"));
    }

    void color_readsBothNotationsKeepingAlpha()
    {
        QCOMPARE(theme::color("#4F72FF"), QColor(0x4F, 0x72, 0xFF));
        // The fourth number is an alpha from 0 to 255, not a percentage: 97 stays 97. The next
        // line does without spaces after the commas, and the last one has too few numbers and must
        // give an invalid colour.
        QCOMPARE(theme::color("rgba(226, 226, 233, 97)"), QColor(226, 226, 233, 97));
        QCOMPARE(theme::color("rgba(0,0,0,0)").alpha(), 0);
        QVERIFY(!theme::color("rgba(1, 2)").isValid());
    }

    void styleSheets_differOnlyInColoursAndIcons()
    {
        const QString light = theme::GLOBAL_QSS();
        const QString dark = theme::DARK_GLOBAL_QSS();
        // Equal numbers of opening braces stand for equal numbers of rules; a rule added to one
        // sheet alone would fail here. The lines below then sample single colours and icons of
        // each mode.
        QCOMPARE(light.count(QLatin1Char('{')), dark.count(QLatin1Char('{')));
        QVERIFY(light.contains("AppleStepper[focused=\"true\"] { border: 2px solid #4F72FF; }"));
        QVERIFY(dark.contains("AppleStepper QPushButton:disabled { color: rgba(226, 226, 233, 61); }"));
        QVERIFY(light.contains(QStringLiteral("image: url(%1)").arg(resources::icon_path("chevron-up.svg"))));
        QVERIFY(dark.contains(QStringLiteral("image: url(%1)").arg(resources::icon_path("chevron-up-dark.svg"))));
        // The text checks above would also pass for an icon name without a file behind it, so each
        // file is looked up.
        for (const char *icon : {theme::CHECK_ICON, theme::CHEVRON_UP_ICON, theme::CHEVRON_DOWN_ICON,
                                 theme::CHEVRON_UP_ICON_DARK, theme::CHEVRON_DOWN_ICON_DARK})
            QVERIFY2(QFile::exists(resources::icon_path(icon)), icon);
    }

    void applyTheme_setsSheetAndFontAndEmitsOnEveryCall()
    {
        QSignalSpy spy(theme::theme_changed(), &theme::ThemeChanged::changed);
        theme::apply_theme(*qApp, ThemeMode::DARK);
        // Applying the mode already in force must announce itself again, so the count is 2 and not
        // 1.
        theme::apply_theme(*qApp, ThemeMode::DARK);
        QCOMPARE(spy.count(), 2);
        // The second emission's first argument: whether the applied theme is dark.
        QCOMPARE(spy.at(1).at(0).toBool(), true);
        QCOMPARE(qApp->styleSheet(), theme::app_style_sheet(true));
        QCOMPARE(QApplication::font().family(), theme::ui_font_family());
        QVERIFY(QFontDatabase::hasFamily(theme::ui_font_family())); // an installed family, no alias
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("font-family: \"%1\";").arg(theme::ui_font_family())));
        QCOMPARE(QApplication::font().pixelSize(), 14);

        write_prefs_file(R"({"theme": "light"})");
        theme::apply_theme(*qApp); // no mode: the stored one
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).toBool(), false);
        QCOMPARE(qApp->styleSheet(), theme::app_style_sheet(false));
    }

    // Painted widgets ask for the mode on every paint: after an apply it comes from memory,
    // not from the preferences file, and follows the file only at the next apply.
    void resolvedMode_isTheAppliedOne_untilTheNextApply()
    {
        theme::apply_theme(*qApp, ThemeMode::DARK);
        write_prefs_file(R"({"theme": "light"})");
        QVERIFY(theme::resolve_is_dark());
        // A missing file reads as light, so an answer that is still dark can only come from the
        // applied mode.
        remove_prefs_file();
        QVERIFY(theme::resolve_is_dark());
        write_prefs_file(R"({"theme": "light"})");
        theme::apply_theme(*qApp);
        QVERIFY(!theme::resolve_is_dark());
        QVERIFY(theme::resolve_is_dark(ThemeMode::DARK)); // a mode given is that mode
    }

    void hoveredCheckedBox_showsPrimaryHoverOfTheMode_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QColor>("expected");
        // The same value the palette test expects for the dark primary_hover, here checked as
        // painted.
        QTest::newRow("dark") << ThemeMode::DARK << QColor(0xB8, 0xCC, 0xFF);
        QTest::newRow("light") << ThemeMode::LIGHT << QColor(0x3A, 0x5C, 0xE8);
    }

    void hoveredCheckedBox_showsPrimaryHoverOfTheMode()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QColor, expected);
        theme::apply_theme(*qApp, mode);
        QCheckBox box(QStringLiteral("Remind me"));
        box.setChecked(true);
        box.resize(box.sizeHint());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        const QPoint inside(4, box.height() / 2);
        // No real pointer is over the box, so both the attribute and the event are supplied by
        // hand. The event enters from (-1, -1), a point outside the box.
        box.setAttribute(Qt::WA_UnderMouse, true);
        QHoverEvent enter(QEvent::HoverEnter, QPointF(inside), QPointF(inside), QPointF(-1, -1));
        QApplication::sendEvent(&box, &enter);

        const QImage image = box.grab().toImage();
        // The indicator's border (2 px) is drawn in the hover colour too; its left edge
        // holds no part of the white tick.
        QCOMPARE(image.pixelColor(1, box.height() / 2).rgb(), expected.rgb());
        // The theme is application-wide, so the light one is put back for the tests that follow.
        theme::apply_theme(*qApp, ThemeMode::LIGHT);
    }

    void systemMode_withoutPortal_isLight()
    {
        QSignalSpy spy(theme::theme_changed(), &theme::ThemeChanged::changed);
        // With nobody answering for the portal, the desktop counts as not preferring dark. This
        // needs a session without a running portal.
        QVERIFY(!theme::os_prefers_dark());
        QVERIFY(!theme::resolve_is_dark(ThemeMode::SYSTEM));
        theme::apply_theme(*qApp, ThemeMode::SYSTEM);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
    }

    void systemMode_followsThePortalColourScheme_data()
    {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefers dark") << 1u << true;
        QTest::newRow("prefers light") << 2u << false;
        QTest::newRow("no preference") << 0u << false;
    }

    void systemMode_followsThePortalColourScheme()
    {
        QFETCH(uint, scheme);
        QFETCH(bool, dark);
        // The portal must be up before apply_theme(), which asks it for the scheme. Without a
        // session bus the test is skipped, not failed.
        FakePortal portal(scheme);
        if (!portal.start())
            QSKIP("no session bus to host the stand-in portal");
        QSignalSpy spy(theme::theme_changed(), &theme::ThemeChanged::changed);
        write_prefs_file(R"({"theme": "system"})");
        theme::apply_theme(*qApp);
        // Exactly one announcement: reading the scheme during the apply must not cause a second
        // one.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), dark);
        QCOMPARE(qApp->styleSheet(), theme::app_style_sheet(dark));
    }

    void systemMode_followsTheDesktopWhileRunning()
    {
        FakePortal portal(2);
        if (!portal.start())
            QSKIP("no session bus to host the stand-in portal");
        write_prefs_file(R"({"theme": "system"})");
        theme::apply_theme(*qApp);
        PortalListener listener;
        QVERIFY(listener.subscribed());
        ThemedWindow window;
        QVERIFY(window.exposed());
        QCOMPARE(window.look(), QStringLiteral("light"));
        // Taken after the apply has done its reading, so any later increase would mean that the
        // theme asked again.
        const int reads = portal.color_scheme_reads();
        QSignalSpy changed(theme::theme_changed(), &theme::ThemeChanged::changed);
        portal.set_color_scheme(1);
        QTRY_COMPARE(window.look(), QStringLiteral("dark"));
        QCOMPARE(qApp->styleSheet(), theme::app_style_sheet(true));
        QCOMPARE(changed.count(), 1);

        portal.set_color_scheme(0); // no preference: light
        QTRY_COMPARE(window.look(), QStringLiteral("light"));
        QCOMPARE(changed.count(), 2);

        // Announcing what is shown already restyles nothing; the announcement carries the
        // answer, so the portal is never asked again.
        portal.set_color_scheme(2);
        // Nothing visible changes when 2 follows 0, as both mean light, so there is no new look to
        // wait for. Waiting for the marker makes sure the announcement has been handled before the
        // counts are compared.
        QVERIFY(listener.handled_all_sent(portal));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(portal.color_scheme_reads(), reads);
    }

    void explicitMode_ignoresTheDesktopUntilSystemIsChosen_data()
    {
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<uint>("desktop_opposite"); // the colour scheme of the other look
        QTest::addColumn<uint>("desktop_same");
        // Scheme 1 is dark and 2 is light, so for a chosen "light" the opposite is 1 and the same
        // is 2; the "dark" row swaps them.
        QTest::newRow("light") << QByteArray(R"({"theme": "light"})") << QStringLiteral("light") << 1u << 2u;
        QTest::newRow("dark") << QByteArray(R"({"theme": "dark"})") << QStringLiteral("dark") << 2u << 1u;
    }

    void explicitMode_ignoresTheDesktopUntilSystemIsChosen()
    {
        QFETCH(QByteArray, prefs);
        QFETCH(QString, chosen);
        QFETCH(uint, desktop_opposite);
        QFETCH(uint, desktop_same);
        // The desktop starts in agreement with the chosen mode, so the switch to the opposite is a
        // real change that the theme has to ignore.
        FakePortal portal(desktop_same);
        if (!portal.start())
            QSKIP("no session bus to host the stand-in portal");
        write_prefs_file(prefs);
        theme::apply_theme(*qApp);
        PortalListener listener;
        QVERIFY(listener.subscribed());
        ThemedWindow window;
        QVERIFY(window.exposed());
        QSignalSpy changed(theme::theme_changed(), &theme::ThemeChanged::changed);

        portal.set_color_scheme(desktop_opposite);
        QVERIFY(listener.handled_all_sent(portal));
        QCOMPARE(window.look(), chosen);
        QCOMPARE(changed.count(), 0);

        // Picking "System" in Settings then shows what the desktop shows now, and follows it.
        theme::save_theme_preference(ThemeMode::SYSTEM);
        theme::apply_theme(*qApp, ThemeMode::SYSTEM);
        // In the "light" row the desktop is at 1 by now, so the window turns dark. Setting the
        // scheme to 2 afterwards must bring light back, which shows that following has begun.
        QVERIFY(window.look() != chosen);
        portal.set_color_scheme(desktop_same);
        QTRY_COMPARE(window.look(), chosen);
    }

    void malformedSettingChanged_changesNothing_data()
    {
        QTest::addColumn<QVariantList>("arguments");
        const QString appearance = QLatin1String(APPEARANCE);
        const QString scheme = QLatin1String(COLOR_SCHEME);
        // The window starts light and the values here would mean dark if read loosely: the text
        // "1", the boolean true, a bare 1. A theme that converted them would visibly switch. The
        // last two rows carry a well-formed 1 under a wrong key or namespace.
        QTest::newRow("string value") << QVariantList{appearance, scheme, in_variant(QStringLiteral("1"))};
        QTest::newRow("boolean value") << QVariantList{appearance, scheme, in_variant(true)};
        QTest::newRow("value not in a variant") << QVariantList{appearance, scheme, QVariant(1u)};
        QTest::newRow("no value") << QVariantList{appearance, scheme};
        QTest::newRow("other key") << QVariantList{appearance, QStringLiteral("accent-color"), in_variant(1u)};
        QTest::newRow("other namespace") << QVariantList{QStringLiteral("org.gnome.desktop.interface"), scheme,
                                                         in_variant(1u)};
    }

    void malformedSettingChanged_changesNothing()
    {
        QFETCH(QVariantList, arguments);
        FakePortal portal(2);
        if (!portal.start())
            QSKIP("no session bus to host the stand-in portal");
        write_prefs_file(R"({"theme": "system"})");
        theme::apply_theme(*qApp);
        PortalListener listener;
        QVERIFY(listener.subscribed());
        ThemedWindow window;
        QVERIFY(window.exposed());
        // Made after the apply, so that the apply's own announcement is not counted.
        QSignalSpy changed(theme::theme_changed(), &theme::ThemeChanged::changed);

        portal.send_setting_changed(arguments);
        // Some of these signals do not fit the listener's signature, so the wait relies on the
        // well-formed marker sent after them and not on hearing the malformed one.
        QVERIFY(listener.handled_all_sent(portal));
        QCOMPARE(window.look(), QStringLiteral("light"));
        QCOMPARE(changed.count(), 0);

        // Still listening: the next real switch shows.
        portal.set_color_scheme(1);
        QTRY_COMPARE(window.look(), QStringLiteral("dark"));
        QCOMPARE(changed.count(), 1);
    }
};

// The main() made here isolates HOME before the application exists, which matters because the
// tests overwrite and delete the settings. The .moc include after it supplies the meta-object code
// of the Q_OBJECT classes defined in this source, without which they would not link.
TW_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
