// A window showing every shared widget, for looking at them in both themes.
//
//   widget_gallery                      opens the window (light; --dark for dark)
//   widget_gallery --out /tmp/gallery   writes /tmp/gallery-light.png and -dark.png and exits
//
// It runs with HOME pointed at a temporary folder, so it never touches your preferences.
#include "gallery.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "widgets/components.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The size constant is a bare number, so the style text adds px. The label has no parent until the
// caller puts it in a layout.
QLabel *section_title(const QString &text, const theme::Palette &c)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                             .arg(c.on_surface_variant)
                             .arg(theme::TS_TITLE_SMALL));
    return label;
}

// The rule names the object because style sheets reach child widgets and QLabel is itself a
// QFrame: a plain QFrame rule would also draw the border and background on the labels inside a
// card. The radius is inserted as it stands, so SHAPE_LARGE must bring its own unit.
QFrame *card_frame(const theme::Palette &c)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("GalleryCard"));
    frame->setStyleSheet(QStringLiteral("QFrame#GalleryCard { background-color: %1; border: 1px solid %2; "
                                        "border-radius: %3; }")
                             .arg(c.surface_container_low, c.outline_variant, QLatin1String(theme::SHAPE_LARGE)));
    return frame;
}

// addLayout hands the new row to parent, and widgets added to it become children of the window
// that parent is installed on.
QHBoxLayout *row(QVBoxLayout *parent)
{
    auto *r = new QHBoxLayout;
    r->setSpacing(12);
    parent->addLayout(r);
    return r;
}

// Returns a hidden window without a parent, which the caller must show and own. Palette colours
// are written into the style texts while building, so another theme needs a new window, not just a
// theme switch.
QWidget *build_gallery(bool dark)
{
    const theme::Palette &c = theme::colors_for(dark);
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("Widget gallery"));
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(24, 16, 24, 24);
    outer->setSpacing(14);

    auto *title_card = card_frame(c);
    auto *title_layout = new QVBoxLayout(title_card);
    title_layout->setContentsMargins(0, 0, 0, 8);
    auto *title_bar = new DialogTitleBar(QStringLiteral("Edit item"));
    title_layout->addWidget(title_bar);
    auto *brand = new QHBoxLayout;
    brand->setContentsMargins(16, 0, 16, 0);
    brand->addWidget(new LogoWidget(40));
    brand->addWidget(new LogoWidget(28));
    auto *name = new QLabel(QStringLiteral("Trailwright"));
    name->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(c.on_surface));
    brand->addWidget(name);
    brand->addStretch();
    title_layout->addLayout(brand);
    outer->addWidget(title_card);

    outer->addWidget(section_title(QStringLiteral("Buttons"), c));
    auto *buttons = row(outer);
    buttons->addWidget(new Md3FilledButton(QStringLiteral("Save changes")));
    auto *loading = new Md3FilledButton(QStringLiteral("Signing in"));
    loading->setFixedWidth(140);
    loading->set_loading(true);
    buttons->addWidget(loading);
    auto *disabled = new Md3FilledButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addWidget(new Md3FilledTonalButton(QStringLiteral("Generate steps")));
    buttons->addWidget(new Md3TextButton(QStringLiteral("Cancel")));
    auto *text_loading = new Md3TextButton(QStringLiteral("Retry"));
    text_loading->setFixedWidth(90);
    text_loading->set_loading(true);
    buttons->addWidget(text_loading);
    buttons->addWidget(new Md3IconButton(QStringLiteral("›")));
    buttons->addWidget(new Md3IconButton(QStringLiteral("✕")));
    buttons->addStretch();

    outer->addWidget(section_title(QStringLiteral("Chips, labels and progress"), c));
    auto *chips = row(outer);
    chips->addWidget(new StatusChip(QStringLiteral("to-do")));
    chips->addWidget(new StatusChip(QStringLiteral("in-progress")));
    chips->addWidget(new StatusChip(QStringLiteral("done")));
    chips->addWidget(new TimeChip(25));
    chips->addWidget(new TimeChip(120));
    // The 62 characters are held to 220 pixels so that the label has to shorten them.
    auto *elided = new ElidedLabel(QStringLiteral("Distributed systems: consensus, replication, failure detectors"));
    elided->setFixedWidth(220);
    chips->addWidget(elided);
    auto *bar = new LinearProgressBar;
    bar->setRange(0, 100);
    bar->setValue(62);
    bar->setFixedWidth(180);
    chips->addWidget(bar);
    chips->addStretch();

    outer->addWidget(section_title(QStringLiteral("Inputs"), c));
    auto *inputs = row(outer);
    auto *stepper = new AppleStepper;
    stepper->setRange(5, 240);
    stepper->setValue(45);
    stepper->setSuffix(QStringLiteral(" min"));
    stepper->setFixedWidth(200);
    inputs->addWidget(stepper);
    auto *focused = new AppleStepper;
    focused->setRange(1, 24);
    // 24 is the top of the range, so this stepper is pictured at its upper limit.
    focused->setValue(24);
    focused->setFixedWidth(170);
    focused->setProperty("focused", true); // shown as focused for the picture
    // Style sheet rules that test a property aren't evaluated again when the property changes.
    // Unpolishing and polishing makes the style match its rules anew; without it the stepper would
    // keep its unfocused look.
    focused->style()->unpolish(focused);
    focused->style()->polish(focused);
    inputs->addWidget(focused);
    inputs->addWidget(new AppleToggle(true));
    inputs->addWidget(new AppleToggle(false));
    // Switched on and then disabled, to show the disabled look beside the two live toggles.
    auto *off = new AppleToggle(true);
    off->setEnabled(false);
    inputs->addWidget(off);
    inputs->addSpacing(8);
    inputs->addWidget(new AppleCheckCircle(true));
    inputs->addWidget(new AppleCheckCircle(false));
    auto *box = new QCheckBox(QStringLiteral("Remind me"));
    box->setChecked(true);
    inputs->addWidget(box);
    inputs->addWidget(new QCheckBox(QStringLiteral("Weekends")));
    auto *time = new QTimeEdit(QTime(9, 30));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setFixedWidth(120);
    inputs->addWidget(time);
    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Topic name"));
    // The field takes the row's spare width, so this row needs no closing stretch like the ones
    // above.
    inputs->addWidget(field, 1);

    outer->addWidget(section_title(QStringLiteral("Flow layout and progress rings"), c));
    auto *flow_host = new QWidget;
    // The layout is installed on a host widget of its own, which lets the outer column give the
    // whole group the spare height.
    auto *flow = new FlowLayout(flow_host, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    // Sample values for the rings: progress is a fraction, with both ends, 0.0 and 1.0, included.
    // A null color means the ring is given no colour of its own.
    const struct
    {
        const char *name;
        qreal progress;
        const char *color;
    } topics[] = {{"Linear algebra", 0.0, nullptr}, {"Rust ownership", 0.125, "#E91E63"},
                  {"Spanish B1", 0.5, nullptr},     {"Statistics", 0.875, "#00A86B"},
                  {"Compilers", 1.0, "#FF9800"},    {"Music theory", 0.35, nullptr}};
    for (const auto &t : topics) {
        auto *card = card_frame(c);
        // At the 1300 pixel window the side margins leave 1252. Five cards with gaps of 16 need
        // 1064, six need 1280, so the sixth wraps and the picture shows a second line.
        card->setFixedSize(200, 96);
        auto *l = new QHBoxLayout(card);
        l->setContentsMargins(14, 12, 14, 12);
        // A null color has to become nullopt: wrapping it in a string would give an optional that
        // holds an empty colour name.
        auto *ring = new CircularProgressRing(56, 5, true,
                                              t.color ? std::optional<QString>(QLatin1String(t.color)) : std::nullopt);
        ring->set_progress(t.progress, false);
        l->addWidget(ring);
        auto *label = new ElidedLabel(QLatin1String(t.name));
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(c.on_surface));
        l->addWidget(label, 1);
        flow->addWidget(card);
    }
    outer->addWidget(flow_host, 1);
    return window;
}

