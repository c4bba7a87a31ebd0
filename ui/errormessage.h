#pragma once

#include <QString>

class QWidget;

namespace lumo {

// The toolkit's error message over window, with one dismiss button. Like the remark form it takes
// the window's input while it is open, without Qt's modality, so the window can still be closed.
void showErrorMessage(QWidget* window, const QString& text);

}  // namespace lumo
