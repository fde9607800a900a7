// Text input handles: the text lives here and in the window's line editor while there is one.
#include "text_input.hpp"

#include "line_editor.hpp"

namespace kit {

TextInput::TextInput(std::string placeholder) : placeholder_(std::move(placeholder)) {}

TextInput::~TextInput() = default;

std::shared_ptr<TextInput> TextInput::create(std::string placeholder) {
    return std::make_shared<TextInput>(std::move(placeholder));
}

// While a window's editor widget exists, its text is the answer. Otherwise text_ is used, which
// the textChanged connection keeps current.
std::string TextInput::text() const {
    if (editor_ && editor_->edit) return editor_->edit->text().toStdString();
    return text_;
}

void TextInput::set_text(std::string text) {
    text_ = std::move(text);
    // The widget's textChanged then writes the same value back into text_.
    if (editor_ && editor_->edit) editor_->edit->setText(QString::fromStdString(text_));
}

// False whenever there is no editor or no widget.
bool TextInput::has_focus() const { return editor_ && editor_->edit && editor_->edit->hasFocus(); }

void TextInput::set_editor(std::unique_ptr<Editor> editor) {
    editor_ = std::move(editor);
    if (!editor_ || !editor_->edit) return;
    // The widget starts from text_, so text set without a window carries over to it. The
    // connection made after this keeps text_ following the widget.
    editor_->edit->setText(QString::fromStdString(text_));
    editor_->sync = QObject::connect(editor_->edit, &QLineEdit::textChanged,
                                     [this](const QString& t) { text_ = t.toStdString(); });
}

}  // namespace kit
