using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using VantuEngine.UI;

namespace VantuEngine.EventSystems
{
    public static class ExecuteEvents
    {
        public delegate void EventFunction<T1>(T1 handler, BaseEventData eventData);

        public static T ValidateEventData<T>(BaseEventData data) where T : class
        {
            if ((data as T) == null)
                throw new ArgumentException(String.Format("Invalid type: {0} passed to event expecting {1}",
                                                          data.GetType(), typeof(T)));
            return data as T;
        }

        static readonly EventFunction<IPointerEnterHandler> s_PointerEnterHandler = Execute;
        static void Execute(IPointerEnterHandler handler, BaseEventData eventData)
        {
            handler.OnPointerEnter(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IPointerExitHandler> s_PointerExitHandler = Execute;
        static void Execute(IPointerExitHandler handler, BaseEventData eventData)
        {
            handler.OnPointerExit(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IPointerDownHandler> s_PointerDownHandler = Execute;
        static void Execute(IPointerDownHandler handler, BaseEventData eventData)
        {
            handler.OnPointerDown(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IPointerUpHandler> s_PointerUpHandler = Execute;
        static void Execute(IPointerUpHandler handler, BaseEventData eventData)
        {
            handler.OnPointerUp(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IPointerClickHandler> s_PointerClickHandler = Execute;
        static void Execute(IPointerClickHandler handler, BaseEventData eventData)
        {
            handler.OnPointerClick(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IInitializePotentialDragHandler> s_InitializePotentialDragHandler = Execute;
        static void Execute(IInitializePotentialDragHandler handler, BaseEventData eventData)
        {
            handler.OnInitializePotentialDrag(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IBeginDragHandler> s_BeginDragHandler = Execute;
        static void Execute(IBeginDragHandler handler, BaseEventData eventData)
        {
            handler.OnBeginDrag(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IDragHandler> s_DragHandler = Execute;
        static void Execute(IDragHandler handler, BaseEventData eventData)
        {
            handler.OnDrag(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IEndDragHandler> s_EndDragHandler = Execute;
        static void Execute(IEndDragHandler handler, BaseEventData eventData)
        {
            handler.OnEndDrag(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IDropHandler> s_DropHandler = Execute;
        static void Execute(IDropHandler handler, BaseEventData eventData)
        {
            handler.OnDrop(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IScrollHandler> s_ScrollHandler = Execute;
        static void Execute(IScrollHandler handler, BaseEventData eventData)
        {
            handler.OnScroll(ValidateEventData<PointerEventData>(eventData));
        }

        static readonly EventFunction<IUpdateSelectedHandler> s_UpdateSelectedHandler = Execute;
        static void Execute(IUpdateSelectedHandler handler, BaseEventData eventData)
        {
            handler.OnUpdateSelected(eventData);
        }

        static readonly EventFunction<ISelectHandler> s_SelectHandler = Execute;
        static void Execute(ISelectHandler handler, BaseEventData eventData)
        {
            handler.OnSelect(eventData);
        }

        static readonly EventFunction<IDeselectHandler> s_DeselectHandler = Execute;
        static void Execute(IDeselectHandler handler, BaseEventData eventData)
        {
            handler.OnDeselect(eventData);
        }

        static readonly EventFunction<IMoveHandler> s_MoveHandler = Execute;
        static void Execute(IMoveHandler handler, BaseEventData eventData)
        {
            handler.OnMove(ValidateEventData<AxisEventData>(eventData));
        }

        static readonly EventFunction<ISubmitHandler> s_SubmitHandler = Execute;
        static void Execute(ISubmitHandler handler, BaseEventData eventData)
        {
            handler.OnSubmit(eventData);
        }

        static readonly EventFunction<ICancelHandler> s_CancelHandler = Execute;
        static void Execute(ICancelHandler handler, BaseEventData eventData)
        {
            handler.OnCancel(eventData);
        }

        public static EventFunction<IPointerEnterHandler> pointerEnterHandler { get { return s_PointerEnterHandler; } }
        public static EventFunction<IPointerExitHandler> pointerExitHandler { get { return s_PointerExitHandler; } }
        public static EventFunction<IPointerDownHandler> pointerDownHandler { get { return s_PointerDownHandler; } }
        public static EventFunction<IPointerUpHandler> pointerUpHandler { get { return s_PointerUpHandler; } }
        public static EventFunction<IPointerClickHandler> pointerClickHandler { get { return s_PointerClickHandler; } }
        public static EventFunction<IInitializePotentialDragHandler> initializePotentialDrag
        {
            get { return s_InitializePotentialDragHandler; }
        }
        public static EventFunction<IBeginDragHandler> beginDragHandler { get { return s_BeginDragHandler; } }
        public static EventFunction<IDragHandler> dragHandler { get { return s_DragHandler; } }
        public static EventFunction<IEndDragHandler> endDragHandler { get { return s_EndDragHandler; } }
        public static EventFunction<IDropHandler> dropHandler { get { return s_DropHandler; } }
        public static EventFunction<IScrollHandler> scrollHandler { get { return s_ScrollHandler; } }
        public static EventFunction<IUpdateSelectedHandler> updateSelectedHandler
        {
            get { return s_UpdateSelectedHandler; }
        }
        public static EventFunction<ISelectHandler> selectHandler { get { return s_SelectHandler; } }
        public static EventFunction<IDeselectHandler> deselectHandler { get { return s_DeselectHandler; } }
        public static EventFunction<IMoveHandler> moveHandler { get { return s_MoveHandler; } }
        public static EventFunction<ISubmitHandler> submitHandler { get { return s_SubmitHandler; } }
        public static EventFunction<ICancelHandler> cancelHandler { get { return s_CancelHandler; } }

        static readonly ObjectPool<List<IEventSystemHandler>> s_HandlerListPool =
            new ObjectPool<List<IEventSystemHandler>>(null, list => list.Clear());

        // Each hierarchical execution takes a chain of its own: a handler
        // may itself execute over a hierarchy while its caller still walks
        // the outer chain.
        static readonly Stack<Transform[]> s_ChainPool = new Stack<Transform[]>();

        // The links of the chain from the root up whose object holds a
        // component of the type, root first; their count, which may exceed
        // the array (then only as many as fit are written).
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetHandlingChain(GameObject root, Type type, Transform[] chain);

        public static bool Execute<T>(GameObject target, BaseEventData eventData, EventFunction<T> functor)
            where T : IEventSystemHandler
        {
            var internalHandlers = s_HandlerListPool.Get();
            try
            {
                GetEventList<T>(target, internalHandlers);
                return Deliver(internalHandlers, eventData, functor);
            }
            finally
            {
                s_HandlerListPool.Release(internalHandlers);
            }
        }

        // Execution on the object of one link of a chain that holds a
        // component of T, asked through the link itself.
        static bool ExecuteOnLink<T>(Transform link, BaseEventData eventData, EventFunction<T> functor)
            where T : IEventSystemHandler
        {
            if (link == null)
                return false;
            // The receivers are gathered in full before the first is called,
            // as on one object, in the component list itself.
            var receivers = ComponentListPool.Get();
            try
            {
                link.GetComponents(typeof(T), receivers);
                KeepReceivers<T>(link, receivers);
                for (var i = 0; i < receivers.Count; i++)
                {
                    try
                    {
                        functor((T)(object)receivers[i], eventData);
                    }
                    catch (Exception e)
                    {
                        Debug.LogException(e);
                    }
                }
                return receivers.Count > 0;
            }
            finally
            {
                ComponentListPool.Release(receivers);
            }
        }

        static bool Deliver<T>(List<IEventSystemHandler> internalHandlers, BaseEventData eventData,
                               EventFunction<T> functor) where T : IEventSystemHandler
        {
                for (var i = 0; i < internalHandlers.Count; i++)
                {
                    T arg;
                    try
                    {
                        arg = (T)internalHandlers[i];
                    }
                    catch (Exception e)
                    {
                        var temp = internalHandlers[i];
                        Debug.LogException(new Exception(
                            string.Format("Type {0} expected {1} received.", typeof(T).Name, temp.GetType().Name), e));
                        continue;
                    }
                    try
                    {
                        functor(arg, eventData);
                    }
                    catch (Exception e)
                    {
                        Debug.LogException(e);
                    }
                }
                return internalHandlers.Count > 0;
        }

        public static GameObject ExecuteHierarchy<T>(GameObject root, BaseEventData eventData,
                                                     EventFunction<T> callbackFunction)
            where T : IEventSystemHandler
        {
            if (root == null)
                return null;
            // Links without a component of T would deliver to nobody: the
            // chain is gathered in one call with those left out. A link whose
            // handlers are all disabled calls no script either, so the links
            // after it stay as gathered.
            var chain = s_ChainPool.Count > 0 ? s_ChainPool.Pop() : new Transform[8];
            int count = 0;
            try
            {
                count = INTERNAL_CALL_GetHandlingChain(root, typeof(T), chain);
                if (count > chain.Length)
                {
                    chain = new Transform[Math.Max(count, chain.Length * 2)];
                    count = INTERNAL_CALL_GetHandlingChain(root, typeof(T), chain);
                }
                for (var i = 0; i < count; i++)
                {
                    var transform = chain[i];
                    if (ExecuteOnLink(transform, eventData, callbackFunction))
                        return transform.gameObject;
                }
                return null;
            }
            finally
            {
                // The pool keeps no transform alive.
                Array.Clear(chain, 0, Math.Min(count, chain.Length));
                s_ChainPool.Push(chain);
            }
        }

        static void GetEventList<T>(GameObject go, IList<IEventSystemHandler> results) where T : IEventSystemHandler
        {
            if (results == null)
                throw new ArgumentException("Results array is null", "results");
            if (go == null)
                return;
            GetEventList<T>(go.transform, results);
        }

        // The receiving components of the anchor's object, in component
        // order. Only the components that implement T are asked for: the
        // others would be filtered out anyway.
        static void GetEventList<T>(Component anchor, IList<IEventSystemHandler> results) where T : IEventSystemHandler
        {
            if (results == null)
                throw new ArgumentException("Results array is null", "results");
            if (anchor == null)
                return;
            // Most objects of a chain have no handler: one lookup settles them.
            if (anchor.GetComponentFastPath(typeof(T)) == null)
                return;
            AddReceivers<T>(anchor, results);
        }

        static void AddReceivers<T>(Component anchor, IList<IEventSystemHandler> results) where T : IEventSystemHandler
        {
            var components = ComponentListPool.Get();
            try
            {
                anchor.GetComponents(typeof(T), components);
                KeepReceivers<T>(anchor, components);
                for (var i = 0; i < components.Count; i++)
                    results.Add(components[i] as IEventSystemHandler);
            }
            finally
            {
                ComponentListPool.Release(components);
            }
        }

        // Drops, in place and keeping the order, every component that does not
        // receive events of T. An enabled behaviour that the engine reports
        // active and enabled sits on an object active in the hierarchy; only
        // other components need the object asked.
        static void KeepReceivers<T>(Component anchor, List<Component> components) where T : IEventSystemHandler
        {
            bool? objectActive = null;
            int kept = 0;
            for (var i = 0; i < components.Count; i++)
            {
                var component = components[i];
                if (!(component is T))
                    continue;
                var behaviour = component as Behaviour;
                if (behaviour != null)
                {
                    if (!behaviour.isActiveAndEnabled)
                        continue;
                }
                else
                {
                    if (objectActive == null)
                        objectActive = anchor.gameObject.activeInHierarchy;
                    if (!objectActive.Value)
                        continue;
                }
                components[kept++] = component;
            }
            components.RemoveRange(kept, components.Count - kept);
        }

        public static bool CanHandleEvent<T>(GameObject go) where T : IEventSystemHandler
        {
            var internalHandlers = s_HandlerListPool.Get();
            try
            {
                GetEventList<T>(go, internalHandlers);
                return internalHandlers.Count != 0;
            }
            finally
            {
                s_HandlerListPool.Release(internalHandlers);
            }
        }

        public static GameObject GetEventHandler<T>(GameObject root) where T : IEventSystemHandler
        {
            if (root == null)
                return null;
            Transform t = root.transform;
            while (t != null)
            {
                if (CanHandleEvent<T>(t.gameObject))
                    return t.gameObject;
                t = t.parent;
            }
            return null;
        }
    }
}
