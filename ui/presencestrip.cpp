/*
 * Paints a history cell's text as a row of small marks instead of glyphs, and reports a width that
 * fits them. Both paint and sizeHint size the marks from the cell's font through markSize, so the
 * drawn row and the hinted width agree at any font size.
 */
#include "ui/presencestrip.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "ui/cellbackground.h"
#include "ui/historywindow.h"

namespace lumo {
namespace {

constexpr int kTextMargin = 4;

// A mark's diameter and the step between marks, from the font, so that they grow with it.
struct MarkSize {
    qreal diameter;
    qreal step;
};

MarkSize markSize(const QFont& font) {
    // For a font 21 pixels high the diameter is 6 and the step 7; below a height of 14 the floor
    // of 4 holds.
    const qreal diameter = std::max<qreal>(4, QFontMetricsF(font).height() / 3.5);
    return {diameter, diameter + 1};
}

}  // namespace

void PresenceStripDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    drawCellBackground(painter, cell);  // the marks come next

    const MarkSize size = markSize(cell.font);
    const QColor ink =
        cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Marks past the cell's right edge are cut off rather than drawn over the next column.
    painter->setClipRect(option.rect);
    const qreal y = QRectF(option.rect).center().y();
    // With the centre at the margin plus half a step, the first mark's left edge sits half a pixel
    // past the margin.
    qreal x = option.rect.left() + kTextMargin + size.step / 2;
    for (const QChar mark : cell.text) {
        const QPointF centre(x, y);
        if (mark == QChar(kAnsweredMark)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawEllipse(centre, size.diameter / 2, size.diameter / 2);
        } else if (mark == QChar(kSilentMark)) {
            painter->setPen(QPen(ink, 1));
            painter->setBrush(Qt::NoBrush);
            // Shrunk by half the pen width, so the ring's outer edge matches the dot's diameter.
            painter->drawEllipse(centre, size.diameter / 2 - 0.5, size.diameter / 2 - 0.5);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawEllipse(centre, 1, 1);
        }
        x += size.step;
    }
    painter->restore();
}

QSize PresenceStripDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const qreal marks = markSize(cell.font).step * static_cast<qreal>(cell.text.size());
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    // The height stays the base class's; 30 marks at step 7 give a width of 8 + 210 = 218.
    hint.setWidth(2 * kTextMargin + static_cast<int>(std::ceil(marks)));
    return hint;
}

}  // namespace lumo
