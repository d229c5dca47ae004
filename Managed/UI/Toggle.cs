using System;
using VantuEngine.Events;
using VantuEngine.EventSystems;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // An on/off control: a click or a submit flips it, its check mark fades
    // in or out, and in a group it is one of a set of which at most one is
    // on.
    public class Toggle : Selectable, IPointerClickHandler, ISubmitHandler, ICanvasElement
    {
        public enum ToggleTransition
        {
            None = 0,
            Fade = 1,
        }

        [Serializable]
        public class ToggleEvent : VantuEvent<bool>
        {
        }

        const float kFadeDuration = 0.1f;

        public ToggleTransition toggleTransition = ToggleTransition.Fade;

        public Graphic graphic;

        [SerializeField]
        ToggleGroup m_Group;

        public ToggleEvent onValueChanged = new ToggleEvent();

        [FormerlySerializedAs("m_IsActive")]
        [SerializeField]
        bool m_IsOn;

        protected Toggle()
        {
        }

        public ToggleGroup group
        {
            get { return m_Group; }
            set
            {
                SetToggleGroup(value, true);
                PlayEffect(true);
            }
        }

        public bool isOn
        {
            get { return m_IsOn; }
            set { Set(value); }
        }

        public virtual void Rebuild(CanvasUpdate executing)
        {
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            SetToggleGroup(m_Group, false);
            PlayEffect(true);
        }

        // Leaves the group's list but keeps the reference, so that enabling
        // joins the same group again.
        protected override void OnDisable()
        {
            SetToggleGroup(null, false);
            base.OnDisable();
        }

        protected override void Start()
        {
            PlayEffect(true);
        }

        void SetToggleGroup(ToggleGroup newGroup, bool setMemberValue)
        {
            ToggleGroup oldGroup = m_Group;
            if (m_Group != null)
                m_Group.UnregisterToggle(this);
            if (setMemberValue)
                m_Group = newGroup;
            if (m_Group != null && IsActive())
                m_Group.RegisterToggle(this);
            // Joining a group while on switches its other members off.
            if (newGroup != null && newGroup != oldGroup && isOn && IsActive())
                m_Group.NotifyToggleOn(this);
        }

        void Set(bool value)
        {
            Set(value, true);
        }

        // The group is told before this toggle's event is raised, so the
        // other members' "off" events come first.
        void Set(bool value, bool sendCallback)
        {
            if (m_IsOn == value)
                return;
            m_IsOn = value;
            if (m_Group != null && IsActive())
            {
                // A group that may not be all off keeps its last toggle on.
                if (m_IsOn || (!m_Group.AnyTogglesOn() && !m_Group.allowSwitchOff))
                {
                    m_IsOn = true;
                    m_Group.NotifyToggleOn(this);
                }
            }
            PlayEffect(toggleTransition == ToggleTransition.None);
            if (sendCallback)
                onValueChanged.Invoke(m_IsOn);
        }

        void PlayEffect(bool instant)
        {
            if (graphic == null)
                return;
            graphic.CrossFadeAlpha(m_IsOn ? 1f : 0f, instant ? 0f : kFadeDuration, true);
        }

        void InternalToggle()
        {
            if (!IsActive() || !IsInteractable())
                return;
            isOn = !isOn;
        }

        public virtual void OnPointerClick(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left)
                return;
            InternalToggle();
        }

        public virtual void OnSubmit(BaseEventData eventData)
        {
            InternalToggle();
        }
    }
}
