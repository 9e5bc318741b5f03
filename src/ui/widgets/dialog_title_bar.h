#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The title bar of a frameless dialog: a red close light (showing "×" while the pointer
// is over the bar) and a large title. Dragging the bar moves the dialog.
// The owning dialog connects close_clicked to its reject, calls apply_colors with the
// palette's on_surface at construction and on every theme change, and sets
// _title_lbl's text again on every language change.
class DialogTitleBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogTitleBar)
public:
    static constexpr char CLOSE_COLOR[] = "#FF5F57";
    static constexpr int CLOSE_DIAMETER = 13;

    explicit DialogTitleBar(const QString &title, QWidget *parent = nullptr);
    ~DialogTitleBar() override;

    // Sets the title's text colour (transparent background).
    void apply_colors(const QString &on_surface);

    QToolButton *close_button() const { return m_close; }

    // Open to the owning dialog.
    QLabel *_title_lbl;

Q_SIGNALS:
    void close_clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QToolButton *m_close;
};
