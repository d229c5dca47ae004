using System.Text;

namespace VantuEngine.EventSystems
{
    public class TouchInputModule : PointerInputModule
    {
        protected TouchInputModule()
        {
        }

        Vector2 m_LastMousePosition;
        Vector2 m_MousePosition;

        [SerializeField]
        bool m_AllowActivationOnStandalone;

        public bool allowActivationOnStandalone
        {
            get { return m_AllowActivationOnStandalone; }
            set { m_AllowActivationOnStandalone = value; }
        }

        public override void UpdateModule()
        {
            m_LastMousePosition = m_MousePosition;
            m_MousePosition = Input.mousePosition;
        }

        public override bool IsModuleSupported()
        {
            return m_AllowActivationOnStandalone || Input.touchSupported;
        }

        public override bool ShouldActivateModule()
        {
            if (!base.ShouldActivateModule())
                return false;

            if (UseFakeInput())
            {
                bool wantsEnable = Input.GetMouseButtonDown(0);
                wantsEnable |= (m_MousePosition - m_LastMousePosition).sqrMagnitude > 0.0f;
                return wantsEnable;
            }

            for (int i = 0; i < Input.touchCount; ++i)
            {
                Touch input = Input.GetTouch(i);
                if (input.phase == TouchPhase.Began || input.phase == TouchPhase.Moved ||
                    input.phase == TouchPhase.Stationary)
                    return true;
            }
            return false;
        }

        bool UseFakeInput()
        {
            return !Input.touchSupported;
        }

        public override void Process()
        {
            if (UseFakeInput())
                FakeTouches();
            else
                ProcessTouchEvents();
        }

        void FakeTouches()
        {
            var pointerData = GetMousePointerEventData();
            var leftPressData = pointerData.GetButtonState(PointerEventData.InputButton.Left).eventData;

            if (leftPressData.PressedThisFrame())
                leftPressData.buttonData.delta = Vector2.zero;

            ProcessTouchPress(leftPressData.buttonData, leftPressData.PressedThisFrame(),
                              leftPressData.ReleasedThisFrame());

            if (Input.GetMouseButton(0))
            {
                ProcessMove(leftPressData.buttonData);
                ProcessDrag(leftPressData.buttonData);
            }
        }

        void ProcessTouchEvents()
        {
            for (int i = 0; i < Input.touchCount; ++i)
            {
                Touch input = Input.GetTouch(i);
                bool released;
                bool pressed;
                var pointer = GetTouchPointerEventData(input, out pressed, out released);

                ProcessTouchPress(pointer, pressed, released);

                if (!released)
                {
                    ProcessMove(pointer);
                    ProcessDrag(pointer);
                }
                else
                {
                    RemovePointerData(pointer);
                }
            }
        }

        void ProcessTouchPress(PointerEventData pointerEvent, bool pressed, bool released)
        {
            if (pressed)
                ProcessPress(pointerEvent, true);
            if (released)
                ProcessRelease(pointerEvent, true);
        }

        public override void DeactivateModule()
        {
            base.DeactivateModule();
            ClearSelection();
        }

        public override string ToString()
        {
            var text = new StringBuilder();
            text.Append(UseFakeInput() ? "Input: Faked" : "Input: Touch").Append('\n');
            if (UseFakeInput())
            {
                var pointerData = GetLastPointerEventData(kMouseLeftId);
                if (pointerData != null)
                    text.Append(pointerData.ToString()).Append('\n');
            }
            else
            {
                foreach (var pointerEventData in m_PointerData)
                    text.Append(pointerEventData.ToString()).Append('\n');
            }
            return text.ToString();
        }
    }
}
