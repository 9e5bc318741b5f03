#include "theme/styles/dialogs_sheet.h"

#include "theme/theme.h"

namespace theme {

namespace {

QString px(int size)
{
    return QStringLiteral("%1px").arg(size);
}

// The frameless dialogs' window and card, and the button row that ends them.
QString chrome_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("QDialog[card_window=\"true\"] { background: transparent; }\n");
    s += QStringLiteral("QFrame[dialog_card=\"true\"] { background-color: %1; border-radius: %2; }\n")
             .arg(c.surface_container_high, QLatin1String(SHAPE_EXTRA_LARGE));
    s += QStringLiteral("QFrame[dialog_card=\"true\"][square_corners=\"true\"] { border-radius: 0px; }\n");
    // Every button row ends in Cancel then the button that confirms, whatever the
    // platform's own order (3: the layout that puts the accepting button last).
    s += QStringLiteral("QDialogButtonBox { button-layout: 3; }\n");
    // The button that destroys, in a confirmation: the error colour in every state (the
    // plain button's hover and press rules would otherwise bring its blue back).
    const auto shade = [](const QString &base, const QString &tint, double amount) {
        const QColor b = color(base);
        const QColor t = color(tint);
        const auto channel = [amount](int from, int to) { return qRound(from + (to - from) * amount); };
        return QColor(channel(b.red(), t.red()), channel(b.green(), t.green()), channel(b.blue(), t.blue())).name();
    };
    s += QStringLiteral("Md3FilledButton[destructive=\"true\"] { background-color: %1; color: %2; }\n"
                        "Md3FilledButton[destructive=\"true\"]:hover { background-color: %3; }\n"
                        "Md3FilledButton[destructive=\"true\"]:pressed { background-color: %4; }\n")
             .arg(c.error, c.on_error, shade(c.error, c.on_error, 0.08), shade(c.error, c.on_error, 0.12));
    s += QStringLiteral("Md3TextButton[destructive=\"true\"] { color: %1; }\n"
                        "Md3TextButton[destructive=\"true\"]:hover { background-color: %2; }\n")
             .arg(c.error, shade(c.surface_container_high, c.error, 0.08));
    s += QStringLiteral("QLabel#ConfirmText, QLabel#PendingSignOutDetail { color: %1; background: transparent; "
                        "font-size: %2; }\n")
             .arg(c.on_surface_variant, px(TS_BODY_MEDIUM));
    s += QStringLiteral("QLabel#PendingSignOutText { color: %1; background: transparent; font-size: %2; "
                        "font-weight: 500; }\n")
             .arg(c.on_surface, px(TS_BODY_MEDIUM));
    // The buttons' own padding (24 px, 12 px a side) less the 2 px a side QPushButton keeps
    // for an icon in such a box (see dialog_buttons).
    s += QStringLiteral("QDialogButtonBox[icon_room=\"true\"] > Md3FilledButton { padding: 0 22px; }\n"
                        "QDialogButtonBox[icon_room=\"true\"] > Md3TextButton { padding: 0 10px; }\n");
    return s;
}

// Field labels, dividers, the rounded fields of the item dialogs and the error texts.
QString form_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("QFrame#Divider { background-color: %1; border: none; }\n").arg(c.outline_variant);
    s += QStringLiteral("QLabel#FieldLabel { color: %1; background: transparent; font-size: %2; font-weight: 500; }\n")
             .arg(c.on_surface_variant, px(TS_LABEL_MEDIUM));
    s += QStringLiteral("QLabel#TopicDescriptionHint { color: %1; background: transparent; font-size: %2; }\n")
             .arg(c.on_surface_variant, px(TS_BODY_SMALL));
    s += QStringLiteral("QLabel#TopicNameError, QLabel#ItemTitleError { color: %1; font-size: %2; "
                        "background: transparent; }\n")
             .arg(c.error, px(TS_BODY_SMALL));

