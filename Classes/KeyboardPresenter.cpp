#include "Classes/KeyboardPresenter.h"

#include <algorithm>

#include "Classes/ShellState.h"
#include "Platform/Device/DeviceInfo.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
KeyboardPresenter* s_Instance = nullptr;
// The show-input request of the engine, kept whether or not the keyboard
// exists.
bool s_HideInputRequest = false;
bool s_HideInputRequestChanged = false;

const int64_t kKeyboardTypes[] = {
    ViewKit::kKeyboardTypeDefault,      ViewKit::kKeyboardTypeASCIICapable, ViewKit::kKeyboardTypeNumbersAndPunctuation,
    ViewKit::kKeyboardTypeURL,          ViewKit::kKeyboardTypeNumberPad,    ViewKit::kKeyboardTypePhonePad,
    ViewKit::kKeyboardTypeNamePhonePad, ViewKit::kKeyboardTypeEmailAddress, ViewKit::kKeyboardTypeDefault,
};
const int64_t kAutocorrectionTypes[] = {ViewKit::kAutocorrectionTypeDefault, ViewKit::kAutocorrectionTypeNo};
const int64_t kKeyboardAppearances[] = {ViewKit::kKeyboardAppearanceDefault, ViewKit::kKeyboardAppearanceAlert};

// Scripts pick the index: one outside the table takes its first entry.
template <size_t N>
int64_t FromTable(const int64_t (&table)[N], unsigned index)
{
    return index < N ? table[index] : table[0];
}

// The bar's height and the room its two buttons take beside the field.
const double kToolbarHeight = 48.0;
const double kButtonsWidth = 54.0 + 100.0;
// The host's window has no status bar over the main view.
const double kStatusBarHeight = 0.0;
}  // namespace

namespace
{
// The engine's eight keyboard functions, as the shell answers them.
class PresenterKeyboardFunctions final : public KeyboardKit::KeyboardHandler
{
public:
    void Show(unsigned keyboardType, unsigned autocorrection, bool multiline, bool secure, unsigned alert,
              const char* text, const char* placeholder) override
    {
        KeyboardPresenter::Instance()->ShowRequest(
            MakeKeyboardShowParam(keyboardType, autocorrection, multiline, secure, alert, text, placeholder));
    }
    void Hide() override
    {
        if (s_Instance != nullptr)
            s_Instance->HideKeyboard();
    }
    bool IsActive() override { return s_Instance != nullptr && s_Instance->Active(); }
    bool IsDone() override { return s_Instance != nullptr && s_Instance->Done(); }
    bool WasCanceled() override { return s_Instance != nullptr && s_Instance->Canceled(); }
    void SetInputHidden(bool hidden) override
    {
        s_HideInputRequest = hidden;
        s_HideInputRequestChanged = true;
        if (s_Instance != nullptr && s_Instance->Active())
            s_Instance->UpdateInputHidden();
    }
    const std::string& GetText() override { return KeyboardPresenter::Instance()->Text(); }
    void SetText(const char* text) override { KeyboardPresenter::Instance()->SetKeyboardText(text); }
};
PresenterKeyboardFunctions s_KeyboardFunctions;
}  // namespace

void VantuRegisterKeyboardPresenter(bool registered)
{
    if (registered)
        KeyboardKit::SetKeyboardHandler(&s_KeyboardFunctions);
    else if (KeyboardKit::GetKeyboardHandler() == &s_KeyboardFunctions)
        KeyboardKit::SetKeyboardHandler(nullptr);
}

KeyboardShowParam MakeKeyboardShowParam(unsigned keyboardType, unsigned autocorrection, bool multiline, bool secure,
                                        unsigned alert, const char* text, const char* placeholder)
{
    KeyboardShowParam param;
    param.text = text;
    param.placeholder = placeholder;
    param.keyboardType = FromTable(kKeyboardTypes, keyboardType);
    param.autocorrectionType = FromTable(kAutocorrectionTypes, autocorrection);
    param.appearance = FromTable(kKeyboardAppearances, alert);
    param.multiline = multiline;
    param.secure = secure;
    return param;
}