// Builds a fresh window for one theme, saves a picture of it and destroys it. The theme is applied
// first so that the widgets are created under it.
bool render(bool dark, const QString &path)
{
    gallery::use_theme(dark);
    QWidget *window = build_gallery(dark);
    window->resize(1300, 780);
    window->show();
    // Created once the window has its size and is visible. The toast is tied to the window and no
    // pointer to it is kept here.
    new ErrorToast(QStringLiteral("Couldn't save the item. Check your connection and try again."), window,
                   ToastTiming{280, 200, 60000, 300});
    gallery::wait_ms(600); // let the toast and rings settle
    // The picture is taken and written before the window is deleted, so only the result outlives
    // it. Deleting it also keeps the light window off the screen while the dark one is drawn.
    const bool ok = window->grab().save(path);
    delete window;
    return ok;
}

} // namespace

// With --out and a prefix it saves both themes and returns without entering the event loop;
// otherwise it opens one window and runs until the application quits.
int main(int argc, char *argv[])
{
    testsupport::isolate_home();
    QApplication app(argc, argv);
    // Read from the application, not argv, so options that Qt handles itself are already removed.
    const QStringList args = app.arguments();

    const int out = static_cast<int>(args.indexOf(QStringLiteral("--out")));
    // Needs a value after --out; if it is the last argument, the program opens the window instead.
    // For "--out /tmp/g", out is 1 and the list has 3 entries, so the prefix is entry 2.
    if (out >= 0 && out + 1 < args.size()) {
        const QString prefix = args.at(out + 1);
        // The dark picture is attempted only if the light one was saved; the exit code is 0 when
        // both were.
        const bool ok =
            render(false, prefix + QStringLiteral("-light.png")) && render(true, prefix + QStringLiteral("-dark.png"));
        return ok ? 0 : 1;
    }

    // Looked for anywhere in the arguments, but reached only when no pictures were asked for.
    const bool dark = args.contains(QStringLiteral("--dark"));
    gallery::use_theme(dark);
    QWidget *window = build_gallery(dark);
    window->resize(1300, 780);
    window->show();
    return app.exec();
}
