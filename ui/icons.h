#pragma once

#include <QIcon>

namespace lumo {

// The desktop theme's icon where it has one, else our own drawing.
QIcon searchIcon();
QIcon documentCreateIcon();

}  // namespace lumo
