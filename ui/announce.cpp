/*
 * Gives chosen widgets an accessibility role through a factory that reads a dynamic property, and
 * makes a widget's screen reader speak a notice by naming it and raising an alert event.
 * setAccessibleRole installs the factory on its first call, so the property must be set before Qt
 * builds the widget's interface.
 */
#include "ui/announce.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace lumo {
namespace {

constexpr const char* kRoleProperty = "lumoAccessibleRole";

// A widget with the role it was given; a label's name is its text unless an announcement set one.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        // A label with no accessible name set falls back to its visible text. Once announce has
        // set a name, that name wins.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto* label = qobject_cast<const QLabel*>(widget())) {
                return label->text();
            }
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
    if (!object->isWidgetType()) {
        // Returning null lets Qt fall back to its usual interface for any object without the role
        // property.
        return nullptr;
    }
    const QVariant role = object->property(kRoleProperty);
    return role.isValid() ? new RoleAccessible(static_cast<QWidget*>(object), role.value<QAccessible::Role>())
                          : nullptr;
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    // The static initialiser runs once, so the factory is installed a single time however many
    // widgets are given roles.
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, QVariant::fromValue(role));
}

void announce(QWidget* widget, const QString& text) {
    // The name is set before the event is sent, so the reader finds the new text when it answers
    // the alert.
    widget->setAccessibleName(text);
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace lumo
