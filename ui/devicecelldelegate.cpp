/*
 * A delegate for the device table that draws row 1 onward specially. The edit column becomes a
 * push button, and the status column becomes a cached emoji pixmap over a normal cell background.
 * Every other cell falls through to QStyledItemDelegate. A left-button release inside an edit
 * button emits editRequested with the cell's row and column, and presses on the button are
 * swallowed. The view uses isEditButton to keep such clicks out of the selection.
 */
#include "ui/devicecelldelegate.h"

#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "ui/cellbackground.h"
#include "ui/devicetablemodel.h"
#include "ui/icons.h"

namespace lumo {
namespace {

constexpr int kTextMargin = 4;

// Colour emoji come from a bitmap font that is scaled at every draw; a table full of them paints
// ten times slower than plain text. Each mark is rendered once per font and pixel ratio instead.
QPixmap renderedMark(const QString& mark, const QFont& font, qreal pixelRatio) {
    // This cache lives for the whole process and is never pruned; one entry is kept per distinct
    // mark, font and pixel ratio.
    static QHash<QString, QPixmap> cache;
    // font.key() tells apart fonts that differ in family, size or style, so one mark drawn in two
    // fonts gets two pixmaps.
    const QString key = mark + QLatin1Char('|') + font.key() + QLatin1Char('|') + QString::number(pixelRatio);
    if (const auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(mark), metrics.height());
    // The pixmap holds device pixels. For example, a 20×16 mark at ratio 2 gets 40×32 pixels, and
    // setDevicePixelRatio makes it draw back at 20×16.
    QPixmap pixmap(size * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, mark);
    painter.end();
    cache.insert(key, pixmap);
    return pixmap;
}

}  // namespace

bool DeviceCellDelegate::isEditButton(const QModelIndex& index) {
    // Row 0 holds the header labels, so edit buttons start at row 1.
    return index.isValid() && index.row() >= 1 && index.column() == ColumnEdit;
}

void DeviceCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (isEditButton(index)) {
        paintEditButton(painter, option);
    } else if (index.row() >= 1 && index.column() == ColumnStatus) {
        paintStatusMark(painter, option, index);
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
}

void DeviceCellDelegate::paintEditButton(QPainter* painter, const QStyleOptionViewItem& option) const {
    // The icon is loaded once and shared by every button drawn.
    static const QIcon icon = documentCreateIcon();
    QStyleOptionButton button;
    button.rect = option.rect;
    // Each button is drawn enabled and raised; only hover is taken from the cell's state, so it
    // never looks pressed.
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (option.state & QStyle::State_MouseOver) {
        button.state |= QStyle::State_MouseOver;
    }
    const bool focused = (option.state & QStyle::State_HasFocus) != 0;
    button.icon = icon;
    button.iconSize = QSize(16, 16);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    if (focused) {  // the keyboard's place: Space or Return taps this button
        QStyleOptionFocusRect frame;
        // The focus frame sits 2 pixels inside the cell so that it shows within the button's edge.
        frame.rect = option.rect.adjusted(2, 2, -2, -2);
        frame.palette = option.palette;
        frame.state = QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, option.widget);
    }
}

void DeviceCellDelegate::paintStatusMark(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    // A copy is filled so that cell.text holds the model's mark and cell.font its font, while
    // option is left as the view passed it.
    initStyleOption(&cell, index);
    drawCellBackground(painter, cell);  // the mark comes next

    // The device's own ratio lets the cached pixmap match the screen, so it is not resampled when
    // drawn.
    const QPixmap pixmap = renderedMark(cell.text, cell.font, painter->device()->devicePixelRatioF());
    const QSize size = pixmap.deviceIndependentSize().toSize();
    // The mark is placed 4 pixels from the left and centred vertically. For example, a 30-high
    // cell with an 18-high mark gives top + 6.
    const QPoint at(option.rect.left() + kTextMargin,
                    option.rect.top() + (option.rect.height() - size.height()) / 2);
    painter->drawPixmap(at, pixmap);
}

bool DeviceCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!isEditButton(index)) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release must land inside the button, so pressing on it and dragging away cancels the
        // tap.
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            emit editRequested(index.row(), index.column());
            return true;
        }
    }
    // Presses and double clicks on the button are reported as handled so that nothing else acts on
    // them; any other event, or a release that does not count as a tap, returns false.
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
}

}  // namespace lumo
