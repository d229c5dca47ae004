using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;

namespace UITests
{
    // Runs a click up the hierarchy from inside its own click handler.
    public class NestedHierarchyClick : ScriptBehaviour, IPointerClickHandler
    {
        public GameObject nestedRoot;

        public void OnPointerClick(PointerEventData eventData)
        {
            Events.Add(this, "outer");
            if (nestedRoot == null)
                return;
            var inner = nestedRoot;
            nestedRoot = null;
            var handled = ExecuteEvents.ExecuteHierarchy(inner, eventData, ExecuteEvents.pointerClickHandler);
            Events.Add(this, "inner:" + (handled == null ? "none" : handled.name));
        }
    }

    public class ExecuteEventsTests : UITest
    {
        PointerEventData Click()
        {
            return new PointerEventData(null);
        }

        [Test]
        public void ExecutionOnOneObject()
        {
            var two = Make("two");
            Add<ClickLog>(two);
            Add<ClickLog>(two);
            Assert.IsTrue(ExecuteEvents.Execute(two, Click(), ExecuteEvents.pointerClickHandler));
            Assert.AreEqual("two.click0 two.click0", Events.Take());

            var disabled = Make("disabled");
            Add<ClickLog>(disabled).enabled = false;
            Assert.IsFalse(ExecuteEvents.Execute(disabled, Click(), ExecuteEvents.pointerClickHandler));
            Assert.IsFalse(ExecuteEvents.CanHandleEvent<IPointerClickHandler>(disabled));

            var inactive = Make("inactive");
            Add<ClickLog>(inactive);
            inactive.SetActive(false);
            Assert.IsFalse(ExecuteEvents.Execute(inactive, Click(), ExecuteEvents.pointerClickHandler));
            Assert.IsFalse(ExecuteEvents.CanHandleEvent<IPointerClickHandler>(inactive));

            Assert.IsFalse(ExecuteEvents.Execute(null, Click(), ExecuteEvents.pointerClickHandler));
            Assert.AreEqual("", Events.Take());
        }

        [Test]
        public void AThrowingHandlerIsLoggedAndDeliveryGoesOn()
        {
            var target = Make("target");
            Add<Thrower>(target);
            Add<ClickLog>(target);
            Assert.IsTrue(ExecuteEvents.Execute(target, Click(), ExecuteEvents.pointerClickHandler));
            Assert.AreEqual("target.throws target.click0", Events.Take());
            Assert.AreEqual("Exception: InvalidOperationException: handler failed", TakeLog());
        }

        [Test]
        public void AWrongPayloadIsLoggedOncePerHandler()
        {
            var target = Make("target");
            Add<ClickLog>(target);
            Add<ClickLog>(target);
            Assert.IsTrue(ExecuteEvents.Execute(target, new AxisEventData(null), ExecuteEvents.pointerClickHandler));
            Assert.AreEqual("", Events.Take());
            string line = "Exception: ArgumentException: Invalid type: VantuEngine.EventSystems.AxisEventData passed to " +
                          "event expecting VantuEngine.EventSystems.PointerEventData";
            Assert.AreEqual(line + "|" + line, TakeLog());
            var error = Assert.Throws<System.ArgumentException>(
                () => ExecuteEvents.ValidateEventData<AxisEventData>(new PointerEventData(null)));
            Assert.AreEqual("Invalid type: VantuEngine.EventSystems.PointerEventData passed to event expecting " +
                                "VantuEngine.EventSystems.AxisEventData",
                            error.Message);
            Assert.Throws<System.NullReferenceException>(() => ExecuteEvents.ValidateEventData<AxisEventData>(null));
        }

        [Test]
        public void HierarchyDeliversToTheFirstHandlerUpTheChain()
        {
            var grandparent = Make("grandparent");
            var parent = Make("parent", grandparent);
            var child = Make("child", parent);
            Add<ClickLog>(grandparent);
            Add<DownUpLog>(parent);
            Assert.AreSame(grandparent, ExecuteEvents.ExecuteHierarchy(child, Click(), ExecuteEvents.pointerClickHandler));
            Assert.AreEqual("grandparent.click0", Events.Take());
            Assert.IsTrue(ExecuteEvents.ExecuteHierarchy(child, Click(), ExecuteEvents.scrollHandler) == null);
            Assert.IsTrue(ExecuteEvents.ExecuteHierarchy(null, Click(), ExecuteEvents.pointerClickHandler) == null);
        }

