#pragma once

#include "theme/theme.h"

#include <QPushButton>
#include <QWidget>

#include <optional>

class OnScreenWatch;
class QPropertyAnimation;

// An indeterminate spinner shown inside a button while it works: a 300° arc turning
// clockwise once every 800 ms while it can be seen and the desktop allows animations
// (is_spinning() says whether it turns now).
class ButtonSpinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ButtonSpinner)
    Q_PROPERTY(qreal angle READ angle WRITE set_angle)
public:
    explicit ButtonSpinner(int diameter = 18, int stroke_width = 2, QWidget *parent = nullptr);
    ~ButtonSpinner() override;

    // A palette colour text ("#RRGGBB" or "rgba(r, g, b, a)"); white until set.
    void set_color(const QString &color);
    QString color() const { return m_color; }
    int diameter() const { return m_diameter; }
    int stroke_width() const { return m_stroke_width; }

    void start();
    void stop();
    bool is_spinning() const;

    qreal angle() const { return m_angle; }
    void set_angle(qreal angle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow_wish();

    int m_diameter;
    int m_stroke_width;
    QString m_color = QStringLiteral("#FFFFFF");
    qreal m_angle = 0.0;
    QPropertyAnimation *m_animation;
    OnScreenWatch *m_watch;
    bool m_wanted = false; // started and not stopped
};

// Shared by the filled and the text button: a loading state that swaps the text for a
// centred spinner and disables the button until it ends.
class Md3LoadingButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Md3LoadingButton)
public:
    ~Md3LoadingButton() override;

    // No-op when already in that state. While loading the button is disabled and shows
    // only the spinner; ending puts the text from before loading back.
    void set_loading(bool loading);
    bool is_loading() const { return m_loading; }
    ButtonSpinner *spinner() const { return m_spinner; }

    // The spinner is painted: its colour follows the theme here, the button's own look
    // comes from the application style sheet.
    void restyle(std::optional<bool> is_dark = std::nullopt);

protected:
    Md3LoadingButton(const QString &text, int spinner_diameter, QWidget *parent);

    // Spinner colour while idle; disabled_fg is used while loading.
    virtual theme::PaletteColor spinner_color() const = 0;

    void resizeEvent(QResizeEvent *event) override;

private:
    void centre_spinner();

    bool m_loading = false;
    QString m_restore_text;
    ButtonSpinner *m_spinner;
};

// The main call to action: primary background, 40 px high, pill shaped.
class Md3FilledButton final : public Md3LoadingButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Md3FilledButton)
public:
    explicit Md3FilledButton(const QString &text = {}, QWidget *parent = nullptr);
    ~Md3FilledButton() override;

protected:
    theme::PaletteColor spinner_color() const override;
};

// A lower-emphasis action: transparent with primary text.
class Md3TextButton final : public Md3LoadingButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Md3TextButton)
public:
    explicit Md3TextButton(const QString &text = {}, QWidget *parent = nullptr);
    ~Md3TextButton() override;

protected:
    theme::PaletteColor spinner_color() const override;
};

// A secondary action on a secondary-container background.
class Md3FilledTonalButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Md3FilledTonalButton)
public:
    explicit Md3FilledTonalButton(const QString &text = {}, QWidget *parent = nullptr);
    ~Md3FilledTonalButton() override;
};

// A 40 × 40 round button showing a text glyph ("›", "✕") as its icon.
class Md3IconButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Md3IconButton)
public:
    explicit Md3IconButton(const QString &glyph, QWidget *parent = nullptr);
    ~Md3IconButton() override;
};

// A borderless push button with a pointing-hand cursor, named for its style sheet (the
// banners' action and dismiss buttons).
QPushButton *make_flat_button(const char *object_name, QWidget *parent);
