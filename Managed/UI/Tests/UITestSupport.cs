// What the UI event tests share: the world's calls, a log of delivered
// events, handler components and a raycaster that reports given records.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;

namespace UITests
{
    public static class World
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Frame();
        [MethodImpl(MethodImplOptions.InternalCall)]
        // Seconds added to the next frame's 0.02; minus 0.02 makes a frame
        // of no time at all.
        public static extern void Wait(double seconds);
        // Screen pixels from the bottom left; the finger's handle.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TouchBegin(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TouchMove(int finger, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TouchHold(int finger);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TouchEnd(int finger);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Mouse(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Scroll(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MouseButton(int button, bool down);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Key(string name, bool down);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCamera(Camera camera, float depth, int cullingMask, float farPlane);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddSpriteRenderer(GameObject target, int sortingLayerID, int sortingOrder);
        // The scripts' rebuild, then every canvas's batches (and so the
        // renderers' depths).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateCanvases();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCanvas(Canvas canvas, int renderMode, Camera camera, int sortingOrder,
                                            bool pixelPerfect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetIgnoreParentGroups(CanvasGroup group, bool ignore);
        // Sets a group's interactable flag and announces the change below it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGroupInteractable(CanvasGroup group, bool interactable);
        // An animator whose controller, when asked for, has the triggers
        // "Normal", "Highlighted", "Pressed" and "Disabled".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Animator AddTriggerAnimator(GameObject target, bool withController);
        // The set ones of those triggers, blank-separated in that order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string SetTriggers(Animator animator);
        // White pixels with the given alphas, row 0 at the bottom.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Texture2D MakeTexture(int width, int height, bool readable, int[] alphas);
        // Padding: transparent pixels trimmed off left, bottom, right, top.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Sprite MakeSprite(Texture2D texture, ref Rect rect, ref Vector4 border,
                                               float pixelsPerUnit, ref Vector4 padding, bool tightPacked);
        // A material of a shader made from the text, named after the shader.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material MakeMaterial(string shaderText);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetMaterialFloat(Material material, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsMask(CanvasRenderer renderer);
        // A dynamic font over the DejaVu file, or a static one of printable
        // ASCII (letters 6 wide, the space 3) at that size.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Font MakeFont(bool dynamic, int size);
        // The font's notice that its glyph texture was rebuilt.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RebuildFontTexture(Font font);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetScreenSize(int width, int height);
        // The density the main display reports; a negative one removes it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetScreenDPI(float dpi);
        // The on-screen keyboard as the host drives it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TypeText(string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void KeyboardSubmit();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void KeyboardCancel();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string KeyboardText();
        // Type | multiline << 8 | secure << 9 of the open keyboard; -1 when
        // it is down.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int KeyboardRequest();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool KeyboardInputHidden();
        // Another player's platform code for this test; -1 restores ours.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPlatform(int platform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetComposition(string text);
        // A key press queued for the GUI events.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PushKey(int keyCode, int character, int modifiers);
        // The renderer's vertex positions, "x,y" each, blank-separated.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string RendererVertices(CanvasRenderer renderer);
    }

    public static class Events
    {
        static readonly List<string> s_Lines = new List<string>();

        public static void Add(Component component, string what)
        {
            s_Lines.Add(component.gameObject.name + "." + what);
        }

        public static void Add(string line)
        {
            s_Lines.Add(line);
        }

        // Everything logged since the last take, separated by blanks.
        public static string Take()
        {
            string text = string.Join(" ", s_Lines);
            s_Lines.Clear();
            return text;
        }
    }

    // A base for the tests: objects made through it are destroyed after
    // each test, and log entries are caught.
    public class UITest
    {
        static readonly System.Reflection.FieldInfo s_LogHandler = typeof(Application).GetField(
            "s_LogCallbackHandler", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);

        readonly List<GameObject> m_Made = new List<GameObject>();
        protected readonly List<string> m_Log = new List<string>();
        object m_PreviousLogHandler;

        [SetUp]
        public void PrepareWorld()
        {
            Events.Take();
            m_PreviousLogHandler = s_LogHandler.GetValue(null);
            s_LogHandler.SetValue(null, new Application.LogCallback(Caught));
        }

        [TearDown]
        public void ClearWorld()
        {
            s_LogHandler.SetValue(null, m_PreviousLogHandler);
            for (int i = m_Made.Count - 1; i >= 0; --i)
            {
                if (m_Made[i] != null)
                    VantuEngine.Object.DestroyImmediate(m_Made[i]);
            }
            m_Made.Clear();
            EventSystem.current = null;
        }

        void Caught(string condition, string stackTrace, LogType type)
        {
            m_Log.Add(type + ": " + condition);
        }

        protected string TakeLog()
        {
            string text = string.Join("|", m_Log);
            m_Log.Clear();
            return text;
        }

        protected GameObject Make(string name, GameObject parent = null)
        {
            var made = new GameObject(name);
            if (parent != null)
                made.transform.parent = parent.transform;
            m_Made.Add(made);
            return made;
        }

        protected T Add<T>(GameObject target) where T : Component
        {
            return target.AddComponent<T>();
        }
    }

    public class ListRaycaster : BaseRaycaster
    {
        public List<RaycastResult> records = new List<RaycastResult>();
        public Camera cameraToUse;
        public int sortPriority = int.MinValue;
        public int renderPriority = int.MinValue;

        public override Camera eventCamera { get { return cameraToUse; } }
        public override int sortOrderPriority { get { return sortPriority; } }
        public override int renderOrderPriority { get { return renderPriority; } }

        public void Report(GameObject hit, float distance = 0, int depth = 0, int sortingLayer = 0, int sortingOrder = 0)
        {
            records.Add(new RaycastResult { gameObject = hit, distance = distance, depth = depth,
                                            sortingLayer = sortingLayer, sortingOrder = sortingOrder });
        }

        public override void Raycast(PointerEventData eventData, List<RaycastResult> resultAppendList)
        {
            foreach (var record in records)
            {
                var appended = record;
                appended.module = this;
                appended.index = resultAppendList.Count;
                resultAppendList.Add(appended);
            }
        }
    }

    // Reports whatever is set under the pointer's screen position: a grid
    // of rectangles, front first.
    public class AreaRaycaster : BaseRaycaster
    {
        public struct Area
        {
            public Rect rect;
            public GameObject target;
        }

        public List<Area> areas = new List<Area>();

        public override Camera eventCamera { get { return null; } }

        public void Place(GameObject target, float x, float y, float width, float height)
        {
            areas.Add(new Area { rect = new Rect(x, y, width, height), target = target });
        }

        public override void Raycast(PointerEventData eventData, List<RaycastResult> resultAppendList)
        {
            for (int i = 0; i < areas.Count; ++i)
            {
                if (!areas[i].rect.Contains(eventData.position))
                    continue;
                resultAppendList.Add(new RaycastResult { gameObject = areas[i].target, module = this, distance = i,
                                                         index = resultAppendList.Count });
            }
        }
    }

    public class PointerLog : ScriptBehaviour, IPointerEnterHandler, IPointerExitHandler, IPointerDownHandler,
                              IPointerUpHandler, IPointerClickHandler
    {
        public int lastClickCount;

        public void OnPointerEnter(PointerEventData eventData) { Events.Add(this, "enter"); }
        public void OnPointerExit(PointerEventData eventData) { Events.Add(this, "exit"); }
        public void OnPointerDown(PointerEventData eventData) { Events.Add(this, "down"); }
        public void OnPointerUp(PointerEventData eventData) { Events.Add(this, "up"); }
        public void OnPointerClick(PointerEventData eventData)
        {
            lastClickCount = eventData.clickCount;
            Events.Add(this, "click" + eventData.clickCount);
        }
    }

    public class EnterExitLog : ScriptBehaviour, IPointerEnterHandler, IPointerExitHandler
    {
        public void OnPointerEnter(PointerEventData eventData) { Events.Add(this, "enter"); }
        public void OnPointerExit(PointerEventData eventData) { Events.Add(this, "exit"); }
    }

    public class ClickLog : ScriptBehaviour, IPointerClickHandler
    {
        public void OnPointerClick(PointerEventData eventData) { Events.Add(this, "click" + eventData.clickCount); }
    }

    public class DownUpLog : ScriptBehaviour, IPointerDownHandler, IPointerUpHandler
    {
        public void OnPointerDown(PointerEventData eventData) { Events.Add(this, "down"); }
        public void OnPointerUp(PointerEventData eventData) { Events.Add(this, "up"); }
    }

    public class DragLog : ScriptBehaviour, IInitializePotentialDragHandler, IBeginDragHandler, IDragHandler,
                           IEndDragHandler
    {
        public void OnInitializePotentialDrag(PointerEventData eventData) { Events.Add(this, "initdrag"); }
        public void OnBeginDrag(PointerEventData eventData) { Events.Add(this, "begindrag"); }
        public void OnDrag(PointerEventData eventData) { Events.Add(this, "drag"); }
        public void OnEndDrag(PointerEventData eventData) { Events.Add(this, "enddrag"); }
    }

    public class DropLog : ScriptBehaviour, IDropHandler
    {
        public void OnDrop(PointerEventData eventData) { Events.Add(this, "drop"); }
    }

    public class ScrollLog : ScriptBehaviour, IScrollHandler
    {
        public void OnScroll(PointerEventData eventData) { Events.Add(this, "scroll"); }
    }

    public class SelectLog : ScriptBehaviour, ISelectHandler, IDeselectHandler
    {
        public BaseEventData lastPayload;

        public void OnSelect(BaseEventData eventData)
        {
            lastPayload = eventData;
            Events.Add(this, "select");
        }

        public void OnDeselect(BaseEventData eventData) { Events.Add(this, "deselect"); }
    }

    public class NavigationLog : ScriptBehaviour, IMoveHandler, ISubmitHandler, ICancelHandler, IUpdateSelectedHandler
    {
        public bool logUpdates;

        public void OnMove(AxisEventData eventData) { Events.Add(this, "move" + eventData.moveDir); }
        public void OnSubmit(BaseEventData eventData) { Events.Add(this, "submit"); }
        public void OnCancel(BaseEventData eventData) { Events.Add(this, "cancel"); }
        public void OnUpdateSelected(BaseEventData eventData)
        {
            if (logUpdates)
                Events.Add(this, "update");
        }
    }

    public class Thrower : ScriptBehaviour, IPointerClickHandler
    {
        public void OnPointerClick(PointerEventData eventData)
        {
            Events.Add(this, "throws");
            throw new InvalidOperationException("handler failed");
        }
    }

    // A module whose answers the test sets, logging what the event system asks.
    public class ScriptedModule : BaseInputModule
    {
        public bool supported = true;
        public bool wantsActivation;

        public override bool IsModuleSupported() { return supported; }
        public override bool ShouldActivateModule() { return base.ShouldActivateModule() && wantsActivation; }
        public override void ActivateModule() { Events.Add(this, label + ":activate"); }
        public override void DeactivateModule() { Events.Add(this, label + ":deactivate"); }
        public override void Process() { Events.Add(this, label + ":process"); }
        public string label;
    }

    // Runs the event system's frame at the test's call.
    public class SteppedEventSystem : EventSystem
    {
        public void Step() { Update(); }
    }
}
