#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The title bar of a frameless dialog: a red close light (showing "×" while the pointer
// is over the bar) and a large title. Dragging the bar moves the dialog.
// Its look comes from the application style sheet (#DialogTitle, #DialogCloseLight).
// The owning dialog connects close_clicked to its reject and sets _title_lbl's text again
// on every language change.
class DialogTitleBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogTitleBar)
public:
    static constexpr char CLOSE_COLOR[] = "#FF5F57";
    static constexpr int CLOSE_DIAMETER = 13;

    explicit DialogTitleBar(const QString &title, QWidget *parent = nullptr);
    ~DialogTitleBar() override;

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
