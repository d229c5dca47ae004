using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using VantuEngine.Serialization;

// Fields the engine's serialization fills and stores.
#pragma warning disable 649, 414

namespace VantuEngine.Events
{
    public delegate void VantuAction();
    public delegate void VantuAction<T0>(T0 arg0);
    public delegate void VantuAction<T0, T1>(T0 arg0, T1 arg1);
    public delegate void VantuAction<T0, T1, T2>(T0 arg0, T1 arg1, T2 arg2);
    public delegate void VantuAction<T0, T1, T2, T3>(T0 arg0, T1 arg1, T2 arg2, T3 arg3);

    public enum PersistentListenerMode
    {
        EventDefined = 0,
        Void = 1,
        Object = 2,
        Int = 3,
        Float = 4,
        String = 5,
        Bool = 6
    }

    public enum VantuEventCallState
    {
        Off = 0,
        EditorAndRuntime = 1,
        RuntimeOnly = 2
    }

    [Serializable]
    public class ArgumentCache
    {
        [FormerlySerializedAs("objectArgument")] [SerializeField] Object m_ObjectArgument;
        [FormerlySerializedAs("objectArgumentAssemblyTypeName")] [SerializeField] string m_ObjectArgumentAssemblyTypeName;
        [FormerlySerializedAs("intArgument")] [SerializeField] int m_IntArgument;
        [FormerlySerializedAs("floatArgument")] [SerializeField] float m_FloatArgument;
        [FormerlySerializedAs("stringArgument")] [SerializeField] string m_StringArgument;
        [SerializeField] bool m_BoolArgument;

        public Object vantuObjectArgument { get { return m_ObjectArgument; } }
        public string vantuObjectArgumentAssemblyTypeName { get { return m_ObjectArgumentAssemblyTypeName; } }
        public int intArgument { get { return m_IntArgument; } }
        public float floatArgument { get { return m_FloatArgument; } }
        public string stringArgument { get { return m_StringArgument; } }
        public bool boolArgument { get { return m_BoolArgument; } }

        // The type an Object-mode listener's parameter expects: the stored
        // name when it names a type already loaded, else VantuEngine.Object.
        internal Type ObjectArgumentType()
        {
            Type stored = EventTypes.FindLoadedType(m_ObjectArgumentAssemblyTypeName);
            return stored ?? typeof(Object);
        }
    }

    static class EventTypes
    {
        // Names come from stored data: only assemblies the runtime already
        // holds are searched, so a stored name can never make it load another.
        internal static Type FindLoadedType(string assemblyQualifiedName)
        {
            if (string.IsNullOrEmpty(assemblyQualifiedName))
                return null;
            string typeName = assemblyQualifiedName;
            string assemblyName = null;
            int comma = assemblyQualifiedName.IndexOf(',');
            if (comma >= 0)
            {
                typeName = assemblyQualifiedName.Substring(0, comma).Trim();
                string rest = assemblyQualifiedName.Substring(comma + 1);
                int next = rest.IndexOf(',');
                assemblyName = (next >= 0 ? rest.Substring(0, next) : rest).Trim();
            }
            foreach (Assembly assembly in AppDomain.CurrentDomain.GetAssemblies())
            {
                if (assemblyName != null && assembly.GetName().Name != assemblyName)
                    continue;
                Type found = assembly.GetType(typeName, false);
                if (found != null)
                    return found;
            }
            return null;
        }

        internal static void ThrowOnInvalidArg<T>(object arg)
        {
            if (arg != null && !(arg is T))
                throw new ArgumentException(VantuEngine.VantuString.Format(
                    "Passed argument 'args[0]' is of the wrong type. Type:{0} Expected:{1}", arg.GetType(), typeof(T)));
        }

        internal static void CheckSize(object[] args, int size)
        {
            if (args.Length != size)
                throw new ArgumentException("Passed argument 'args' is invalid size. Expected size is " + size);
        }
    }

    [Serializable]
    public class PersistentCall
    {
        [FormerlySerializedAs("instance")] [SerializeField] Object m_Target;
        [FormerlySerializedAs("methodName")] [SerializeField] string m_MethodName;
        [FormerlySerializedAs("mode")] [SerializeField] PersistentListenerMode m_Mode = PersistentListenerMode.EventDefined;
        [FormerlySerializedAs("arguments")] [SerializeField] ArgumentCache m_Arguments = new ArgumentCache();
        [FormerlySerializedAs("enabled")] [FormerlySerializedAs("m_Enabled")] [SerializeField]
        VantuEventCallState m_CallState = VantuEventCallState.RuntimeOnly;

