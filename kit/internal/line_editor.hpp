// The Qt side of a text input: the line editor a window made for it. Internal to the kit.
#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

#include "text_input.hpp"

namespace kit {

struct TextInput::Editor {
    QPointer<QLineEdit> edit;
    QMetaObject::Connection sync;

    ~Editor() {
        QObject::disconnect(sync);
        // After the application is gone there is no event loop to delete it, nor need to.
        if (edit && QCoreApplication::instance()) edit->deleteLater();
    }
};

}  // namespace kit
