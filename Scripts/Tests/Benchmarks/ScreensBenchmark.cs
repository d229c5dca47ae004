using System;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;
using VantuEngine.UI;

namespace GameBenchmarks
{
    // The canvas screens: a HUD frame with the inventory panel open over 30
    // unchanged slots, a rebuild of that grid, and a recipe list of 20
    // recipes rebuilt against the same rows made and placed in a plain loop.
    public static class ScreensBenchmark
    {
        public const int Slots = 30;
        public const int Recipes = 20;

        static CharacterHUDCanvas s_Hud;
        static GUIStockItemLoader s_Grid;
        static readonly List<Action> s_SlotSteps = new List<Action>();
        static GUICraftListLoader s_List;
        static RectTransform s_PeerCanvas;
        static RectTransform s_PeerGrid;

        static RectTransform Element(string name, Transform parent, float w, float h)
        {
            var made = new GameObject(name);
            RectTransform rect = made.AddComponent<RectTransform>();
            if (parent)
                rect.SetParent(parent, false);
            rect.sizeDelta = new Vector2(w, h);
            return rect;
        }

        // A slot as the HUD lays it out: backdrop, picture, count, and its
        // drag, drop and tooltip parts.
        static RectTransform SlotTemplate(Transform parent)
        {
            RectTransform slot = Element("Slot", parent, 40, 40);
            slot.gameObject.AddComponent<Image>();
            GUIItemCollector view = slot.gameObject.AddComponent<GUIItemCollector>();
            view.Icon = Element("Icon", slot, 34, 34).gameObject.AddComponent<Image>();
            view.Num = Element("Num", slot, 30, 14).gameObject.AddComponent<Text>();
            slot.gameObject.AddComponent<DragItem>();
            slot.gameObject.AddComponent<DropSwapItem>();
            slot.gameObject.AddComponent<TooltipTrigger>();
            return slot;
        }

        public static bool Setup()
        {
            var templates = new GameObject("Bench Templates");
            templates.SetActive(false);
            var canvas = Element("Bench Canvas", null, 640, 480);
            canvas.gameObject.AddComponent<Canvas>();

            // The inventory: 30 slots of one item kind.
            ItemData item = new GameObject("Bench Item").AddComponent<ItemData>();
            item.ItemName = "Bench Item";
            CharacterInventory inventory = new GameObject("Bench Inventory").AddComponent<CharacterInventory>();
            inventory.Items.Clear();
            for (int i = 0; i < Slots; ++i)
                inventory.Items.Add(new ItemCollector { Item = item, Index = 0, Num = i + 1, InventoryIndex = i });

            // The HUD with its five panels, the inventory one open.
            string[] names = { "Inventory", "InGameMenu", "Scoreboard", "Craft", "InventoryTrade" };
            var pages = new PanelInstance[names.Length];
            for (int i = 0; i < names.Length; ++i)
            {
                pages[i] = Element(names[i], canvas, 300, 260).gameObject.AddComponent<PanelInstance>();
                pages[i].gameObject.SetActive(i == 0);
            }
            var holder = new GameObject("Bench HUD");
            holder.SetActive(false);
            s_Hud = holder.AddComponent<CharacterHUDCanvas>();
            s_Hud.Pages = pages;
            s_Hud.currentPanel = pages[0];

            s_Grid = pages[0].gameObject.AddComponent<GUIStockItemLoader>();
            s_Grid.Canvas = Element("Content", pages[0].transform, 280, 0);
            s_Grid.Item = SlotTemplate(templates.transform);
            s_Grid.Size = 6;
            s_Grid.currentInventory = inventory;
            s_Grid.UpdateGUIInventory();
            s_PeerGrid = Element("Peer Content", pages[0].transform, 280, 0);
            MethodInfo fixedStep =
                typeof(GUIItemCollector)
                    .GetMethod("FixedUpdate", BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public);
            foreach (GUIItemCollector view in s_Grid.Canvas.GetComponentsInChildren<GUIItemCollector>())
                s_SlotSteps.Add((Action)Delegate.CreateDelegate(typeof(Action), view, fixedStep));

            // Twenty recipes of two ingredients each.
            ItemCrafterManager crafting = new GameObject("Bench Crafting").AddComponent<ItemCrafterManager>();
            crafting.ItemCraftList = new List<ItemCrafter>();
            for (int i = 0; i < Recipes; ++i)
            {
                var recipe = new ItemCrafter { ItemResult = item, NumResult = 1, CraftTime = 2 };
                recipe.ItemNeeds.Add(new ItemNeeded { Item = item, Num = 2 });
                recipe.ItemNeeds.Add(new ItemNeeded { Item = item, Num = 1 });
                crafting.ItemCraftList.Add(recipe);
            }
            GameRegistry.itemCraftManager = crafting;
            RectTransform row = Element("Recipe", templates.transform, 280, 36);
            row.gameObject.AddComponent<Image>();
            GUICraft craft = row.gameObject.AddComponent<GUICraft>();
            craft.Icon = Element("Icon", row, 30, 30).gameObject.AddComponent<Image>();
            craft.Name = Element("Name", row, 180, 20).gameObject.AddComponent<Text>();
            var listHolder = new GameObject("Bench Recipes");
            listHolder.SetActive(false);
            s_List = listHolder.AddComponent<GUICraftListLoader>();
            s_List.Canvas = Element("Recipes", canvas, 280, 0);
            s_List.GUICraftPrefab = row;
            s_List.GUICraftingPrefab = row;
            s_List.GUICraftNeed = row;
            s_PeerCanvas = Element("Peer Recipes", canvas, 280, 0);
            s_List.SetupCrafterList();
            return s_SlotSteps.Count == Slots && s_List.Canvas.childCount == Recipes;
        }