        public Object target { get { return m_Target; } }
        public string methodName { get { return m_MethodName; } }
        public PersistentListenerMode mode { get { return m_Mode; } }
        public ArgumentCache arguments { get { return m_Arguments; } }

        public bool IsValid()
        {
            return m_Target != null && !string.IsNullOrEmpty(m_MethodName);
        }

        public BaseInvokableCall GetRuntimeCall(VantuEventBase theEvent)
        {
            if (m_CallState == VantuEventCallState.Off || theEvent == null)
                return null;
            MethodInfo method = theEvent.FindMethod(this);
            if (method == null)
                return null;
            ArgumentCache arguments = m_Arguments ?? new ArgumentCache();
            switch (m_Mode)
            {
                case PersistentListenerMode.EventDefined:
                    return theEvent.GetDelegate(m_Target, method);
                case PersistentListenerMode.Void:
                    return new InvokableCall(m_Target, method);
                case PersistentListenerMode.Object:
                    return GetObjectCall(m_Target, method, arguments);
                case PersistentListenerMode.Int:
                    return new CachedInvokableCall<int>(m_Target, method, arguments.intArgument);
                case PersistentListenerMode.Float:
                    return new CachedInvokableCall<float>(m_Target, method, arguments.floatArgument);
                case PersistentListenerMode.String:
                    return new CachedInvokableCall<string>(m_Target, method, arguments.stringArgument);
                case PersistentListenerMode.Bool:
                    return new CachedInvokableCall<bool>(m_Target, method, arguments.boolArgument);
                default:
                    return null;
            }
        }

        static BaseInvokableCall GetObjectCall(Object target, MethodInfo method, ArgumentCache arguments)
        {
            Type argumentType = arguments.ObjectArgumentType();
            Type callType = typeof(CachedInvokableCall<>).MakeGenericType(argumentType);
            ConstructorInfo constructor =
                callType.GetConstructor(new Type[] { typeof(Object), typeof(MethodInfo), argumentType });
            Object argument = arguments.vantuObjectArgument;
            if (argument != null && !argumentType.IsAssignableFrom(argument.GetType()))
                argument = null;
            return constructor.Invoke(new object[] { target, method, argument }) as BaseInvokableCall;
        }
    }

    [Serializable]
    public class PersistentCallGroup
    {
        [FormerlySerializedAs("m_Listeners")] [SerializeField] List<PersistentCall> m_Calls = new List<PersistentCall>();

        public void Initialize(InvokableCallList invokableList, VantuEventBase vantuEventBase)
        {
            foreach (PersistentCall call in m_Calls)
            {
                if (!call.IsValid())
                    continue;
                BaseInvokableCall runtime = call.GetRuntimeCall(vantuEventBase);
                if (runtime != null)
                    invokableList.AddPersistentInvokableCall(runtime);
            }
        }
    }

    public class InvokableCallList
    {
        readonly List<BaseInvokableCall> m_PersistentCalls = new List<BaseInvokableCall>();
        readonly List<BaseInvokableCall> m_RuntimeCalls = new List<BaseInvokableCall>();
        // The calls a raise runs, persistent first; made again after any
        // change. A pass keeps the array it started with, so listeners added
        // or removed while it runs take effect from the next raise, and a
        // throwing listener leaves nothing behind for the next one.
        BaseInvokableCall[] m_ExecutingCalls;
        // When every call that may run is a plain delegate of one type: those
        // delegates combined, in order, which a raise calls in one go.
        Delegate m_DirectCall;

        public void AddPersistentInvokableCall(BaseInvokableCall call)
        {
            m_PersistentCalls.Add(call);
            m_ExecutingCalls = null;
        }

        public void AddListener(BaseInvokableCall call)
        {
            m_RuntimeCalls.Add(call);
            m_ExecutingCalls = null;
        }

        public void ClearPersistent()
        {
            m_PersistentCalls.Clear();
            m_ExecutingCalls = null;
        }

