// The C# side of the managed test runner: the attributes that mark test
// methods, the assertions they call and the runner the native test program
// asks to run one fixture class.
using System;
using System.Collections.Generic;
using System.Reflection;

namespace Vantu.Testing
{
    // A public instance method without parameters that the runner calls once
    // on a new instance of its class.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class TestAttribute : Attribute
    {
    }

    // Runs before every test method of its class.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class SetUpAttribute : Attribute
    {
    }

    // Runs after every test method of its class, whether it passed or not.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class TearDownAttribute : Attribute
    {
    }

    public sealed class AssertionException : Exception
    {
        public AssertionException(string message) : base(message)
        {
        }
    }

    public static class Assert
    {
        static string With(string message, string text)
        {
            return string.IsNullOrEmpty(message) ? text : message + ": " + text;
        }

        static string Show(object value)
        {
            if (value == null)
                return "null";
            if (value is string)
                return "\"" + value + "\"";
            return value.ToString();
        }

        public static void Fail(string message)
        {
            throw new AssertionException(message);
        }

        public static void IsTrue(bool condition, string message = null)
        {
            if (!condition)
                Fail(With(message, "expected true"));
        }

        public static void IsFalse(bool condition, string message = null)
        {
            if (condition)
                Fail(With(message, "expected false"));
        }

        public static void AreEqual(object expected, object actual, string message = null)
        {
            if (!object.Equals(expected, actual))
                Fail(With(message, "expected " + Show(expected) + " but was " + Show(actual)));
        }

        public static void AreEqual(long expected, long actual, string message = null)
        {
            if (expected != actual)
                Fail(With(message, "expected " + expected + " but was " + actual));
        }

        // A NaN on either side (or as the tolerance) fails: every comparison
        // with NaN is false, so the test is written as the one that must hold.
        // Equal infinities match, though their difference is NaN.
        public static void AreEqual(double expected, double actual, double tolerance, string message = null)
        {
            if (expected == actual && !double.IsNaN(tolerance))
                return;
            if (!(Math.Abs(expected - actual) <= tolerance))
                Fail(With(message, "expected " + expected + " within " + tolerance + " but was " + actual));
        }

        public static void AreNotEqual(object unexpected, object actual, string message = null)
        {
            if (object.Equals(unexpected, actual))
                Fail(With(message, "expected anything but " + Show(unexpected)));
        }

        public static void AreSame(object expected, object actual, string message = null)
        {
            if (!object.ReferenceEquals(expected, actual))
                Fail(With(message, "expected the same object as " + Show(expected) + " but was " + Show(actual)));
        }

        public static void AreNotSame(object unexpected, object actual, string message = null)
        {
            if (object.ReferenceEquals(unexpected, actual))
                Fail(With(message, "expected another object than " + Show(unexpected)));
        }

        // Reference nulls only: a destroyed engine object compares equal to
        // null through its own operator, which callers test with IsTrue.
        public static void IsNull(object value, string message = null)
        {
            if (value != null)
                Fail(With(message, "expected null but was " + Show(value)));
        }

        public static void IsNotNull(object value, string message = null)
        {
            if (value == null)
                Fail(With(message, "expected a value but was null"));
        }

        // The exception the action throws, of exactly the given type.
        public static T Throws<T>(Action action, string message = null) where T : Exception
        {
            try
            {
                action();
            }
            catch (T exception) when (exception.GetType() == typeof(T))
            {
                return exception;
            }
            catch (Exception other)
            {
                Fail(With(message, "expected " + typeof(T).FullName + " but got " + other.GetType().FullName + ": " +
                                   other.Message));
            }
            Fail(With(message, "expected " + typeof(T).FullName + " but nothing was thrown"));
            return null;
        }
    }

    public static class TestRunner
    {
        // Runs every test method of the class, in declaration order, each on a
        // new instance. Gives three texts per failure (the test's name, the
        // message and the managed stack), or one text alone when the class
        // cannot be run at all.
        public static string[] RunClass(string assemblyName, string typeName)
        {
            Type type = FindType(assemblyName, typeName);
            if (type == null)
                return new[] { "The fixture class " + typeName + " is not in " + assemblyName + "." };
            var tests = Marked(type, typeof(TestAttribute));
            if (tests.Count == 0)
                return new[] { "The fixture class " + typeName + " has no test methods." };
            var setUps = Marked(type, typeof(SetUpAttribute));
            var tearDowns = Marked(type, typeof(TearDownAttribute));
            // A derived class's tear-down runs before its base's.
            tearDowns.Reverse();

            var failures = new List<string>();
            foreach (MethodInfo test in tests)
            {
                object instance;
                try
                {
                    instance = Activator.CreateInstance(type);
                }
                catch (Exception exception)
                {
                    Add(failures, test, Inner(exception));
                    continue;
                }
                bool ready = true;
                foreach (MethodInfo setUp in setUps)
                {
                    if (!Call(failures, test, setUp, instance))
                    {
                        ready = false;
                        break;
                    }
                }
                if (ready)
                    Call(failures, test, test, instance);
                foreach (MethodInfo tearDown in tearDowns)
                    Call(failures, test, tearDown, instance);
            }
            return failures.ToArray();
        }

        static Type FindType(string assemblyName, string typeName)
        {
            string simpleName = assemblyName.EndsWith(".dll") ? assemblyName.Substring(0, assemblyName.Length - 4)
                                                               : assemblyName;
            foreach (Assembly assembly in AppDomain.CurrentDomain.GetAssemblies())
            {
                if (assembly.GetName().Name == simpleName)
                    return assembly.GetType(typeName, false);
            }
            return null;
        }

        static List<MethodInfo> Marked(Type type, Type attribute)
        {
            var methods = new List<MethodInfo>();
            foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.Instance))
            {
                if (method.IsDefined(attribute, false) && method.GetParameters().Length == 0)
                    methods.Add(method);
            }
            // Reflection gives no fixed order: a base class's methods come
            // first, then each class's in declaration order (the metadata
            // token follows the source).
            methods.Sort((a, b) => {
                int byDepth = Depth(a.DeclaringType).CompareTo(Depth(b.DeclaringType));
                return byDepth != 0 ? byDepth : a.MetadataToken.CompareTo(b.MetadataToken);
            });
            return methods;
        }

        static int Depth(Type type)
        {
            int depth = 0;
            for (Type t = type.BaseType; t != null; t = t.BaseType)
                depth++;
            return depth;
        }

        static bool Call(List<string> failures, MethodInfo test, MethodInfo method, object instance)
        {
            try
            {
                method.Invoke(instance, null);
                return true;
            }
            catch (Exception exception)
            {
                Add(failures, test, Inner(exception));
                return false;
            }
        }

        static Exception Inner(Exception exception)
        {
            var invocation = exception as TargetInvocationException;
            return invocation != null && invocation.InnerException != null ? invocation.InnerException : exception;
        }

        static void Add(List<string> failures, MethodInfo test, Exception exception)
        {
            failures.Add(test.Name);
            failures.Add(exception is AssertionException ? exception.Message
                                                         : exception.GetType().FullName + ": " + exception.Message);
            failures.Add(exception.StackTrace ?? "");
        }
    }
}
