// Accessible roles and announcements for lumo's own notices, which Qt's widgets do not give them.
#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace lumo {

// Gives widget this role for assistive technology; call before anything has asked for its
// accessible interface (right after creating it).
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Makes text the widget's accessible name and sends an alert for it, so that a screen reader says
// it at once.
void announce(QWidget* widget, const QString& text);

}  // namespace lumo
