/*
 * Builds a cell's tooltip from its full text, when the delegate wants more width than the cell
 * has, and from its ToolTipRole text. It shows the result as plain text, or hides any tooltip when
 * there is nothing to say. It always returns true, so the view's own tooltip handling never runs.
 */
#include "ui/celltooltip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include "ui/plaintooltip.h"

namespace lumo {

bool showCellTooltip(const QAbstractItemView& view, QHelpEvent* help, QStyleOptionViewItem option) {
    const QModelIndex index = view.indexAt(help->pos());
    QStringList lines;
    if (index.isValid()) {
        option.rect = view.visualRect(index);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty() &&
            view.itemDelegateForIndex(index)->sizeHint(option, index).width() > option.rect.width()) {
            lines << text;
        }
        if (const QString more = index.data(Qt::ToolTipRole).toString(); !more.isEmpty()) {
            lines << more;
        }
    }
    if (lines.isEmpty()) {
        QToolTip::hideText();
        help->ignore();
    } else {
        // Passing the cell's rectangle makes Qt hide the tip once the pointer leaves that cell.
        QToolTip::showText(help->globalPos(), plainTooltip(lines.join(QLatin1Char('\n'))), view.viewport(),
                           view.visualRect(index));
    }
    return true;
}

}  // namespace lumo
