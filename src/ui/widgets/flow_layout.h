#pragma once

#include <QLayout>
#include <QList>

// Places items left to right at their size hints and wraps them onto new rows as the
// width shrinks (the grid of topic cards on the home view).
class FlowLayout final : public QLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlowLayout)
public:
    explicit FlowLayout(QWidget *parent = nullptr, int h_spacing = 16, int v_spacing = 16);
    ~FlowLayout() override;

    int horizontal_spacing() const { return m_h_spacing; }
    int vertical_spacing() const { return m_v_spacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out over `rect` (placing them unless measure_only) and returns
    // the height they need, margins included.
    int do_layout(const QRect &rect, bool measure_only) const;

    QList<QLayoutItem *> m_items;
    int m_h_spacing;
    int m_v_spacing;
};
