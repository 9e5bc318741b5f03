// A step's notes as the learner reads them: Markdown in the detail dialog and beside the
// edit field, links that open only in the browser and only for web and mail addresses,
// nothing fetched or read for an image, and the card's count of sub-steps done.
#include "testsupport.h"

#include "dialogs/edit_item_dialog.h"
#include "dialogs/item_detail_dialog.h"
#include "locale_service.h"
#include "theme/theme.h"
#include "views/item_card.h"
#include "widgets/labels.h"
#include "widgets/markdown_view.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

RoadmapItem item_with_notes(const QString &notes)
{
    RoadmapItem item;
    item.id = 7;
    item.topic_id = 1;
    item.title = QStringLiteral("Binary search");
    item.body = notes;
    item.estimated_minutes = 30;
    return item;
}

// The middle of the first occurrence of `text` in the view, in its viewport.
std::optional<QPoint> point_of(MarkdownView *view, const QString &text)
{
    const QTextCursor found = view->document()->find(text);
    if (found.isNull())
        return std::nullopt;
    QTextCursor at(view->document());
    at.setPosition(found.selectionStart() + int(text.size() / 2));
    return view->cursorRect(at).center();
}

// Clicks there, as a person would.
bool click_text(MarkdownView *view, const QString &text)
{
    const std::optional<QPoint> point = point_of(view, text);
    if (point)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, *point);
    return point.has_value();
}

// Whether a document's resource is the 40×40 picture the test wrote (or any bytes).
bool holds_the_picture(const QVariant &resource)
{
    if (resource.userType() == QMetaType::QByteArray)
        return !resource.toByteArray().isEmpty();
    if (resource.userType() == QMetaType::QImage)
        return resource.value<QImage>().size() == QSize(40, 40);
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().size() == QSize(40, 40);
    return false;
}

// Every scheme a link could name lands here instead of the desktop's browser.
const QStringList CAUGHT_SCHEMES{QStringLiteral("http"), QStringLiteral("https"),       QStringLiteral("mailto"),
                                 QStringLiteral("file"), QStringLiteral("ftp"),         QStringLiteral("javascript"),
                                 QStringLiteral("data"), QStringLiteral("trailwright"), QString()};

} // namespace

// Catches what would go to the browser (QDesktopServices' URL handlers).
class CaughtBrowser final : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class TestItemNotes final : public QObject
{
    Q_OBJECT

    CaughtBrowser m_browser;

private Q_SLOTS:
    void init()
    {
        locale_service::set_locale(QStringLiteral("en"));
        m_browser.opened.clear();
        for (const QString &scheme : CAUGHT_SCHEMES)
            QDesktopServices::setUrlHandler(scheme, &m_browser, "open");
    }

    void cleanup()
    {
        for (const QString &scheme : CAUGHT_SCHEMES)
            QDesktopServices::unsetUrlHandler(scheme);
        locale_service::set_locale(QStringLiteral("en"));
    }

