using System;
using System.Collections;
using VantuEngine.Events;
using VantuEngine.EventSystems;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // A control that raises its click event on a primary click or a submit.
    public class Button : Selectable, IPointerClickHandler, ISubmitHandler
    {
        [Serializable]
        public class ButtonClickedEvent : VantuEvent
        {
        }

        [FormerlySerializedAs("onClick")]
        [SerializeField]
        ButtonClickedEvent m_OnClick = new ButtonClickedEvent();

        protected Button()
        {
        }

        public ButtonClickedEvent onClick
        {
            get { return m_OnClick; }
            set { m_OnClick = value; }
        }

        void Press()
        {
            if (!IsActive() || !IsInteractable())
                return;
            m_OnClick.Invoke();
        }

        public virtual void OnPointerClick(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left)
                return;
            Press();
        }

        // A submit has no pointer to release: the pressed look lasts one fade
        // and then the real state shows again.
        public virtual void OnSubmit(BaseEventData eventData)
        {
            Press();
            // A listener may have disabled the button.
            if (!IsActive() || !IsInteractable())
                return;
            DoStateTransition(SelectionState.Pressed, false);
            StartCoroutine(OnFinishSubmit());
        }

        IEnumerator OnFinishSubmit()
        {
            float fadeTime = colors.fadeDuration;
            float elapsedTime = 0f;
            while (elapsedTime < fadeTime)
            {
                elapsedTime += Time.unscaledDeltaTime;
                yield return null;
            }
            DoStateTransition(currentSelectionState, false);
        }
    }
}