        [Test]
        public void HierarchyPassesLinksWhoseHandlersAreAllDisabled()
        {
            // Twelve links with a disabled handler under the one that takes
            // the click, and a destroyed root: neither is handled.
            var top = Make("top");
            Add<ClickLog>(top);
            var link = top;
            for (int i = 0; i < 12; ++i)
            {
                link = Make("link" + i, link);
                Add<ClickLog>(link).enabled = false;
            }
            Assert.AreSame(top, ExecuteEvents.ExecuteHierarchy(link, Click(), ExecuteEvents.pointerClickHandler));
            Assert.AreEqual("top.click0", Events.Take());
            var gone = Make("gone");
            Add<ClickLog>(gone);
            VantuEngine.Object.DestroyImmediate(gone);
            Assert.IsTrue(ExecuteEvents.ExecuteHierarchy(gone, Click(), ExecuteEvents.pointerClickHandler) == null);
            Assert.AreEqual("", Events.Take());
        }

        [Test]
        public void GetEventHandlerNeverCalls()
        {
            var root = Make("root");
            var child = Make("child", root);
            Add<ClickLog>(root);
            Assert.AreSame(root, ExecuteEvents.GetEventHandler<IPointerClickHandler>(root));
            Assert.AreSame(root, ExecuteEvents.GetEventHandler<IPointerClickHandler>(child));
            Assert.IsTrue(ExecuteEvents.GetEventHandler<IDropHandler>(child) == null);
            Assert.IsTrue(ExecuteEvents.GetEventHandler<IPointerClickHandler>(null) == null);
            Assert.AreEqual("", Events.Take());
        }

        [Test]
        public void AHandlerMayExecuteOverAnotherHierarchy()
        {
            // The outer walk starts at "child", whose own handler runs a
            // walk of another chain; the outer walk must still see its chain.
            var root = Make("root");
            var child = Make("child", root);
            var nested = child.AddComponent<NestedHierarchyClick>();
            var other = Make("other");
            var otherChild = Make("otherChild", other);
            Add<ClickLog>(other);
            nested.nestedRoot = otherChild;
            Assert.AreSame(child, ExecuteEvents.ExecuteHierarchy(child, Click(), ExecuteEvents.pointerClickHandler));
            Assert.AreEqual("child.outer other.click0 child.inner:other", Events.Take());

            // Again, with the outer chain's handler further up.
            var top = Make("top");
            var middle = Make("middle", top);
            var bottom = Make("bottom", middle);
            Add<ClickLog>(top);
            var relay = bottom.AddComponent<RelayOnDown>();
            relay.nestedRoot = otherChild;
            Assert.AreSame(top, ExecuteEvents.ExecuteHierarchy(bottom, Click(), ExecuteEvents.pointerClickHandler));
            Assert.AreEqual("top.click0", Events.Take());
            Assert.AreSame(bottom, ExecuteEvents.ExecuteHierarchy(bottom, Click(), ExecuteEvents.pointerDownHandler));
            Assert.AreEqual("bottom.relay other.click0", Events.Take());
        }

        [Test]
        public void EventTriggerRunsEveryEntryOfTheType()
        {
            var go = Make("trigger");
            var trigger = Add<EventTrigger>(go);
            Assert.IsTrue(ExecuteEvents.Execute(go, Click(), ExecuteEvents.pointerClickHandler));
            trigger.delegates = new List<EventTrigger.Entry>();
            foreach (var tag in new[] { "first", "second" })
            {
                var entry = new EventTrigger.Entry();
                string text = tag;
                entry.callback.AddListener(data => Events.Add(text));
                trigger.delegates.Add(entry);
            }
            var enter = new EventTrigger.Entry { eventID = EventTriggerType.PointerEnter };
            enter.callback.AddListener(data => Events.Add("enter"));
            trigger.delegates.Add(enter);
            trigger.delegates.Add(new EventTrigger.Entry { callback = null });
            ExecuteEvents.Execute(go, Click(), ExecuteEvents.pointerClickHandler);
            Assert.AreEqual("first second", Events.Take());
        }
    }

    // Runs a click walk of another chain from inside a pointer-down walk.
    public class RelayOnDown : ScriptBehaviour, IPointerDownHandler
    {
        public GameObject nestedRoot;

        public void OnPointerDown(PointerEventData eventData)
        {
            Events.Add(this, "relay");
            ExecuteEvents.ExecuteHierarchy(nestedRoot, eventData, ExecuteEvents.pointerClickHandler);
        }
    }
}
