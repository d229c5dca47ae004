using System.Text;

namespace VantuEngine.EventSystems
{
    public class BaseEventData
    {
        readonly EventSystem m_EventSystem;
        bool m_Used;

        public BaseEventData(EventSystem eventSystem)
        {
            m_EventSystem = eventSystem;
        }

        public void Reset()
        {
            m_Used = false;
        }

        public void Use()
        {
            m_Used = true;
        }

        public bool used { get { return m_Used; } }

        public BaseInputModule currentInputModule { get { return m_EventSystem.currentInputModule; } }

        public GameObject selectedObject
        {
            get { return m_EventSystem.currentSelectedGameObject; }
            set { m_EventSystem.SetSelectedGameObject(value, this); }
        }
    }

    public enum MoveDirection
    {
        Left = 0,
        Up = 1,
        Right = 2,
        Down = 3,
        None = 4
    }

    public class AxisEventData : BaseEventData
    {
        public Vector2 moveVector { get; set; }
        public MoveDirection moveDir { get; set; }

        public AxisEventData(EventSystem eventSystem) : base(eventSystem)
        {
            moveVector = Vector2.zero;
            moveDir = MoveDirection.None;
        }
    }

    public class PointerEventData : BaseEventData
    {
        public enum InputButton
        {
            Left = 0,
            Right = 1,
            Middle = 2
        }

        public enum FramePressState
        {
            Pressed = 0,
            Released = 1,
            PressedAndReleased = 2,
            NotChanged = 3
        }

        GameObject m_PointerPress;

        public GameObject pointerEnter { get; set; }
        public GameObject lastPress { get; private set; }
        public GameObject rawPointerPress { get; set; }
        public GameObject pointerDrag { get; set; }
        public RaycastResult pointerCurrentRaycast { get; set; }
        public RaycastResult pointerPressRaycast { get; set; }
        public bool eligibleForClick { get; set; }
        public int pointerId { get; set; }
        public Vector2 position { get; set; }
        public Vector2 delta { get; set; }
        public Vector2 pressPosition { get; set; }
        public Vector3 worldPosition { get; set; }
        public Vector3 worldNormal { get; set; }
        public float clickTime { get; set; }
        public int clickCount { get; set; }
        public Vector2 scrollDelta { get; set; }
        public bool useDragThreshold { get; set; }
        public bool dragging { get; set; }
        public InputButton button { get; set; }

        public PointerEventData(EventSystem eventSystem) : base(eventSystem)
        {
            eligibleForClick = false;
            pointerId = -1;
            position = Vector2.zero;
            delta = Vector2.zero;
            pressPosition = Vector2.zero;
            clickTime = 0.0f;
            clickCount = 0;
            scrollDelta = Vector2.zero;
            useDragThreshold = true;
            dragging = false;
            button = InputButton.Left;
        }

        public GameObject pointerPress
        {
            get { return m_PointerPress; }
            set
            {
                if (m_PointerPress == value)
                    return;
                lastPress = m_PointerPress;
                m_PointerPress = value;
            }
        }

        public bool IsPointerMoving()
        {
            return delta.sqrMagnitude > 0.0f;
        }

        public bool IsScrolling()
        {
            return scrollDelta.sqrMagnitude > 0.0f;
        }

        public Camera enterEventCamera
        {
            get { return pointerCurrentRaycast.module == null ? null : pointerCurrentRaycast.module.eventCamera; }
        }

        public Camera pressEventCamera
        {
            get { return pointerPressRaycast.module == null ? null : pointerPressRaycast.module.eventCamera; }
        }

        public override string ToString()
        {
            // Objects go in as objects: an engine object would otherwise
            // take the builder's bool form through its existence test.
            var text = new StringBuilder();
            text.Append("<b>Position</b>: ").Append(position).Append('\n');
            text.Append("<b>delta</b>: ").Append(delta).Append('\n');
            text.Append("<b>eligibleForClick</b>: ").Append(eligibleForClick).Append('\n');
            text.Append("<b>pointerEnter</b>: ").Append((object)pointerEnter).Append('\n');
            text.Append("<b>pointerPress</b>: ").Append((object)pointerPress).Append('\n');
            text.Append("<b>lastPointerPress</b>: ").Append((object)lastPress).Append('\n');
            text.Append("<b>pointerDrag</b>: ").Append((object)pointerDrag).Append('\n');
            text.Append("<b>Use Drag Threshold</b>: ").Append(useDragThreshold).Append('\n');
            return text.ToString();
        }
    }

    public struct RaycastResult
    {
        GameObject m_GameObject;

        public BaseRaycaster module;
        public float distance;
        public float index;
        public int depth;
        public int sortingLayer;
        public int sortingOrder;

        public GameObject gameObject
        {
            get { return m_GameObject; }
            set { m_GameObject = value; }
        }

        public bool isValid { get { return module != null && gameObject != null; } }

        public void Clear()
        {
            gameObject = null;
            module = null;
            distance = 0;
            index = 0;
            depth = 0;
        }

        public override string ToString()
        {
            return "Name: " + gameObject.name + "\n" + "module: " + module.gameObject.GetComponent<Camera>() + "\n" +
                   "distance: " + distance + "\n" + "index: " + index + "\n" + "depth: " + depth + "\n" +
                   "module.sortOrderPriority: " + module.sortOrderPriority + "\n" +
                   "module.renderOrderPriority: " + module.renderOrderPriority + "\n" + "sortingLayer: " +
                   sortingLayer + "\n" + "sortingOrder: " + sortingOrder;
        }
    }
}
