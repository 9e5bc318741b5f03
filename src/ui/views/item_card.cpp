#include "views/item_card.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/form_styles.h"
#include "widgets/toggles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

constexpr char COLLAPSED_GLYPH[] = "▸";
constexpr char EXPANDED_GLYPH[] = "▾";

QPushButton *small_button(const char *glyph, const char *object_name, int size, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromUtf8(glyph), parent);
    button->setObjectName(QLatin1String(object_name));
    button->setFixedSize(size, size);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel *plain_label(const QString &text, const char *object_name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

void set_font(QLabel *label, int px, QFont::Weight weight)
{
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    label->setFont(f);
}

} // namespace

ItemCard::ItemCard(const RoadmapItem &item, bool is_first, bool is_last, const std::optional<ComprehensionTask> &task,
                   QWidget *parent)
    : QFrame(parent), m_item_id(item.id.value_or(-1)), m_is_first(is_first), m_is_last(is_last), m_task(task),
      m_minutes(item.estimated_minutes), m_colors(theme::colors_for(theme::resolve_is_dark()))
{
    setObjectName(QStringLiteral("ItemCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 12, 16);
    layout->setSpacing(14);

    m_check = new AppleCheckCircle(item.is_done, this);
    layout->addWidget(m_check, 0, Qt::AlignTop);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(4);
    m_title = plain_label(item.title, "ItemCardTitle", this);
    m_title->setWordWrap(true);
    set_font(m_title, theme::TS_TITLE_MEDIUM, QFont::DemiBold);
    content->addWidget(m_title);

    if (m_task) {
        auto *task_row = new QHBoxLayout;
        task_row->setContentsMargins(0, 2, 0, 0);
        task_row->setSpacing(4);
        m_task_toggle = small_button(COLLAPSED_GLYPH, "TaskToggle", 20, this);
        m_task_label = plain_label(QString(), "TaskSectionLabel", this);
        set_font(m_task_label, theme::TS_LABEL_MEDIUM, QFont::Medium);
        task_row->addWidget(m_task_toggle);
        task_row->addWidget(m_task_label);
        task_row->addStretch();
        content->addLayout(task_row);

        m_task_body = plain_label(m_task->body, "TaskBody", this);
        m_task_body->setWordWrap(true);
        m_task_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_task_body->setCursor(Qt::IBeamCursor);
        m_task_body->hide();
        content->addWidget(m_task_body);
        connect(m_task_toggle, &QPushButton::clicked, this, &ItemCard::on_task_toggle_clicked);
    }
    // The chips and buttons on the right are taller than a lone title: the title stays on
    // the check circle's line and the spare height goes below it.
    content->addStretch();
    layout->addLayout(content, 1);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(6);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_time_chip = plain_label(QString(), "TimeChip", this);
    m_status_chip = plain_label(QString(), "StatusChipLabel", this);
    set_font(m_time_chip, theme::TS_LABEL_MEDIUM, QFont::Medium);
    set_font(m_status_chip, theme::TS_LABEL_MEDIUM, QFont::Medium);
    chips->addWidget(m_time_chip);
    chips->addWidget(m_status_chip);
    right->addLayout(chips);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(2);
    actions->addStretch();
    m_up = small_button("↑", "ReorderUp", 24, this);
    m_down = small_button("↓", "ReorderDown", 24, this);
    m_kebab = small_button("⋮", "KebabButton", 24, this);
    actions->addWidget(m_up);
    actions->addWidget(m_down);
    actions->addWidget(m_kebab);
    right->addLayout(actions);
    right->addStretch();
    layout->addLayout(right);
    layout->setAlignment(right, Qt::AlignTop | Qt::AlignRight);

    set_position(is_first, is_last);

    connect(m_check, &AppleCheckCircle::toggled, this, &ItemCard::on_check_toggled);
    connect(m_up, &QPushButton::clicked, this, [this] { Q_EMIT move_up_requested(m_item_id); });
    connect(m_down, &QPushButton::clicked, this, [this] { Q_EMIT move_down_requested(m_item_id); });
    connect(m_kebab, &QPushButton::clicked, this, &ItemCard::show_menu);

    retranslate();
    restyle();
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, [this](bool dark) { restyle(dark); });
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

ItemCard::~ItemCard() = default;

bool ItemCard::is_done() const
{
    return m_check->isChecked();
}

void ItemCard::set_done(bool done)
{
    {
        const QSignalBlocker block(m_check);
        m_check->setChecked(done, false);
    }
    apply_state_style();
}

void ItemCard::set_position(bool is_first, bool is_last)
{
    m_is_first = is_first;
    m_is_last = is_last;
    m_up->setEnabled(!is_first);
    m_down->setEnabled(!is_last);
}

void ItemCard::retranslate()
{
    // The catalogue's suffix carries its own spacing (" min"); whole minutes, never hours.
    m_time_chip->setText(QStringLiteral("⏱ ") + QString::number(m_minutes) +
                         ls::tr(strings::DIALOG_ADD_ITEM_TIME_SUFFIX));
    if (m_task_label)
        m_task_label->setText(ls::tr(strings::ITEM_CARD_TASK_LABEL));
    m_status_chip->setText(ls::tr(is_done() ? strings::FILTER_DONE : strings::FILTER_TODO));
}

void ItemCard::restyle(std::optional<bool> is_dark)
{
    m_colors = theme::colors_for(is_dark.value_or(theme::resolve_is_dark()));
    apply_state_style();
}

void ItemCard::apply_state_style()
{
    const theme::Palette &c = m_colors;
    const bool done = is_done();

    QString s;
    s += QStringLiteral("QFrame#ItemCard { background-color: %1; border: 1px solid %2; border-radius: %3; }\n")
             .arg(done ? c.surface_container : c.surface, c.outline_variant, QLatin1String(theme::SHAPE_MEDIUM));
    s += QStringLiteral("QFrame#ItemCard:hover { background-color: %1; border-color: %2; }\n")
             .arg(c.surface_container_low, c.on_surface_variant);
    s += QStringLiteral("QLabel#ItemCardTitle { color: %1; text-decoration: %2; background: transparent; "
                        "font-size: %3px; font-weight: 600; }\n")
             .arg(done ? c.on_surface_variant : c.on_surface,
                  done ? QStringLiteral("line-through") : QStringLiteral("none"))
             .arg(theme::TS_TITLE_MEDIUM);
    const QString chip_font = QStringLiteral("font-size: %1px; font-weight: 500;").arg(theme::TS_LABEL_MEDIUM);
    if (done) {
        s += QStringLiteral("QLabel#StatusChipLabel { background-color: %1; color: %2; border: none; "
                            "border-radius: 8px; padding: 4px 10px; %3 }\n")
                 .arg(c.tertiary_container, c.on_tertiary_container, chip_font);
    } else {
        s += QStringLiteral("QLabel#StatusChipLabel { background-color: transparent; color: %1; "
                            "border: 1px solid %2; border-radius: 8px; padding: 4px 10px; %3 }\n")
                 .arg(c.on_surface_variant, c.outline_variant, chip_font);
    }
    s += QStringLiteral("QLabel#TimeChip { background-color: transparent; color: %1; border: 1px solid %2; "
                        "border-radius: 8px; padding: 4px 10px; %3 }\n")
             .arg(c.on_surface_variant, c.outline_variant, chip_font);
    s += QStringLiteral("QPushButton#ReorderUp, QPushButton#ReorderDown { background: transparent; color: %1; "
                        "border: none; border-radius: 12px; font-size: 12px; padding: 0; }\n"
                        "QPushButton#ReorderUp:hover, QPushButton#ReorderDown:hover { background-color: %2; }\n"
                        "QPushButton#ReorderUp:disabled, QPushButton#ReorderDown:disabled { color: %3; "
                        "background: transparent; }\n")
             .arg(c.on_surface_variant, c.state_surface_hover, c.outline_variant);
    s += QStringLiteral("QPushButton#TaskToggle { background: transparent; color: %1; border: none; "
                        "border-radius: 10px; font-size: 11px; padding: 0; }\n"
                        "QPushButton#TaskToggle:hover { background-color: %2; }\n")
             .arg(c.on_surface_variant, c.state_surface_hover);
    s += QStringLiteral("QLabel#TaskSectionLabel { color: %1; background: transparent; font-size: %2px; "
                        "font-weight: 500; }\n"
                        "QLabel#TaskBody { color: %1; background: transparent; font-size: %3px; }\n")
             .arg(c.on_surface_variant)
             .arg(theme::TS_LABEL_MEDIUM)
             .arg(theme::TS_BODY_MEDIUM);
    s += QStringLiteral("QPushButton#KebabButton { background: transparent; color: %1; border: none; "
                        "border-radius: 12px; font-size: 16px; padding: 0; }\n"
                        "QPushButton#KebabButton:hover { background-color: %2; }\n")
             .arg(c.on_surface_variant, c.state_surface_hover);
    setStyleSheet(s);
    m_status_chip->setText(ls::tr(done ? strings::FILTER_DONE : strings::FILTER_TODO));
}

void ItemCard::on_check_toggled(bool checked)
{
    apply_state_style();
    Q_EMIT item_toggled(m_item_id, checked);
}

void ItemCard::on_task_toggle_clicked()
{
    const bool opening = m_task_body->isHidden();
    m_task_body->setVisible(opening);
    m_task_toggle->setText(QString::fromUtf8(opening ? EXPANDED_GLYPH : COLLAPSED_GLYPH));
}

void ItemCard::show_menu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ItemCardMenu"));
    menu.setStyleSheet(form_styles::menu_qss(m_colors));
    QAction *edit = menu.addAction(ls::tr(strings::ITEM_CARD_MENU_EDIT));
    menu.addSeparator();
    QAction *remove = menu.addAction(ls::tr(strings::DIALOG_BTN_DELETE));
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT edit_requested(m_item_id); });
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT delete_requested(m_item_id); });
    m_menu = &menu;
    menu.exec(m_kebab->mapToGlobal(m_kebab->rect().bottomLeft()));
    m_menu = nullptr;
}

void ItemCard::mousePressEvent(QMouseEvent *event)
{
    // Ticking an item off is its own gesture: a press that came up from the check circle
    // does not also open the item's detail dialog on top of the saved tick. The circle's
    // geometry is asked rather than childAt(): the tick may already have rebuilt the page
    // and hidden this card, and a hidden card has no child at any point.
    if (event->button() == Qt::LeftButton && !m_check->geometry().contains(event->position().toPoint()))
        Q_EMIT open_requested(m_item_id);
    QFrame::mousePressEvent(event);
}
