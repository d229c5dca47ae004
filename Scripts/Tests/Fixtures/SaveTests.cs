using System.Collections;
using System.Reflection;
using VantuEngine;

// Player saves, the character list, the character screen and the menus,
// with the game's own managers in the level the run has reached.
public static class SaveTests
{
    static GameTestDriver s_Driver;

    static void Expect(string name, object expected, object actual)
    {
        s_Driver.Expect("save: " + name, expected, actual);
    }

    static void Call(object target, string method)
    {
        target.GetType()
            .GetMethod(method, BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public)
            .Invoke(target, null);
    }

    static CharacterSystem MakeCharacter(string name)
    {
        var body = new GameObject(name);
        body.transform.position = new Vector3(70, 1, 70);
        body.AddComponent<CharacterController>();
        body.AddComponent<CharacterInventory>();
        body.AddComponent<CharacterLiving>();
        var character = body.AddComponent<CharacterSystem>();
        return character;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        PlayerSave save = GameRegistry.playerSave;
        Game.GameManager manager = GameRegistry.gameManager;
        if (!save || !manager)
        {
            Expect("the level has its save and its game manager", true, false);
            yield break;
        }
        string level = Application.loadedLevelName;

        // The user id: made on the run's first start, kept on later ones,
        // untouched when already set.
        string uid = PlayerPrefs.GetString("UID", "");
        Expect("a first start stores a user id of three hex numbers", true,
               System.Text.RegularExpressions.Regex.IsMatch(uid, "^[0-9A-F]+-[0-9A-F]+-[0-9A-F]+$"));
        Expect("the game manager holds the stored id", uid, manager.UserID);
        manager.UserID = "";
        Call(save, "Start");
        Expect("a later start reads the stored id", uid, manager.UserID);
        manager.UserID = "SET";
        Call(save, "Start");
        Expect("a set id stays", "SET", manager.UserID);
        Expect("a set id leaves UID untouched", uid, PlayerPrefs.GetString("UID"));
        string id = save.GetUniqueID();
        Expect("ids have no leading zeros", true,
               System.Text.RegularExpressions.Regex.IsMatch(id, "^[1-9A-F][0-9A-F]*-(0|[1-9A-F][0-9A-F]*)-(0|[1-9A-F][0-9A-F]*)$"));

        // The register of players: an empty piece between commas still counts both ids.
        string players = PlayerPrefs.GetString("PLAYERS", "");
        PlayerPrefs.SetString("PLAYERS", "A,,B,");
        Expect("an id after an empty piece is known", false, save.PlayersRegister("B"));
        Expect("an id before an empty piece is known", false, save.PlayersRegister("A"));
        Expect("a known id leaves the text", "A,,B,", PlayerPrefs.GetString("PLAYERS"));
        Expect("a new id is added", true, save.PlayersRegister("C"));
        Expect("a new id ends with a comma", "A,,B,C,", PlayerPrefs.GetString("PLAYERS"));
        PlayerPrefs.SetString("PLAYERS", players);

        // The record text: eleven fields; fewer are refused, a name with the
        // separator shifts the fields after it, numbers that do not parse are 0.
        var record = new PlayerSaveData {UID = "U", PlayerName = "N", ItemData = "IT0,|3,|-1,|0,", EquipData = "-1,",
                                         FPSItemIndex = -2, Position = "1,2,3", LevelName = "L", Food = 5, Water = 6,
                                         Health = 7, CharacterKey = "K"};
        string text = save.PlayerSaveDataText(record);
        Expect("record text", "U^N^IT0,|3,|-1,|0,^-1,^-2^1,2,3^L^5^6^7^K", text);
        PlayerSaveData back = save.GetSaveDataFromText(text);
        Expect("10 separators parse", "K", back != null ? back.CharacterKey : null);
        Expect("a negative index comes back", -2, back != null ? back.FPSItemIndex : 0);
        Expect("9 separators are refused", null, save.GetSaveDataFromText("U^N^I^E^0^P^L^5^6^7"));
        PlayerSaveData shifted = save.GetSaveDataFromText("U^N^X^I^E^0^P^L^5^6^7^K");
        Expect("a name with ^ shifts the item text", "X", shifted.ItemData);
        Expect("a name with ^ shifts the health", 6, shifted.Health);
        PlayerSaveData bad = save.GetSaveDataFromText("U^N^I^E^x^P^L^five^^9999999999^K^extra");
        Expect("unparsable numbers read 0", "0 0 0 0", bad.FPSItemIndex + " " + bad.Food + " " + bad.Water + " " + bad.Health);

        // 256 MiB of separators: only the eleven fields are read, in time and
        // memory that do not grow with the rest.
        string separators = new string('^', 128 << 20);
        PlayerSaveData many = null;
        CallCost.Cost cost = CallCost.Of(() => many = save.GetSaveDataFromText(separators));
        Expect("256 MiB of separators give empty fields", "|0|", many != null ? many.UID + "|" + many.Health + "|" + many.CharacterKey : null);
        Expect("256 MiB of separators are read at once (" + cost + ")", true,
               cost.Seconds < 1 && cost.PeakGrowth < (16 << 20));
        separators = null;

        // Stored ids that are not ours are replaced at start; the register
        // takes only ids and gets back a lost last comma; the record keys of
        // different users, levels, keys and names never meet, and keys
        // without "_" or "%" read as they always did.
        string[] storedIDs = {new string('A', 1 << 20), "AB12_x", "A,B", "A^B", ""};
        foreach (string stored in storedIDs)
        {
            PlayerPrefs.SetString("UID", stored);
            manager.UserID = "";
            Call(save, "Start");
            string shown = stored.Length > 8 ? stored.Length + " characters" : "\"" + stored + "\"";
            Expect("a stored id of " + shown + " is replaced", true,
                   System.Text.RegularExpressions.Regex.IsMatch(manager.UserID, "^[0-9A-F]+-[0-9A-F]+-[0-9A-F]+$"));
            Expect("a stored id of " + shown + " is replaced in the store", manager.UserID, PlayerPrefs.GetString("UID"));
        }
        PlayerPrefs.SetString("UID", uid);
        string[][] registers = {
            // what is registered, stored register, id, expected register
            new[] {"after a lost last comma", "A", "B", "A,B,"},
            new[] {"a known last id without its comma", "A,B", "B", "A,B"},
            new[] {"an id with a comma", "A,", "C,D", "A,"},
            new[] {"an id with _", "A,", "A_x", "A,"},
            new[] {"an id of 65", "A,", new string('B', 65), "A,"},
        };
        foreach (string[] row in registers)
        {
            PlayerPrefs.SetString("PLAYERS", row[1]);
            save.PlayersRegister(row[2]);
            Expect("register " + row[0], row[3], PlayerPrefs.GetString("PLAYERS"));
        }
        PlayerPrefs.SetString("PLAYERS", players);
        string[][] apart = {
            // user, level, key, name; then the same for a record that must not meet it
            new[] {"AB12", "x_Level", "", "n", "AB12", "x", "Level", "n"},
            new[] {"A", "x_K", "N", "n", "A", "x", "K", "N_n"},
            new[] {"A", "L", "K", "_", "A", "L", "K", "%5F"},
            new[] {"A", "L", "K1", "Twin", "A", "L", "K2", "Twin"},
        };
        foreach (string[] row in apart)
        {
            string one = PlayerSave.RecordSuffix(row[0], row[1], row[2], row[3]);
            string other = PlayerSave.RecordSuffix(row[4], row[5], row[6], row[7]);
            Expect("records " + string.Join("/", row, 0, 4) + " and " + string.Join("/", row, 4, 4) + " are apart", true,
                   one != null && other != null && one != other);
        }
        string[][] refusedParts = {
            // what is wrong, user, level, key, name
            new[] {"an id with _", "AB12_x", "L", "K", "n"}, new[] {"an empty id", "", "L", "K", "n"},
            new[] {"an id of 65", new string('A', 65), "L", "K", "n"}, new[] {"a key with _", "A", "L", "K_1", "n"},
            new[] {"a name of 33", "A", "L", "K", new string('n', 33)}, new[] {"a name with a line break", "A", "L", "K", "a\nb"},
        };
        foreach (string[] row in refusedParts)
            Expect("no record key for " + row[0], null, PlayerSave.RecordSuffix(row[1], row[2], row[3], row[4]));
        string[][] suffixes = {
            // what is kept, user, level, key, name, suffix
            new[] {"a plain record key reads as before", "TESTUSER", "meadow", "KEY1", "Saver", "TESTUSER_meadow_KEY1_Saver"},
            new[] {"a name with _ reads as before", "U", "meadow", "K", "a_b", "U_meadow_K_a_b"},
            new[] {"a level with _ is escaped", "U", "x_L%", "K", "n", "U_x%5FL%25_K_n"},
        };
        foreach (string[] row in suffixes)
            Expect(row[0], row[5], PlayerSave.RecordSuffix(row[1], row[2], row[3], row[4]));
        save.WriteData(new PlayerSaveData {UID = "AB12_x", PlayerName = "n", Position = "1,2,3", Health = 5});
        Expect("a record under a refused id is not stored", false, PlayerPrefs.HasKey("POSAB12_x_" + level + "__n"));

        // Applying records: a table of position, vitals and held-slot cases.
        CharacterSystem character = MakeCharacter("Saved");
        yield return null;
        CharacterInventory inventory = character.GetComponent<CharacterInventory>();
        CharacterLiving living = character.GetComponent<CharacterLiving>();
        character.HPmax = 120;
        living.HungryMax = 90;
        living.WaterMax = 80;
        object[][] applies = {
            // position, food, water, health, expected position, expected hp, food
            new object[] {"", 0, 0, 0, new Vector3(70, 1, 70), 120, 90},
            new object[] {"4,5", 0, 0, 0, new Vector3(70, 1, 70), 120, 90},
            new object[] {"4,5,6,7", 3, 2, 1, new Vector3(4, 5, 6), 1, 3},
            new object[] {"x,5,6", 5, 0, 0, new Vector3(0, 5, 6), 0, 5},
            new object[] {"NaN,Infinity,6", 1, 1, 1, new Vector3(0, 0, 6), 1, 1},
        };
        foreach (object[] row in applies)
        {
            character.transform.position = new Vector3(70, 1, 70);
            var applied = new PlayerSaveData {Position = (string)row[0], Food = (int)row[1], Water = (int)row[2],
                                              Health = (int)row[3]};
            save.ApplyPlayerData(applied, character);
            string name = "apply position \"" + row[0] + "\" food " + row[1] + " health " + row[3];
            Expect(name + ": position", (Vector3)row[4], character.transform.position);
            Expect(name + ": hp", (int)row[5], character.HP);
            Expect(name + ": food", (int)row[6], living.Hungry);
            Expect(name + ": water", (int)row[6] == 90 ? 80 : (int)row[2], living.Water);
        }

        // Saving and loading here, and nothing for this character elsewhere.
        manager.UserID = "TESTUSER";
        manager.UserName = "Saver";
        character.CharacterKey = "KEY1";
        inventory.RemoveAllItem();
        inventory.AddItemByIndex(0, 3, -1);
        inventory.AddItemByIndex(1, 1, -1);
        character.transform.position = new Vector3(10.5f, 2, -3.25f);
        character.HP = 42;
        living.Hungry = 33;
        living.Water = 22;
        string items = inventory.GetItemDataText();
        save.SavePlayer(character);
        string suffix = "TESTUSER_" + level + "_KEY1_Saver";
        // The eleven keys: five prefixes end in "_", six do not.
        string[][] texts = {new[] {"PLAYER_", "TESTUSER"}, new[] {"NAME_", "Saver"}, new[] {"CHARACTERKEY_", "KEY1"},
                            new[] {"ITEM_", items}, new[] {"EQUIP_", inventory.GenStickerTextData()},
                            new[] {"POS", "10.5,2,-3.25"}, new[] {"LEVELNAME", level}};
        foreach (string[] row in texts)
            Expect("the key " + row[0], row[1], PlayerPrefs.GetString(row[0] + suffix, "(absent)"));
        object[][] numbers = {new object[] {"FPSINDEX", inventory.GetCollectorFPSindex()}, new object[] {"FOOD", 33},
                              new object[] {"WATER", 22}, new object[] {"HEALTH", 42}};
        foreach (object[] row in numbers)
            Expect("the key " + row[0], (int)row[1], PlayerPrefs.GetInt((string)row[0] + suffix, -99));
        Expect("the saver is registered", true, PlayerPrefs.GetString("PLAYERS").Contains("TESTUSER,"));
        inventory.RemoveAllItem();
        character.transform.position = Vector3.zero;
        character.HP = 1;
        save.LoadPlayer(character);
        Expect("load restores the items", items, inventory.GetItemDataText());
        Expect("load restores the position", new Vector3(10.5f, 2, -3.25f), character.transform.position);
        Expect("load restores the hp", 42, character.HP);
        Expect("load restores the water", 22, living.Water);
        Expect("load remembers the character", character, save.MainCharacter);
        PlayerSaveData elsewhere = save.ReadData("TESTUSER_otherlevel_KEY1_Saver");
        Expect("another level has no record", "", elsewhere.Position + elsewhere.ItemData);
        save.DeleteSave("TESTUSER", "KEY1", "Saver");
        Expect("a deleted record is emptied, not removed", true, PlayerPrefs.HasKey("POS" + suffix));
        Expect("a deleted record has no position", "", PlayerPrefs.GetString("POS" + suffix));

        // The held slot: only an index inside the slots equips. Equipping
        // counts as one more change of the inventory.
        save.ApplyPlayerData(new PlayerSaveData {ItemData = items, FPSItemIndex = -1, Health = 1}, character);
        int slots = inventory.Items.Count;
        int before = inventory.UpdateCount;
        save.ApplyPlayerData(new PlayerSaveData {ItemData = items, FPSItemIndex = -1, Health = 1}, character);
        int unequipped = inventory.UpdateCount - before;
        int[] indices = {-1, 0, slots - 1, slots};
        foreach (int index in indices)
        {
            before = inventory.UpdateCount;
            save.ApplyPlayerData(new PlayerSaveData {ItemData = items, FPSItemIndex = index, Health = 1}, character);
            bool equipped = inventory.UpdateCount - before > unequipped;
            Expect("held slot index " + index + " of " + slots, index >= 0 && index < slots, equipped);
        }

        // A keyed character whose own record was never written starts from
        // the record its name had under the empty key; its own comes first.
        save.WriteData(new PlayerSaveData {UID = "OLDUSER", PlayerName = "Old", Position = "5,6,7", Food = 1, Water = 1,
                                           Health = 9});
        character.ReceivePlayerInfo("0", "", "NEWKEY", "Old", "OLDUSER");
        string newSuffix = PlayerSave.RecordSuffix("OLDUSER", level, "NEWKEY", "Old");
        save.InstantiateCharacter(character, newSuffix);
        string fromOld = character.HP + " " + character.transform.position;
        save.WriteData(new PlayerSaveData {UID = "OLDUSER", PlayerName = "Old", CharacterKey = "NEWKEY", Food = 1,
                                           Water = 1, Health = 4});
        save.InstantiateCharacter(character, newSuffix);
        Expect("an empty key's record, then the own one", "9 (5.0, 6.0, 7.0) | 4", fromOld + " | " + character.HP);
        Object.Destroy(character.gameObject);

        // The character list.
        string listed = PlayerPrefs.GetString("CHARACTERS", "");
        PlayerPrefs.SetString("CHARACTERS", "");
        CreateResult k1 = save.CreateCharacter(new CharacterSaveData {PlayerName = "One", CharacterIndex = 2});
        CreateResult k2 = save.CreateCharacter(new CharacterSaveData {PlayerName = "Two"});
        Expect("two creations list both keys", "," + k1.CharacterKey + "," + k2.CharacterKey,
               PlayerPrefs.GetString("CHARACTERS"));
        Expect("a creation succeeds", true, k1.IsSuccess && k2.IsSuccess);
        Expect("the preset is stored", 2, save.LoadCharacter(k1.CharacterKey).CharacterIndex);
        Expect("an existing key is refused", false,
               save.SaveCharacter(new CharacterSaveData {PlayerName = "Again", CharacterKey = k1.CharacterKey}));
        save.RemoveCharacter(save.LoadCharacter(k1.CharacterKey));
        Expect("removing k1 leaves k2", "," + k2.CharacterKey, PlayerPrefs.GetString("CHARACTERS"));
        Expect("removing deletes the entry", false, PlayerPrefs.HasKey("CHARACTER_" + k1.CharacterKey));
        save.RemoveCharacter(save.LoadCharacter(k2.CharacterKey));
        Expect("removing the last leaves the empty text", "", PlayerPrefs.GetString("CHARACTERS"));
        PlayerPrefs.SetString("CHARACTERS", ",GONE,EMPTY");
        PlayerPrefs.SetString("CHARACTER_EMPTY", "");
        CharacterSaveData gone = save.LoadCharacter("GONE");
        Expect("a listed key without its entry gives an empty entry", "||0",
               gone.PlayerName + "|" + gone.CharacterKey + "|" + gone.CharacterIndex);
        Expect("entries without a name are not listed", 0, save.LoadAllCharacters().Length);
        PlayerPrefs.DeleteKey("CHARACTER_EMPTY");
        PlayerPrefs.SetString("CHARACTERS", "");

        // Refused names store nothing, through both creation paths.
        string[] refused = {"", "a^b", "tab\there", "line\nbreak", new string('n', 33)};
        CharacterManager characters = GameRegistry.characterManager;
        foreach (string name in refused)
        {
            CreateResult result = save.CreateCharacter(new CharacterSaveData {PlayerName = name});
            Expect("refused name \"" + name + "\"", false, result.IsSuccess);
            Expect("refused name stores no entry \"" + name + "\"", false, PlayerPrefs.HasKey("CHARACTER_" + result.CharacterKey));
            if (characters)
                Expect("the canvas path refuses \"" + name + "\"", false, characters.CreateCharacter(name));
        }
        Expect("refused names list nothing", "", PlayerPrefs.GetString("CHARACTERS"));
        CreateResult longest = save.CreateCharacter(new CharacterSaveData {PlayerName = new string('n', 32)});
        Expect("a name of 32 characters is taken", true, longest.IsSuccess);
        save.RemoveCharacter(save.LoadCharacter(longest.CharacterKey));

        yield return s_Driver.StartCoroutine(RunScreens(save, manager));

        PlayerPrefs.SetString("CHARACTERS", listed);
        manager.UserID = uid;
        manager.UserName = "";
    }

