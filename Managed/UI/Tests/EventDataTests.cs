using System.Collections.Generic;
using Vantu.Testing;
using VantuEngine;
using VantuEngine.EventSystems;

namespace UITests
{
    public class RaycastSortTests : UITest
    {
        EventSystem m_System;

        [SetUp]
        public void MakeSystem()
        {
            m_System = Add<EventSystem>(Make("system"));
        }

        ListRaycaster Raycaster(string name, float? cameraDepth = null)
        {
            var go = Make(name);
            var raycaster = Add<ListRaycaster>(go);
            if (cameraDepth.HasValue)
            {
                raycaster.cameraToUse = Add<Camera>(go);
                World.SetCamera(raycaster.cameraToUse, cameraDepth.Value, -1, 1000);
            }
            return raycaster;
        }

        string Order()
        {
            var results = new List<RaycastResult>();
            m_System.RaycastAll(new PointerEventData(m_System), results);
            var names = new List<string>();
            foreach (var result in results)
                names.Add(result.gameObject.name);
            return string.Join(",", names);
        }

        [Test]
        public void RecordsOfOneRaycaster()
        {
            var one = Raycaster("one");
            var cases = new[] {
                // name, distance, depth, sorting layer, sorting order, each pair appended in this order
                new { what = "nearer first", first = new[] { 5f, 0, 0, 0 }, second = new[] { 2f, 0, 0, 0 }, expected = "B,A" },
                new { what = "equal distance: appended first", first = new[] { 3f, 0, 0, 0 },
                      second = new[] { 3f, 0, 0, 0 }, expected = "A,B" },
                new { what = "depth 5 before 2 whatever the distance", first = new[] { 1f, 2, 0, 0 },
                      second = new[] { 9f, 5, 0, 0 }, expected = "B,A" },
                new { what = "higher sorting layer first", first = new[] { 1f, 9, 0, 0 },
                      second = new[] { 9f, 0, 1, 0 }, expected = "B,A" },
                new { what = "higher sorting order first", first = new[] { 1f, 9, 0, 0 },
                      second = new[] { 9f, 0, 0, 1 }, expected = "B,A" },
                new { what = "negative sorting layer last", first = new[] { 1f, 0, -1, 0 },
                      second = new[] { 9f, 0, 0, 0 }, expected = "B,A" },
            };
            var recordA = Make("A");
            var recordB = Make("B");
            foreach (var row in cases)
            {
                one.records.Clear();
                one.Report(recordA, row.first[0], (int)row.first[1], (int)row.first[2], (int)row.first[3]);
                one.Report(recordB, row.second[0], (int)row.second[1], (int)row.second[2], (int)row.second[3]);
                Assert.AreEqual(row.expected, Order(), row.what);
            }
        }

        [Test]
        public void RaycastersOrderedByCameraThenPriorities()
        {
            var front = Make("front");
            var back = Make("back");
            var cases = new[] {
                new { what = "camera depth 1 before 0", depths = new float?[] { 0, 1 }, sort = new[] { 5, 0 },
                      render = new[] { 5, 0 }, expected = "back,back2,front,front2" },
                new { what = "no camera: sort priority", depths = new float?[] { null, 1 }, sort = new[] { 1, 0 },
                      render = new[] { 0, 5 }, expected = "front,front2,back,back2" },
                new { what = "equal cameras: render priority", depths = new float?[] { 2, 2 }, sort = new[] { 0, 0 },
                      render = new[] { 0, 5 }, expected = "back,back2,front,front2" },
                new { what = "equal raycasters: distance", depths = new float?[] { null, null }, sort = new[] { 0, 0 },
                      render = new[] { 0, 0 }, expected = "front,back,front2,back2" },
            };
            foreach (var row in cases)
            {
                var first = Raycaster("first", row.depths[0]);
                var second = Raycaster("second", row.depths[1]);
                first.sortPriority = row.sort[0];
                first.renderPriority = row.render[0];
                second.sortPriority = row.sort[1];
                second.renderPriority = row.render[1];
                first.Report(front, 1);
                first.Report(Make("front2"), 3);
                second.Report(back, 2);
                second.Report(Make("back2"), 4);
                Assert.AreEqual(row.expected, Order(), row.what);
                first.enabled = false;
                second.enabled = false;
            }
        }

        [Test]
        public void DisabledAndDestroyedRaycastersAreSkipped()
        {
            var kept = Raycaster("kept");
            kept.Report(Make("seen"));
            var disabled = Raycaster("disabled");
            disabled.Report(Make("unseen"));
            disabled.enabled = false;
            var destroyed = Raycaster("destroyed");
            destroyed.Report(Make("gone"));
            Object.DestroyImmediate(destroyed);
            Assert.AreEqual("seen", Order());
            Assert.Throws<System.NullReferenceException>(() => m_System.RaycastAll(new PointerEventData(m_System), null));
        }

