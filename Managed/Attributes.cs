using System;
using System.Collections.Generic;

// Fields that stand as they are declared, whether or not this code reads them.
#pragma warning disable 169, 414

namespace VantuEngine
{
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }
    }

    public sealed class AddComponentMenu : Attribute
    {
        string m_AddComponentMenu;
        int m_Ordering;

        public AddComponentMenu(string menuName)
        {
            m_AddComponentMenu = menuName;
            m_Ordering = 0;
        }

        public AddComponentMenu(string menuName, int order)
        {
            m_AddComponentMenu = menuName;
            m_Ordering = order;
        }

        public string componentMenu { get { return m_AddComponentMenu; } }
        public int componentOrder { get { return m_Ordering; } }
    }

    public sealed class ContextMenu : Attribute
    {
        public readonly string m_ItemName;

        public ContextMenu(string name)
        {
            m_ItemName = name;
        }
    }

    public sealed class ExecuteInEditMode : Attribute
    {
    }

    public sealed class HideInInspector : Attribute
    {
    }

    public sealed class SelectionBaseAttribute : Attribute
    {
    }

    public sealed class WritableAttribute : Attribute
    {
    }

    public sealed class AssemblyIsEditorAssembly : Attribute
    {
    }

    public sealed class WrapperlessIcall : Attribute
    {
    }

    public abstract class PropertyAttribute : Attribute
    {
    }

    public class TooltipAttribute : PropertyAttribute
    {
        public readonly string tooltip;

        public TooltipAttribute(string tooltip)
        {
            this.tooltip = tooltip;
        }
    }

    public class SpaceAttribute : PropertyAttribute
    {
        public readonly float height;

        public SpaceAttribute(float height)
        {
            this.height = height;
        }
    }

    public sealed class RangeAttribute : PropertyAttribute
    {
        public readonly float min;
        public readonly float max;

        public RangeAttribute(float min, float max)
        {
            this.min = min;
            this.max = max;
        }
    }

    public sealed class TextAreaAttribute : PropertyAttribute
    {
        public readonly int minLines;
        public readonly int maxLines;

        public TextAreaAttribute(int minLines, int maxLines)
        {
            this.minLines = minLines;
            this.maxLines = maxLines;
        }
    }

    // The component attributes of script classes, as the engine reads them
    // when it adds or checks script components.
    public sealed class AttributeHelperEngine
    {
        static DisallowMultipleComponent[] _disallowMultipleComponentArray = new DisallowMultipleComponent[1];
        static ExecuteInEditMode[] _executeInEditModeArray = new ExecuteInEditMode[1];
        static RequireComponent[] _requireComponentArray = new RequireComponent[1];

        // The most basic class below ScriptBehaviour that forbids a second copy of itself.
        public static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Stack<Type> types = new Stack<Type>();
            while (type != null && type != typeof(ScriptBehaviour))
            {
                types.Push(type);
                type = type.BaseType;
            }
            while (types.Count > 0)
            {
                Type candidate = types.Pop();
                if (candidate.GetCustomAttributes(typeof(DisallowMultipleComponent), false).Length != 0)
                    return candidate;
            }
            return null;
        }

        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> list = null;
            while (klass != null && klass != typeof(ScriptBehaviour))
            {
                object[] attributes = klass.GetCustomAttributes(typeof(RequireComponent), false);
                Type baseType = klass.BaseType;
                foreach (RequireComponent attribute in attributes)
                {
                    if (list == null && attributes.Length == 1 && baseType == typeof(ScriptBehaviour))
                        return new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 };
                    if (list == null)
                        list = new List<Type>();
                    if (attribute.m_Type0 != null)
                        list.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        list.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        list.Add(attribute.m_Type2);
                }
                klass = baseType;
            }
            return list != null ? list.ToArray() : null;
        }

        public static bool CheckIsEditorScript(Type klass)
        {
            while (klass != null && klass != typeof(ScriptBehaviour))
            {
                if (klass.GetCustomAttributes(typeof(ExecuteInEditMode), false).Length != 0)
                    return true;
                klass = klass.BaseType;
            }
            return false;
        }
    }
}

namespace VantuEngine.Serialization
{
    // A field may have been stored under several older names.
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true, Inherited = false)]
    public class FormerlySerializedAsAttribute : Attribute
    {
        string m_oldName;

        public FormerlySerializedAsAttribute(string oldName)
        {
            m_oldName = oldName;
        }

        public string oldName { get { return m_oldName; } }
    }
}

namespace VantuEngine.Internal
{
    public sealed class ExcludeFromDocsAttribute : Attribute
    {
    }

    [Serializable]
    public class DefaultValueAttribute : Attribute
    {
        object DefaultValue;

        public DefaultValueAttribute(string value)
        {
            DefaultValue = value;
        }

        public object Value { get { return DefaultValue; } }

        public override bool Equals(object obj)
        {
            DefaultValueAttribute other = obj as DefaultValueAttribute;
            if (other == null)
                return false;
            if (DefaultValue == null)
                return other.Value == null;
            return DefaultValue.Equals(other.Value);
        }

        public override int GetHashCode()
        {
            if (DefaultValue == null)
                return base.GetHashCode();
            return DefaultValue.GetHashCode();
        }
    }
}

namespace VantuEngineInternal
{
    public enum TypeInferenceRules
    {
        TypeReferencedByFirstArgument,
        TypeReferencedBySecondArgument,
        ArrayOfTypeReferencedByFirstArgument,
        TypeOfFirstArgument
    }

    public class TypeInferenceRuleAttribute : Attribute
    {
        readonly string _rule;

        public TypeInferenceRuleAttribute(TypeInferenceRules rule) : this(rule.ToString())
        {
        }

        public TypeInferenceRuleAttribute(string rule)
        {
            _rule = rule;
        }

        public override string ToString()
        {
            return _rule;
        }
    }
}
