// The history window's presence strip drawn small: one mark a scan, at a step that fits the 30
// scans kept in a sixth of a small screen's width, where the marks as text would take a third.
#pragma once

#include <QStyledItemDelegate>

namespace lumo {

class PresenceStripDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A dot for an answer, a ring for a device there without one, a speck for an absence; the
    // cell's text stays the marks, for the export, the filter and the screen reader.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace lumo
