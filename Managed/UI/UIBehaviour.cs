namespace VantuEngine.EventSystems
{
    // The base of the UI components: every engine message they answer is a
    // virtual that does nothing here.
    public abstract class UIBehaviour : ScriptBehaviour
    {
        protected virtual void Awake()
        {
        }

        protected virtual void OnEnable()
        {
        }

        protected virtual void Start()
        {
        }

        protected virtual void OnDisable()
        {
        }

        protected virtual void OnDestroy()
        {
        }

        public virtual bool IsActive()
        {
            return enabled && isActiveAndEnabled && gameObject.activeInHierarchy;
        }

        protected virtual void OnRectTransformDimensionsChange()
        {
        }

        protected virtual void OnBeforeTransformParentChanged()
        {
        }

        protected virtual void OnTransformParentChanged()
        {
        }

        protected virtual void OnDidApplyAnimationProperties()
        {
        }

        protected virtual void OnCanvasGroupChanged()
        {
        }

        public bool IsDestroyed()
        {
            return this == null;
        }
    }
}
