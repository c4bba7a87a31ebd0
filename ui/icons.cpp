/*
 * Each icon comes from the desktop theme by its standard name, falling back to an image in the
 * application's resources.
 */
#include "ui/icons.h"

namespace lumo {

QIcon searchIcon() {
    return QIcon::fromTheme(QStringLiteral("edit-find"), QIcon(QStringLiteral(":/search.png")));
}

QIcon documentCreateIcon() {
    return QIcon::fromTheme(QStringLiteral("document-edit"), QIcon(QStringLiteral(":/document-create.png")));
}

}  // namespace lumo
