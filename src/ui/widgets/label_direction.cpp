/*
 * An event filter on the application passes each label to align_for_direction() when it is
 * polished or its direction changes. The label's own alignment is kept in a dynamic property while
 * the right-to-left one replaces it. The presence of that property also marks the label as
 * overridden, so repeated calls do no harm.
 */
#include "widgets/label_direction.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace label_direction {

namespace {

// The alignment a label was given, kept while it is overridden for right-to-left.
constexpr char ORIGINAL_ALIGNMENT[] = "tw_start_alignment";

bool starts_at_leading_edge(Qt::Alignment alignment)
{
    // The mask also keeps the AlignAbsolute bit, so a label fixed to the absolute left doesn't
    // count as start-aligned.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    return horizontal == Qt::AlignLeft || horizontal == Qt::AlignLeading;
}

class LabelDirectionFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::LayoutDirectionChange) {
            if (auto *label = qobject_cast<QLabel *>(watched))
                align_for_direction(label);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void align_for_direction(QLabel *label)
{
    const QVariant kept = label->property(ORIGINAL_ALIGNMENT);
    if (label->layoutDirection() == Qt::RightToLeft) {
        // On a repeated call the label already carries the override, which must not be stored as
        // its original.
        if (!kept.isValid()) {
            if (!starts_at_leading_edge(label->alignment()))
                return;
            label->setProperty(ORIGINAL_ALIGNMENT, int(label->alignment()));
        }
        const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
        // Without AlignAbsolute, Qt would mirror AlignRight to the left in a right-to-left label.
        label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | vertical);
    } else if (kept.isValid()) {
        label->setAlignment(Qt::Alignment(kept.toInt()));
        // An invalid QVariant removes the dynamic property.
        label->setProperty(ORIGINAL_ALIGNMENT, QVariant());
    }
}

void follow_text_direction(QLabel *label)
{
    const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
    // Forget the kept alignment first, or the next step could bring back an old one over the
    // leading alignment set here.
    label->setProperty(ORIGINAL_ALIGNMENT, QVariant());
    label->setAlignment(Qt::AlignLeading | (vertical ? vertical : Qt::AlignTop));
    label->setLayoutDirection(label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Called directly because setLayoutDirection() sends no change event when the direction stays
    // the same.
    align_for_direction(label);
}

void follow_layout_direction(QApplication &application)
{
    application.installEventFilter(new LabelDirectionFilter(&application));
}

} // namespace label_direction