    // The item dialogs' fields: filled, a transparent border that turns primary on focus,
    // the error colour while the title is missing. The one-line title has a fixed height
    // that centres its line: vertical padding would clip descenders.
    const QString field =
        QStringLiteral("border: 1.5px solid transparent; border-radius: %1; "
                       "background-color: %2; color: %3; font-size: %4;")
            .arg(QLatin1String(SHAPE_MEDIUM), c.surface_container_highest, c.on_surface, px(TS_BODY_MEDIUM));
    s += QStringLiteral("QLineEdit#ItemTitleField { %1 padding: 0 14px; }\n").arg(field);
    s += QStringLiteral("QPlainTextEdit#ItemNotesField { %1 padding: 12px 14px; }\n").arg(field);
    s += QStringLiteral("QLineEdit#ItemTitleField:focus, QPlainTextEdit#ItemNotesField:focus { "
                        "border: 1.5px solid %1; }\n")
             .arg(c.primary);
    s += QStringLiteral("QLineEdit#ItemTitleField[error=\"true\"] { border: 1.5px solid %1; }\n").arg(c.error);
    return s;
}

// The add and edit topic dialogs: the name's error border, the description and category
// fields in the look of the application's one-line fields, suggestions, and the labels.
QString topic_rules(const Palette &c, bool is_dark)
{
    const QString arrow = icon_url(is_dark ? CHEVRON_DOWN_ICON_DARK : CHEVRON_DOWN_ICON);
    QString s;
    s += QStringLiteral("QLineEdit#TopicNameField[error=\"true\"] { border: 2px solid %1; border-radius: %2; "
                        "padding: 7px 11px; }\n")
             .arg(c.error, QLatin1String(SHAPE_EXTRA_SMALL));
    s += QStringLiteral("QPlainTextEdit#TopicDescriptionField { background-color: %1; color: %2; border: 1px solid %3; "
                        "border-radius: %4; padding: 8px 12px; selection-background-color: %5; selection-color: %6; }\n"
                        "QPlainTextEdit#TopicDescriptionField:hover:!focus { border-color: %2; }\n"
                        "QPlainTextEdit#TopicDescriptionField:focus { border: 2px solid %7; padding: 7px 11px; }\n"
                        "QComboBox#TopicCategoryCombo { background-color: %1; color: %2; border: 1px solid %3; "
                        "border-radius: %4; padding: 0px 12px; }\n"
                        "QComboBox#TopicCategoryCombo:hover:!focus { border-color: %2; }\n"
                        "QComboBox#TopicCategoryCombo:focus { border: 2px solid %7; padding: 0px 11px; }\n"
                        "QComboBox#TopicCategoryCombo::drop-down { border: none; width: 32px; "
                        "subcontrol-origin: padding; subcontrol-position: center right; }\n"
                        "QComboBox#TopicCategoryCombo::down-arrow { image: %8; width: 10px; height: 6px; }\n"
                        "QComboBox#TopicCategoryCombo QAbstractItemView { background-color: %9; color: %2; "
                        "border: 1px solid %10; padding: 4px; outline: none; selection-background-color: %11; "
                        "selection-color: %2; }\n")
             .arg(c.surface, c.on_surface, c.outline, QLatin1String(SHAPE_EXTRA_SMALL), c.primary_container,
                  c.on_primary_container, c.primary, arrow, c.surface_container_high)
             .arg(c.outline_variant, c.state_surface_hover);
    s += QStringLiteral("QWidget#TopicColorRow { background: transparent; }\n");
    s += QStringLiteral("QScrollArea#SuggestionStrip { background: transparent; border: none; }\n"
                        "QScrollArea#SuggestionStrip > QWidget > QWidget { background: transparent; }\n");
    s += QStringLiteral("QPushButton#SuggestionChip { background-color: %1; color: %2; border: none; "
                        "border-radius: 14px; padding: 6px 12px; font-size: %3; }\n")
             .arg(c.secondary_container, c.on_secondary_container, px(TS_LABEL_LARGE));
    s += QStringLiteral("QLabel#AiLabel { color: %1; font-size: %2; font-weight: 500; background: transparent; }\n")
             .arg(c.on_surface, px(TS_TITLE_MEDIUM));
    s += QStringLiteral("QLabel#AiDescription { color: %1; font-size: %2; background: transparent; }\n")
             .arg(c.on_surface_variant, px(TS_BODY_SMALL));
    return s;
}

