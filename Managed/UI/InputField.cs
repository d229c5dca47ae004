using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using VantuEngine.Events;
using VantuEngine.EventSystems;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // A text entry control. On a player with an on-screen keyboard the
    // keyboard edits and the field reads its text back every frame; elsewhere
    // the selected field takes the queued key events itself.
    public class InputField : Selectable,
                              IUpdateSelectedHandler,
                              IBeginDragHandler,
                              IDragHandler,
                              IEndDragHandler,
                              IPointerClickHandler,
                              ISubmitHandler,
                              ICanvasElement
    {
        public enum ContentType
        {
            Standard = 0,
            Autocorrected = 1,
            IntegerNumber = 2,
            DecimalNumber = 3,
            Alphanumeric = 4,
            Name = 5,
            EmailAddress = 6,
            Password = 7,
            Pin = 8,
            Custom = 9,
        }

        public enum InputType
        {
            Standard = 0,
            AutoCorrect = 1,
            Password = 2,
        }

        public enum CharacterValidation
        {
            None = 0,
            Integer = 1,
            Decimal = 2,
            Alphanumeric = 3,
            Name = 4,
            EmailAddress = 5,
        }

        public enum LineType
        {
            SingleLine = 0,
            MultiLineSubmit = 1,
            MultiLineNewline = 2,
        }

        protected enum EditState
        {
            Continue = 0,
            Finish = 1,
        }

        [Serializable]
        public class SubmitEvent : VantuEvent<string>
        {
        }

        [Serializable]
        public class OnChangeEvent : VantuEvent<string>
        {
        }

        public delegate char OnValidateInput(string text, int charIndex, char addedChar);

        [FormerlySerializedAs("text")]
        [SerializeField]
        protected Text m_TextComponent;
        [SerializeField]
        protected Graphic m_Placeholder;
        [SerializeField]
        ContentType m_ContentType = ContentType.Standard;
        [FormerlySerializedAs("inputType")]
        [SerializeField]
        InputType m_InputType = InputType.Standard;
        [FormerlySerializedAs("asteriskChar")]
        [SerializeField]
        char m_AsteriskChar = '*';
        [FormerlySerializedAs("keyboardType")]
        [SerializeField]
        TouchScreenKeyboardType m_KeyboardType = TouchScreenKeyboardType.Default;
        [SerializeField]
        LineType m_LineType = LineType.SingleLine;
        [FormerlySerializedAs("hideMobileInput")]
        [SerializeField]
        bool m_HideMobileInput = false;
        [FormerlySerializedAs("validation")]
        [SerializeField]
        CharacterValidation m_CharacterValidation = CharacterValidation.None;
        [FormerlySerializedAs("characterLimit")]
        [SerializeField]
        int m_CharacterLimit = 0;
        [FormerlySerializedAs("m_OnSubmit")]
        [FormerlySerializedAs("onSubmit")]
        [SerializeField]
        SubmitEvent m_EndEdit = new SubmitEvent();
        [FormerlySerializedAs("onValueChange")]
        [SerializeField]
        OnChangeEvent m_OnValueChange = new OnChangeEvent();
        [FormerlySerializedAs("onValidateInput")]
        [SerializeField]
        OnValidateInput m_OnValidateInput;
        [FormerlySerializedAs("selectionColor")]
        [SerializeField]
        Color m_SelectionColor = new Color(168f / 255f, 206f / 255f, 255f / 255f, 192f / 255f);
        [FormerlySerializedAs("mValue")]
        [SerializeField]
        protected string m_Text = string.Empty;
        [SerializeField]
        float m_CaretBlinkRate = 1.7f;

        protected int m_CaretPosition = 0;
        protected int m_CaretSelectPosition = 0;
        RectTransform caretRectTrans = null;
        protected UIVertex[] m_CursorVerts = null;
        TextGenerator m_InputTextCache;
        CanvasRenderer m_CachedInputRenderer;
        readonly List<UIVertex> m_Vbo = new List<UIVertex>();
        bool m_AllowInput = false;
        bool m_ShouldActivateNextUpdate = false;
        bool m_UpdateDrag = false;
        bool m_DragPositionOutOfBounds = false;
        protected bool m_CaretVisible;
        Coroutine m_BlinkCoroutine = null;
        float m_BlinkStartTime = 0.0f;
        protected int m_DrawStart = 0;
        protected int m_DrawEnd = 0;
        Coroutine m_DragCoroutine = null;
        string m_OriginalText = "";
        bool m_WasCanceled = false;
        bool m_HasDoneFocusTransition = false;
        readonly Event m_ProcessingEvent = new Event();

        const KeyCode kKeypadEnter = (KeyCode)271;
        const float kHScrollSpeed = 0.05f;
        const float kVScrollSpeed = 0.10f;
        const string kEmailSpecialCharacters = "!#$%&'*+-/=?^_`{|}~";
        protected static TouchScreenKeyboard m_Keyboard;
        // The field that opened the shared keyboard last.
        static InputField s_KeyboardOwner;
        static readonly StringBuilder s_KeyboardBuilder = new StringBuilder();
        static readonly char[] kSeparators;

        static InputField() { kSeparators = new char[] { ' ', '.', ',' }; }

        protected InputField() {}

        protected TextGenerator cachedInputTextGenerator
        {
            get {
                if (m_InputTextCache == null)
                    m_InputTextCache = new TextGenerator();
                return m_InputTextCache;
            }
        }

        public bool shouldHideMobileInput
        {
            get {
                switch ((int)Application.platform)
                {
                    case 8:   // IPhonePlayer
                    case 11:  // Android
                    case 22:  // BlackBerryPlayer
                        return m_HideMobileInput;
                    default:
                        return true;
                }
            }
            set {
                SetPropertyUtility.SetStruct(ref m_HideMobileInput, value);
            }
        }

        public string text
        {
            // The keyboard is shared: only the focused field, which opened
            // it last, reads its text or gives it a new one.
            get
            {
                if (m_AllowInput && ownsKeyboard && m_Keyboard.active && TouchScreenKeyboard.isSupported)
                    return m_Keyboard.text;
                return m_Text;
            }
            set
            {
                if (text == value)
                    return;
                m_Text = value;
                if (m_AllowInput && ownsKeyboard)
                    m_Keyboard.text = m_Text;
                if (m_CaretPosition > m_Text.Length)
                    m_CaretPosition = m_CaretSelectPosition = m_Text.Length;
                SendOnValueChanged();
                UpdateLabel();
            }
        }

        bool ownsKeyboard
        {
            get {
                return m_Keyboard != null && s_KeyboardOwner == this;
            }
        }

        public bool isFocused
        {
            get {
                return m_AllowInput;
            }
        }

        public float caretBlinkRate
        {
            get {
                return m_CaretBlinkRate;
            }
            set {
                if (SetPropertyUtility.SetStruct(ref m_CaretBlinkRate, value) && m_AllowInput)
                    SetCaretActive();
            }
        }

        public Text textComponent
        {
            get {
                return m_TextComponent;
            }
            set {
                SetPropertyUtility.SetClass(ref m_TextComponent, value);
            }
        }

        public Graphic placeholder
        {
            get {
                return m_Placeholder;
            }
            set {
                SetPropertyUtility.SetClass(ref m_Placeholder, value);
            }
        }

        public Color selectionColor
        {
            get {
                return m_SelectionColor;
            }
            set {
                SetPropertyUtility.SetColor(ref m_SelectionColor, value);
            }
        }

        public SubmitEvent onEndEdit
        {
            get {
                return m_EndEdit;
            }
            set {
                SetPropertyUtility.SetClass(ref m_EndEdit, value);
            }
        }

        public OnChangeEvent onValueChange
        {
            get {
                return m_OnValueChange;
            }
            set {
                SetPropertyUtility.SetClass(ref m_OnValueChange, value);
            }
        }

        public OnValidateInput onValidateInput
        {
            get {
                return m_OnValidateInput;
            }
            set {
                SetPropertyUtility.SetClass(ref m_OnValidateInput, value);
            }
        }

        public int characterLimit
        {
            get {
                return m_CharacterLimit;
            }
            set {
                SetPropertyUtility.SetStruct(ref m_CharacterLimit, value);
            }
        }

        public ContentType contentType
        {
            get {
                return m_ContentType;
            }
            set {
                if (SetPropertyUtility.SetStruct(ref m_ContentType, value))
                    EnforceContentType();
            }
        }

        public LineType lineType
        {
            get {
                return m_LineType;
            }
            set {
                if (SetPropertyUtility.SetStruct(ref m_LineType, value) && m_ContentType != ContentType.Standard &&
                    m_ContentType != ContentType.Autocorrected)
                    m_ContentType = ContentType.Custom;
            }
        }

        public InputType inputType
        {
            get {
                return m_InputType;
            }
            set {
                if (SetPropertyUtility.SetStruct(ref m_InputType, value))
                    SetToCustom();
            }
        }

        public TouchScreenKeyboardType keyboardType
        {
            get {
                return m_KeyboardType;
            }
            set {
                if (SetPropertyUtility.SetStruct(ref m_KeyboardType, value))
                    SetToCustom();
            }
        }

        public CharacterValidation characterValidation
        {
            get {
                return m_CharacterValidation;
            }
            set {
                if (SetPropertyUtility.SetStruct(ref m_CharacterValidation, value))
                    SetToCustom();
            }
        }

        public bool multiLine
        {
            get {
                return m_LineType == LineType.MultiLineNewline || m_LineType == LineType.MultiLineSubmit;
            }
        }

        public char asteriskChar
        {
            get {
                return m_AsteriskChar;
            }
            set {
                SetPropertyUtility.SetStruct(ref m_AsteriskChar, value);
            }
        }

        public bool wasCanceled
        {
            get {
                return m_WasCanceled;
            }
        }

        static int CompositionLength
        {
            get {
                string composition = Input.compositionString;
                return composition == null ? 0 : composition.Length;
            }
        }

        protected int caretPosition
        {
            get {
                return m_CaretPosition + CompositionLength;
            }
            set {
                m_CaretPosition = value;
                ClampPos(ref m_CaretPosition);
            }
        }

        protected int caretSelectPos
        {
            get {
                return m_CaretSelectPosition + CompositionLength;
            }
            set {
                m_CaretSelectPosition = value;
                ClampPos(ref m_CaretSelectPosition);
            }
        }

        // The caret's selection, not the selectable's selected state it hides.
#pragma warning disable 108
        bool hasSelection
        {
            get {
                return caretPosition != caretSelectPos;
            }
        }
#pragma warning restore 108

        // The GUI's own copy buffer: this process's text, not the host's.
        static string clipboard
        {
            get {
                TextEditor editor = new TextEditor();
                editor.Paste();
                return editor.content.text;
            }
            set {
                TextEditor editor = new TextEditor();
                editor.content = new GUIContent(value);
                editor.OnFocus();
                editor.Copy();
            }
        }

        protected void ClampPos(ref int pos)
        {
            if (pos < 0)
                pos = 0;
            else if (pos > text.Length)
                pos = text.Length;
        }

        void SetToCustom()
        {
            if (m_ContentType != ContentType.Custom)
                m_ContentType = ContentType.Custom;
        }

        void EnforceContentType()
        {
            switch (m_ContentType)
            {
                case ContentType.Standard:
                    m_InputType = InputType.Standard;
                    m_KeyboardType = TouchScreenKeyboardType.Default;
                    m_CharacterValidation = CharacterValidation.None;
                    return;
                case ContentType.Autocorrected:
                    m_InputType = InputType.AutoCorrect;
                    m_KeyboardType = TouchScreenKeyboardType.Default;
                    m_CharacterValidation = CharacterValidation.None;
                    return;
                case ContentType.IntegerNumber:
                    SetSingleLine(InputType.Standard, TouchScreenKeyboardType.NumberPad, CharacterValidation.Integer);
                    return;
                case ContentType.DecimalNumber:
                    SetSingleLine(InputType.Standard, TouchScreenKeyboardType.NumbersAndPunctuation,
                                  CharacterValidation.Decimal);
                    return;
                case ContentType.Alphanumeric:
                    SetSingleLine(InputType.Standard, TouchScreenKeyboardType.ASCIICapable,
                                  CharacterValidation.Alphanumeric);
                    return;
                case ContentType.Name:
                    SetSingleLine(InputType.Standard, TouchScreenKeyboardType.Default, CharacterValidation.Name);
                    return;
                case ContentType.EmailAddress:
                    SetSingleLine(InputType.Standard, TouchScreenKeyboardType.EmailAddress,
                                  CharacterValidation.EmailAddress);
                    return;
                case ContentType.Password:
                    SetSingleLine(InputType.Password, TouchScreenKeyboardType.Default, CharacterValidation.None);
                    return;
                case ContentType.Pin:
                    SetSingleLine(InputType.Password, TouchScreenKeyboardType.NumberPad, CharacterValidation.Integer);
                    return;
                default:
                    return;
            }
        }

        void SetSingleLine(InputType input, TouchScreenKeyboardType keyboard, CharacterValidation validation)
        {
            m_LineType = LineType.SingleLine;
            m_InputType = input;
            m_KeyboardType = keyboard;
            m_CharacterValidation = validation;
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            if (m_Text == null)
                m_Text = string.Empty;
            m_DrawStart = 0;
            m_DrawEnd = m_Text.Length;
            if (m_TextComponent != null)
            {
                m_TextComponent.RegisterDirtyVerticesCallback(MarkGeometryAsDirty);
                m_TextComponent.RegisterDirtyVerticesCallback(UpdateLabel);
                UpdateLabel();
            }
        }

        protected override void OnDisable()
        {
            DeactivateInputField();
            if (m_TextComponent != null)
            {
                m_TextComponent.UnregisterDirtyVerticesCallback(MarkGeometryAsDirty);
                m_TextComponent.UnregisterDirtyVerticesCallback(UpdateLabel);
            }
            CanvasUpdateRegistry.UnRegisterCanvasElementForRebuild(this);
            if (m_CachedInputRenderer != null)
                m_CachedInputRenderer.SetVertices(null, 0);
            base.OnDisable();
        }

        // ---- Activation, the keyboard path and ending the edit ----

        public void ActivateInputField()
        {
            if (m_TextComponent == null || m_TextComponent.font == null || !IsActive() || !IsInteractable())
                return;
            if (isFocused && ownsKeyboard && !m_Keyboard.active)
            {
                m_Keyboard.active = true;
                m_Keyboard.text = m_Text;
            }
            m_ShouldActivateNextUpdate = true;
        }

        void ActivateInputFieldInternal()
        {
            if (EventSystem.current != null && EventSystem.current.currentSelectedGameObject != gameObject)
                EventSystem.current.SetSelectedGameObject(gameObject);
            if (TouchScreenKeyboard.isSupported)
            {
                if (Input.touchSupported)
                    TouchScreenKeyboard.hideInput = shouldHideMobileInput;
                m_Keyboard =
                    inputType == InputType.Password
                        ? TouchScreenKeyboard.Open(m_Text, keyboardType, false, multiLine, true)
                        : TouchScreenKeyboard.Open(m_Text, keyboardType, inputType == InputType.AutoCorrect, multiLine);
                s_KeyboardOwner = this;
            }
            else
            {
                Input.imeCompositionMode = IMECompositionMode.On;
                OnFocus();
            }
            m_AllowInput = true;
            m_OriginalText = text;
            m_WasCanceled = false;
            SetCaretVisible();
            UpdateLabel();
        }

        protected virtual void LateUpdate()
        {
            if (m_ShouldActivateNextUpdate)
            {
                m_ShouldActivateNextUpdate = false;
                if (!isFocused)
                {
                    ActivateInputFieldInternal();
                    return;
                }
            }
            if (!TouchScreenKeyboard.isSupported || !isFocused)
                return;
            AssignPositioningIfNeeded();
            // A keyboard another field opened since is not this field's.
            if (!ownsKeyboard)
            {
                OnDeselect(null);
                return;
            }
            if (!m_Keyboard.active)
            {
                if (m_Keyboard.wasCanceled)
                    m_WasCanceled = true;
                OnDeselect(null);
                return;
            }
            string value = m_Keyboard.text;
            if (m_Text != value)
            {
                // The text is rebuilt from the keyboard's, character by
                // character, so that what validation refuses never stays.
                // Rebuilt in a builder: a long text grows by one character
                // per keystroke, and copying it per character would be
                // quadratic.
                StringBuilder built = s_KeyboardBuilder;
                built.Length = 0;
                for (int i = 0; i < value.Length; ++i)
                {
                    char c = value[i];
                    if (c == '\r' || c == (char)3)
                        c = '\n';
                    if (onValidateInput != null)
                        c = onValidateInput(built.ToString(), built.Length, c);
                    else if (characterValidation != CharacterValidation.None)
                        c = ValidateIn(new BuilderChars(built), built.Length, c);
                    if (lineType == LineType.MultiLineSubmit && c == '\n')
                    {
                        m_Text = built.ToString();
                        m_Keyboard.text = m_Text;
                        OnDeselect(null);
                        return;
                    }
                    if (c != 0)
                        built.Append(c);
                }
                m_Text = built.ToString();
                if (characterLimit > 0 && m_Text.Length > characterLimit)
                    m_Text = m_Text.Substring(0, characterLimit);
                caretSelectPos = m_Text.Length;
                caretPosition = m_Text.Length;
                if (m_Text != value)
                    m_Keyboard.text = m_Text;
                SendOnValueChanged();
                UpdateLabel();
            }
            if (m_Keyboard.done)
            {
                if (m_Keyboard.wasCanceled)
                    m_WasCanceled = true;
                OnDeselect(null);
            }
        }

        public void DeactivateInputField()
        {
            if (!m_AllowInput)
                return;
            m_HasDoneFocusTransition = false;
            m_AllowInput = false;
            if (m_TextComponent != null && IsActive() && IsInteractable())
            {
                if (m_WasCanceled)
                    text = m_OriginalText;
                DropKeyboard();
                m_CaretPosition = m_CaretSelectPosition = 0;
                SendOnSubmit();
                Input.imeCompositionMode = IMECompositionMode.Auto;
            }
            // A field disabled or destroyed while editing is inactive by now;
            // its keyboard must go all the same, or it would stay up owned by
            // nobody and block every other field's pointer editing.
            DropKeyboard();
            MarkGeometryAsDirty();
        }

        static void DropKeyboard()
        {
            if (m_Keyboard == null)
                return;
            m_Keyboard.active = false;
            m_Keyboard = null;
            s_KeyboardOwner = null;
        }

        protected void SendOnValueChanged()
        {
            if (onValueChange != null)
                onValueChange.Invoke(text);
        }

        protected void SendOnSubmit()
        {
            if (onEndEdit != null)
                onEndEdit.Invoke(m_Text);
        }

        // ---- Validation ----

        protected char Validate(string text, int pos, char ch)
        {
            return ValidateIn(new StringChars(text), pos, ch);
        }

        // The text being validated, without copying it: the keyboard path
        // rebuilds a long text character by character in a builder.
        interface ITextChars
        {
            int Length { get; }
            char this[int index] { get; }
            bool Has(char c);
        }

        struct StringChars : ITextChars
        {
            readonly string m_Text;
            public StringChars(string text) { m_Text = text; }
            public int Length
            {
                get {
                    return m_Text.Length;
                }
            }
            public char this[int index]
            {
                get
                {
                    return m_Text[index];
                }
            }
            public bool Has(char c) { return m_Text.IndexOf(c) != -1; }
        }

        struct BuilderChars : ITextChars
        {
            readonly StringBuilder m_Text;
            public BuilderChars(StringBuilder text) { m_Text = text; }
            public int Length
            {
                get {
                    return m_Text.Length;
                }
            }
            public char this[int index]
            {
                get
                {
                    return m_Text[index];
                }
            }
            public bool Has(char c)
            {
                for (int i = 0; i < m_Text.Length; ++i)
                {
                    if (m_Text[i] == c)
                        return true;
                }
                return false;
            }
        }

        char ValidateIn<T>(T text, int pos, char ch)
            where T : struct, ITextChars
        {
            if (characterValidation == CharacterValidation.None || !enabled)
                return ch;
            if (characterValidation == CharacterValidation.Integer ||
                characterValidation == CharacterValidation.Decimal)
            {
                if (pos == 0 && text.Length > 0 && text[0] == '-')
                    return (char)0;
                if (ch >= '0' && ch <= '9')
                    return ch;
                if (ch == '-' && pos == 0)
                    return ch;
                if (ch == '.' && characterValidation == CharacterValidation.Decimal && !text.Has('.'))
                    return ch;
                return (char)0;
            }
            if (characterValidation == CharacterValidation.Alphanumeric)
            {
                if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
                    return ch;
                return (char)0;
            }
            if (characterValidation == CharacterValidation.Name)
            {
                char before = text.Length > 0 ? text[Mathf.Clamp(pos, 0, text.Length - 1)] : ' ';
                char after = text.Length > 0 ? text[Mathf.Clamp(pos + 1, 0, text.Length - 1)] : '\n';
                if (char.IsLetter(ch))
                {
                    if (char.IsLower(ch) && before == ' ')
                        return char.ToUpper(ch);
                    if (char.IsUpper(ch) && before != ' ' && before != '\'')
                        return char.ToLower(ch);
                    return ch;
                }
                if (ch == '\'')
                {
                    if (before != ' ' && before != '\'' && after != '\'' && !text.Has('\''))
                        return ch;
                    return (char)0;
                }
                if (ch == ' ')
                {
                    if (before != ' ' && before != '\'' && after != ' ' && after != '\'')
                        return ch;
                }
                return (char)0;
            }
            if (characterValidation == CharacterValidation.EmailAddress)
            {
                if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
                    return ch;
                if (ch == '@' && !text.Has('@'))
                    return ch;
                if (kEmailSpecialCharacters.IndexOf(ch) != -1)
                    return ch;
                if (ch == '.')
                {
                    char before = text.Length > 0 ? text[Mathf.Clamp(pos, 0, text.Length - 1)] : ' ';
                    char after = text.Length > 0 ? text[Mathf.Clamp(pos + 1, 0, text.Length - 1)] : '\n';
                    if (before != '.' && after != '.')
                        return ch;
                }
                return (char)0;
            }
            return (char)0;
        }

        // ---- The label ----

        protected void UpdateLabel()
        {
            if (m_TextComponent == null || m_TextComponent.font == null)
                return;
            string fullText = text;
            string composition = Input.compositionString;
            if (!string.IsNullOrEmpty(composition))
                fullText = fullText.Substring(0, m_CaretPosition) + composition + fullText.Substring(m_CaretPosition);
            string processed =
                m_InputType == InputType.Password ? new string(m_AsteriskChar, fullText.Length) : fullText;
            bool isEmpty = string.IsNullOrEmpty(fullText);
            if (m_Placeholder != null)
                m_Placeholder.enabled = isEmpty;
            if (!m_AllowInput)
            {
                m_DrawStart = 0;
                m_DrawEnd = m_Text.Length;
            }
            if (!isEmpty)
            {
                Vector2 extents = m_TextComponent.rectTransform.rect.size;
                TextGenerationSettings settings = m_TextComponent.GetGenerationSettings(extents);
                settings.generateOutOfBounds = true;
                cachedInputTextGenerator.Populate(processed, settings);
                SetDrawRangeToContainCaretPosition(cachedInputTextGenerator, caretSelectPos, ref m_DrawStart,
                                                   ref m_DrawEnd);
                processed = processed.Substring(m_DrawStart, Mathf.Min(m_DrawEnd, processed.Length) - m_DrawStart);
                SetCaretVisible();
            }
            m_TextComponent.text = processed;
            MarkGeometryAsDirty();
        }

        // ---- Pointer, selection and submit events ----

        bool MayDrag(PointerEventData eventData)
        {
            return IsActive() && IsInteractable() && eventData.button == PointerEventData.InputButton.Left &&
                   m_TextComponent != null && m_Keyboard == null;
        }

        public override void OnPointerDown(PointerEventData eventData)
        {
            if (!MayDrag(eventData))
                return;
            if (EventSystem.current != null)
                EventSystem.current.SetSelectedGameObject(gameObject, eventData);
            bool hadFocusBefore = m_AllowInput;
            base.OnPointerDown(eventData);
            if (TouchScreenKeyboard.isSupported && (m_Keyboard == null || !m_Keyboard.active))
            {
                OnSelect(eventData);
                return;
            }
            if (hadFocusBefore)
            {
                Vector2 pos = ScreenToLocal(eventData.position);
                caretSelectPos = caretPosition = GetCharacterIndexFromPosition(pos) + m_DrawStart;
            }
            UpdateLabel();
            eventData.Use();
        }

        public virtual void OnPointerClick(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left)
                return;
            ActivateInputField();
        }

        public virtual void OnBeginDrag(PointerEventData eventData)
        {
            if (!MayDrag(eventData))
                return;
            m_UpdateDrag = true;
        }

        public virtual void OnEndDrag(PointerEventData eventData)
        {
            if (!MayDrag(eventData))
                return;
            m_UpdateDrag = false;
        }

        public override void OnSelect(BaseEventData eventData)
        {
            base.OnSelect(eventData);
            ActivateInputField();
        }

        public override void OnDeselect(BaseEventData eventData)
        {
            DeactivateInputField();
            base.OnDeselect(eventData);
        }

        public virtual void OnSubmit(BaseEventData eventData)
        {
            if (!IsActive() || !IsInteractable())
                return;
            if (!isFocused)
                m_ShouldActivateNextUpdate = true;
        }

        protected override void DoStateTransition(SelectionState state, bool instant)
        {
            if (m_HasDoneFocusTransition)
                state = SelectionState.Highlighted;
            else if (state == SelectionState.Pressed)
                m_HasDoneFocusTransition = true;
            base.DoStateTransition(state, instant);
        }

        public virtual void Rebuild(CanvasUpdate update)
        {
            if (update == CanvasUpdate.LatePreRender)
                UpdateGeometry();
        }

        Transform ICanvasElement.transform
        {
            get {
                return transform;
            }
        }

        // ---- In-place editing ----

        public virtual void OnUpdateSelected(BaseEventData eventData)
        {
            if (!isFocused)
                return;
            bool consumedEvent = false;
            while (Event.PopEvent(m_ProcessingEvent))
            {
                if (m_ProcessingEvent.rawType == EventType.KeyDown)
                {
                    consumedEvent = true;
                    if (KeyPressed(m_ProcessingEvent) == EditState.Finish)
                    {
                        DeactivateInputField();
                        break;
                    }
                }
            }
            if (consumedEvent)
                UpdateLabel();
            eventData.Use();
        }

        public void ProcessEvent(Event e)
        {
            KeyPressed(e);
        }

        protected EditState KeyPressed(Event evt)
        {
            EventModifiers currentEventModifiers = evt.modifiers;
            // The desktop editor, player and web player of the other desktop
            // system (0, 1 and 3) take their shortcuts with the command key.
            int rp = (int)Application.platform;
            bool isMac = rp == 0 || rp == 1 || rp == (int)RuntimePlatform.OSXWebPlayer;
            bool ctrl = isMac ? (currentEventModifiers & EventModifiers.Command) != 0
                              : (currentEventModifiers & EventModifiers.Control) != 0;
            bool shift = (currentEventModifiers & EventModifiers.Shift) != 0;
            switch (evt.keyCode)
            {
                case KeyCode.Backspace:
                    Backspace();
                    return EditState.Continue;
                case KeyCode.Delete:
                    ForwardSpace();
                    return EditState.Continue;
                case KeyCode.Home:
                    MoveTextStart(shift);
                    return EditState.Continue;
                case KeyCode.End:
                    MoveTextEnd(shift);
                    return EditState.Continue;
                case KeyCode.A:
                    if (ctrl)
                    {
                        SelectAll();
                        return EditState.Continue;
                    }
                    break;
                case KeyCode.C:
                    if (ctrl)
                    {
                        clipboard = GetSelectedString();
                        return EditState.Continue;
                    }
                    break;
                case KeyCode.V:
                    if (ctrl)
                    {
                        Append(clipboard);
                        return EditState.Continue;
                    }
                    break;
                case KeyCode.X:
                    if (ctrl)
                    {
                        clipboard = GetSelectedString();
                        Delete();
                        SendOnValueChanged();
                        UpdateLabel();
                        return EditState.Continue;
                    }
                    break;
                case KeyCode.RightArrow:
                    MoveRight(shift, ctrl);
                    return EditState.Continue;
                case KeyCode.LeftArrow:
                    MoveLeft(shift, ctrl);
                    return EditState.Continue;
                case KeyCode.UpArrow:
                    MoveUp(shift);
                    return EditState.Continue;
                case KeyCode.DownArrow:
                    MoveDown(shift);
                    return EditState.Continue;
                case KeyCode.Return:
                case kKeypadEnter:
                    if (lineType != LineType.MultiLineNewline)
                        return EditState.Finish;
                    break;
                case KeyCode.Escape:
                    m_WasCanceled = true;
                    return EditState.Finish;
            }
            char c = evt.character;
            if (!multiLine && c == '\t')
                return EditState.Continue;
            if (c == '\r' || c == (char)3)
                c = '\n';
            if (IsValidChar(c))
                Append(c);
            if (c == 0 && !string.IsNullOrEmpty(Input.compositionString))
                UpdateLabel();
            return EditState.Continue;
        }

        bool IsValidChar(char c)
        {
            if (c == 127)
                return false;
            if (c == '\t' || c == '\n')
                return true;
            return m_TextComponent.font.HasCharacter(c);
        }

        protected virtual void Append(string input)
        {
            if (TouchScreenKeyboard.isSupported)
                return;
            for (int i = 0, imax = input.Length; i < imax; ++i)
            {
                char c = input[i];
                if (c >= ' ')
                    Append(c);
            }
        }

        protected virtual void Append(char input)
        {
            if (TouchScreenKeyboard.isSupported)
                return;
            if (onValidateInput != null)
                input = onValidateInput(text, caretPosition, input);
            else if (characterValidation != CharacterValidation.None)
                input = Validate(text, caretPosition, input);
            if (input == 0)
                return;
            Insert(input);
        }

        void Insert(char c)
        {
            bool deleted = hasSelection;
            Delete();
            if (characterLimit > 0 && text.Length >= characterLimit)
            {
                // What the deletion changed is still a change of the value.
                if (deleted)
                    SendOnValueChanged();
                return;
            }
            m_Text = text.Insert(m_CaretPosition, c.ToString());
            caretSelectPos = caretPosition = caretPosition + 1;
            SendOnValueChanged();
        }

        void Delete()
        {
            if (caretPosition == caretSelectPos)
                return;
            if (caretPosition < caretSelectPos)
            {
                m_Text =
                    text.Substring(0, caretPosition) + text.Substring(caretSelectPos, text.Length - caretSelectPos);
                caretSelectPos = caretPosition;
            }
            else
            {
                m_Text = text.Substring(0, caretSelectPos) + text.Substring(caretPosition, text.Length - caretPosition);
                caretPosition = caretSelectPos;
            }
        }

        void ForwardSpace()
        {
            if (hasSelection)
            {
                Delete();
            }
            else
            {
                if (caretPosition >= text.Length)
                    return;
                m_Text = text.Remove(caretPosition, 1);
            }
            SendOnValueChanged();
            UpdateLabel();
        }

        void Backspace()
        {
            if (hasSelection)
            {
                Delete();
            }
            else
            {
                if (caretPosition <= 0)
                    return;
                m_Text = text.Remove(caretPosition - 1, 1);
                caretSelectPos = caretPosition = caretPosition - 1;
            }
            SendOnValueChanged();
            UpdateLabel();
        }

        string GetSelectedString()
        {
            if (!hasSelection)
                return "";
            int startPos = caretPosition;
            int endPos = caretSelectPos;
            if (startPos > endPos)
            {
                int temp = startPos;
                startPos = endPos;
                endPos = temp;
            }
            return text.Substring(startPos, endPos - startPos);
        }

        // ---- Caret movement ----

        protected void SelectAll()
        {
            caretPosition = text.Length;
            caretSelectPos = 0;
        }

        protected void OnFocus()
        {
            SelectAll();
        }

        public void MoveTextStart(bool shift)
        {
            if (shift)
            {
                caretSelectPos = 0;
            }
            else
            {
                caretPosition = 0;
                caretSelectPos = caretPosition;
            }
            UpdateLabel();
        }

        public void MoveTextEnd(bool shift)
        {
            int position = text.Length;
            if (shift)
            {
                caretSelectPos = position;
            }
            else
            {
                caretPosition = position;
                caretSelectPos = caretPosition;
            }
            UpdateLabel();
        }

        int FindNextWordBegin()
        {
            if (caretSelectPos + 1 >= text.Length)
                return text.Length;
            int spaceLoc = text.IndexOfAny(kSeparators, caretSelectPos + 1);
            return spaceLoc == -1 ? text.Length : spaceLoc + 1;
        }

        int FindPrevWordBegin()
        {
            if (caretSelectPos - 2 < 0)
                return 0;
            int spaceLoc = text.LastIndexOfAny(kSeparators, caretSelectPos - 2);
            return spaceLoc == -1 ? 0 : spaceLoc + 1;
        }

        void MoveRight(bool shift, bool ctrl)
        {
            if (hasSelection && !shift)
            {
                caretPosition = caretSelectPos = Mathf.Max(caretPosition, caretSelectPos);
                return;
            }
            int position = ctrl ? FindNextWordBegin() : caretSelectPos + 1;
            if (shift)
                caretSelectPos = position;
            else
                caretSelectPos = caretPosition = position;
        }

        void MoveLeft(bool shift, bool ctrl)
        {
            if (hasSelection && !shift)
            {
                caretPosition = caretSelectPos = Mathf.Min(caretPosition, caretSelectPos);
                return;
            }
            int position = ctrl ? FindPrevWordBegin() : caretSelectPos - 1;
            if (shift)
                caretSelectPos = position;
            else
                caretSelectPos = caretPosition = position;
        }

        void MoveUp(bool shift)
        {
            MoveUp(shift, true);
        }

        void MoveUp(bool shift, bool goToFirstChar)
        {
            if (hasSelection && !shift)
                caretPosition = caretSelectPos = Mathf.Min(caretPosition, caretSelectPos);
            int position = multiLine ? LineUpCharacterPosition(caretSelectPos, goToFirstChar) : 0;
            if (shift)
                caretSelectPos = position;
            else
                caretSelectPos = caretPosition = position;
        }

        void MoveDown(bool shift)
        {
            MoveDown(shift, true);
        }

        void MoveDown(bool shift, bool goToLastChar)
        {
            if (hasSelection && !shift)
                caretPosition = caretSelectPos = Mathf.Max(caretPosition, caretSelectPos);
            int position = multiLine ? LineDownCharacterPosition(caretSelectPos, goToLastChar) : text.Length;
            if (shift)
                caretSelectPos = position;
            else
                caretSelectPos = caretPosition = position;
        }

        int LineUpCharacterPosition(int originalPos, bool goToFirstChar)
        {
            TextGenerator gen = cachedInputTextGenerator;
            if (originalPos >= gen.characterCountVisible)
                return 0;
            UICharInfo originChar = gen.characters[originalPos];
            int originLine = DetermineCharacterLine(originalPos, gen);
            if (originLine - 1 < 0)
                return goToFirstChar ? 0 : originalPos;
            int endCharIdx = gen.lines[originLine].startCharIdx - 1;
            for (int i = gen.lines[originLine - 1].startCharIdx; i < endCharIdx; ++i)
            {
                if (gen.characters[i].cursorPos.x >= originChar.cursorPos.x)
                    return i;
            }
            return endCharIdx;
        }

        int LineDownCharacterPosition(int originalPos, bool goToLastChar)
        {
            TextGenerator gen = cachedInputTextGenerator;
            if (originalPos >= gen.characterCountVisible)
                return text.Length;
            UICharInfo originChar = gen.characters[originalPos];
            int originLine = DetermineCharacterLine(originalPos, gen);
            if (originLine + 1 >= gen.lineCount)
                return goToLastChar ? text.Length : originalPos;
            int endCharIdx = GetLineEndPosition(gen, originLine + 1);
            for (int i = gen.lines[originLine + 1].startCharIdx; i < endCharIdx; ++i)
            {
                if (gen.characters[i].cursorPos.x >= originChar.cursorPos.x)
                    return i;
            }
            return endCharIdx;
        }

        // ---- Visible range, pointer mapping and drag ----

        void SetDrawRangeToContainCaretPosition(TextGenerator gen, int caretPos, ref int drawStart, ref int drawEnd)
        {
            Vector2 extents = gen.rectExtents.size;
            IList<UICharInfo> characters = gen.characters;
            if (multiLine)
            {
                IList<UILineInfo> lines = gen.lines;
                int caretLine = DetermineCharacterLine(caretPos, gen);
                int height = (int)extents.y;
                if (drawEnd <= caretPos)
                {
                    drawEnd = GetLineEndPosition(gen, caretLine);
                    for (int i = caretLine; i >= 0 && i < lines.Count; --i)
                    {
                        height -= lines[i].height;
                        if (height < 0)
                            break;
                        drawStart = GetLineStartPosition(gen, i);
                    }
                }
                else
                {
                    if (caretPos < drawStart)
                        drawStart = GetLineStartPosition(gen, caretLine);
                    int startLine = DetermineCharacterLine(drawStart, gen);
                    int endLine = startLine;
                    drawEnd = GetLineEndPosition(gen, endLine);
                    height -= lines[startLine].height;
                    while (true)
                    {
                        if (endLine < lines.Count - 1)
                        {
                            endLine++;
                            if (height < lines[endLine].height)
                                break;
                            drawEnd = GetLineEndPosition(gen, endLine);
                            height -= lines[endLine].height;
                        }
                        else if (startLine > 0)
                        {
                            startLine--;
                            if (height < lines[startLine].height)
                                break;
                            drawStart = GetLineStartPosition(gen, startLine);
                            height -= lines[startLine].height;
                        }
                        else
                        {
                            break;
                        }
                    }
                }
            }
            else
            {
                float width = extents.x;
                int countVisible = gen.characterCountVisible;
                if (caretPos >= drawEnd)
                {
                    drawEnd = Mathf.Min(caretPos, countVisible);
                    drawStart = 0;
                    for (int n = drawEnd - 1; n >= 0; --n)
                    {
                        width -= characters[n].charWidth;
                        if (width < 0)
                        {
                            drawStart = n + 1;
                            break;
                        }
                    }
                }
                else
                {
                    if (caretPos < drawStart)
                        drawStart = caretPos;
                    drawEnd = countVisible;
                    for (int i = drawStart; i < countVisible; ++i)
                    {
                        width -= characters[i].charWidth;
                        if (width < 0)
                        {
                            drawEnd = i;
                            break;
                        }
                    }
                }
            }
        }

        bool IsSelectionVisible()
        {
            if (m_DrawStart > caretPosition || m_DrawStart > caretSelectPos)
                return false;
            if (m_DrawEnd < caretPosition || m_DrawEnd < caretSelectPos)
                return false;
            return true;
        }

        int DetermineCharacterLine(int charPos, TextGenerator generator)
        {
            if (!multiLine)
                return 0;
            IList<UILineInfo> lines = generator.lines;
            for (int i = 0; i < lines.Count - 1; ++i)
            {
                if (lines[i + 1].startCharIdx > charPos)
                    return i;
            }
            return lines.Count - 1;
        }

        static int GetLineStartPosition(TextGenerator gen, int line)
        {
            line = Mathf.Clamp(line, 0, gen.lines.Count - 1);
            return gen.lines[line].startCharIdx;
        }

        static int GetLineEndPosition(TextGenerator gen, int line)
        {
            line = Mathf.Max(line, 0);
            if (line + 1 < gen.lines.Count)
                return gen.lines[line + 1].startCharIdx;
            return gen.characterCountVisible;
        }

        protected Vector2 ScreenToLocal(Vector2 screen)
        {
            Canvas theCanvas = m_TextComponent.canvas;
            if (theCanvas == null)
                return screen;
            Vector3 pos = Vector3.zero;
            if (theCanvas.renderMode == RenderMode.ScreenSpaceOverlay)
            {
                pos = m_TextComponent.transform.InverseTransformPoint(new Vector3(screen.x, screen.y, 0));
            }
            else if (theCanvas.worldCamera != null)
            {
                Ray mouseRay = theCanvas.worldCamera.ScreenPointToRay(screen);
                float dist;
                Plane plane = new Plane(m_TextComponent.transform.forward, m_TextComponent.transform.position);
                plane.Raycast(mouseRay, out dist);
                pos = m_TextComponent.transform.InverseTransformPoint(mouseRay.GetPoint(dist));
            }
            return new Vector2(pos.x, pos.y);
        }

        int GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator generator)
        {
            if (!multiLine)
                return 0;
            float currentLineTop = m_TextComponent.rectTransform.rect.yMax;
            if (pos.y > currentLineTop)
                return -1;
            IList<UILineInfo> lines = generator.lines;
            for (int i = 0; i < lines.Count; ++i)
            {
                float lineHeight = lines[i].height / m_TextComponent.pixelsPerUnit;
                if (pos.y <= currentLineTop && pos.y > currentLineTop - lineHeight)
                    return i;
                currentLineTop -= lineHeight;
            }
            return lines.Count;
        }

        protected int GetCharacterIndexFromPosition(Vector2 pos)
        {
            TextGenerator gen = m_TextComponent.cachedTextGenerator;
            if (gen.lineCount == 0)
                return 0;
            int line = GetUnclampedCharacterLineFromPosition(pos, gen);
            if (line < 0)
                return 0;
            if (line >= gen.lineCount)
                return gen.characterCountVisible;
            IList<UICharInfo> characters = gen.characters;
            int startCharIndex = gen.lines[line].startCharIdx;
            int endCharIndex = GetLineEndPosition(gen, line);
            float ppu = m_TextComponent.pixelsPerUnit;
            for (int i = startCharIndex; i < endCharIndex; ++i)
            {
                if (i >= gen.characterCountVisible)
                    break;
                UICharInfo charInfo = characters[i];
                Vector2 charPos = charInfo.cursorPos / ppu;
                float distToCharStart = pos.x - charPos.x;
                float distToCharEnd = charPos.x + (charInfo.charWidth / ppu) - pos.x;
                if (distToCharStart < distToCharEnd)
                    return i;
            }
            return endCharIndex;
        }

        public virtual void OnDrag(PointerEventData eventData)
        {
            if (!MayDrag(eventData))
                return;
            Vector2 localMousePos;
            RectTransformUtility.ScreenPointToLocalPointInRectangle(m_TextComponent.rectTransform, eventData.position,
                                                                    eventData.pressEventCamera, out localMousePos);
            caretSelectPos = GetCharacterIndexFromPosition(localMousePos) + m_DrawStart;
            MarkGeometryAsDirty();
            m_DragPositionOutOfBounds = !RectTransformUtility.RectangleContainsScreenPoint(
                m_TextComponent.rectTransform, eventData.position, eventData.pressEventCamera);
            if (m_DragPositionOutOfBounds && m_DragCoroutine == null)
                m_DragCoroutine = StartCoroutine(MouseDragOutsideRect(eventData));
            eventData.Use();
        }

        IEnumerator MouseDragOutsideRect(PointerEventData eventData)
        {
            while (m_UpdateDrag && m_DragPositionOutOfBounds)
            {
                Vector2 localMousePos;
                RectTransformUtility.ScreenPointToLocalPointInRectangle(
                    m_TextComponent.rectTransform, eventData.position, eventData.pressEventCamera, out localMousePos);
                Rect rect = m_TextComponent.rectTransform.rect;
                if (multiLine)
                {
                    if (localMousePos.y > rect.yMax)
                        MoveUp(true, true);
                    else if (localMousePos.y < rect.yMin)
                        MoveDown(true, true);
                }
                else
                {
                    if (localMousePos.x < rect.xMin)
                        MoveLeft(true, false);
                    else if (localMousePos.x > rect.xMax)
                        MoveRight(true, false);
                }
                UpdateLabel();
                float delay = multiLine ? kVScrollSpeed : kHScrollSpeed;
                yield return new WaitForSeconds(delay);
            }
            m_DragCoroutine = null;
        }

        // ---- The caret object, its geometry and the blink ----

        void MarkGeometryAsDirty()
        {
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(this);
        }

        void UpdateGeometry()
        {
            if (!shouldHideMobileInput)
                return;
            if (m_CachedInputRenderer == null && m_TextComponent != null)
            {
                GameObject go = new GameObject(transform.name + " Input Caret");
                go.hideFlags = HideFlags.DontSave;
                go.transform.SetParent(m_TextComponent.transform.parent);
                go.transform.SetAsFirstSibling();
                go.layer = gameObject.layer;
                caretRectTrans = go.AddComponent<RectTransform>();
                m_CachedInputRenderer = go.AddComponent<CanvasRenderer>();
                m_CachedInputRenderer.SetMaterial(Graphic.defaultGraphicMaterial, null);
                go.AddComponent<LayoutElement>().ignoreLayout = true;
                AssignPositioningIfNeeded();
            }
            if (m_CachedInputRenderer == null)
                return;
            OnFillVBO(m_Vbo);
            if (m_Vbo.Count == 0)
                m_CachedInputRenderer.SetVertices(null, 0);
            else
                m_CachedInputRenderer.SetVertices(m_Vbo.ToArray(), m_Vbo.Count);
            m_Vbo.Clear();
        }

        void AssignPositioningIfNeeded()
        {
            if (m_TextComponent == null || caretRectTrans == null)
                return;
            RectTransform source = m_TextComponent.rectTransform;
            if (caretRectTrans.localPosition != source.localPosition ||
                caretRectTrans.localRotation != source.localRotation ||
                caretRectTrans.localScale != source.localScale || caretRectTrans.anchorMin != source.anchorMin ||
                caretRectTrans.anchorMax != source.anchorMax ||
                caretRectTrans.anchoredPosition != source.anchoredPosition ||
                caretRectTrans.sizeDelta != source.sizeDelta || caretRectTrans.pivot != source.pivot)
            {
                caretRectTrans.localPosition = source.localPosition;
                caretRectTrans.localRotation = source.localRotation;
                caretRectTrans.localScale = source.localScale;
                caretRectTrans.anchorMin = source.anchorMin;
                caretRectTrans.anchorMax = source.anchorMax;
                caretRectTrans.anchoredPosition = source.anchoredPosition;
                caretRectTrans.sizeDelta = source.sizeDelta;
                caretRectTrans.pivot = source.pivot;
            }
        }

        void OnFillVBO(List<UIVertex> vbo)
        {
            if (!isFocused)
                return;
            Rect inputRect = m_TextComponent.rectTransform.rect;
            Vector2 extents = inputRect.size;
            Vector2 textAnchorPivot = Text.GetTextAnchorPivot(m_TextComponent.alignment);
            Vector2 refPoint = Vector2.zero;
            refPoint.x = Mathf.Lerp(inputRect.xMin, inputRect.xMax, textAnchorPivot.x);
            refPoint.y = Mathf.Lerp(inputRect.yMin, inputRect.yMax, textAnchorPivot.y);
            Vector2 roundedRefPoint = m_TextComponent.PixelAdjustPoint(refPoint);
            Vector2 roundingOffset = roundedRefPoint - refPoint + Vector2.Scale(extents, textAnchorPivot);
            roundingOffset.x = roundingOffset.x - Mathf.Floor(0.5f + roundingOffset.x);
            roundingOffset.y = roundingOffset.y - Mathf.Floor(0.5f + roundingOffset.y);
            if (!hasSelection)
                GenerateCursor(vbo, roundingOffset);
            else
                GenerateHighlight(vbo, roundingOffset);
        }

        void CreateCursorVerts()
        {
            m_CursorVerts = new UIVertex[4];
            for (int i = 0; i < m_CursorVerts.Length; i++)
            {
                m_CursorVerts[i] = UIVertex.simpleVert;
                m_CursorVerts[i].color = m_TextComponent.color;
                m_CursorVerts[i].uv0 = Vector2.zero;
            }
        }

        void GenerateCursor(List<UIVertex> vbo, Vector2 roundingOffset)
        {
            if (!m_CaretVisible)
                return;
            if (m_CursorVerts == null)
                CreateCursorVerts();
            float width = 1f;
            float height = m_TextComponent.fontSize;
            int adjustedPos = Mathf.Max(0, caretPosition - m_DrawStart);
            TextGenerator gen = m_TextComponent.cachedTextGenerator;
            if (gen == null)
                return;
            float ppu = m_TextComponent.pixelsPerUnit;
            if (m_TextComponent.resizeTextForBestFit)
                height = gen.fontSizeUsedForBestFit / ppu;
            Vector2 startPosition = Vector2.zero;
            if (adjustedPos < gen.characters.Count && (adjustedPos <= gen.characterCountVisible || adjustedPos == 0))
                startPosition.x = gen.characters[adjustedPos].cursorPos.x;
            startPosition.x /= ppu;
            if (startPosition.x > m_TextComponent.rectTransform.rect.xMax)
                startPosition.x = m_TextComponent.rectTransform.rect.xMax;
            int characterLine = DetermineCharacterLine(adjustedPos, gen);
            float top = m_TextComponent.rectTransform.rect.yMax - SumLineHeights(characterLine, gen) / ppu;
            m_CursorVerts[0].position = new Vector3(startPosition.x, top - height, 0.0f);
            m_CursorVerts[1].position = new Vector3(startPosition.x + width, top - height, 0.0f);
            m_CursorVerts[2].position = new Vector3(startPosition.x + width, top, 0.0f);
            m_CursorVerts[3].position = new Vector3(startPosition.x, top, 0.0f);
            bool offset = roundingOffset != Vector2.zero;
            for (int i = 0; i < m_CursorVerts.Length; i++)
            {
                UIVertex uiv = m_CursorVerts[i];
                if (offset)
                {
                    uiv.position.x += roundingOffset.x;
                    uiv.position.y += roundingOffset.y;
                }
                vbo.Add(uiv);
            }
            Input.compositionCursorPos = new Vector2(startPosition.x, Screen.height - top);
        }

        float SumLineHeights(int endLine, TextGenerator generator)
        {
            float height = 0.0f;
            IList<UILineInfo> lines = generator.lines;
            for (int i = 0; i < endLine && i < lines.Count; ++i)
                height += lines[i].height;
            return height;
        }

        void GenerateHighlight(List<UIVertex> vbo, Vector2 roundingOffset)
        {
            int startChar = Mathf.Max(0, caretPosition - m_DrawStart);
            int endChar = Mathf.Max(0, caretSelectPos - m_DrawStart);
            if (startChar > endChar)
            {
                int temp = startChar;
                startChar = endChar;
                endChar = temp;
            }
            endChar -= 1;
            TextGenerator gen = m_TextComponent.cachedTextGenerator;
            float ppu = m_TextComponent.pixelsPerUnit;
            int currentLineIndex = DetermineCharacterLine(startChar, gen);
            float height =
                m_TextComponent.resizeTextForBestFit ? gen.fontSizeUsedForBestFit / ppu : m_TextComponent.fontSize;
            if (cachedInputTextGenerator.lineCount > 0)
                height = cachedInputTextGenerator.lines[0].height;
            if (m_TextComponent.resizeTextForBestFit)
                height = cachedInputTextGenerator.fontSizeUsedForBestFit;
            int nextLineStartIdx = GetLineEndPosition(gen, currentLineIndex);
            UIVertex vert = UIVertex.simpleVert;
            vert.uv0 = Vector2.zero;
            vert.color = selectionColor;
            IList<UICharInfo> characters = gen.characters;
            Rect rect = m_TextComponent.rectTransform.rect;
            int currentChar = startChar;
            while (currentChar <= endChar && currentChar < gen.characterCountVisible)
            {
                if (currentChar + 1 == nextLineStartIdx || currentChar == endChar)
                {
                    UICharInfo startCharInfo = characters[startChar];
                    UICharInfo endCharInfo = characters[currentChar];
                    float top = rect.yMax - SumLineHeights(currentLineIndex, gen) / ppu;
                    Vector2 startPosition = new Vector2(startCharInfo.cursorPos.x / ppu, top);
                    Vector2 endPosition =
                        new Vector2((endCharInfo.cursorPos.x + endCharInfo.charWidth) / ppu, top - height / ppu);
                    if (endPosition.x > rect.xMax || endPosition.x < rect.xMin)
                        endPosition.x = rect.xMax;
                    AddVert(vbo, vert, startPosition.x, endPosition.y, roundingOffset);
                    AddVert(vbo, vert, endPosition.x, endPosition.y, roundingOffset);
                    AddVert(vbo, vert, endPosition.x, startPosition.y, roundingOffset);
                    AddVert(vbo, vert, startPosition.x, startPosition.y, roundingOffset);
                    startChar = currentChar + 1;
                    currentLineIndex++;
                    nextLineStartIdx = GetLineEndPosition(gen, currentLineIndex);
                }
                currentChar++;
            }
        }

        static void AddVert(List<UIVertex> vbo, UIVertex vert, float x, float y, Vector2 offset)
        {
            vert.position = new Vector3(x + offset.x, y + offset.y, 0.0f);
            vbo.Add(vert);
        }

        void SetCaretVisible()
        {
            if (!m_AllowInput)
                return;
            m_CaretVisible = true;
            m_BlinkStartTime = Time.unscaledTime;
            SetCaretActive();
        }

        void SetCaretActive()
        {
            if (!m_AllowInput)
                return;
            if (m_CaretBlinkRate > 0.0f)
            {
                if (m_BlinkCoroutine == null)
                    m_BlinkCoroutine = StartCoroutine(CaretBlink());
            }
            else
            {
                m_CaretVisible = true;
            }
        }

        IEnumerator CaretBlink()
        {
            m_CaretVisible = true;
            yield return null;
            while (isFocused && m_CaretBlinkRate > 0)
            {
                float blinkPeriod = 1f / m_CaretBlinkRate;
                if (Time.unscaledTime > m_BlinkStartTime + blinkPeriod)
                {
                    m_CaretVisible = !m_CaretVisible;
                    m_BlinkStartTime = Time.unscaledTime;
                    UpdateGeometry();
                }
                yield return null;
            }
            m_BlinkCoroutine = null;
        }
    }
}