void KeyboardPresenter::Initialize()
{
    if (s_Instance != nullptr)
    {
        KeyboardKit::ReportAssertion("[KeyboardPresenter Initialize] called after creating keyboard");
        return;
    }
    s_Instance = VANTU_NEW(KeyboardPresenter, kMemInput);
}

KeyboardPresenter* KeyboardPresenter::Instance()
{
    if (s_Instance == nullptr)
        s_Instance = VANTU_NEW(KeyboardPresenter, kMemInput);
    return s_Instance;
}

bool KeyboardPresenter::Exists()
{
    return s_Instance != nullptr;
}

void KeyboardPresenter::Destroy()
{
    VANTU_DELETE(s_Instance, kMemInput);
    s_Instance = nullptr;
    s_HideInputRequest = false;
    s_HideInputRequestChanged = false;
}

KeyboardPresenter::KeyboardPresenter()
    : m_TextView(ViewKit::Rect{0.0, 480.0, 480.0, 30.0}),
      m_TextField(ViewKit::Rect{0.0, 0.0, 120.0, 30.0}),
      m_InputView(nullptr),
      m_Toolbar(ViewKit::Rect{0.0, 160.0, 320.0, 64.0}),
      m_FieldItem(&m_TextField),
      m_DoneItem(ViewKit::BarButtonItem::kSystemItemDone, [this]() { TextInputDone(); }),
      m_CancelItem(ViewKit::BarButtonItem::kSystemItemCancel, [this]() { TextInputCancel(); }),
      m_KeyboardType(0),
      m_Multiline(false),
      m_InputHidden(false),
      m_Active(false),
      m_Done(false),
      m_Canceled(false),
      m_ShowSerial(0)
{
    if (s_Instance != nullptr)
        KeyboardKit::ReportAssertion("You can have only one instance of KeyboardPresenter");
    m_TextView.SetFontSize(18.0);
    m_TextView.SetHidden(true);
    m_TextField.SetDelegate(this);
    m_TextField.SetBorderStyle(ViewKit::kTextBorderStyleRoundedRect);
    m_TextField.SetFontSize(20.0);
    m_TextField.SetClearButtonMode(ViewKit::kTextFieldViewModeWhileEditing);
    m_Toolbar.SetHidden(true);
    // Touches on the bar (the field inside it included) and on the editor
    // above it belong to them, never to the game.
    PlayerAddShellListener(&m_Toolbar, 0);
    PlayerAddShellListener(&m_TextField, 0);
    PlayerAddShellListener(&m_TextView, 0);
    m_ViewToolbarItems = {&m_DoneItem, &m_CancelItem};
    m_FieldToolbarItems = {&m_FieldItem, &m_DoneItem, &m_CancelItem};

    Foundation::NotificationCenter& center = Foundation::NotificationCenter::Default();
    center.AddObserver(this, KeyboardKit::KeyboardDidShow, nullptr,
                       [this](const Foundation::Notification& notification)
                       {
                           const auto* info =
                               static_cast<const KeyboardKit::KeyboardNotificationInfo*>(notification.userInfo);
                           KeyboardDidShowWithFrame(info != nullptr ? &info->frameEnd : nullptr);
                       });
    center.AddObserver(this, KeyboardKit::KeyboardWillHide, nullptr,
                       [this](const Foundation::Notification&) { KeyboardWillHideWithFrame(); });
    center.AddObserver(this, KeyboardKit::KeyboardDidChangeFrame, nullptr,
                       [this](const Foundation::Notification& notification)
                       {
                           const auto* info =
                               static_cast<const KeyboardKit::KeyboardNotificationInfo*>(notification.userInfo);
                           if (info != nullptr)
                               KeyboardDidChangeFrameTo(info->frameEnd);
                       });
}

KeyboardPresenter::~KeyboardPresenter()
{
    Foundation::NotificationCenter::Default().RemoveObserver(this);
    PlayerRemoveShellListener(&m_Toolbar);
    PlayerRemoveShellListener(&m_TextField);
    PlayerRemoveShellListener(&m_TextView);
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
}

ViewKit::View* KeyboardPresenter::MainView() const
{
    return KeyboardKit::AttachedView();
}

