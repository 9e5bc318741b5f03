#pragma once

#include "dialogs/item_form_dialog.h"
#include "roadmap_item.h"

// Changes the title, notes and estimated minutes of an existing roadmap item.
// Stores nothing.
class EditItemDialog final : public ItemFormDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditItemDialog)
public:
    explicit EditItemDialog(const RoadmapItem &item, QWidget *parent = nullptr);
    ~EditItemDialog() override;

Q_SIGNALS:
    void item_updated(const QString &title, const QString &body, int minutes);

protected:
    void emit_confirmed(const QString &title, const QString &body) override;
};