        public void RemoveListener(object targetObj, MethodInfo method)
        {
            var found = new List<BaseInvokableCall>();
            foreach (BaseInvokableCall call in m_RuntimeCalls)
                if (call.Find(targetObj, method))
                    found.Add(call);
            if (found.Count == 0)
                return;
            m_RuntimeCalls.RemoveAll(found.Contains);
            m_ExecutingCalls = null;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        BaseInvokableCall[] ExecutingCalls()
        {
            return m_ExecutingCalls ?? MakeExecutingCalls();
        }

        BaseInvokableCall[] MakeExecutingCalls()
        {
            BaseInvokableCall[] calls = new BaseInvokableCall[m_PersistentCalls.Count + m_RuntimeCalls.Count];
            m_PersistentCalls.CopyTo(calls, 0);
            m_RuntimeCalls.CopyTo(calls, m_PersistentCalls.Count);
            m_DirectCall = CombineDirect(calls);
            m_ExecutingCalls = calls;
            return calls;
        }

        static Delegate CombineDirect(BaseInvokableCall[] calls)
        {
            Delegate combined = null;
            foreach (BaseInvokableCall call in calls)
            {
                if (!call.CallAllowed)
                    continue;
                Delegate direct = call.DirectDelegate;
                if (direct == null || (combined != null && direct.GetType() != combined.GetType()))
                    return null;
                combined = Delegate.Combine(combined, direct);
            }
            return combined;
        }

        internal Delegate DirectCall
        {
            [MethodImpl(MethodImplOptions.AggressiveInlining)]
            get
            {
                if (m_ExecutingCalls == null)
                    MakeExecutingCalls();
                return m_DirectCall;
            }
        }

        public void Invoke(object[] parameters)
        {
            BaseInvokableCall[] calls = ExecutingCalls();
            for (int i = 0; i < calls.Length; ++i)
                calls[i].Invoke(parameters);
        }

        // One argument: calls of the event's own type take it typed; any other
        // call gets it in the array, boxed at most once per raise. The typed
        // loop is kept small: this is the path of every raise.
        internal void Invoke<T0>(T0 arg0, object[] parameters)
        {
            BaseInvokableCall[] calls = ExecutingCalls();
            for (int i = 0; i < calls.Length; ++i)
            {
                InvokableCall<T0> typed = calls[i] as InvokableCall<T0>;
                if (typed == null)
                {
                    InvokeBoxedFrom(i, calls, arg0, parameters);
                    return;
                }
                typed.InvokeTyped(arg0);
            }
        }

        static void InvokeBoxedFrom<T0>(int first, BaseInvokableCall[] calls, T0 arg0, object[] parameters)
        {
            parameters[0] = arg0;
            for (int i = first; i < calls.Length; ++i)
            {
                InvokableCall<T0> typed = calls[i] as InvokableCall<T0>;
                if (typed != null)
                    typed.InvokeTyped(arg0);
                else
                    calls[i].Invoke(parameters);
            }
        }
    }

    public abstract class BaseInvokableCall
    {
        protected BaseInvokableCall() {}

        protected BaseInvokableCall(object target, MethodInfo function)
        {
            if (target == null)
                throw new ArgumentNullException("target");
            if (function == null)
                throw new ArgumentNullException("function");
        }

        public abstract void Invoke(object[] args);
        public abstract bool Find(object targetObj, MethodInfo method);

        // The delegate a raise may call in this call's place with the event's
        // own arguments, when the call adds nothing to it.
        internal virtual Delegate DirectDelegate { get { return null; } }
        internal bool CallAllowed { get { return m_CallAllowed; } }

        protected static void ThrowOnInvalidArg<T>(object arg) { EventTypes.ThrowOnInvalidArg<T>(arg); }

        // A destroyed engine object is still a reference: its listeners run.
        protected static bool AllowInvoke(Delegate @delegate)
        {
            return @delegate.Method.IsStatic || @delegate.Target != null;
        }

        // A delegate never changes its target, so whether it may be called is
        // settled once: asking its method on every raise costs a runtime call.
        protected bool m_CallAllowed;

        protected void SettleCall(Delegate @delegate) { m_CallAllowed = @delegate != null && AllowInvoke(@delegate); }

        protected static bool Matches(Delegate @delegate, object targetObj, MethodInfo method)
        {
            return @delegate != null && ReferenceEquals(@delegate.Target, targetObj) && @delegate.Method.Equals(method);
        }
    }

