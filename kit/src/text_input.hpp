// The single-line text input: a handle that page code creates once (with a placeholder) and
// keeps across renders. It holds the text even without a window; a window shows it as a real
// line editor placed over the input's element, which keeps text and focus across re-renders.
#pragma once

#include <memory>
#include <string>

namespace kit {

class TextInput {
public:
    explicit TextInput(std::string placeholder);
    ~TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    static std::shared_ptr<TextInput> create(std::string placeholder);

    const std::string& placeholder() const { return placeholder_; }
    // The whole current text.
    std::string text() const;
    void set_text(std::string text);
    bool has_focus() const;

    // The window's editor for this input; defined by the window.
    struct Editor;
    Editor* editor() const { return editor_.get(); }
    void set_editor(std::unique_ptr<Editor> editor);

private:
    std::string placeholder_;
    std::string text_;
    std::unique_ptr<Editor> editor_;
};

}  // namespace kit
