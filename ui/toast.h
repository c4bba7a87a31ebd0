// A short notice over a window. While it shows, the window takes no pointer or key input.
#pragma once

#include <QString>

class QWidget;

namespace lumo {

inline constexpr int kToastMilliseconds = 1500;
// The notice after a copy to the clipboard.
inline constexpr const char* kCopyNotice = "✅ Copy Success/复制成功";

// Shows msg in a 200 × 36 box at (300, 30) of win's content area for 1.5 seconds; returns at once.
// A msg too long for the box (an export's, with its file name) widens it, inside the window.
void showToast(QWidget* win, const QString& msg);

}  // namespace lumo
