using System;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.UI;

namespace UITests
{
    // A queued element that logs "name:stage" for each rebuild, and runs what
    // the test hands it at a given stage.
    public class LoggedElement : ICanvasElement
    {
        readonly string m_Name;
        readonly Transform m_Transform;
        public CanvasUpdate throwAt = CanvasUpdate.MaxUpdateValue;
        public CanvasUpdate actAt = CanvasUpdate.MaxUpdateValue;
        public Action action;
        public bool logFlags;

        public LoggedElement(string name, Transform transform)
        {
            m_Name = name;
            m_Transform = transform;
        }

        public void Rebuild(CanvasUpdate executing)
        {
            string flags = logFlags ? "[" + (CanvasUpdateRegistry.IsRebuildingLayout() ? "L" : "") +
                                          (CanvasUpdateRegistry.IsRebuildingGraphics() ? "G" : "") + "]"
                                    : "";
            Events.Add(m_Name + ":" + executing + flags);
            if (executing == actAt && action != null)
                action();
            if (executing == throwAt)
                throw new InvalidOperationException(m_Name + " failed");
        }

        public Transform transform { get { return m_Transform; } }

        public bool IsDestroyed() { return false; }

        public override string ToString() { return m_Name; }
    }

    // An element that is an engine object, so that destroying it counts.
    public class ElementBehaviour : ScriptBehaviour, ICanvasElement
    {
        public void Rebuild(CanvasUpdate executing) { Events.Add(this, executing.ToString()); }
        public bool IsDestroyed() { return this == null; }
    }

    public class CanvasUpdateRegistryTests : UITest
    {
        const string kAddRefused =
            "Error: Trying to add late for graphic rebuild while we are already inside a graphic rebuild loop. This is not supported.";
        const string kRemoveRefused =
            "Error: Trying to remove queued from rebuild list while we are already inside a rebuild loop. This is not supported.";

        // An element whose transform sits depth levels below a root.
        LoggedElement AtDepth(string name, int depth)
        {
            GameObject go = Make(name);
            for (int i = 0; i < depth; ++i)
                go = Make(name + i, go);
            return new LoggedElement(name, go.transform);
        }

        static void Update()
        {
            Canvas.ForceUpdateCanvases();
        }

        [Test]
        public void LayoutRunsByDepthStageByStageThenTheGraphicStages()
        {
            var two = AtDepth("two", 2);
            var zero = AtDepth("zero", 0);
            var one = AtDepth("one", 1);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(two);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(zero);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(one);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(two);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(one);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(one);
            Update();
            Assert.AreEqual("zero:Prelayout one:Prelayout two:Prelayout zero:Layout one:Layout two:Layout " +
                                "zero:PostLayout one:PostLayout two:PostLayout one:PreRender one:LatePreRender",
                            Events.Take());
            // The queues are empty afterwards.
            Update();
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void TheFlagsSayWhichPassRuns()
        {
            var element = AtDepth("flags", 0);
            element.logFlags = true;
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(element);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(element);
            Assert.IsFalse(CanvasUpdateRegistry.IsRebuildingLayout());
            Update();
            Assert.AreEqual("flags:Prelayout[L] flags:Layout[L] flags:PostLayout[L] flags:PreRender[G] " +
                                "flags:LatePreRender[G]",
                            Events.Take());
            Assert.IsFalse(CanvasUpdateRegistry.IsRebuildingLayout());
            Assert.IsFalse(CanvasUpdateRegistry.IsRebuildingGraphics());
        }

        [Test]
        public void DestroyedElementsAreDroppedBeforeThePass()
        {
            var kept = Add<ElementBehaviour>(Make("kept"));
            var gone = Add<ElementBehaviour>(Make("gone"));
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(gone);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(gone);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(kept);
            VantuEngine.Object.DestroyImmediate(gone);
            Update();
            Assert.AreEqual("kept.PreRender kept.LatePreRender", Events.Take());
            Assert.AreEqual("", TakeLog());
        }

        [Test]
        public void AThrowIsLoggedAndThePassGoesOn()
        {
            var thrower = AtDepth("thrower", 0);
            thrower.throwAt = CanvasUpdate.Layout;
            var next = AtDepth("next", 1);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(thrower);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(next);
            Update();
            Assert.AreEqual("thrower:Prelayout next:Prelayout thrower:Layout next:Layout thrower:PostLayout " +
                                "next:PostLayout",
                            Events.Take());
            Assert.AreEqual("Exception: InvalidOperationException: thrower failed", TakeLog());
        }

        [Test]
        public void LateLayoutRegistrationsRunInTheSamePass()
        {
            var first = AtDepth("first", 1);
            var late = AtDepth("late", 0);
            var drawn = AtDepth("drawn", 0);
            first.actAt = CanvasUpdate.Layout;
            first.action = () =>
            {
                // Appended without re-sorting, although it is shallower.
                CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(late);
                CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(drawn);
            };
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(first);
            Update();
            Assert.AreEqual("first:Prelayout first:Layout late:Layout first:PostLayout late:PostLayout " +
                                "drawn:PreRender drawn:LatePreRender",
                            Events.Take());
        }

        [Test]
        public void LayoutRegisteredDuringTheGraphicPassWaitsForTheNextUpdate()
        {
            var drawn = AtDepth("drawn", 0);
            var next = AtDepth("next", 0);
            drawn.actAt = CanvasUpdate.PreRender;
            drawn.action = () => CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(next);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(drawn);
            Update();
            Assert.AreEqual("drawn:PreRender drawn:LatePreRender", Events.Take());
            Update();
            Assert.AreEqual("next:Prelayout next:Layout next:PostLayout", Events.Take());
        }

        [Test]
        public void AGraphicRegistrationDuringTheGraphicPassIsRefused()
        {
            var drawn = AtDepth("drawn", 0);
            var late = AtDepth("late", 0);
            drawn.actAt = CanvasUpdate.PreRender;
            drawn.action = () => CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(late);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(drawn);
            Update();
            Assert.AreEqual("drawn:PreRender drawn:LatePreRender", Events.Take());
            Assert.AreEqual(kAddRefused, TakeLog());
            Update();
            Assert.AreEqual("", Events.Take());
        }

        [Test]
        public void ARemovalDuringItsOwnPassIsSkipped()
        {
            var queued = AtDepth("queued", 1);
            var remover = AtDepth("remover", 0);
            remover.actAt = CanvasUpdate.Prelayout;
            remover.action = () => CanvasUpdateRegistry.UnRegisterCanvasElementForRebuild(queued);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(remover);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(queued);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(queued);
            Update();
            // Still in the layout queue, gone from the graphic queue.
            Assert.AreEqual("remover:Prelayout queued:Prelayout remover:Layout queued:Layout remover:PostLayout " +
                                "queued:PostLayout",
                            Events.Take());
            Assert.AreEqual(kRemoveRefused, TakeLog());

            // During the graphic pass the layout queue may be left.
            remover.actAt = CanvasUpdate.PreRender;
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(remover);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(queued);
            Update();
            Assert.AreEqual("remover:PreRender queued:PreRender remover:LatePreRender queued:LatePreRender",
                            Events.Take());
            Assert.AreEqual(kRemoveRefused, TakeLog());
        }

        [Test]
        public void AnUnregisteredElementIsNotRebuilt()
        {
            var element = AtDepth("element", 0);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(element);
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(element);
            CanvasUpdateRegistry.UnRegisterCanvasElementForRebuild(element);
            Update();
            Assert.AreEqual("", Events.Take());
            Assert.AreEqual("", TakeLog());
        }
    }
}
