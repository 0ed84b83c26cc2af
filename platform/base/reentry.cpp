/*
 * Deletes an object at once, or through deleteLater while a Scope still counts a running event.
 */
#include "platform/base/reentry.h"

#include <QObject>

void ReentryCount::Free(QObject* object) const {
    if (Inside())
        object->deleteLater();
    else
        delete object;
}

void ReentryCount::FreeDetached(QObject* object) const {
    if (Inside()) {
        object->setParent(nullptr);
        object->deleteLater();
    } else {
        delete object;
    }
}