void KeyboardPresenter::ShowRequest(const KeyboardShowParam& param)
{
    if (m_Active)
        HideKeyboard();
    m_InitialText = param.text != nullptr ? param.text : "";
    m_Multiline = param.multiline;
    m_KeyboardType = param.keyboardType;
    ViewKit::TextInput& editor =
        m_Multiline ? static_cast<ViewKit::TextInput&>(m_TextView) : static_cast<ViewKit::TextInput&>(m_TextField);
    if (!m_Multiline)
        m_TextField.SetPlaceholder(param.placeholder != nullptr ? param.placeholder : "");
    editor.SetText(m_InitialText);
    editor.SetKeyboardType((int)param.keyboardType);
    editor.SetAutocorrectionType((int)param.autocorrectionType);
    editor.SetSecureTextEntry(param.secure);
    editor.SetKeyboardAppearance((int)param.appearance);
    m_InputView = &editor;
    m_Toolbar.SetItems(m_Multiline ? m_ViewToolbarItems : m_FieldToolbarItems);
    ShouldHideInput(s_HideInputRequest);
    m_Toolbar.SetHidden(true);
    m_Done = false;
    m_Canceled = false;
    m_Active = true;
    const uint32_t serial = ++m_ShowSerial;
    // The keyboard comes up after the engine's frame has returned. A request
    // hidden or replaced before then shows nothing.
    VantuPerformOnNextLoopTurn(
        [serial]()
        {
            if (s_Instance != nullptr && s_Instance->m_ShowSerial == serial && s_Instance->m_Active)
                s_Instance->ShowUI();
        });
}

void KeyboardPresenter::ShowUI()
{
    if (ViewKit::View* main = MainView())
    {
        main->AddSubview(&m_Toolbar);
        if (m_Multiline)
            main->AddSubview(&m_TextView);
    }
    if (m_InputView != nullptr)
        m_InputView->BecomeFirstResponder();
}

void KeyboardPresenter::HideKeyboard()
{
    KeyboardWillHideWithFrame();
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
    if (m_Multiline)
        m_TextView.RemoveFromSuperview();
    m_Toolbar.RemoveFromSuperview();
    m_Done = true;
    // Hidden before its deferred show ran: nothing comes up any more.
    ++m_ShowSerial;
}

void KeyboardPresenter::TextInputDone()
{
    HideKeyboard();
}

void KeyboardPresenter::TextInputCancel()
{
    m_Canceled = true;
    HideKeyboard();
}

bool KeyboardPresenter::TextFieldShouldReturn(ViewKit::TextField&)
{
    HideKeyboard();
    return true;
}

void KeyboardPresenter::KeyboardDidShowWithFrame(const ViewKit::Rect* frameEnd)
{
    if (frameEnd == nullptr || m_InputView == nullptr)
        return;
    ViewKit::View* main = MainView();
    const ViewKit::Rect rect = main != nullptr ? main->ConvertRectFromWindow(*frameEnd) : *frameEnd;
    PositionInput(rect, (float)rect.x, (float)rect.y);
    m_Active = true;
}

void KeyboardPresenter::KeyboardWillHideWithFrame()
{
    m_Area = ViewKit::Rect{};
    if (m_InputView == nullptr)
        return;
    m_Toolbar.SetHidden(true);
    m_TextView.SetHidden(true);
    m_Active = IsInputViewStillEditing();
}

void KeyboardPresenter::KeyboardDidChangeFrameTo(const ViewKit::Rect& frameEnd)
{
    m_Active = true;
    ViewKit::View* main = MainView();
    const ViewKit::Rect rect = main != nullptr ? main->ConvertRectFromWindow(frameEnd) : frameEnd;
    const double bottom = main != nullptr ? main->Bounds().height : 0.0;
    if (rect.y >= bottom)
    {
        // The keyboard left the screen; editing goes on while the editor
        // keeps the focus (a hardware keyboard types into it).
        m_Active = IsInputViewStillEditing();
        m_Toolbar.SetHidden(true);
        m_TextView.SetHidden(true);
    }
    else
        PositionInput(rect, (float)rect.x, (float)rect.y);
}

