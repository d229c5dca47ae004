using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;

namespace UITests
{
    public class EventSystemModuleTests : UITest
    {
        SteppedEventSystem m_System;

        [SetUp]
        public void MakeSystem()
        {
            EventSystem.current = null;
            m_System = Add<SteppedEventSystem>(Make("system"));
        }

        ScriptedModule Module(string name, bool wantsActivation, bool supported = true)
        {
            var module = m_System.gameObject.AddComponent<ScriptedModule>();
            module.label = name;
            module.wantsActivation = wantsActivation;
            module.supported = supported;
            return module;
        }

        [Test]
        public void TheFirstEnabledSystemIsCurrent()
        {
            Assert.AreSame(m_System, EventSystem.current);
            var second = Add<EventSystem>(Make("second"));
            Assert.AreSame(m_System, EventSystem.current);
            m_System.enabled = false;
            Assert.IsTrue(EventSystem.current == null);
            second.enabled = false;
            second.enabled = true;
            Assert.AreSame(second, EventSystem.current);
        }

        [Test]
        public void OnlyTheSecondWantsActivation()
        {
            Module("first", false);
            var second = Module("second", true);
            m_System.Step();
            Assert.AreEqual("system.second:activate", Events.Take());
            Assert.AreSame(second, m_System.currentInputModule);
            m_System.Step();
            Assert.AreEqual("system.second:process", Events.Take());
        }

        [Test]
        public void TheFirstSupportedModuleIsTheFallback()
        {
            Module("unsupported", false, false);
            var fallback = Module("fallback", false);
            m_System.Step();
            Assert.AreSame(fallback, m_System.currentInputModule);
            Assert.AreEqual("system.fallback:activate", Events.Take());
            // It keeps processing while no other module wants activation.
            m_System.Step();
            m_System.Step();
            Assert.AreEqual("system.fallback:process system.fallback:process", Events.Take());
        }

        [Test]
        public void AModuleThatWantsActivationTakesOver()
        {
            var first = Module("first", false);
            var second = Module("second", false);
            m_System.Step();
            Assert.AreSame(first, m_System.currentInputModule);
            Events.Take();
            second.wantsActivation = true;
            m_System.Step();
            Assert.AreEqual("system.first:deactivate system.second:activate", Events.Take());
            first.wantsActivation = true;
            m_System.Step();
            Assert.AreSame(first, m_System.currentInputModule);
            Assert.AreEqual("system.second:deactivate system.first:activate", Events.Take());
        }

        [Test]
        public void DisablingTheSystemDeactivatesItsModule()
        {
            Module("only", true);
            m_System.Step();
            Events.Take();
            m_System.enabled = false;
            Assert.AreEqual("system.only:deactivate", Events.Take());
            Assert.IsTrue(m_System.currentInputModule == null);
            Assert.IsFalse(m_System.IsPointerOverGameObject());
        }
    }

    // Selects another object from inside its select handler.
    public class ReselectingLog : ScriptBehaviour, ISelectHandler
    {
        public GameObject other;

        public void OnSelect(BaseEventData eventData)
        {
            Events.Add(this, "select");
            EventSystem.current.SetSelectedGameObject(other);
        }
    }

    public class SelectionTests : UITest
    {
        EventSystem m_System;

        [SetUp]
        public void MakeSystem()
        {
            EventSystem.current = null;
            m_System = Add<EventSystem>(Make("system"));
        }

        [Test]
        public void SelectionChanges()
        {
            var a = Make("A");
            Add<SelectLog>(a);
            var b = Make("B");
            Add<SelectLog>(b);
            m_System.SetSelectedGameObject(a);
            Assert.AreEqual("A.select", Events.Take());
            m_System.SetSelectedGameObject(b);
            Assert.AreEqual("A.deselect B.select", Events.Take());
            Assert.AreSame(a, m_System.lastSelectedGameObject);

            // The same object again: nothing sent, the last selection kept.
            m_System.SetSelectedGameObject(b);
            Assert.AreEqual("", Events.Take());
            Assert.AreSame(a, m_System.lastSelectedGameObject);

            m_System.SetSelectedGameObject(null);
            Assert.AreEqual("B.deselect", Events.Take());
            Assert.IsTrue(m_System.currentSelectedGameObject == null);
            Assert.AreSame(b, m_System.lastSelectedGameObject);
            Assert.AreEqual("<b>Selected:</b>\n<b>Last Selected:</b>B (VantuEngine.GameObject)\n\n\nNo module",
                            m_System.ToString());
        }

        [Test]
        public void SelectingFromASelectHandlerIsRefused()
        {
            var a = Make("A");
            var other = Make("other");
            Add<ReselectingLog>(a).other = other;
            m_System.SetSelectedGameObject(a);
            Assert.AreEqual("A.select", Events.Take());
            Assert.AreSame(a, m_System.currentSelectedGameObject);
            Assert.AreEqual("Error: Attempting to select other (VantuEngine.GameObject)while already selecting an object.",
                            TakeLog());
            Assert.IsFalse(m_System.alreadySelecting);
        }

        [Test]
        public void ADestroyedSelectionEqualsNone()
        {
            var a = Make("A");
            m_System.SetSelectedGameObject(a);
            Object.DestroyImmediate(a);
            m_System.SetSelectedGameObject(null);
            Assert.AreSame(a, m_System.currentSelectedGameObject);
        }
    }
}
