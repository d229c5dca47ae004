#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Keyboard/Keyboard.h"
#include "Platform/ViewKit/TextViews.h"

// What a show request carries, after the engine's indices went through the
// keyboard's tables.
struct KeyboardShowParam
{
    const char* text;
    const char* placeholder;
    int64_t keyboardType;
    int64_t autocorrectionType;
    int64_t appearance;
    bool multiline;
    bool secure;
};
// The engine's keyboard type, autocorrection and alert indices through the
// fixed tables; an index outside a table selects its first entry.
KeyboardShowParam MakeKeyboardShowParam(unsigned keyboardType, unsigned autocorrection, bool multiline, bool secure,
                                        unsigned alert, const char* text, const char* placeholder);

// The keyboard functions the engine calls go to the presenter once this ran
// (at launch): show, set and get text make the presenter when there is none,
// hide does nothing then and the three states answer false. Registering
// null goes back to the keyboard kit's scripted keyboard.
void VantuRegisterKeyboardPresenter(bool registered);

// The process's one on-screen keyboard with its input bar: a toolbar right
// above the system keyboard carrying the edited text (single line) or under
// the editor (multi-line), with Done and Cancel. The engine drives it through
// the keyboard functions and polls active, done, canceled and the text every
// frame. Main thread only.
class KeyboardPresenter final : public ViewKit::TextFieldDelegate
{
public:
    // Creates the singleton at launch; a second call reports the programming
    // error and creates nothing.
    static void Initialize();
    // The singleton, made on first use.
    static KeyboardPresenter* Instance();
    static bool Exists();
    // Tests and process end: the singleton goes and the kit falls back to
    // its scripted keyboard.
    static void Destroy();
    // Around an interface rotation: the bar hides, then comes back with the
    // keyboard laid out anew.
    static void StartReorientation();
    static void FinishReorientation();

    KeyboardPresenter();
    ~KeyboardPresenter();
    KeyboardPresenter(const KeyboardPresenter&) = delete;
    KeyboardPresenter& operator=(const KeyboardPresenter&) = delete;

    void ShowRequest(const KeyboardShowParam& param);
    // Deferred to the shell's next main-loop turn by ShowRequest.
    void ShowUI();
    void HideKeyboard();
    void UpdateInputHidden();
    void PositionInput(const ViewKit::Rect& keyboardRect, float x, float y);
    ViewKit::Rect QueryArea() const;
    const std::string& Text();
    void SetKeyboardText(const char* text);
    void ShouldHideInput(bool hide);
    bool IsInputViewStillEditing() const;
    void TextInputDone();
    void TextInputCancel();
    bool TextFieldShouldReturn(ViewKit::TextField& field) override;
    void KeyboardDidShowWithFrame(const ViewKit::Rect* frameEnd);
    void KeyboardWillHideWithFrame();
    void KeyboardDidChangeFrameTo(const ViewKit::Rect& frameEnd);

    bool Active() const { return m_Active; }
    bool Done() const { return m_Done; }
    bool Canceled() const { return m_Canceled; }
    bool InputHidden() const { return m_InputHidden; }
    ViewKit::TextView& GetTextView() { return m_TextView; }
    ViewKit::TextField& GetTextField() { return m_TextField; }
    ViewKit::Toolbar& GetToolbar() { return m_Toolbar; }
    ViewKit::View* InputView() const { return m_InputView; }

private:
    ViewKit::View* MainView() const;
    void SetTextWorkaround(ViewKit::TextInput& editor, const std::string& text);

    ViewKit::TextView m_TextView;
    ViewKit::TextField m_TextField;
    ViewKit::TextInput* m_InputView;
    ViewKit::Toolbar m_Toolbar;
    ViewKit::Rect m_Area;
    ViewKit::BarButtonItem m_FieldItem;
    ViewKit::BarButtonItem m_DoneItem;
    ViewKit::BarButtonItem m_CancelItem;
    std::vector<ViewKit::BarButtonItem*> m_ViewToolbarItems;
    std::vector<ViewKit::BarButtonItem*> m_FieldToolbarItems;
    std::string m_InitialText;
    int64_t m_KeyboardType;
    bool m_Multiline;
    bool m_InputHidden;
    bool m_Active;
    bool m_Done;
    bool m_Canceled;
    // Counts show requests, so a deferred ShowUI of a request already hidden
    // or replaced does nothing.
    uint32_t m_ShowSerial;
    std::string m_TextAnswer;
};
