using System.Collections.Generic;
using System.Text;
using VantuEngine.Serialization;

namespace VantuEngine.EventSystems
{
    public class EventSystem : UIBehaviour
    {
        List<BaseInputModule> m_SystemInputModules = new List<BaseInputModule>();
        BaseInputModule m_CurrentInputModule;

        public static EventSystem current { get; set; }

        [SerializeField]
        [FormerlySerializedAs("m_Selected")]
        GameObject m_FirstSelected;

        [SerializeField]
        bool m_sendNavigationEvents = true;

        [SerializeField]
        int m_DragThreshold = 5;

        GameObject m_CurrentSelected;
        GameObject m_LastSelected;
        bool m_SelectionGuard;
        BaseEventData m_DummyData;

        static readonly System.Comparison<RaycastResult> s_RaycastComparer = RaycastComparer;
        static int s_SortStamp;

        protected EventSystem()
        {
        }

        public bool sendNavigationEvents
        {
            get { return m_sendNavigationEvents; }
            set { m_sendNavigationEvents = value; }
        }

        public int pixelDragThreshold
        {
            get { return m_DragThreshold; }
            set { m_DragThreshold = value; }
        }

        public BaseInputModule currentInputModule { get { return m_CurrentInputModule; } }

        public GameObject firstSelectedGameObject
        {
            get { return m_FirstSelected; }
            set { m_FirstSelected = value; }
        }

        public GameObject currentSelectedGameObject { get { return m_CurrentSelected; } }

        public GameObject lastSelectedGameObject { get { return m_LastSelected; } }

        public bool alreadySelecting { get { return m_SelectionGuard; } }

        public void UpdateModules()
        {
            GetComponents(m_SystemInputModules);
            for (int i = m_SystemInputModules.Count - 1; i >= 0; i--)
            {
                if (m_SystemInputModules[i] && m_SystemInputModules[i].IsActive())
                    continue;
                m_SystemInputModules.RemoveAt(i);
            }
        }

        public void SetSelectedGameObject(GameObject selected, BaseEventData pointer)
        {
            if (m_SelectionGuard)
            {
                Debug.LogError("Attempting to select " + selected + "while already selecting an object.");
                return;
            }
            m_SelectionGuard = true;
            try
            {
                if (selected == m_CurrentSelected)
                    return;
                ExecuteEvents.Execute(m_CurrentSelected, pointer, ExecuteEvents.deselectHandler);
                m_LastSelected = m_CurrentSelected;
                m_CurrentSelected = selected;
                ExecuteEvents.Execute(m_CurrentSelected, pointer, ExecuteEvents.selectHandler);
            }
            finally
            {
                m_SelectionGuard = false;
            }
        }

        BaseEventData baseEventDataCache
        {
            get
            {
                if (m_DummyData == null)
                    m_DummyData = new BaseEventData(this);
                return m_DummyData;
            }
        }

        public void SetSelectedGameObject(GameObject selected)
        {
            SetSelectedGameObject(selected, baseEventDataCache);
        }

        static int RaycastComparer(RaycastResult lhs, RaycastResult rhs)
        {
            BaseRaycaster left = lhs.module;
            BaseRaycaster right = rhs.module;
            if (!ReferenceEquals(left, right) && left != right)
            {
                if (left.m_SortStamp != s_SortStamp)
                    left.CacheSortKeys(s_SortStamp);
                if (right.m_SortStamp != s_SortStamp)
                    right.CacheSortKeys(s_SortStamp);
                if (left.m_SortHasCamera && right.m_SortHasCamera && left.m_SortCameraDepth != right.m_SortCameraDepth)
                {
                    // The camera drawn later is in front.
                    return left.m_SortCameraDepth < right.m_SortCameraDepth ? 1 : -1;
                }
                if (left.m_SortOrderPriority != right.m_SortOrderPriority)
                    return right.m_SortOrderPriority.CompareTo(left.m_SortOrderPriority);
                if (left.m_RenderOrderPriority != right.m_RenderOrderPriority)
                    return right.m_RenderOrderPriority.CompareTo(left.m_RenderOrderPriority);
            }
            if (lhs.sortingLayer != rhs.sortingLayer)
                return rhs.sortingLayer.CompareTo(lhs.sortingLayer);
            if (lhs.sortingOrder != rhs.sortingOrder)
                return rhs.sortingOrder.CompareTo(lhs.sortingOrder);
            if (lhs.depth != rhs.depth)
                return rhs.depth.CompareTo(lhs.depth);
            if (lhs.distance != rhs.distance)
                return lhs.distance.CompareTo(rhs.distance);
            return lhs.index.CompareTo(rhs.index);
        }

