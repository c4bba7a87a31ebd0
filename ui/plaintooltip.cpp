#include "ui/plaintooltip.h"

namespace lumo {

QString plainTooltip(const QString& text) {
    // Not Qt::convertFromPlainText: its no-break spaces would keep a long tooltip from wrapping.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace lumo
