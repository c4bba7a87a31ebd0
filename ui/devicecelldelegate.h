// Draws the cells that are more than text: the edit button of each device row, turning a click on
// it into editRequested so the table needs no widget per row, and the status marks.
#pragma once

#include <QStyledItemDelegate>

namespace lumo {

class DeviceCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static bool isEditButton(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void editRequested(int row, int column);

private:
    void paintEditButton(QPainter* painter, const QStyleOptionViewItem& option) const;
    void paintStatusMark(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const;
};

}  // namespace lumo