    static IEnumerator RunScreens(PlayerSave save, Game.GameManager manager)
    {
        // The character screen over the store.
        var holder = new GameObject("Screens");
        CharacterCreator creator = holder.AddComponent<CharacterCreator>();
        creator.CharacterBase = new CharacterSystem[3];
        yield return null;
        creator.OpenCharacter();
        Expect("an empty list opens on the menu state", CharacterCreator.MenuState, creator.State);
        creator.ChoosePreset(3);
        Expect("a preset leads to the name entry", CharacterCreator.NameState, creator.State);
        manager.UserName = "bad^name";
        Expect("a refused name is not created", false, creator.Create());
        Expect("a refused name stays on the name entry", CharacterCreator.NameState, creator.State);
        Expect("a refused name lists nothing", 0, save.LoadAllCharacters().Length);
        manager.UserName = "Scout One";
        Expect("a typed name is created", true, creator.Create());
        Expect("a creation shows the list", CharacterCreator.ListState, creator.State);
        CharacterSaveData[] stored = save.LoadAllCharacters();
        Expect("the created entry keeps the preset", 3, stored.Length == 1 ? stored[0].CharacterIndex : -1);
        Expect("the created entry keeps the name", "Scout One", stored.Length == 1 ? stored[0].PlayerName : null);
        manager.UserName = "Second";
        creator.ChoosePreset(1);
        creator.Create();
        creator.AskDelete(0);
        Expect("X asks for confirmation", 0, creator.IndexDelete);
        creator.Delete(0);
        Expect("Yes removes the row", 1, creator.ListedCharacters.Length);
        Expect("Yes keeps the list shown", CharacterCreator.ListState, creator.State);
        Expect("the other row stays", "Second", creator.ListedCharacters[0].PlayerName);
        creator.Select(0);
        Expect("selecting returns to the menu state", CharacterCreator.MenuState, creator.State);
        Expect("selecting stores the row", 0, PlayerPrefs.GetInt("INDEX_CRE_CHAR"));
        Expect("selecting names the player", "Second", manager.UserName);
        Expect("selecting gives the player the character's key", creator.ListedCharacters[0].CharacterKey,
               manager.CharacterKey);
        // Two characters of one name: each selection names its own record.
        manager.UserName = "Second";
        creator.ChoosePreset(2);
        creator.Create();
        string[] twinKeys = new string[2];
        for (int row = 0; row < 2; ++row)
        {
            creator.Select(row);
            twinKeys[row] = manager.CharacterKey;
        }
        Expect("two characters of one name keep separate records", true,
               twinKeys[0] != "" && twinKeys[1] != "" && twinKeys[0] != twinKeys[1] &&
                   creator.ListedCharacters[0].PlayerName == creator.ListedCharacters[1].PlayerName);
        creator.AskDelete(1);
        creator.Delete(1);
        creator.Select(0);
        Expect("the preset is limited to the presets", 1, creator.PlayerIndex);
        int[][] indexCases = {new[] {5, 0}, new[] {-4, 0}};
        foreach (int[] row in indexCases)
        {
            PlayerPrefs.SetInt("INDEX_CRE_CHAR", row[0]);
            Call(creator, "Start");
            creator.OpenCharacter();
            Expect("INDEX_CRE_CHAR " + row[0] + " is limited", row[1], creator.IndexCharacter);
        }
        Expect("the slide-in restarts on opening", 1f, creator.Delta);
        Expect("side buttons slide in from the right", new Rect(814 + 300, 50, 160, 50),
               CharacterCreator.SideButton(1024, 1, 50));
        Expect("the list's content is 160 per row", new Rect(0, 0, 400, 480), CharacterCreator.ListContent(3));

        // Two characters of one name, each chosen on the screen and saved
        // with its own hit points, come back with their own.
        foreach (CharacterSaveData entry in save.LoadAllCharacters())
            save.RemoveCharacter(entry);
        for (int i = 0; i < 2; ++i)
        {
            manager.UserName = "Twin";
            creator.ChoosePreset(0);
            creator.Create();
        }
        CharacterSystem twin = MakeCharacter("Twin");
        yield return null;
        for (int row = 0; row < 2; ++row)
        {
            creator.Select(row);
            twin.CharacterKey = manager.CharacterKey;
            twin.HP = 10 + row;
            save.SavePlayer(twin);
        }
        var twinHP = new int[2];
        for (int row = 0; row < 2; ++row)
        {
            creator.Select(row);
            twin.CharacterKey = manager.CharacterKey;
            save.LoadPlayer(twin);
            twinHP[row] = twin.HP;
        }
        Expect("two characters of one name keep their own records", "10 11", twinHP[0] + " " + twinHP[1]);
        Object.Destroy(twin.gameObject);
        foreach (CharacterSaveData entry in save.LoadAllCharacters())
            save.RemoveCharacter(entry);
        PlayerPrefs.DeleteKey("INDEX_CRE_CHAR");

        // The main menu's rectangles on 1024 x 768, its pages and its start level.
        Expect("Single Player settles at (382, 404)", new Rect(382, 404, 260, 50), Mainmenu.MainButton(1024, 768, 0, 0));
        Expect("Single Player starts 100 pixels higher", new Rect(382, 304, 260, 50), Mainmenu.MainButton(1024, 768, 1, 0));
        Expect("Exit settles at y 524", 524f, Mainmenu.MainButton(1024, 768, 0, 2).y);
        Expect("the third level entry", new Rect(330, 10, 150, 30), Mainmenu.LevelEntry(2));
        Expect("three hosts need 500 x 180", new Rect(0, 0, 500, 180), Mainmenu.ListContent(3));
        Expect("the third host's button is at y 120", 120f, Mainmenu.HostButton(2).y);
        object[][] ports = {new object[] {"8080", 8080}, new object[] {"0", 25}, new object[] {"65536", 25},
                            new object[] {"65535", 65535}, new object[] {"", 25}, new object[] {"-5", 25},
                            new object[] {"12a", 25}, new object[] {"1", 1}};
        foreach (object[] row in ports)
            Expect("port field \"" + row[0] + "\"", (int)row[1], Mainmenu.TakePort((string)row[0], 25));
        string startScene = PlayerPrefs.GetString("StartScene", "");
        PlayerPrefs.SetString("StartScene", "arena");
        Mainmenu menu = holder.AddComponent<Mainmenu>();
        yield return null;
        Expect("a stored StartScene selects its level", "arena", menu.SceneStart);
        Expect("the menu finds the character screen", creator, menu.characterCreate);
        menu.NetworkGame();
        Expect("Network leaves single player", false, manager.OfflineMode);
        menu.PageState = Mainmenu.MainPage;
        menu.Delta = 0;
        menu.SinglePlayer();
        Expect("Single Player plays offline", true, manager.OfflineMode);
        Expect("Single Player opens the character page", Mainmenu.CharacterPage, menu.PageState);
        yield return null;
        Expect("a new page slides in again", true, menu.Delta > 0.85f);
        menu.BackFromCharacter();
        Expect("Back returns to the main page", Mainmenu.MainPage, menu.PageState);
        HostData[] hosts = new HostData[3];
        for (int i = 0; i < hosts.Length; ++i)
        {
            hosts[i] = (HostData)System.Activator.CreateInstance(typeof(HostData), true);
            typeof(HostData).GetField("m_GameName", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(hosts[i], "World " + i);
            typeof(HostData).GetField("m_IP", BindingFlags.Instance | BindingFlags.NonPublic)
                .SetValue(hosts[i], new[] {"192.0.2." + i, "198.51.100." + i});
        }
        Expect("a host's caption joins its addresses", "World 2 192.0.2.2198.51.100.2", Mainmenu.HostCaption(hosts[2]));
        menu.ChooseHost(hosts[2]);
        Expect("choosing a host selects it", hosts[2], GameRegistry.gameClient ? GameRegistry.gameClient.ServerSelected : null);
        Expect("choosing a host opens the character page", Mainmenu.CharacterPage, menu.PageState);
        if (GameRegistry.gameClient)
            GameRegistry.gameClient.ServerSelected = null;
        PlayerPrefs.SetString("StartScene", startScene);
        if (startScene == "")
            PlayerPrefs.DeleteKey("StartScene");

        // The pause menu and the pointer lock.
        GameMenu pause = holder.AddComponent<GameMenu>();
        MouseLock.MouseLocked = true;
        pause.Switch();
        Expect("opening the pause menu shows it", true, pause.Toggle);
        Expect("opening the pause menu unlocks the pointer", false, MouseLock.MouseLocked);
        pause.Switch();
        Expect("closing it locks the pointer", true, MouseLock.MouseLocked);
        pause.Switch();
        pause.Resume();
        Expect("Resume hides the menu", false, pause.Toggle);
        Expect("Resume locks the pointer", true, MouseLock.MouseLocked);
        Expect("the pause buttons on 1024 x 768", new Rect(382, 304, 260, 50), GameMenu.ResumeButton(1024, 768));
        MouseLock.MouseLocked = false;
        Object.Destroy(holder);
        yield return null;
    }
}