    public class InvokableCall : BaseInvokableCall
    {
        VantuAction Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            Delegate = (VantuAction)System.Delegate.CreateDelegate(typeof(VantuAction), target, theFunction);
            SettleCall(Delegate);
        }

        public InvokableCall(VantuAction action)
        {
            Delegate += action;
            SettleCall(Delegate);
        }

        public override void Invoke(object[] args)
        {
            if (m_CallAllowed)
                Delegate();
        }

        public override bool Find(object targetObj, MethodInfo method) { return Matches(Delegate, targetObj, method); }
    }

    public class InvokableCall<T1> : BaseInvokableCall
    {
        protected VantuAction<T1> Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            Delegate = (VantuAction<T1>)System.Delegate.CreateDelegate(typeof(VantuAction<T1>), target, theFunction);
            SettleCall(Delegate);
        }

        public InvokableCall(VantuAction<T1> action)
        {
            Delegate += action;
            SettleCall(Delegate);
        }

        public override void Invoke(object[] args)
        {
            EventTypes.CheckSize(args, 1);
            ThrowOnInvalidArg<T1>(args[0]);
            if (m_CallAllowed)
                Delegate((T1)args[0]);
        }

        // The typed path of a raise: the argument is passed as it is, never boxed.
        internal virtual void InvokeTyped(T1 arg0)
        {
            if (m_CallAllowed)
                Delegate(arg0);
        }

        internal override Delegate DirectDelegate { get { return Delegate; } }

