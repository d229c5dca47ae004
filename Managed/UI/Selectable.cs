using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using VantuEngine.EventSystems;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // The sprites a sprite-swap control shows per state; the normal state
    // shows the image's own sprite.
    [Serializable]
    public struct SpriteState : IEquatable<SpriteState>
    {
        [FormerlySerializedAs("highlightedSprite")]
        [FormerlySerializedAs("m_SelectedSprite")]
        [SerializeField]
        Sprite m_HighlightedSprite;

        [FormerlySerializedAs("pressedSprite")]
        [SerializeField]
        Sprite m_PressedSprite;

        [FormerlySerializedAs("disabledSprite")]
        [SerializeField]
        Sprite m_DisabledSprite;

        public Sprite highlightedSprite { get { return m_HighlightedSprite; } set { m_HighlightedSprite = value; } }
        public Sprite pressedSprite { get { return m_PressedSprite; } set { m_PressedSprite = value; } }
        public Sprite disabledSprite { get { return m_DisabledSprite; } set { m_DisabledSprite = value; } }

        public bool Equals(SpriteState other)
        {
            return m_HighlightedSprite == other.m_HighlightedSprite && m_PressedSprite == other.m_PressedSprite &&
                   m_DisabledSprite == other.m_DisabledSprite;
        }

        public override bool Equals(object obj)
        {
            return obj is SpriteState && Equals((SpriteState)obj);
        }

        public override int GetHashCode()
        {
            int hash = ReferenceEquals(m_HighlightedSprite, null) ? 0 : m_HighlightedSprite.GetHashCode();
            hash = hash * 31 + (ReferenceEquals(m_PressedSprite, null) ? 0 : m_PressedSprite.GetHashCode());
            return hash * 31 + (ReferenceEquals(m_DisabledSprite, null) ? 0 : m_DisabledSprite.GetHashCode());
        }
    }

    // The base of every control that takes pointer, keyboard and controller
    // focus: it works out the state to show from the pointer, the selection
    // and the interactable flags of the control and the canvas groups above
    // it, shows it on other components, and finds the neighbour that
    // navigation moves to.
    [DisallowMultipleComponent]
    [SelectionBase]
    [ExecuteInEditMode]
    public class Selectable : UIBehaviour, IMoveHandler, IPointerDownHandler, IPointerUpHandler,
                              IPointerEnterHandler, IPointerExitHandler, ISelectHandler, IDeselectHandler
    {
        public enum Transition
        {
            None = 0,
            ColorTint = 1,
            SpriteSwap = 2,
            Animation = 3,
        }

        protected enum SelectionState
        {
            Normal = 0,
            Highlighted = 1,
            Pressed = 2,
            Disabled = 3,
        }

        // Every enabled selectable, in the order they were enabled: the
        // navigation search's candidates, and its tie-break.
        static readonly List<Selectable> s_List = new List<Selectable>();

        // The search's scratch, grown with the list and reused: the eligible
        // candidates in list order and their world centres.
        static Selectable[] s_Candidates = new Selectable[0];
        static Vector3[] s_CandidateCentres = new Vector3[0];

        [FormerlySerializedAs("navigation")]
        [SerializeField]
        Navigation m_Navigation = Navigation.defaultNavigation;

        [FormerlySerializedAs("transition")]
        [SerializeField]
        Transition m_Transition = Transition.ColorTint;

        [FormerlySerializedAs("colors")]
        [SerializeField]
        ColorBlock m_Colors = ColorBlock.defaultColorBlock;

        [FormerlySerializedAs("spriteState")]
        [SerializeField]
        SpriteState m_SpriteState;

        [FormerlySerializedAs("animationTriggers")]
        [SerializeField]
        AnimationTriggers m_AnimationTriggers = new AnimationTriggers();

        [SerializeField]
        bool m_Interactable = true;

        [FormerlySerializedAs("highlightGraphic")]
        [FormerlySerializedAs("m_HighlightGraphic")]
        [SerializeField]
        Graphic m_TargetGraphic;

        [NonSerialized]
        bool m_GroupsAllowInteraction = true;

        [NonSerialized]
        SelectionState m_CurrentSelectionState;

        [NonSerialized]
        readonly List<CanvasGroup> m_CanvasGroupCache = new List<CanvasGroup>();

        protected Selectable()
        {
        }

        public static List<Selectable> allSelectables
        {
            get { return s_List; }
        }

        public Navigation navigation
        {
            get { return m_Navigation; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_Navigation, value))
                    OnSetProperty();
            }
        }

        public Transition transition
        {
            get { return m_Transition; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_Transition, value))
                    OnSetProperty();
            }
        }

        public ColorBlock colors
        {
            get { return m_Colors; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_Colors, value))
                    OnSetProperty();
            }
        }

        public SpriteState spriteState
        {
            get { return m_SpriteState; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_SpriteState, value))
                    OnSetProperty();
            }
        }

        public AnimationTriggers animationTriggers
        {
            get { return m_AnimationTriggers; }
            set
            {
                if (SetPropertyUtility.SetClass(ref m_AnimationTriggers, value))
                    OnSetProperty();
            }
        }

        public Graphic targetGraphic
        {
            get { return m_TargetGraphic; }
            set
            {
                if (SetPropertyUtility.SetClass(ref m_TargetGraphic, value))
                    OnSetProperty();
            }
        }

        public bool interactable
        {
            get { return m_Interactable; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_Interactable, value))
                    OnSetProperty();
            }
        }

        protected bool isPointerInside { get; set; }
        protected bool isPointerDown { get; set; }
        protected bool hasSelection { get; set; }

        // Sprite swaps act on the target graphic when it is an image; setting
        // it shows nothing new until the next evaluation.
        public Image image
        {
            get { return m_TargetGraphic as Image; }
            set { m_TargetGraphic = value; }
        }

        public Animator animator
        {
            get { return GetComponent<Animator>(); }
        }

        protected SelectionState currentSelectionState
        {
            get { return m_CurrentSelectionState; }
        }

        protected override void Awake()
        {
            if (m_TargetGraphic == null)
                m_TargetGraphic = GetComponent<Graphic>();
        }

        // A group that is not interactable anywhere above, up to the first
        // group that ignores its parents, makes the control non-interactable.
        protected override void OnCanvasGroupChanged()
        {
            bool groupAllowInteraction = true;
            Transform t = transform;
            while (t != null)
            {
                t.GetComponents(m_CanvasGroupCache);
                bool shouldBreak = false;
                for (int i = 0; i < m_CanvasGroupCache.Count; i++)
                {
                    if (!m_CanvasGroupCache[i].interactable)
                    {
                        groupAllowInteraction = false;
                        shouldBreak = true;
                    }
                    if (m_CanvasGroupCache[i].ignoreParentGroups)
                        shouldBreak = true;
                }
                if (shouldBreak)
                    break;
                t = t.parent;
            }
            if (groupAllowInteraction != m_GroupsAllowInteraction)
            {
                m_GroupsAllowInteraction = groupAllowInteraction;
                OnSetProperty();
            }
        }

        public virtual bool IsInteractable()
        {
            return m_GroupsAllowInteraction && m_Interactable;
        }

        protected override void OnDidApplyAnimationProperties()
        {
            OnSetProperty();
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            s_List.Add(this);
            m_CurrentSelectionState = hasSelection ? SelectionState.Highlighted : SelectionState.Normal;
            InternalEvaluateAndTransitionToSelectionState(true);
        }

        void OnSetProperty()
        {
            InternalEvaluateAndTransitionToSelectionState(false);
        }

        protected override void OnDisable()
        {
            s_List.Remove(this);
            InstantClearState();
            base.OnDisable();
        }

        // What a disabled control shows: the untinted graphic, its own
        // sprite, the normal animation; the stored state is kept.
        protected virtual void InstantClearState()
        {
            string triggerName = m_AnimationTriggers.normalTrigger;
            isPointerInside = false;
            isPointerDown = false;
            hasSelection = false;
            switch (m_Transition)
            {
            case Transition.ColorTint:
                StartColorTween(Color.white, true);
                break;
            case Transition.SpriteSwap:
                DoSpriteSwap(null);
                break;
            case Transition.Animation:
                TriggerAnimation(triggerName);
                break;
            }
        }

        protected virtual void DoStateTransition(SelectionState state, bool instant)
        {
            Color tintColor;
            Sprite transitionSprite;
            string triggerName;
            switch (state)
            {
            case SelectionState.Normal:
                tintColor = m_Colors.normalColor;
                transitionSprite = null;
                triggerName = m_AnimationTriggers.normalTrigger;
                break;
            case SelectionState.Highlighted:
                tintColor = m_Colors.highlightedColor;
                transitionSprite = m_SpriteState.highlightedSprite;
                triggerName = m_AnimationTriggers.highlightedTrigger;
                break;
            case SelectionState.Pressed:
                tintColor = m_Colors.pressedColor;
                transitionSprite = m_SpriteState.pressedSprite;
                triggerName = m_AnimationTriggers.pressedTrigger;
                break;
            case SelectionState.Disabled:
                tintColor = m_Colors.disabledColor;
                transitionSprite = m_SpriteState.disabledSprite;
                triggerName = m_AnimationTriggers.disabledTrigger;
                break;
            default:
                tintColor = Color.black;
                transitionSprite = null;
                triggerName = string.Empty;
                break;
            }

            if (!gameObject.activeInHierarchy)
                return;

            switch (m_Transition)
            {
            case Transition.ColorTint:
                StartColorTween(tintColor * m_Colors.colorMultiplier, instant);
                break;
            case Transition.SpriteSwap:
                DoSpriteSwap(transitionSprite);
                break;
            case Transition.Animation:
                TriggerAnimation(triggerName);
                break;
            }
        }

        public Selectable FindSelectable(Vector3 dir)
        {
            dir = dir.normalized;
            Transform self = transform;
            Vector3 localDir = Quaternion.Inverse(self.rotation) * dir;
            Vector3 pos = self.TransformPoint(GetPointOnRectEdge(self as RectTransform, localDir));

            int count = s_List.Count;
            if (s_Candidates.Length < count)
            {
                int size = Math.Max(count, s_Candidates.Length * 2);
                s_Candidates = new Selectable[size];
                s_CandidateCentres = new Vector3[size];
            }
            Selectable[] candidates = s_Candidates;
            int eligible = 0;
            for (int i = 0; i < count; ++i)
            {
                Selectable sel = s_List[i];
                if (ReferenceEquals(sel, this) || sel == null)
                    continue;
                if (!sel.IsInteractable() || sel.m_Navigation.mode == Navigation.Mode.None)
                    continue;
                candidates[eligible++] = sel;
            }
            // One call for every candidate's centre: asking each rect and
            // each point apart costs most of the search.
            Vector3[] centres = s_CandidateCentres;
            INTERNAL_CALL_GetWorldCentres(candidates, eligible, centres);

            float maxScore = float.NegativeInfinity;
            Selectable bestPick = null;
            float dx = dir.x, dy = dir.y, dz = dir.z;
            for (int i = 0; i < eligible; ++i)
            {
                float vx = centres[i].x - pos.x, vy = centres[i].y - pos.y, vz = centres[i].z - pos.z;
                // Beside the edge point or behind it is never a neighbour.
                float dot = dx * vx + dy * vy + dz * vz;
                if (dot <= 0)
                    continue;
                // Favours what is near and straight ahead: the cosine over
                // the distance.
                float score = dot / (vx * vx + vy * vy + vz * vz);
                if (score > maxScore)
                {
                    maxScore = score;
                    bestPick = candidates[i];
                }
            }
            // The scratch keeps no control alive.
            Array.Clear(candidates, 0, eligible);
            return bestPick;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetWorldCentres(Selectable[] selectables, int count, Vector3[] centres);

        static Vector3 GetPointOnRectEdge(RectTransform rect, Vector2 dir)
        {
            if (rect == null)
                return Vector3.zero;
            if (dir != Vector2.zero)
                dir /= Mathf.Max(Mathf.Abs(dir.x), Mathf.Abs(dir.y));
            Rect r = rect.rect;
            dir = r.center + Vector2.Scale(r.size, dir * 0.5f);
            return dir;
        }

        void Navigate(AxisEventData eventData, Selectable sel)
        {
            if (sel != null && sel.IsActive())
                eventData.selectedObject = sel.gameObject;
        }

        public virtual Selectable FindSelectableOnLeft()
        {
            if (m_Navigation.mode == Navigation.Mode.Explicit)
                return m_Navigation.selectOnLeft;
            if ((m_Navigation.mode & Navigation.Mode.Horizontal) != 0)
                return FindSelectable(transform.rotation * Vector3.left);
            return null;
        }

        public virtual Selectable FindSelectableOnRight()
        {
            if (m_Navigation.mode == Navigation.Mode.Explicit)
                return m_Navigation.selectOnRight;
            if ((m_Navigation.mode & Navigation.Mode.Horizontal) != 0)
                return FindSelectable(transform.rotation * Vector3.right);
            return null;
        }

        public virtual Selectable FindSelectableOnUp()
        {
            if (m_Navigation.mode == Navigation.Mode.Explicit)
                return m_Navigation.selectOnUp;
            if ((m_Navigation.mode & Navigation.Mode.Vertical) != 0)
                return FindSelectable(transform.rotation * Vector3.up);
            return null;
        }

        public virtual Selectable FindSelectableOnDown()
        {
            if (m_Navigation.mode == Navigation.Mode.Explicit)
                return m_Navigation.selectOnDown;
            if ((m_Navigation.mode & Navigation.Mode.Vertical) != 0)
                return FindSelectable(transform.rotation * Vector3.down);
            return null;
        }

        public virtual void OnMove(AxisEventData eventData)
        {
            switch (eventData.moveDir)
            {
            case MoveDirection.Right:
                Navigate(eventData, FindSelectableOnRight());
                break;
            case MoveDirection.Up:
                Navigate(eventData, FindSelectableOnUp());
                break;
            case MoveDirection.Left:
                Navigate(eventData, FindSelectableOnLeft());
                break;
            case MoveDirection.Down:
                Navigate(eventData, FindSelectableOnDown());
                break;
            }
        }

        void StartColorTween(Color targetColor, bool instant)
        {
            if (m_TargetGraphic == null)
                return;
            m_TargetGraphic.CrossFadeColor(targetColor, instant ? 0f : m_Colors.fadeDuration, true, true, true);
        }

        void DoSpriteSwap(Sprite newSprite)
        {
            Image target = image;
            if (target == null)
                return;
            target.overrideSprite = newSprite;
        }

        void TriggerAnimation(string triggername)
        {
            Animator target = animator;
            if (target == null || !target.enabled || !target.isActiveAndEnabled ||
                target.runtimeAnimatorController == null || string.IsNullOrEmpty(triggername))
                return;
            target.ResetTrigger(m_AnimationTriggers.normalTrigger);
            target.ResetTrigger(m_AnimationTriggers.pressedTrigger);
            target.ResetTrigger(m_AnimationTriggers.highlightedTrigger);
            target.ResetTrigger(m_AnimationTriggers.disabledTrigger);
            target.SetTrigger(triggername);
        }

        // A control dragged off keeps its highlight while the press lasts;
        // the selection highlights whatever the pointer does.
        protected bool IsHighlighted(BaseEventData eventData)
        {
            if (!IsActive())
                return false;
            if (IsPressed())
                return false;
            bool selected = hasSelection;
            var pointerData = eventData as PointerEventData;
            if (pointerData != null)
            {
                GameObject press = pointerData.pointerPress;
                GameObject self = gameObject;
                selected |= (isPointerDown && !isPointerInside && press == self) ||
                            (!isPointerDown && isPointerInside && press == self) ||
                            (!isPointerDown && isPointerInside && press == null);
            }
            else
                selected |= isPointerInside;
            return selected;
        }

        [Obsolete("Is Pressed no longer requires eventData", false)]
        protected bool IsPressed(BaseEventData eventData)
        {
            return IsPressed();
        }

        protected bool IsPressed()
        {
            if (!IsActive())
                return false;
            return isPointerInside && isPointerDown;
        }

        protected void UpdateSelectionState(BaseEventData eventData)
        {
            if (IsPressed())
            {
                m_CurrentSelectionState = SelectionState.Pressed;
                return;
            }
            if (IsHighlighted(eventData))
            {
                m_CurrentSelectionState = SelectionState.Highlighted;
                return;
            }
            m_CurrentSelectionState = SelectionState.Normal;
        }

        protected void EvaluateAndTransitionToSelectionState(BaseEventData eventData)
        {
            if (!IsActive())
                return;
            UpdateSelectionState(eventData);
            InternalEvaluateAndTransitionToSelectionState(false);
        }

        // The stored state follows the pointer even while the control is not
        // interactable, so that it shows the right state once it is again.
        void InternalEvaluateAndTransitionToSelectionState(bool instant)
        {
            SelectionState transitionState = m_CurrentSelectionState;
            if (IsActive() && !IsInteractable())
                transitionState = SelectionState.Disabled;
            DoStateTransition(transitionState, instant);
        }

        public virtual void OnPointerDown(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left)
                return;
            if (IsInteractable() && navigation.mode != Navigation.Mode.None && EventSystem.current != null)
                EventSystem.current.SetSelectedGameObject(gameObject, eventData);
            isPointerDown = true;
            EvaluateAndTransitionToSelectionState(eventData);
        }

        public virtual void OnPointerUp(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left)
                return;
            isPointerDown = false;
            EvaluateAndTransitionToSelectionState(eventData);
        }

        public virtual void OnPointerEnter(PointerEventData eventData)
        {
            isPointerInside = true;
            EvaluateAndTransitionToSelectionState(eventData);
        }

        public virtual void OnPointerExit(PointerEventData eventData)
        {
            isPointerInside = false;
            EvaluateAndTransitionToSelectionState(eventData);
        }

        public virtual void OnSelect(BaseEventData eventData)
        {
            hasSelection = true;
            EvaluateAndTransitionToSelectionState(eventData);
        }

        public virtual void OnDeselect(BaseEventData eventData)
        {
            hasSelection = false;
            EvaluateAndTransitionToSelectionState(eventData);
        }

        public virtual void Select()
        {
            EventSystem system = EventSystem.current;
            if (system == null || system.alreadySelecting)
                return;
            system.SetSelectedGameObject(gameObject);
        }
    }
}
