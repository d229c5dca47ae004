using System.Collections.Generic;
using VantuEngine;

namespace GameBenchmarks
{
    // One save of a character with 30 slots, and a record's eleven keys
    // written by the save against the same eleven preference calls made
    // directly.
    public static class SaveBenchmark
    {
        const int Slots = 30;
        static PlayerSave s_Save;
        static CharacterSystem s_Character;
        static PlayerSaveData s_Record;

        // The managers are the ones already registered, or inactive ones of
        // the benchmark's own: their start-up (user id, preferences) stays out.
        public static bool Setup()
        {
            var managers = new GameObject("Save Benchmark Managers");
            managers.SetActive(false);
            if (!GameRegistry.gameManager)
                GameRegistry.gameManager = managers.AddComponent<Game.GameManager>();
            GameRegistry.gameManager.UserID = "BENCH-1-2";
            GameRegistry.gameManager.UserName = "Bencher";
            s_Save = managers.AddComponent<PlayerSave>();

            var body = new GameObject("Saved Character");
            body.transform.position = new Vector3(-2000, 3.25f, 17.5f);
            CharacterInventory inventory = body.AddComponent<CharacterInventory>();
            body.AddComponent<CharacterLiving>();
            s_Character = body.AddComponent<CharacterSystem>();
            s_Character.CharacterKey = "KEY-1-2";
            s_Character.inventory = inventory;
            var items = new List<ItemData>();
            for (int i = 0; i < Slots; ++i)
            {
                var item = new GameObject("Bench Item " + i).AddComponent<ItemData>();
                item.ItemID = "IT" + i;
                items.Add(item);
                inventory.Items.Add(new ItemCollector {Item = item, Index = i, Num = 1 + i % 7, NumTag = -1,
                                                       Shortcut = i < 8 ? i : -1});
            }
            s_Record = new PlayerSaveData {UID = "BENCH-1-2", PlayerName = "Bencher", CharacterKey = "KEY-1-2",
                                           ItemData = inventory.GetItemDataText(), EquipData = "-1,-1,",
                                           FPSItemIndex = 3, Position = "-2000,3.25,17.5", LevelName = "bench",
                                           Food = 80, Water = 70, Health = 90};
            return inventory.Items.Count == Slots;
        }

        public static int SaveOnce(int count)
        {
            for (int i = 0; i < count; ++i)
                s_Save.SavePlayer(s_Character);
            return count;
        }

        public static int WriteOurs(int count)
        {
            for (int i = 0; i < count; ++i)
                s_Save.WriteData(s_Record);
            return count;
        }

        public static int WritePeer(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                PlayerSaveData r = s_Record;
                string k = r.UID + "_" + Application.loadedLevelName + "_" + r.CharacterKey + "_" + r.PlayerName;
                PlayerPrefs.SetString("PLAYER_" + k, r.UID);
                PlayerPrefs.SetString("NAME_" + k, r.PlayerName);
                PlayerPrefs.SetString("CHARACTERKEY_" + k, r.CharacterKey);
                PlayerPrefs.SetString("ITEM_" + k, r.ItemData);
                PlayerPrefs.SetString("EQUIP_" + k, r.EquipData);
                PlayerPrefs.SetInt("FPSINDEX" + k, r.FPSItemIndex);
                PlayerPrefs.SetString("POS" + k, r.Position);
                PlayerPrefs.SetString("LEVELNAME" + k, r.LevelName);
                PlayerPrefs.SetInt("FOOD" + k, r.Food);
                PlayerPrefs.SetInt("WATER" + k, r.Water);
                PlayerPrefs.SetInt("HEALTH" + k, r.Health);
            }
            return count;
        }
    }
}
