using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;

namespace UITests
{
    public class PhysicsRaycasterTests : UITest
    {
        EventSystem m_System;
        Camera m_Camera;
        PhysicsRaycaster m_Raycaster;
        Vector2 m_Middle;

        [SetUp]
        public void MakeCamera()
        {
            EventSystem.current = null;
            m_System = Add<EventSystem>(Make("system"));
            var eye = Make("eye");
            m_Camera = Add<Camera>(eye);
            m_Raycaster = Add<PhysicsRaycaster>(eye);
            m_Middle = new Vector2(m_Camera.pixelWidth / 2.0f, m_Camera.pixelHeight / 2.0f);
        }

        GameObject Box(string name, float z, int layer = 0)
        {
            var box = Make(name);
            box.transform.position = new Vector3(0, 0, z);
            box.layer = layer;
            Add<BoxCollider>(box);
            return box;
        }

        // The records under the middle of the camera's view, after a filler record
        // that the raycaster's indices must count.
        List<RaycastResult> Hits(PointerEventData data)
        {
            data.position = m_Middle;
            var results = new List<RaycastResult> { new RaycastResult() };
            m_Raycaster.Raycast(data, results);
            results.RemoveAt(0);
            return results;
        }

        static string Show(List<RaycastResult> results)
        {
            var parts = new List<string>();
            foreach (var result in results)
                parts.Add(result.gameObject.name + "@" + result.distance.ToString("0.0") + "#" + result.index);
            return string.Join(" ", parts);
        }

        [Test]
        public void HitsNearestFirstWithTheirIndices()
        {
            Box("five", 5);
            Box("two", 2);
            Box("nine", 9);
            var data = new PointerEventData(m_System);
            var hits = Hits(data);
            Assert.AreEqual("two@1.2#1 five@4.2#2 nine@8.2#3", Show(hits));
            Assert.AreEqual(1.5, data.worldPosition.z, 1e-4);
            Assert.AreEqual(-1.0, data.worldNormal.z, 1e-4);
            Assert.AreSame(m_Raycaster, hits[0].module);
        }

        [Test]
        public void MasksAndTheClipRange()
        {
            Box("culled", 2, 8);
            Box("seen", 5);
            Box("far", 9);
            World.SetCamera(m_Camera, 0, ~(1 << 8), 8);
            Assert.AreEqual(~(1 << 8), m_Raycaster.finalEventMask);
            // The ray runs from the near plane (distances count from there) for
            // far minus near: 7.7.
            Assert.AreEqual("seen@4.2#1", Show(Hits(new PointerEventData(m_System))));
            m_Raycaster.eventMask = 1 << 8;
            World.SetCamera(m_Camera, 0, -1, 1000);
            Assert.AreEqual(1 << 8, m_Raycaster.finalEventMask);
            Assert.AreEqual("culled@1.2#1", Show(Hits(new PointerEventData(m_System))));
        }

        [Test]
        public void MissesLeaveTheWorldPoint()
        {
            var data = new PointerEventData(m_System);
            data.worldPosition = new Vector3(1, 2, 3);
            Assert.AreEqual("", Show(Hits(data)));
            Assert.AreEqual(new Vector3(1, 2, 3), data.worldPosition);
        }

        [Test]
        public void DepthFollowsTheCamera()
        {
            World.SetCamera(m_Camera, -1.5f, -1, 1000);
            Assert.AreEqual(-1, m_Raycaster.depth);
            Assert.AreSame(m_Camera, m_Raycaster.eventCamera);
        }

        [Test]
        public void WithoutACameraNothingIsHit()
        {
            Box("two", 2);
            Object.DestroyImmediate(m_Camera);
            Assert.IsTrue(m_Raycaster.eventCamera == null);
            Assert.AreEqual(0xFFFFFF, m_Raycaster.depth);
            Assert.AreEqual(-1, m_Raycaster.finalEventMask);
            Assert.AreEqual("", Show(Hits(new PointerEventData(m_System))));
        }
    }

    public class Physics2DRaycasterTests : UITest
    {
        EventSystem m_System;
        Camera m_Camera;
        Physics2DRaycaster m_Raycaster;
        Vector2 m_Middle;

        [SetUp]
        public void MakeCamera()
        {
            EventSystem.current = null;
            m_System = Add<EventSystem>(Make("system"));
            var eye = Make("eye");
            eye.transform.position = new Vector3(0, 0, -10);
            m_Camera = Add<Camera>(eye);
            m_Raycaster = Add<Physics2DRaycaster>(eye);
            m_Middle = new Vector2(m_Camera.pixelWidth / 2.0f, m_Camera.pixelHeight / 2.0f);
        }

        GameObject Sprite(string name, float z)
        {
            var sprite = Make(name);
            sprite.transform.position = new Vector3(0, 0, z);
            Add<BoxCollider2D>(sprite);
            return sprite;
        }

        [Test]
        public void RecordsCarryTheSpriteSortingAndTheTransformDistance()
        {
            World.AddSpriteRenderer(Sprite("sorted", 2), 7, 3);
            Sprite("plain", 5);
            var data = new PointerEventData(m_System);
            data.position = m_Middle;
            var results = new List<RaycastResult>();
            m_Raycaster.Raycast(data, results);
            var parts = new List<string>();
            foreach (var result in results)
                parts.Add(result.gameObject.name + "@" + result.distance.ToString("0.0") + " " + result.sortingLayer + "/" +
                          result.sortingOrder + " #" + result.index);
            parts.Sort();
            Assert.AreEqual("plain@15.0 0/0 #" + Index(results, "plain") + "|sorted@12.0 7/3 #" + Index(results, "sorted"),
                            string.Join("|", parts));
            Assert.AreEqual(0.0, data.worldPosition.z, 1e-6);
        }

        static int Index(List<RaycastResult> results, string name)
        {
            return results.FindIndex(r => r.gameObject.name == name);
        }
    }
}
