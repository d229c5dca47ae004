#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/ViewKit/View.h"

namespace ViewKit
{
// The keyboard traits a text input carries; the numbers are the platform's.
enum KeyboardType
{
    kKeyboardTypeDefault = 0,
    kKeyboardTypeASCIICapable = 1,
    kKeyboardTypeNumbersAndPunctuation = 2,
    kKeyboardTypeURL = 3,
    kKeyboardTypeNumberPad = 4,
    kKeyboardTypePhonePad = 5,
    kKeyboardTypeNamePhonePad = 6,
    kKeyboardTypeEmailAddress = 7,
};
enum AutocorrectionType
{
    kAutocorrectionTypeDefault = 0,
    kAutocorrectionTypeNo = 1,
    kAutocorrectionTypeYes = 2,
};
enum KeyboardAppearance
{
    kKeyboardAppearanceDefault = 0,
    kKeyboardAppearanceDark = 1,
    kKeyboardAppearanceLight = 2,
    kKeyboardAppearanceAlert = kKeyboardAppearanceDark,
};
enum ReturnKeyType
{
    kReturnKeyDefault = 0,
    kReturnKeyDone = 9,
};

// What text fields and text views share: the text, the traits the keyboard
// follows and the insertion the keyboard types through. A text input can
// become the first responder, which brings the keyboard up.
// Drops the last character of UTF-8 text: its lead byte and what follows it.
void DropLastCharacter(std::string& text);

class TextInput : public View
{
public:
    using View::View;
    bool CanBecomeFirstResponder() const override { return true; }

    const std::string& Text() const { return m_Text; }
    void SetText(const std::string& text)
    {
        m_Text = text;
        m_WholeSelected = false;
    }
    // Types at the end of the text, or over it when the whole of it is
    // selected.
    void InsertText(const std::string& text);
    // The keyboard's delete key: the last character (a whole UTF-8 sequence)
    // goes, or all of the text when the whole of it is selected.
    void DeleteBackward();
    void SelectAll() { m_WholeSelected = true; }
    // The keyboard's return key.
    virtual void PressReturn() = 0;

    double FontSize() const { return m_FontSize; }
    void SetFontSize(double size) { m_FontSize = size; }
    int KeyboardType() const { return m_KeyboardType; }
    void SetKeyboardType(int type) { m_KeyboardType = type; }
    int AutocorrectionType() const { return m_Autocorrection; }
    void SetAutocorrectionType(int type) { m_Autocorrection = type; }
    int KeyboardAppearance() const { return m_Appearance; }
    void SetKeyboardAppearance(int appearance) { m_Appearance = appearance; }
    bool SecureTextEntry() const { return m_Secure; }
    void SetSecureTextEntry(bool secure) { m_Secure = secure; }
    int ReturnKeyType() const { return m_ReturnKey; }
    void SetReturnKeyType(int type) { m_ReturnKey = type; }

private:
    std::string m_Text;
    bool m_WholeSelected = false;
    double m_FontSize = 17.0;
    int m_KeyboardType = kKeyboardTypeDefault;
    int m_Autocorrection = kAutocorrectionTypeDefault;
    int m_Appearance = kKeyboardAppearanceDefault;
    bool m_Secure = false;
    int m_ReturnKey = kReturnKeyDefault;
};

class TextField;
class TextFieldDelegate
{
public:
    // Return in the field; the answer says whether the platform's default
    // handling (none for a single line) should follow.
    virtual bool TextFieldShouldReturn(TextField& field) = 0;

protected:
    ~TextFieldDelegate() = default;
};

enum TextBorderStyle
{
    kTextBorderStyleNone = 0,
    kTextBorderStyleRoundedRect = 3,
};
enum TextFieldViewMode
{
    kTextFieldViewModeNever = 0,
    kTextFieldViewModeWhileEditing = 1,
};

// One line of text: Return goes to the delegate, never into the text.
class TextField : public TextInput
{
public:
    using TextInput::TextInput;
    void PressReturn() override;
    void SetDelegate(TextFieldDelegate* delegate) { m_Delegate = delegate; }
    TextFieldDelegate* Delegate() const { return m_Delegate; }
    const std::string& Placeholder() const { return m_Placeholder; }
    void SetPlaceholder(const std::string& placeholder) { m_Placeholder = placeholder; }
    int BorderStyle() const { return m_BorderStyle; }
    void SetBorderStyle(int style) { m_BorderStyle = style; }
    int ClearButtonMode() const { return m_ClearButtonMode; }
    void SetClearButtonMode(int mode) { m_ClearButtonMode = mode; }

private:
    TextFieldDelegate* m_Delegate = nullptr;
    std::string m_Placeholder;
    int m_BorderStyle = kTextBorderStyleNone;
    int m_ClearButtonMode = kTextFieldViewModeNever;
};

// Several lines: Return types a newline.
class TextView : public TextInput
{
public:
    using TextInput::TextInput;
    void PressReturn() override { InsertText("\n"); }
};

// An item of a toolbar: a system button with its action, or a custom view.
// Whoever made it keeps it.
class BarButtonItem
{
public:
    enum SystemItem
    {
        kSystemItemDone = 0,
        kSystemItemCancel = 1,
        kCustomView = -1,
    };
    BarButtonItem(SystemItem item, std::function<void()> action) : m_Item(item), m_Action(std::move(action)) {}
    explicit BarButtonItem(View* customView) : m_Item(kCustomView), m_CustomView(customView) {}
    SystemItem Item() const { return m_Item; }
    View* CustomView() const { return m_CustomView; }
    // A tap runs the action.
    void Tap() const
    {
        if (m_Action)
            m_Action();
    }

private:
    SystemItem m_Item;
    std::function<void()> m_Action;
    View* m_CustomView = nullptr;
};

// A bar of items; its custom-view items become its subviews.
class Toolbar : public View
{
public:
    using View::View;
    void SetItems(const std::vector<BarButtonItem*>& items);
    const std::vector<BarButtonItem*>& Items() const { return m_Items; }
    // Taps the first item of that system kind; false when there is none.
    bool TapSystemItem(BarButtonItem::SystemItem item) const;

private:
    std::vector<BarButtonItem*> m_Items;
};
}  // namespace ViewKit