void KeyboardPresenter::PositionInput(const ViewKit::Rect& keyboardRect, float x, float y)
{
    const double width = keyboardRect.width;
    if (m_Multiline)
    {
        m_Toolbar.SetFrame(ViewKit::Rect{0.0, y - kToolbarHeight, width, kToolbarHeight});
        const double height = VantuScreenDPI() > 300.0f ? 75.0 : 100.0;
        m_TextView.SetFrame(ViewKit::Rect{0.0, y - kToolbarHeight - height, width, height});
    }
    else
    {
        const double statusBar = (double)(int)kStatusBarHeight;
        m_Toolbar.SetFrame(ViewKit::Rect{0.0, y - kToolbarHeight - statusBar, width, kToolbarHeight});
        ViewKit::Rect field = m_TextField.Frame();
        field.width = width - kButtonsWidth;
        m_TextField.SetFrame(field);
    }
    m_Area = ViewKit::Rect{x, y, width, keyboardRect.height};
    UpdateInputHidden();
}

ViewKit::Rect KeyboardPresenter::QueryArea() const
{
    if (m_Toolbar.IsHidden())
        return m_Area;
    const ViewKit::Rect& bar = m_Toolbar.Frame();
    const double left = std::min(m_Area.x, bar.x);
    const double top = std::min(m_Area.y, bar.y);
    const double right = std::max(m_Area.x + m_Area.width, bar.x + bar.width);
    const double bottom = std::max(m_Area.y + m_Area.height, bar.y + bar.height);
    return ViewKit::Rect{left, top, right - left, bottom - top};
}

void KeyboardPresenter::ShouldHideInput(bool hide)
{
    // Only keyboards with a return key of their own may lose the bar:
    // without it a number or phone pad could not finish.
    const bool hasReturnKey = m_KeyboardType >= 0 && m_KeyboardType <= 7 && ((0x8F >> m_KeyboardType) & 1) != 0;
    m_InputHidden = hasReturnKey && hide;
}

void KeyboardPresenter::UpdateInputHidden()
{
    if (s_HideInputRequestChanged)
    {
        ShouldHideInput(s_HideInputRequest);
        s_HideInputRequestChanged = false;
    }
    m_TextField.SetReturnKeyType(m_InputHidden ? ViewKit::kReturnKeyDone : ViewKit::kReturnKeyDefault);
    m_Toolbar.SetHidden(m_InputHidden);
    if (m_InputView != nullptr)
        m_InputView->SetHidden(m_InputHidden);
}

bool KeyboardPresenter::IsInputViewStillEditing() const
{
    return m_InputView != nullptr && m_InputView->IsFirstResponder();
}

const std::string& KeyboardPresenter::Text()
{
    if (m_Canceled)
        m_TextAnswer = m_InitialText;
    else
        m_TextAnswer = m_Multiline ? m_TextView.Text() : m_TextField.Text();
    return m_TextAnswer;
}

void KeyboardPresenter::SetTextWorkaround(ViewKit::TextInput& editor, const std::string& text)
{
    editor.SelectAll();
    editor.InsertText(text);
}

void KeyboardPresenter::SetKeyboardText(const char* text)
{
    const std::string value = text != nullptr ? text : "";
    ViewKit::TextInput& editor =
        m_Multiline ? static_cast<ViewKit::TextInput&>(m_TextView) : static_cast<ViewKit::TextInput&>(m_TextField);
    const ShellState& shell = GetShellState();
    if (shell.isAtLeastIOS7 && !shell.isAtLeastIOS8)
        SetTextWorkaround(editor, value);
    editor.SetText(value);
}

void KeyboardPresenter::StartReorientation()
{
    if (s_Instance == nullptr || !s_Instance->m_Active)
        return;
    if (s_Instance->m_Multiline)
        s_Instance->m_TextView.SetHidden(true);
    s_Instance->m_Toolbar.SetHidden(true);
}

void KeyboardPresenter::FinishReorientation()
{
    if (s_Instance == nullptr || !s_Instance->m_Active)
        return;
    if (s_Instance->m_Multiline)
        s_Instance->m_TextView.SetHidden(false);
    s_Instance->m_Toolbar.SetHidden(false);
    if (s_Instance->m_InputView != nullptr)
    {
        s_Instance->m_InputView->ResignFirstResponder();
        s_Instance->m_InputView->BecomeFirstResponder();
    }
}
