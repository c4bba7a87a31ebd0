// What the pointer is told resting on a cell of a view.
#pragma once

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

namespace lumo::testing {

// The tooltip the pointer gets resting on the cell, as Qt shows it; empty when none shows. The
// index is made after the wait: rows read anew meanwhile (a scan's record) would leave one stale.
inline QString tooltipAt(QAbstractItemView& view, int row, int column) {
    QToolTip::hideText();  // it goes after a short delay
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) {
        return QStringLiteral("(the last tooltip stayed)");
    }
    const QModelIndex index = view.model()->index(row, column);
    const QPoint at = view.visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    if (!QToolTip::isVisible()) {
        return {};
    }
    // As the tooltip's label renders it: plain, or rich text that shows it word for word.
    QTextDocument shown;
    if (Qt::mightBeRichText(QToolTip::text())) {
        shown.setHtml(QToolTip::text());
    } else {
        shown.setPlainText(QToolTip::text());
    }
    return shown.toPlainText();
}

}  // namespace lumo::testing