// An item's detail: its section and field labels, the reading, and the two task cards,
// outlined while empty and filled once they hold a task ("filled" property).
QString item_detail_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("QLabel#SectionLabel { color: %1; background: transparent; font-size: %2; "
                        "font-weight: 500; }\n")
             .arg(c.on_surface, px(TS_TITLE_MEDIUM));
    s += QStringLiteral("QLabel#DetailFieldLabel { color: %1; background: transparent; font-size: %2; "
                        "font-weight: 500; }\n")
             .arg(c.on_surface_variant, px(TS_BODY_SMALL));
    s += QStringLiteral("QScrollArea#ReadingArea > QWidget#qt_scrollarea_viewport, QWidget#ReadingHost, "
                        "QScrollArea#ItemDetailScroll > QWidget#qt_scrollarea_viewport, QWidget#ItemDetailContent, "
                        "QScrollArea#CardScroll, QScrollArea#CardScroll > QWidget#qt_scrollarea_viewport, "
                        "QWidget[card_scroll_content=\"true\"] { "
                        "background: transparent; }\n");
    s += QStringLiteral("QLabel#ReadingLabel { color: %1; background: transparent; font-size: %2; }\n")
             .arg(c.on_surface, px(TS_BODY_MEDIUM));
    s += QStringLiteral("QLabel#ReadingLabel[placeholder=\"true\"] { color: %1; }\n").arg(c.on_surface_variant);
    // A step's notes as Markdown and its sub-steps: the reading text's colour and size.
    // The preview beside the notes field is outlined where the field is filled.
    s += QStringLiteral("QTextBrowser#ReadingNotes, QTextBrowser#NotesPreview { color: %1; background: transparent; "
                        "font-size: %2; selection-background-color: %3; qproperty-link_colour: %4; }\n"
                        "QTextBrowser#ReadingNotes { border: none; padding: 0; }\n"
                        "QTextBrowser#NotesPreview { border: 1.5px solid %5; border-radius: %6; padding: 8px 10px; }\n"
                        "QWidget#SubstepRow { background: transparent; }\n"
                        "QLabel#SubstepText { color: %1; background: transparent; font-size: %2; }\n")
             .arg(c.on_surface, px(TS_BODY_MEDIUM), c.primary_container, c.primary, c.outline_variant,
                  QLatin1String(SHAPE_MEDIUM));
    s += QStringLiteral("QFrame#TaskCard { background-color: %1; border: 1px solid %2; border-radius: %3; }\n")
             .arg(c.surface, c.outline_variant, QLatin1String(SHAPE_MEDIUM));
    s += QStringLiteral("QFrame#TaskCard[filled=\"true\"] { background-color: %1; border: 1px solid transparent; }\n")
             .arg(c.primary_container);
    s += QStringLiteral("QLabel#ComprehensionTaskText, QLabel#PracticeTaskText { color: %1; "
                        "background: transparent; font-size: %2; }\n")
             .arg(c.on_surface_variant, px(TS_BODY_MEDIUM));
    s += QStringLiteral("QLabel#ComprehensionTaskText[filled=\"true\"], QLabel#PracticeTaskText[filled=\"true\"] "
                        "{ color: %1; }\n")
             .arg(c.on_primary_container);
    s += QStringLiteral("QLabel#TaskErrorLabel { color: %1; background: transparent; font-size: %2; "
                        "padding-top: 2px; }\n")
             .arg(c.error, px(TS_BODY_SMALL));
    return s;
}

