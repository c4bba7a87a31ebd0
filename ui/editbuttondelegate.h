// Draws the edit button of each device row and turns a click on it into editRequested, so the
// table needs no widget per row.
#pragma once

#include <QStyledItemDelegate>

namespace lumo {

class EditButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static bool isEditButton(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void editRequested(int row, int column);
};

}  // namespace lumo
