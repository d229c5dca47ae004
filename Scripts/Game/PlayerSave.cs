using System.Collections.Generic;
using System.Globalization;
using System.Text;
using VantuEngine;

// One saved player: what a character carries and where it stands, per user,
// level, character and name.
[System.Serializable]
public class PlayerSaveData
{
    public string UID = "";
    public string ItemData = "";
    public string EquipData = "";
    public int FPSItemIndex;
    public string PlayerName = "";
    public string CharacterKey = "";
    public string Position = "";
    public string LevelName = "";
    public int Food;
    public int Water;
    public int Health;
}

// One created character: its name, its unique key and its preset.
[System.Serializable]
public class CharacterSaveData
{
    public string PlayerName = "";
    public string CharacterKey = "";
    public int CharacterIndex;
}

// What a creation attempt gave: the key is the one generated, also on failure.
public class CreateResult
{
    public bool IsSuccess;
    public string CharacterKey = "";
}

// The device's user id, its characters and their per-level records, all in
// the player preferences. Offline and on the host the records are read and
// written here; a client sends its record to the host and asks it back.
public class PlayerSave : ScriptBehaviour
{
    public List<PlayerSaveData> LoadedData = new List<PlayerSaveData>();
    public CharacterSystem MainCharacter;
    public NetworkView networkViewer;
    // On the host: the record suffix of the character last spawned for each
    // player id, the only record that player's saves and loads may reach.
    readonly Dictionary<string, string> m_SpawnedRecord = new Dictionary<string, string>();

    // The record text's field separator; names are not escaped, so a name
    // holding it would shift every later field.
    const char Separator = '^';
    const int RecordFields = 11;
    public const int MaxNameLength = 32;
    // User ids and character keys are made by GetUniqueID (three hex numbers
    // and two dashes, well under this); stored and received ones are held
    // to the same alphabet so that none can carry a key's separator, the
    // register's comma or a megabyte into every key it is part of.
    public const int MaxIDLength = 64;
    // Seconds of the identifiers' first part count from this instant.
    static readonly System.DateTime s_Epoch = new System.DateTime(1970, 1, 1, 8, 0, 0, System.DateTimeKind.Utc);

