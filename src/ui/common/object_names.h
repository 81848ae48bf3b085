// Every window, control, menu, toolbar and command of the window front end has a number; its
// widget (or action) carries the number in its objectName, so the event code and the tests
// find it by number: "window7", "control3", "menu1", "toolbar2", "statusbar0", "command14".
#pragma once

#include <QObject>
#include <QString>

namespace tessaro {

enum class ObjectKind { Window, Control, Menu, Toolbar, StatusBar, Command };

inline QString ObjectName(ObjectKind kind, int number) {
    static constexpr const char* kPrefixes[] = {"window",  "control",   "menu",
                                                "toolbar", "statusbar", "command"};
    return QString::fromLatin1(kPrefixes[static_cast<int>(kind)]) + QString::number(number);
}

inline void SetObjectNumber(QObject* object, ObjectKind kind, int number) {
    object->setObjectName(ObjectName(kind, number));
}

// The child of `root` (or `root` itself) of type T with that number; nullptr when none.
template <typename T>
T* FindByNumber(QObject* root, ObjectKind kind, int number) {
    const QString name = ObjectName(kind, number);
    if (root->objectName() == name) {
        if (T* self = qobject_cast<T*>(root)) {
            return self;
        }
    }
    return root->findChild<T*>(name);
}

}  // namespace tessaro