        public override bool Find(object targetObj, MethodInfo method) { return Matches(Delegate, targetObj, method); }
    }

    public class InvokableCall<T1, T2> : BaseInvokableCall
    {
        VantuAction<T1, T2> Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            Delegate = (VantuAction<T1, T2>)System.Delegate.CreateDelegate(typeof(VantuAction<T1, T2>), target,
                                                                           theFunction);
            SettleCall(Delegate);
        }

        public override void Invoke(object[] args)
        {
            EventTypes.CheckSize(args, 2);
            ThrowOnInvalidArg<T1>(args[0]);
            ThrowOnInvalidArg<T2>(args[1]);
            if (m_CallAllowed)
                Delegate((T1)args[0], (T2)args[1]);
        }

        public override bool Find(object targetObj, MethodInfo method) { return Matches(Delegate, targetObj, method); }
    }

    public class InvokableCall<T1, T2, T3> : BaseInvokableCall
    {
        VantuAction<T1, T2, T3> Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            Delegate = (VantuAction<T1, T2, T3>)System.Delegate.CreateDelegate(typeof(VantuAction<T1, T2, T3>),
                                                                               target, theFunction);
            SettleCall(Delegate);
        }

        public override void Invoke(object[] args)
        {
            EventTypes.CheckSize(args, 3);
            ThrowOnInvalidArg<T1>(args[0]);
            ThrowOnInvalidArg<T2>(args[1]);
            ThrowOnInvalidArg<T3>(args[2]);
            if (m_CallAllowed)
                Delegate((T1)args[0], (T2)args[1], (T3)args[2]);
        }

        public override bool Find(object targetObj, MethodInfo method) { return Matches(Delegate, targetObj, method); }
    }

    public class InvokableCall<T1, T2, T3, T4> : BaseInvokableCall
    {
        VantuAction<T1, T2, T3, T4> Delegate;

        public InvokableCall(object target, MethodInfo theFunction) : base(target, theFunction)
        {
            Delegate = (VantuAction<T1, T2, T3, T4>)System.Delegate.CreateDelegate(
                typeof(VantuAction<T1, T2, T3, T4>), target, theFunction);
            SettleCall(Delegate);
        }

        public override void Invoke(object[] args)
        {
            EventTypes.CheckSize(args, 4);
            ThrowOnInvalidArg<T1>(args[0]);
            ThrowOnInvalidArg<T2>(args[1]);
            ThrowOnInvalidArg<T3>(args[2]);
            ThrowOnInvalidArg<T4>(args[3]);
            if (m_CallAllowed)
                Delegate((T1)args[0], (T2)args[1], (T3)args[2], (T4)args[3]);
        }

        public override bool Find(object targetObj, MethodInfo method) { return Matches(Delegate, targetObj, method); }
    }

    // A persistent listener with a fixed argument: the event's own arguments
    // are not passed.
    public class CachedInvokableCall<T> : InvokableCall<T>
    {
        readonly object[] m_Arg1 = new object[1];

        public CachedInvokableCall(Object target, MethodInfo theFunction, T argument) : base(target, theFunction)
        {
            m_Arg1[0] = argument;
        }

        public override void Invoke(object[] args)
        {
            base.Invoke(m_Arg1);
        }

        internal override void InvokeTyped(T arg0)
        {
            base.Invoke(m_Arg1);
        }

        internal override Delegate DirectDelegate { get { return null; } }
    }

    [Serializable]
    public abstract class VantuEventBase : ISerializationCallbackReceiver
    {
        InvokableCallList m_Calls;
        [FormerlySerializedAs("m_PersistentListeners")] [SerializeField] PersistentCallGroup m_PersistentCalls;
        [SerializeField] string m_TypeName;
        bool m_CallsDirty = true;

        protected VantuEventBase()
        {
            m_Calls = new InvokableCallList();
            m_PersistentCalls = new PersistentCallGroup();
            m_TypeName = GetType().AssemblyQualifiedName;
        }

        public override string ToString()
        {
            return base.ToString() + " " + GetType().FullName;
        }

        public virtual void OnBeforeSerialize() {}

        public virtual void OnAfterDeserialize()
        {
            DirtyPersistentCalls();
            m_TypeName = GetType().AssemblyQualifiedName;
        }

        protected abstract MethodInfo FindMethod_Impl(string name, object targetObj);
        internal abstract BaseInvokableCall GetDelegate(object target, MethodInfo theFunction);

        internal MethodInfo FindMethod(PersistentCall call)
        {
            Type argumentType = (call.arguments ?? new ArgumentCache()).ObjectArgumentType();
            return FindMethod(call.methodName, call.target, call.mode, argumentType);
        }

        internal MethodInfo FindMethod(string name, object listener, PersistentListenerMode mode, Type argumentType)
        {
            switch (mode)
            {
                case PersistentListenerMode.EventDefined:
                    return FindMethod_Impl(name, listener);
                case PersistentListenerMode.Void:
                    return GetValidMethodInfo(listener, name, new Type[0]);
                case PersistentListenerMode.Object:
                    return GetValidMethodInfo(listener, name, new Type[] { argumentType ?? typeof(Object) });
                case PersistentListenerMode.Int:
                    return GetValidMethodInfo(listener, name, new Type[] { typeof(int) });
                case PersistentListenerMode.Float:
                    return GetValidMethodInfo(listener, name, new Type[] { typeof(float) });
                case PersistentListenerMode.String:
                    return GetValidMethodInfo(listener, name, new Type[] { typeof(string) });
                case PersistentListenerMode.Bool:
                    return GetValidMethodInfo(listener, name, new Type[] { typeof(bool) });
                default:
                    return null;
            }
        }

        // An instance method of the object's class or a base below the root
        // object class, public or not, whose parameters take the argument
        // types with primitives matched only by primitives.
        public static MethodInfo GetValidMethodInfo(object obj, string functionName, Type[] argumentTypes)
        {
            if (obj == null || functionName == null)
                return null;
            const BindingFlags flags = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
            for (Type type = obj.GetType(); type != null && type != typeof(object); type = type.BaseType)
            {
                MethodInfo method = type.GetMethod(functionName, flags, null, argumentTypes, null);
                if (method == null)
                    continue;
                ParameterInfo[] parameters = method.GetParameters();
                bool agrees = true;
                for (int i = 0; i < parameters.Length && i < argumentTypes.Length; ++i)
                    agrees &= parameters[i].ParameterType.IsPrimitive == argumentTypes[i].IsPrimitive;
                if (agrees)
                    return method;
            }
            return null;
        }

        protected void DirtyPersistentCalls()
        {
            m_Calls.ClearPersistent();
            m_CallsDirty = true;
            ForgetDirectCall();
        }

        // Every change to the calls a raise runs comes through here first, so
        // that a typed event can keep their one delegate where a raise reads it.
        internal virtual void ForgetDirectCall() {}

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        void RebuildPersistentCallsIfNeeded()
        {
            if (m_CallsDirty)
                RebuildPersistentCalls();
        }

        void RebuildPersistentCalls()
        {
            m_PersistentCalls.Initialize(m_Calls, this);
            m_CallsDirty = false;
        }

        internal void AddCall(BaseInvokableCall call)
        {
            ForgetDirectCall();
            m_Calls.AddListener(call);
        }

        protected void RemoveListener(object targetObj, MethodInfo method)
        {
            ForgetDirectCall();
            m_Calls.RemoveListener(targetObj, method);
        }

        protected void Invoke(object[] parameters)
        {
            RebuildPersistentCallsIfNeeded();
            m_Calls.Invoke(parameters);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        internal InvokableCallList PreparedCalls()
        {
            RebuildPersistentCallsIfNeeded();
            return m_Calls;
        }
    }

    [Serializable]
    public class VantuEvent : VantuEventBase
    {
        readonly object[] m_InvokeArray = new object[0];

        public void AddListener(VantuAction call) { AddCall(new InvokableCall(call)); }
        public void RemoveListener(VantuAction call) { RemoveListener(call.Target, call.Method); }

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new Type[0]);
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall(target, theFunction);
        }

        public void Invoke() { Invoke(m_InvokeArray); }
    }

    [Serializable]
    public abstract class VantuEvent<T0> : VantuEventBase
    {
        readonly object[] m_InvokeArray = new object[1];

        public void AddListener(VantuAction<T0> call) { AddCall(GetDelegate(call)); }
        public void RemoveListener(VantuAction<T0> call) { RemoveListener(call.Target, call.Method); }

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new Type[] { typeof(T0) });
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall<T0>(target, theFunction);
        }

        static BaseInvokableCall GetDelegate(VantuAction<T0> action) { return new InvokableCall<T0>(action); }

        // The prepared calls' one combined delegate, when they have one of this
        // type: a raise then reads one field before the call itself.
        [NonSerialized] VantuAction<T0> m_DirectCall;

        internal override void ForgetDirectCall() { m_DirectCall = null; }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void Invoke(T0 arg0)
        {
            VantuAction<T0> direct = m_DirectCall;
            if (direct != null)
                direct(arg0);
            else
                InvokePrepared(arg0);
        }

        void InvokePrepared(T0 arg0)
        {
            InvokableCallList calls = PreparedCalls();
            VantuAction<T0> direct = calls.DirectCall as VantuAction<T0>;
            m_DirectCall = direct;
            if (direct != null)
                direct(arg0);
            else
                calls.Invoke(arg0, m_InvokeArray);
        }
    }

    [Serializable]
    public abstract class VantuEvent<T0, T1> : VantuEventBase
    {
        readonly object[] m_InvokeArray = new object[2];

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new Type[] { typeof(T0), typeof(T1) });
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall<T0, T1>(target, theFunction);
        }

        public void Invoke(T0 arg0, T1 arg1)
        {
            m_InvokeArray[0] = arg0;
            m_InvokeArray[1] = arg1;
            Invoke(m_InvokeArray);
        }
    }

    [Serializable]
    public abstract class VantuEvent<T0, T1, T2> : VantuEventBase
    {
        readonly object[] m_InvokeArray = new object[3];

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new Type[] { typeof(T0), typeof(T1), typeof(T2) });
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall<T0, T1, T2>(target, theFunction);
        }

        public void Invoke(T0 arg0, T1 arg1, T2 arg2)
        {
            m_InvokeArray[0] = arg0;
            m_InvokeArray[1] = arg1;
            m_InvokeArray[2] = arg2;
            Invoke(m_InvokeArray);
        }
    }

    [Serializable]
    public abstract class VantuEvent<T0, T1, T2, T3> : VantuEventBase
    {
        readonly object[] m_InvokeArray = new object[4];

        protected override MethodInfo FindMethod_Impl(string name, object targetObj)
        {
            return GetValidMethodInfo(targetObj, name, new Type[] { typeof(T0), typeof(T1), typeof(T2), typeof(T3) });
        }

        internal override BaseInvokableCall GetDelegate(object target, MethodInfo theFunction)
        {
            return new InvokableCall<T0, T1, T2, T3>(target, theFunction);
        }

        public void Invoke(T0 arg0, T1 arg1, T2 arg2, T3 arg3)
        {
            m_InvokeArray[0] = arg0;
            m_InvokeArray[1] = arg1;
            m_InvokeArray[2] = arg2;
            m_InvokeArray[3] = arg3;
            Invoke(m_InvokeArray);
        }
    }
}
