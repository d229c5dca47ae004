using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;

namespace UITests
{
    public class MessageLog : UIBehaviour
    {
        protected override void Awake() { Events.Add(this, "awake"); }
        protected override void OnEnable() { Events.Add(this, "enable"); }
        protected override void OnDisable() { Events.Add(this, "disable"); }
        protected override void OnBeforeTransformParentChanged() { Events.Add(this, "beforeparent"); }
        protected override void OnTransformParentChanged() { Events.Add(this, "parent"); }
        protected override void OnDestroy() { Events.Add(this, "destroy"); }
    }

    // Answers nothing of its own: the base's handlers run.
    public class QuietBehaviour : UIBehaviour
    {
    }

    public class UIBehaviourTests : UITest
    {
        [Test]
        public void EngineMessagesReachTheOverrides()
        {
            var child = Make("child");
            var log = Add<MessageLog>(child);
            Assert.AreEqual("child.awake child.enable", Events.Take());
            child.transform.parent = Make("parent").transform;
            Assert.AreEqual("child.beforeparent child.parent", Events.Take());
            Assert.IsTrue(log.IsActive());
            log.enabled = false;
            Assert.IsFalse(log.IsActive());
            Assert.AreEqual("child.disable", Events.Take());
            Object.DestroyImmediate(log);
            Assert.AreEqual("child.destroy", Events.Take());
            Assert.IsTrue(log.IsDestroyed());
        }

        [Test]
        public void TheBaseHandlersDoNothing()
        {
            var go = Make("quiet");
            var quiet = Add<QuietBehaviour>(go);
            go.transform.parent = Make("parent").transform;
            Assert.IsTrue(quiet.IsActive());
            Assert.IsFalse(quiet.IsDestroyed());
            go.SetActive(false);
            Assert.IsFalse(quiet.IsActive());
            Assert.AreEqual("", TakeLog());
        }
    }
}