// The sign-in and account dialogs: one family of title, subtitle, tall fields, error line
// and divider. The application sheet gives every widget 14 px text; sizes are repeated
// here so the heading and the small texts keep theirs.
QString auth_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("AuthDialog { background-color: %1; border-radius: %2; }\n")
             .arg(c.surface_container_high, QLatin1String(SHAPE_EXTRA_LARGE));
    s += QStringLiteral("QLabel#AuthTitle { color: %1; background: transparent; font-size: %2; }\n")
             .arg(c.on_surface, px(TS_HEADLINE_SMALL));
    s += QStringLiteral("QLabel#AuthSubtitle, QLabel#AgreementLabel { color: %1; background: transparent; "
                        "font-size: %2; }\n")
             .arg(c.on_surface_variant, px(TS_BODY_SMALL));
    // The :hover twin outranks the stock fields' hover border, which these fields never show.
    s += QStringLiteral("QLineEdit[authField=\"true\"], QLineEdit[authField=\"true\"]:hover { "
                        "border: 1.5px solid transparent; border-radius: %1; "
                        "padding: 12px 14px; background-color: %2; color: %3; }\n")
             .arg(QLatin1String(SHAPE_MEDIUM), c.surface_container_highest, c.on_surface);
    s += QStringLiteral("QLineEdit[authField=\"true\"]:focus { border: 1.5px solid %1; }\n").arg(c.primary);
    s += QStringLiteral("QLabel#AuthError { color: %1; background-color: %2; border-radius: %3; "
                        "padding: 8px 12px; font-size: %4; }\n")
             .arg(c.on_error, c.error, QLatin1String(SHAPE_EXTRA_SMALL), px(TS_BODY_SMALL));
    s += QStringLiteral("QFrame#AuthDivider { background-color: %1; border: none; max-height: 1px; }\n")
             .arg(c.outline_variant);
    return s;
}

// The tips dialog: headings over the tip cards, each with its title, body and, while the
// tip is new, a round badge.
QString tips_rules(const Palette &c)
{
    QString s;
    s += QStringLiteral("QFrame#TipsRule { background-color: %1; max-height: 1px; border: none; }\n")
             .arg(c.outline_variant);
    s += QStringLiteral("QWidget#TipsContent { background: transparent; }\n");
    s += QStringLiteral("QLabel#TipsHeading { color: %1; background: transparent; font-size: %2; "
                        "font-weight: 500; }\n")
             .arg(c.on_surface_variant, px(TS_TITLE_SMALL));
    s += QStringLiteral("QFrame#TipCard { background-color: %1; border-radius: %2; }\n")
             .arg(c.surface_container, QLatin1String(SHAPE_MEDIUM));
    s += QStringLiteral("QLabel#TipCardTitle { color: %1; background: transparent; font-size: %2; "
                        "font-weight: 500; }\n")
             .arg(c.on_surface, px(TS_TITLE_MEDIUM));
    s += QStringLiteral("QLabel#TipCardBody { color: %1; background: transparent; font-size: %2; }\n")
             .arg(c.on_surface_variant, px(TS_BODY_MEDIUM));
    // A fully round pill: Qt draws square corners for a radius larger than half the height
    // (as the theme's "full" radius is), so half the badge's height it is.
    s += QStringLiteral("QLabel#TipNewBadge { background-color: %1; color: %2; border-radius: 9px; "
                        "padding: 2px 8px; font-size: %3; font-weight: 500; }\n")
             .arg(c.secondary_container, c.on_secondary_container, px(TS_LABEL_SMALL));
    return s;
}

} // namespace

QString dialogs_rules(bool is_dark)
{
    const Palette &c = colors_for(is_dark);
    return chrome_rules(c) + form_rules(c) + topic_rules(c, is_dark) + item_detail_rules(c) + auth_rules(c) +
           tips_rules(c);
}

} // namespace theme
