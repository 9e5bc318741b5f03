#pragma once

#include "dialogs/item_form_dialog.h"

class AppleStepper;

// Collects a new roadmap item: title, notes, minutes (30 at first) and its place in the
// roadmap, starting at the order the caller proposes. Stores nothing.
class AddItemDialog final : public ItemFormDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddItemDialog)
public:
    static constexpr int DEFAULT_MINUTES = 30;
    static constexpr int ORDER_MIN = 1;
    static constexpr int ORDER_MAX = 9999;

    explicit AddItemDialog(int proposed_order = 1, QWidget *parent = nullptr);
    ~AddItemDialog() override;

    AppleStepper *order_stepper() const { return m_order; }

Q_SIGNALS:
    void item_created(const QString &title, const QString &body, int minutes, int order);

protected:
    void emit_confirmed(const QString &title, const QString &body) override;

private:
    AppleStepper *m_order;
};
