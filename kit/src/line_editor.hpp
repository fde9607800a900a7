// The Qt side of a text input: the line editor a window made for it. Internal to the kit.
#pragma once

#include <QLineEdit>
#include <QPointer>

#include "text_input.hpp"

namespace kit {

struct TextInput::Editor {
    QPointer<QLineEdit> edit;
    QMetaObject::Connection sync;

    ~Editor() {
        QObject::disconnect(sync);
        if (edit) edit->deleteLater();
    }
};

}  // namespace kit
