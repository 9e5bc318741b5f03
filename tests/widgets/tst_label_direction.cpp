// Start-aligned labels follow a right-to-left window even when their text is English.
#include "testsupport.h"

#include "widgets/label_direction.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

class TestLabelDirection final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Installed once on the application; both tests rely on it.
    void initTestCase() { label_direction::follow_layout_direction(*qApp); }

    // The direction is application-wide, so a test that ends right-to-left would otherwise pass it
    // on to the next.
    void cleanup() { QApplication::setLayoutDirection(Qt::LeftToRight); }

    void startAlignedLabels_turnRight_andBack_othersAreLeftAlone()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *name = new QLabel(QStringLiteral("Data Structures & Algorithms"));
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *centred = new QLabel(QStringLiteral("0%"));
        centred->setAlignment(Qt::AlignCenter);
        layout->addWidget(name);
        layout->addWidget(centred);
        window.show();

        QApplication::setLayoutDirection(Qt::RightToLeft);
        // AlignAbsolute is what holds the label on the right. Without it Qt mirrors left and right
        // by direction, and for a QLabel showing text that is the direction of the text, here
        // left-to-right.
        QCOMPARE(name->alignment(), Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(centred->alignment(), Qt::Alignment(Qt::AlignCenter));

        QApplication::setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(name->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(centred->alignment(), Qt::Alignment(Qt::AlignCenter));
    }

    void aLabelBuiltWhileRightToLeft_isAlignedWhenShown()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // The direction doesn't change while this label exists, so showing it has to correct the
        // alignment; construction alone leaves the default.
        QLabel title(QStringLiteral("Stacks"));
        QCOMPARE(title.alignment(), Qt::AlignLeft | Qt::AlignVCenter); // the default
        title.show();
        QCOMPARE(title.alignment(), Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    }
};

TW_TEST_MAIN(TestLabelDirection)
#include "tst_label_direction.moc"