        [Test]
        public void ARaycasterEnabledAgainStandsOnceAtTheEnd()
        {
            var first = Raycaster("first");
            var second = Raycaster("second");
            first.enabled = false;
            first.enabled = true;
            first.enabled = true;
            var list = RaycasterManager.GetRaycasters();
            Assert.AreEqual(1, list.FindAll(r => r == first).Count);
            Assert.AreSame(first, list[list.Count - 1]);
            Assert.IsTrue(list.IndexOf(second) < list.IndexOf(first));
        }
    }

    public class EventDataTests : UITest
    {
        [Test]
        public void ClearKeepsTheSortingFields()
        {
            var record = new RaycastResult { gameObject = Make("hit"), distance = 4, index = 2, depth = 3,
                                             sortingLayer = 3, sortingOrder = 6 };
            record.Clear();
            Assert.IsTrue(record.gameObject == null && record.module == null);
            Assert.AreEqual("0 0 0 3 6", record.distance + " " + record.index + " " + record.depth + " " +
                                             record.sortingLayer + " " + record.sortingOrder);
            Assert.IsFalse(record.isValid);
            Assert.Throws<System.NullReferenceException>(() => record.ToString());
        }

        [Test]
        public void PointerPressKeepsTheLastPress()
        {
            var data = new PointerEventData(null);
            var a = Make("A");
            var b = Make("B");
            data.pointerPress = a;
            data.pointerPress = b;
            data.pointerPress = b;
            Assert.AreSame(a, data.lastPress);
            Assert.AreSame(b, data.pointerPress);
            data.pointerPress = null;
            Assert.AreSame(b, data.lastPress);
        }

        [Test]
        public void DefaultsAndQueries()
        {
            var data = new PointerEventData(null);
            Assert.AreEqual(-1, data.pointerId);
            Assert.IsTrue(data.useDragThreshold);
            Assert.IsFalse(data.IsPointerMoving());
            Assert.IsFalse(data.IsScrolling());
            Assert.IsTrue(data.enterEventCamera == null);
            Assert.IsTrue(data.pressEventCamera == null);
            data.delta = new Vector2(0, -0.5f);
            data.scrollDelta = new Vector2(1, 0);
            Assert.IsTrue(data.IsPointerMoving());
            Assert.IsTrue(data.IsScrolling());
            Assert.AreEqual(PointerEventData.InputButton.Left, data.button);
            var axis = new AxisEventData(null);
            Assert.AreEqual(MoveDirection.None, axis.moveDir);
        }

        [Test]
        public void TextForms()
        {
            var data = new PointerEventData(null);
            data.position = new Vector2(1, 2);
            data.pointerEnter = Make("over");
            Assert.AreEqual("<b>Position</b>: (1.0, 2.0)\n<b>delta</b>: (0.0, 0.0)\n<b>eligibleForClick</b>: False\n" +
                                "<b>pointerEnter</b>: over (VantuEngine.GameObject)\n<b>pointerPress</b>: \n" +
                                "<b>lastPointerPress</b>: \n<b>pointerDrag</b>: \n<b>Use Drag Threshold</b>: True\n",
                            data.ToString());

            var system = Add<EventSystem>(Make("system"));
            Assert.AreEqual("<b>Selected:</b>\n<b>Last Selected:</b>\n\n\nNo module", system.ToString());
            var caster = Add<ListRaycaster>(Make("caster"));
            var record = new RaycastResult { gameObject = Make("hit"), module = caster, distance = 1.5f, index = 2,
                                             depth = 3, sortingLayer = 4, sortingOrder = 5 };
            Assert.AreEqual("Name: hit\nmodule: \ndistance: 1.5\nindex: 2\ndepth: 3\n" +
                                "module.sortOrderPriority: -2147483648\nmodule.renderOrderPriority: -2147483648\n" +
                                "sortingLayer: 4\nsortingOrder: 5",
                            record.ToString());
        }

        [Test]
        public void UsedFlagAndSelectionThroughThePayload()
        {
            var system = Add<EventSystem>(Make("system"));
            var target = Make("target");
            var log = Add<SelectLog>(target);
            var data = new BaseEventData(system);
            data.Use();
            Assert.IsTrue(data.used);
            data.selectedObject = target;
            Assert.AreSame(data, log.lastPayload);
            Assert.AreSame(target, data.selectedObject);
            data.Reset();
            Assert.IsFalse(data.used);
            Assert.IsTrue(data.currentInputModule == null);
        }
    }
}