    void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        Game.GameManager manager = GameRegistry.gameManager;
        if (!manager || manager.UserID != "")
            return;
        Debug.Log("UID is not assigned");
        manager.UserID = PlayerPrefs.GetString("UID", "");
        // A stored id that is not one of ours is replaced like a missing one:
        // every record key and the register would carry it.
        if (!IsValidID(manager.UserID))
        {
            manager.UserID = GetUniqueID();
            PlayerPrefs.SetString("UID", manager.UserID);
            Debug.Log("UID is generated " + manager.UserID);
        }
        else
        {
            Debug.Log("UID is " + manager.UserID);
        }
    }

    static bool IsHolderOfSaves
    {
        get { return Network.isServer || !Network.isClient; }
    }

    static string LevelName
    {
        get { return Application.loadedLevelName; }
    }

    // ---- Identifiers and the player register ----

    // Each part stays one upper-case hexadecimal number without leading
    // zeros past the 32-bit range (after 2038, or after 35.8 minutes of play).
    public string GetUniqueID()
    {
        long seconds = (long)System.Math.Round((System.DateTime.UtcNow - s_Epoch).TotalSeconds);
        float micro = Time.time * 1000000f;
        long runTime = (long)System.Math.Round((double)micro);
        int random = new System.Random().Next(0, 1000000000);
        return Hex(seconds) + "-" + Hex(runTime) + "-" + Hex(random);
    }

    static string Hex(long value)
    {
        return (value < 0 ? 0 : value).ToString("X", CultureInfo.InvariantCulture);
    }

    // Letters, digits and dashes only, at most MaxIDLength of them; empty
    // when allowEmpty (a character key nobody chose).
    public static bool IsValidID(string id, bool allowEmpty = false)
    {
        if (id == null || id.Length > MaxIDLength || (id.Length == 0 && !allowEmpty))
            return false;
        foreach (char c in id)
            if (!(c >= '0' && c <= '9' || c >= 'A' && c <= 'Z' || c >= 'a' && c <= 'z' || c == '-'))
                return false;
        return true;
    }

    // A stored register that lost its last comma gets it back before the next
    // id, which would otherwise merge into the last one.
    public bool PlayersRegister(string uid)
    {
        if (!IsValidID(uid))
            return false;
        string players = PlayerPrefs.GetString("PLAYERS", "");
        string ended = players.Length == 0 || players[players.Length - 1] == ',' ? players : players + ",";
        if (("," + ended).Contains("," + uid + ","))
            return false;
        PlayerPrefs.SetString("PLAYERS", ended + uid + ",");
        return true;
    }

    // The record suffix K: user id, level, character key and player name,
    // joined by "_". Ids and keys hold no "_", and in the level "%" and "_"
    // are written as "%25" and "%5F", so the first three "_" always end the
    // first three parts and the name may hold anything after them: different
    // users, levels, keys and names never share a record (a user "A_x" in
    // level "L" and a user "A" in level "x_L" used to), and the game's own
    // levels, whose names have neither character, keep their records' keys.
    // None when the id, the key or the name could not be part of a key.
    public static string RecordSuffix(string userID, string level, string characterKey, string playerName)
    {
        if (!IsValidID(userID) || !IsValidID(characterKey, true) || !NameFitsKey(playerName))
            return null;
        return userID + "_" + EscapeKeyPart(level ?? "") + "_" + characterKey + "_" + playerName;
    }

    static bool NameFitsKey(string name)
    {
        if (name == null || name.Length > MaxNameLength)
            return false;
        foreach (char c in name)
            if (char.IsControl(c))
                return false;
        return true;
    }

    static string EscapeKeyPart(string part)
    {
        if (part.IndexOf('%') < 0 && part.IndexOf('_') < 0)
            return part;
        return part.Replace("%", "%25").Replace("_", "%5F");
    }

    // ---- Records ----

    public void SavePlayer(CharacterSystem character)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (!manager || !character)
            return;
        PlayersRegister(manager.UserID);
        var record = new PlayerSaveData();
        record.UID = manager.UserID;
        record.PlayerName = manager.UserName;
        record.CharacterKey = character.CharacterKey;
        CharacterInventory inventory = character.inventory ? character.inventory : character.GetComponent<CharacterInventory>();
        if (inventory)
        {
            record.ItemData = inventory.GetItemDataText();
            record.EquipData = inventory.GenStickerTextData();
            record.FPSItemIndex = inventory.GetCollectorFPSindex();
        }
        Vector3 position = CharacterMotor.SafePosition(character);
        record.Position = FloatText(position.x) + "," + FloatText(position.y) + "," + FloatText(position.z);
        record.LevelName = LevelName;
        record.Health = character.HP;
        CharacterLiving living = character.GetComponent<CharacterLiving>();
        if (living)
        {
            record.Food = living.Hungry;
            record.Water = living.Water;
        }
        if (IsHolderOfSaves)
        {
            WriteData(record);
        }
        else if (networkViewer)
        {
            networkViewer.RPC("SaveToServer", RPCMode.Server, PlayerSaveDataText(record));
        }
    }

    static string FloatText(float value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }

    public void LoadPlayer(CharacterSystem character)
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (!manager || !character)
            return;
        MainCharacter = character;
        string suffix = RecordSuffix(manager.UserID, LevelName, character.CharacterKey, manager.UserName);
        if (IsHolderOfSaves)
            ApplyPlayerData(ReadData(suffix), character);
        else if (networkViewer && suffix != null)
            networkViewer.RPC("RequestLoadFromServer", RPCMode.Server, suffix);
    }

    public void InstantiateCharacter(CharacterSystem character, string hasKey)
    {
        Debug.Log("Instantiate character save : " + hasKey);
        if (!character)
            return;
        if (Network.isClient && !Network.isServer)
            return;
        // The host takes a connection's records only for the character it
        // spawned for it.
        if (Network.isServer)
            m_SpawnedRecord[character.ID ?? ""] = hasKey;
        PlayerSaveData record = ReadData(RecordToRead(hasKey, character));
        ApplyPlayerData(record, character);
        if (Network.isServer && character.networkViewer)
            character.networkViewer.RPC("ApplyData", RPCMode.Others, PlayerSaveDataText(record));
    }

    // Records made while the character key never reached the game manager
    // are stored under an empty key: a character whose own record was never
    // written starts from that one, which its next save copies to its own.
    string RecordToRead(string suffix, CharacterSystem character)
    {
        if (suffix == null || string.IsNullOrEmpty(character.CharacterKey) || PlayerPrefs.HasKey("PLAYER_" + suffix))
            return suffix;
        string earlier = RecordSuffix(character.UserID, LevelName, "", character.UserName);
        return earlier != null && PlayerPrefs.HasKey("PLAYER_" + earlier) ? earlier : suffix;
    }

    public void ReceiveDataAndApply(string datatext, CharacterSystem character)
    {
        PlayerSaveData record = GetSaveDataFromText(datatext);
        if (record != null)
            ApplyPlayerData(record, character);
    }

    public void ApplyPlayerData(PlayerSaveData playersave)
    {
        ApplyPlayerData(playersave, MainCharacter);
    }

    public void ApplyPlayerData(PlayerSaveData playersave, CharacterSystem character)
    {
        if (playersave == null || !character)
            return;
        CharacterInventory inventory = character.inventory ? character.inventory : character.GetComponent<CharacterInventory>();
        if (!inventory)
            return;
        inventory.SetItemsFromText(playersave.ItemData);
        inventory.UpdateOtherInventory(playersave.EquipData);
        if (playersave.FPSItemIndex >= 0 && playersave.FPSItemIndex < inventory.Items.Count)
            inventory.EquipItemByCollector(inventory.Items[playersave.FPSItemIndex]);
        var position = new TextPieces(playersave.Position ?? "", ',');
        string x = position.Next(), y = position.Next(), z = position.Next();
        // A record from under the world (kept before saves took only safe
        // places) leaves the character at its spawn.
        if (z != null && ReadFloat(y) >= CharacterMotor.KillHeight)
            character.transform.position = new Vector3(ReadFloat(x), ReadFloat(y), ReadFloat(z));
        character.HP = playersave.Health;
        CharacterLiving living = character.GetComponent<CharacterLiving>();
        if (living)
        {
            living.Hungry = playersave.Food;
            living.Water = playersave.Water;
        }
        if (playersave.Food < 1 && playersave.Water < 1 && playersave.Health < 1)
        {
            character.HP = character.HPmax;
            if (living)
            {
                living.Hungry = living.HungryMax;
                living.Water = living.WaterMax;
            }
        }
        character.InitializeData();
    }

    // A position that does not parse, or does not stay finite, reads as 0.
    static float ReadFloat(string text)
    {
        float value;
        if (!float.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out value))
            return 0;
        return float.IsNaN(value) || float.IsInfinity(value) ? 0 : value;
    }

    static int ReadInt(string text)
    {
        int value;
        return int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out value) ? value : 0;
    }

    public void DeleteSave()
    {
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager)
            DeleteSave(manager.UserID, manager.CharacterKey, manager.UserName);
    }

    public void DeleteSave(string userID, string characterKey, string userName)
    {
        if (string.IsNullOrEmpty(userID))
            return;
        PlayersRegister(userID);
        var record = new PlayerSaveData();
        record.UID = userID;
        record.PlayerName = userName ?? "";
        record.CharacterKey = characterKey ?? "";
        if (IsHolderOfSaves)
            WriteData(record);
        else if (networkViewer)
            networkViewer.RPC("SaveToServer", RPCMode.Server, PlayerSaveDataText(record));
    }

    // A record whose id, key or name cannot make a key is not stored.
    public void WriteData(PlayerSaveData playersave)
    {
        string k = RecordSuffix(playersave.UID, LevelName, playersave.CharacterKey, playersave.PlayerName);
        if (k == null)
        {
            Debug.LogWarning("Refused a player record: its user id, character key or name cannot be stored");
            return;
        }
        PlayerPrefs.SetString("PLAYER_" + k, playersave.UID);
        PlayerPrefs.SetString("NAME_" + k, playersave.PlayerName);
        PlayerPrefs.SetString("CHARACTERKEY_" + k, playersave.CharacterKey);
        PlayerPrefs.SetString("ITEM_" + k, playersave.ItemData);
        PlayerPrefs.SetString("EQUIP_" + k, playersave.EquipData);
        PlayerPrefs.SetInt("FPSINDEX" + k, playersave.FPSItemIndex);
        PlayerPrefs.SetString("POS" + k, playersave.Position);
        PlayerPrefs.SetString("LEVELNAME" + k, playersave.LevelName);
        PlayerPrefs.SetInt("FOOD" + k, playersave.Food);
        PlayerPrefs.SetInt("WATER" + k, playersave.Water);
        PlayerPrefs.SetInt("HEALTH" + k, playersave.Health);
    }

    // No suffix reads as a record never written.
    public PlayerSaveData ReadData(string hasKey)
    {
        var record = new PlayerSaveData();
        if (hasKey == null)
            return record;
        record.UID = PlayerPrefs.GetString("PLAYER_" + hasKey, "");
        record.PlayerName = PlayerPrefs.GetString("NAME_" + hasKey, "");
        record.CharacterKey = PlayerPrefs.GetString("CHARACTERKEY_" + hasKey, "");
        record.ItemData = PlayerPrefs.GetString("ITEM_" + hasKey, "");
        record.EquipData = PlayerPrefs.GetString("EQUIP_" + hasKey, "");
        record.FPSItemIndex = PlayerPrefs.GetInt("FPSINDEX" + hasKey, 0);
        record.Position = PlayerPrefs.GetString("POS" + hasKey, "");
        record.LevelName = PlayerPrefs.GetString("LEVELNAME" + hasKey, "");
        record.Food = PlayerPrefs.GetInt("FOOD" + hasKey, 0);
        record.Water = PlayerPrefs.GetInt("WATER" + hasKey, 0);
        record.Health = PlayerPrefs.GetInt("HEALTH" + hasKey, 0);
        return record;
    }

    public string PlayerSaveDataText(PlayerSaveData playersave)
    {
        var text = new StringBuilder();
        text.Append(playersave.UID).Append(Separator);
        text.Append(playersave.PlayerName).Append(Separator);
        text.Append(playersave.ItemData).Append(Separator);
        text.Append(playersave.EquipData).Append(Separator);
        CharacterInventory.AppendInt(text, playersave.FPSItemIndex);
        text.Append(Separator);
        text.Append(playersave.Position).Append(Separator);
        text.Append(playersave.LevelName).Append(Separator);
        CharacterInventory.AppendInt(text, playersave.Food);
        text.Append(Separator);
        CharacterInventory.AppendInt(text, playersave.Water);
        text.Append(Separator);
        CharacterInventory.AppendInt(text, playersave.Health);
        text.Append(Separator);
        text.Append(playersave.CharacterKey);
        return text.ToString();
    }

    // None for a text of fewer than eleven fields: its receiver then stops
    // with nothing written or applied. Only the eleven are read: what follows
    // is never looked at.
    public PlayerSaveData GetSaveDataFromText(string dataText)
    {
        if (dataText == null)
            return null;
        var reader = new TextPieces(dataText, Separator);
        var pieces = new string[RecordFields];
        for (int i = 0; i < RecordFields; ++i)
            if ((pieces[i] = reader.Next()) == null)
                return null;
        var record = new PlayerSaveData();
        record.UID = pieces[0];
        record.PlayerName = pieces[1];
        record.ItemData = pieces[2];
        record.EquipData = pieces[3];
        record.FPSItemIndex = ReadInt(pieces[4]);
        record.Position = pieces[5];
        record.LevelName = pieces[6];
        record.Food = ReadInt(pieces[7]);
        record.Water = ReadInt(pieces[8]);
        record.Health = ReadInt(pieces[9]);
        record.CharacterKey = pieces[10];
        return record;
    }

    // ---- Remote calls ----

    // The host stores a client's record only under the user id, character key
    // and name of the character it spawned for that connection: otherwise any
    // client could overwrite any user's save, or fill the host's preferences
    // with a new record for every key it makes up.
    [RPC]
    void SaveToServer(string dataText, NetworkMessageInfo info)
    {
        if (!Network.isServer)
            return;
        PlayerSaveData record = GetSaveDataFromText(dataText);
        if (record == null)
            return;
        if (!IsSendersUser(info, record.UID, "SaveToServer"))
            return;
        string suffix = RecordSuffix(record.UID, LevelName, record.CharacterKey, record.PlayerName);
        if (!IsSendersRecord(info, suffix, "SaveToServer"))
            return;
        WriteData(record);
    }

    // A client reads only the record of the character spawned for it.
    [RPC]
    void RequestLoadFromServer(string hasKey, NetworkMessageInfo info)
    {
        if (!Network.isServer || hasKey == null)
            return;
        int end = hasKey.IndexOf('_');
        if (!IsSendersUser(info, end < 0 ? hasKey : hasKey.Substring(0, end), "RequestLoadFromServer"))
            return;
        if (!IsSendersRecord(info, hasKey, "RequestLoadFromServer"))
            return;
        PlayerSaveData record = ReadData(hasKey);
        if (networkViewer)
            networkViewer.RPC("ReceiveFromServer", info.sender, PlayerSaveDataText(record));
    }

    [RPC]
    void ReceiveFromServer(string datatext, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromServer(info, "ReceiveFromServer"))
            return;
        PlayerSaveData record = GetSaveDataFromText(datatext);
        if (record != null)
            ApplyPlayerData(record, MainCharacter);
    }

    static bool IsSendersUser(NetworkMessageInfo info, string userID, string call)
    {
        PlayerManager players = GameRegistry.playerManager;
        string bound = players ? players.UserOfConnection(info.sender.ToString()) : null;
        if (IsValidID(bound) && bound == userID)
            return true;
        RemoteSender.Refuse(info.sender, call, "user id " + Shown(userID) + " is not the one this connection presented");
        return false;
    }

    bool IsSendersRecord(NetworkMessageInfo info, string suffix, string call)
    {
        string spawned;
        if (suffix != null && m_SpawnedRecord.TryGetValue(info.sender.ToString(), out spawned) && spawned == suffix)
            return true;
        RemoteSender.Refuse(info.sender, call, "the record is not the one of the character spawned for this connection");
        return false;
    }

    // A warning quotes at most the start of what a peer sent.
    static string Shown(string text)
    {
        if (text == null)
            return "";
        return text.Length <= MaxIDLength ? text : text.Substring(0, MaxIDLength) + "...";
    }

    // The spawn record ends with its connection; a new spawn replaces it.
    void OnPlayerDisconnected(NetworkPlayer player)
    {
        m_SpawnedRecord.Remove(player.ToString());
    }

    // ---- Character list ----

    public bool SaveCharacter(CharacterSaveData character)
    {
        if (PlayerPrefs.HasKey("CHARACTER_" + character.CharacterKey))
            return false;
        PlayerPrefs.SetString("CHARACTER_" + character.CharacterKey, character.PlayerName);
        PlayerPrefs.SetInt("CharacterIndex_" + character.CharacterKey, character.CharacterIndex);
        return true;
    }

    // A name the record text or the list could not hold back is refused
    // before anything is stored: an empty one makes an entry no list shows,
    // one with the record separator shifts the record's fields.
    public static bool IsValidName(string name)
    {
        if (string.IsNullOrEmpty(name) || name.Length > MaxNameLength)
            return false;
        foreach (char c in name)
            if (c == Separator || char.IsControl(c))
                return false;
        return true;
    }

    public CreateResult CreateCharacter(CharacterSaveData character)
    {
        var result = new CreateResult();
        string list = PlayerPrefs.GetString("CHARACTERS", "");
        character.CharacterKey = GetUniqueID();
        result.CharacterKey = character.CharacterKey;
        if (!IsValidName(character.PlayerName))
            return result;
        if (SaveCharacter(character))
        {
            PlayerPrefs.SetString("CHARACTERS", list + "," + character.CharacterKey);
            result.IsSuccess = true;
        }
        return result;
    }

    public void RemoveCharacter(CharacterSaveData character)
    {
        string list = PlayerPrefs.GetString("CHARACTERS", "");
        var kept = new StringBuilder();
        foreach (string piece in list.Split(','))
            if (piece != "" && piece != character.CharacterKey)
                kept.Append(',').Append(piece);
        PlayerPrefs.SetString("CHARACTERS", kept.ToString());
        PlayerPrefs.DeleteKey("CHARACTER_" + character.CharacterKey);
        PlayerPrefs.DeleteKey("CharacterIndex_" + character.CharacterKey);
        Game.GameManager manager = GameRegistry.gameManager;
        if (manager)
            DeleteSave(manager.UserID, character.CharacterKey, character.PlayerName);
    }

    public CharacterSaveData LoadCharacter(string key)
    {
        var character = new CharacterSaveData();
        if (!PlayerPrefs.HasKey("CHARACTER_" + key))
            return character;
        character.PlayerName = PlayerPrefs.GetString("CHARACTER_" + key, "");
        character.CharacterKey = key;
        character.CharacterIndex = PlayerPrefs.GetInt("CharacterIndex_" + key, 0);
        return character;
    }

    public CharacterSaveData[] LoadAllCharacters()
    {
        var characters = new List<CharacterSaveData>();
        foreach (string piece in PlayerPrefs.GetString("CHARACTERS", "").Split(','))
        {
            // A stored key that is not one of ours would reach every record key.
            if (!IsValidID(piece))
                continue;
            CharacterSaveData character = LoadCharacter(piece);
            if (character.PlayerName != "")
                characters.Add(character);
        }
        return characters.ToArray();
    }
}