        public void RaycastAll(PointerEventData eventData, List<RaycastResult> raycastResults)
        {
            raycastResults.Clear();
            var modules = RaycasterManager.GetRaycasters();
            for (int i = 0; i < modules.Count; ++i)
            {
                var module = modules[i];
                if (module == null || !module.IsActive())
                    continue;
                module.Raycast(eventData, raycastResults);
            }
            // A new stamp makes every raycaster ask its sorting values afresh.
            s_SortStamp = s_SortStamp == int.MaxValue ? 1 : s_SortStamp + 1;
            raycastResults.Sort(s_RaycastComparer);
        }

        public bool IsPointerOverGameObject()
        {
            return IsPointerOverGameObject(PointerInputModule.kMouseLeftId);
        }

        public bool IsPointerOverGameObject(int pointerId)
        {
            if (m_CurrentInputModule == null)
                return false;
            return m_CurrentInputModule.IsPointerOverGameObject(pointerId);
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            if (current == null)
                current = this;
        }

        protected override void OnDisable()
        {
            if (m_CurrentInputModule != null)
            {
                m_CurrentInputModule.DeactivateModule();
                m_CurrentInputModule = null;
            }
            if (current == this)
                current = null;
            base.OnDisable();
        }

        void TickModules()
        {
            for (var i = 0; i < m_SystemInputModules.Count; i++)
            {
                if (m_SystemInputModules[i] != null)
                    m_SystemInputModules[i].UpdateModule();
            }
        }

        protected virtual void Update()
        {
            if (current != this)
                return;
            TickModules();

            bool changedModule = false;
            for (var i = 0; i < m_SystemInputModules.Count; i++)
            {
                var module = m_SystemInputModules[i];
                if (module == null)
                    continue;
                if (module.IsModuleSupported() && module.ShouldActivateModule())
                {
                    if (m_CurrentInputModule != module)
                    {
                        ChangeEventModule(module);
                        changedModule = true;
                    }
                    break;
                }
            }

            if (m_CurrentInputModule == null)
            {
                for (var i = 0; i < m_SystemInputModules.Count; i++)
                {
                    var module = m_SystemInputModules[i];
                    if (module != null && module.IsModuleSupported())
                    {
                        ChangeEventModule(module);
                        changedModule = true;
                        break;
                    }
                }
            }

            if (!changedModule && m_CurrentInputModule != null)
                m_CurrentInputModule.Process();
        }

        void ChangeEventModule(BaseInputModule module)
        {
            if (m_CurrentInputModule == module)
                return;
            if (m_CurrentInputModule != null)
                m_CurrentInputModule.DeactivateModule();
            if (module != null)
                module.ActivateModule();
            m_CurrentInputModule = module;
        }

        public override string ToString()
        {
            var text = new StringBuilder();
            text.Append("<b>Selected:</b>").Append((object)currentSelectedGameObject).Append('\n');
            text.Append("<b>Last Selected:</b>").Append((object)lastSelectedGameObject).Append('\n');
            text.Append('\n');
            text.Append('\n');
            text.Append(m_CurrentInputModule != null ? m_CurrentInputModule.ToString() : "No module");
            return text.ToString();
        }
    }
}