        // HUD frames over the open inventory: the HUD's keys and pointer lock,
        // the grid's change check and every slot view's refresh.
        public static int HudFrames(int frames)
        {
            for (int f = 0; f < frames; ++f)
            {
                s_Hud.InputController();
                s_Grid.UpdateFunction();
                for (int i = 0; i < s_SlotSteps.Count; ++i)
                    s_SlotSteps[i]();
            }
            return MouseLock.MouseLocked ? 0 : frames;
        }

        public static int GridRebuilds(int count)
        {
            for (int i = 0; i < count; ++i)
                s_Grid.UpdateGUIInventory();
            return count;
        }

        // The same slots made, filled and placed in a plain loop, the earlier
        // ones destroyed first.
        public static int GridRebuildsPeer(int count)
        {
            RectTransform prefab = s_Grid.Item;
            RectTransform content = s_PeerGrid;
            List<ItemCollector> slots = s_Grid.currentInventory.Items;
            for (int n = 0; n < count; ++n)
            {
                for (int i = content.childCount - 1; i >= 0; --i)
                    VantuEngine.Object.Destroy(content.GetChild(i).gameObject);
                for (int i = 0; i < slots.Count; ++i)
                {
                    var made = (GameObject)VantuEngine.Object.Instantiate(prefab.gameObject, Vector3.zero,
                                                                          Quaternion.identity);
                    GUIItemCollector view = made.GetComponent<GUIItemCollector>();
                    view.Item = slots[i];
                    view.Num.text = slots[i].Num.ToString();
                    made.transform.SetParent(content, true);
                    RectTransform place = (RectTransform)made.transform;
                    place.anchoredPosition = new Vector2(3 + 43 * (i % 6), -(3 + 43 * (i / 6)));
                    place.localScale = prefab.localScale;
                }
                content.sizeDelta = new Vector2(content.sizeDelta.x, 43 * (slots.Count / 6 + 1));
            }
            return count;
        }

        public static int RecipeListOurs(int count)
        {
            for (int i = 0; i < count; ++i)
                s_List.SetupCrafterList();
            return count;
        }

        // The same rows made, filled and placed in a plain loop, the earlier
        // ones destroyed first.
        public static int RecipeListPeer(int count)
        {
            List<ItemCrafter> recipes = GameRegistry.itemCraftManager.ItemCraftList;
            RectTransform prefab = s_List.GUICraftPrefab;
            for (int n = 0; n < count; ++n)
            {
                for (int i = s_PeerCanvas.childCount - 1; i >= 0; --i)
                    VantuEngine.Object.Destroy(s_PeerCanvas.GetChild(i).gameObject);
                float y = 0;
                for (int i = 0; i < recipes.Count; ++i)
                {
                    var made = (GameObject)VantuEngine.Object.Instantiate(prefab.gameObject, Vector3.zero,
                                                                          Quaternion.identity);
                    GUICraft row = made.GetComponent<GUICraft>();
                    row.Crafter = recipes[i];
                    row.Index = i;
                    made.transform.SetParent(s_PeerCanvas, true);
                    RectTransform place = (RectTransform)made.transform;
                    place.anchoredPosition = new Vector2(5, -y);
                    place.localScale = prefab.localScale;
                    y += place.sizeDelta.y;
                }
                s_PeerCanvas.sizeDelta = new Vector2(s_PeerCanvas.sizeDelta.x, y);
            }
            return count;
        }

        // The children the last rebuilds left, destroyed or not.
        public static int Children(int which)
        {
            return which == 0   ? s_Grid.Canvas.childCount
                   : which == 1 ? s_List.Canvas.childCount
                                : s_PeerCanvas.childCount;
        }
    }
}