    void linkClick_opensOnlyWebAndMailAddresses_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << QStringLiteral("https://example.org/guide?x=1#part") << true;
        QTest::newRow("http") << QStringLiteral("http://example.org/") << true;
        QTest::newRow("mail") << QStringLiteral("mailto:tutor@example.org") << true;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://example.org/") << true;
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.org/file") << false;
        QTest::newRow("relative path") << QStringLiteral("../notes/chapter.md") << false;
        QTest::newRow("own scheme") << QStringLiteral("trailwright://import") << false;
        QTest::newRow("web without a host") << QStringLiteral("http:///etc/passwd") << false;
    }

    void linkClick_opensOnlyWebAndMailAddresses()
    {
        QFETCH(QString, target);
        QFETCH(bool, opens);
        ItemDetailDialog dialog(
            item_with_notes(QStringLiteral("- [ ] First\n\nRead [the guide](%1) before the quiz.").arg(target)),
            std::nullopt, std::nullopt);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        MarkdownView *view = dialog.notes_view();
        QVERIFY(view->isVisible());
        // The link reads as its text, not as Markdown.
        QCOMPARE(view->toPlainText(), QStringLiteral("Read the guide before the quiz."));
        // Pointed at, a link tells where it leads, followed or not.
        const std::optional<QPoint> link = point_of(view, QStringLiteral("the guide"));
        QVERIFY(link);
        QTest::mouseMove(view->viewport(), *point_of(view, QStringLiteral("quiz")));
        QTest::mouseMove(view->viewport(), *link);
        QTRY_COMPARE(view->toolTip(), plain_tool_tip(QUrl(target).toDisplayString()));
        QVERIFY(click_text(view, QStringLiteral("the guide")));
        QCoreApplication::processEvents();
        if (opens)
            QCOMPARE(m_browser.opened, QList<QUrl>{QUrl(target)});
        else
            QVERIFY2(m_browser.opened.isEmpty(), qPrintable(m_browser.opened.value(0).toString()));
        // A click on plain text opens nothing.
        m_browser.opened.clear();
        QVERIFY(click_text(view, QStringLiteral("quiz")));
        QCoreApplication::processEvents();
        QVERIFY(m_browser.opened.isEmpty());
    }

    // Notes copied from the web are full of badges; showing them must not tell a server
    // the learner opened the step, nor read a file the notes name.
    void images_areNeitherFetchedNorReadFromDisk()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                socket->deleteLater();
            }
        });
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        // A read of the file would move its access time on (the system updates it when it
        // is older than the last change).
        const QDateTime long_ago = QDateTime::currentDateTimeUtc().addYears(-3);
        {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(long_ago, QFileDevice::FileAccessTime));
        }
        QCOMPARE(QFileInfo(picture).lastRead().toSecsSinceEpoch(), long_ago.toSecsSinceEpoch());
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
        const QString notes = QStringLiteral("Badges: ![build](%1/badge.svg) <img src=\"%1/logo.png\">\n\n"
                                             "![local](%2) ![as a file URL](%3)\n\n"
                                             "<link rel=\"stylesheet\" href=\"%1/style.css\">")
                                  .arg(base, picture, QUrl::fromLocalFile(picture).toString());

        ItemDetailDialog dialog(item_with_notes(notes), std::nullopt, std::nullopt);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        EditItemDialog edit(item_with_notes(notes));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QTRY_VERIFY(edit.notes_preview()->toPlainText().startsWith(QStringLiteral("Badges:")));
        for (MarkdownView *view : {dialog.notes_view(), edit.notes_preview()}) {
            view->grab(); // painted, as on screen
            QTextDocument *document = view->document();
            for (const QUrl &url : {QUrl(base + QStringLiteral("/badge.svg")), QUrl(base + QStringLiteral("/logo.png")),
                                    QUrl::fromLocalFile(picture), QUrl(picture)})
                QVERIFY2(!holds_the_picture(document->resource(QTextDocument::ImageResource, url)),
                         qPrintable(url.toString()));
        }
        QCOMPARE(QFileInfo(picture).lastRead().toSecsSinceEpoch(), long_ago.toSecsSinceEpoch());
        // Anything sent would have connected by now: the server is in this thread's loop.
        QTest::qWait(200);
        QCOMPARE(connections, 0);
    }

    void substepsAndLinks_readAsTextInTheThemesColours()
    {
        theme::apply_theme(*qApp, theme::ThemeMode::DARK);
        const QString long_title = QStringLiteral("Work through every exercise of the chapter ").repeated(8);
        ItemDetailDialog dialog(item_with_notes(QStringLiteral("- [ ] Read **chapter 2** of [the book](https://x.y) "
                                                               "![cover](https://x.y/c.png)\n- [x] %1\n\n"
                                                               "See [the errata](https://x.y/errata).")
                                                    .arg(long_title)),
                                std::nullopt, std::nullopt);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QList<QLabel *> labels = dialog.substep_labels();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->text(), QStringLiteral("Read chapter 2 of the book"));
        QCOMPARE(dialog.substep_boxes()[0]->accessibleName(), labels[0]->text());
        QVERIFY(dialog.substep_boxes()[1]->isChecked());
        // A long title wraps inside the notes' area instead of widening it.
        QCOMPARE(labels[1]->text(), long_title.simplified());
        QVERIFY(labels[1]->height() > 2 * labels[0]->height());
        const QWidget *row = labels[1]->parentWidget();
        QVERIFY(row->mapTo(dialog.reading_area(), QPoint(row->width(), 0)).x() <= dialog.reading_area()->width());

        // Links take the theme's primary colour, not Qt's fixed blue on a dark card.
        const QTextCursor link = dialog.notes_view()->document()->find(QStringLiteral("errata"));
        QVERIFY(!link.isNull());
        QCOMPARE(link.charFormat().foreground().color(), theme::color(theme::colors_for(true).primary));
        theme::apply_theme(*qApp, theme::ThemeMode::LIGHT);
    }

    void editField_rendersItsNotesBesideIt()
    {
        EditItemDialog dialog(item_with_notes(QStringLiteral("**Bold** and `code`")));
        dialog.show();
        MarkdownView *preview = dialog.notes_preview();
        QTRY_COMPARE(preview->toPlainText(), QStringLiteral("Bold and code"));
        QPlainTextEdit *field = dialog.notes_field();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("- [x] One"));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, QStringLiteral("- [ ] Two"));
        QTRY_COMPARE(preview->toPlainText(), QStringLiteral("One\nTwo"));
        // The field keeps what was typed: editing stays plain text.
        QCOMPARE(field->toPlainText(), QStringLiteral("- [x] One\n- [ ] Two"));
        QCOMPARE(preview->document()->firstBlock().blockFormat().marker(), QTextBlockFormat::MarkerType::Checked);
    }

    void card_countsSubStepsInTheLanguagesDigits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shown"); // empty: no count
        const QString three = QStringLiteral("- [x] a\n- [ ] b\n- [X] c\n\nMore.");
        QTest::newRow("two of three") << QStringLiteral("en") << three << QStringLiteral("2/3");
        QTest::newRow("arabic digits") << QStringLiteral("ar") << three << QStringLiteral("٢/٣");
        QTest::newRow("plain list") << QStringLiteral("en") << QStringLiteral("- a\n- b") << QString();
        QTest::newRow("task list later in the notes")
            << QStringLiteral("en") << QStringLiteral("Intro\n\n- [ ] a") << QString();
    }

    void card_countsSubStepsInTheLanguagesDigits()
    {
        QFETCH(QString, language);
        QFETCH(QString, notes);
        QFETCH(QString, shown);
        locale_service::set_locale(language);
        ItemCard card(item_with_notes(notes));
        QLabel *chip = card.substeps_chip();
        QCOMPARE(!chip->isHidden(), !shown.isEmpty());
        if (!shown.isEmpty()) {
            QCOMPARE(chip->text(), shown);
            QVERIFY(chip->accessibleName().contains(shown.right(1)));
        }
    }
};

TW_TEST_MAIN(TestItemNotes)
#include "tst_item_notes.moc"
