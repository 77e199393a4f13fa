#pragma once

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWidget>

// Carries out an accessibility action on a control, as a screen reader does;
// false when the control has no actions, or a toggle it does not list.
inline bool doAccessibleAction(QWidget* control, const QString& action)
{
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
    if (!access || !access->actionInterface())
        return false;
    if (action == QAccessibleActionInterface::toggleAction()
        && !access->actionInterface()->actionNames().contains(action))
        return false;
    access->actionInterface()->doAction(action);
    return true;
}
