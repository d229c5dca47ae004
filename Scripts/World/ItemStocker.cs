using VantuEngine;

// A storage box: its content lives in the player preferences under
// StockID, loaded and saved by the host (or the offline game) and sent to
// clients, who only show what they receive.
public class ItemStocker : ObjectTrigger
{
    public string StockID = "box";
    public CharacterInventory inventory;
    int updateTemp;
    NetworkView networkViewer;
    bool stockLoaded;
    ObjectPlacing placing;

    public bool StockLoaded
    {
        get {
            return stockLoaded;
        }
    }

    protected override void Start()
    {
        DontDestroyOnLoad(gameObject);
        networkViewer = GetComponent<NetworkView>();
        inventory = GetComponent<CharacterInventory>();
        placing = GetComponent<ObjectPlacing>();
        // Any other text would name any preference key, another box's or
        // the player's own records.
        if (placing && IsUniqueID(placing.ItemUID))
            StockID = placing.ItemUID;
    }

    // Three upper-case hexadecimal numbers joined by "-".
    public static bool IsUniqueID(string text)
    {
        if (string.IsNullOrEmpty(text))
            return false;
        string[] parts = text.Split('-');
        if (parts.Length != 3)
            return false;
        foreach (string part in parts)
        {
            if (part.Length == 0 || part.Length > 16)
                return false;
            foreach (char c in part)
                if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                    return false;
        }
        return true;
    }

    public void LoadStock()
    {
        if (!inventory)
            return;
        if (!PlayerPrefs.HasKey(StockID))
        {
            stockLoaded = true;
            SaveStock();
            return;
        }
        inventory.SetItemsFromText(PlayerPrefs.GetString(StockID));
        stockLoaded = true;
    }

    public void SaveStock()
    {
        if (inventory)
            PlayerPrefs.SetString(StockID, inventory.GetItemDataText());
    }

    public void OpenStock()
    {
        if (!Network.isClient)
            LoadStock();
        GetSyncStock();
    }

    public void GetSyncStock()
    {
        if (Network.isClient && networkViewer)
            networkViewer.RPC("getSyncStock", RPCMode.Server);
    }

    [RPC]
    void getSyncStock(NetworkMessageInfo info)
    {
        if (!Network.isServer)
            return;
        if (!stockLoaded)
            LoadStock();
        if (networkViewer && inventory)
            networkViewer.RPC("getStockData", info.sender, inventory.GetItemDataText());
    }

    [RPC]
    void getStockData(string text, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "getStockData"))
            ReceiveStock(text);
    }

    public void ReceiveStock(string text)
    {
        if (inventory)
            inventory.SetItemsFromText(text);
    }

    public void SyncStock()
    {
        if (Network.isServer && networkViewer && inventory)
            networkViewer.RPC("getStockData", RPCMode.Others, inventory.GetItemDataText());
    }

    protected override void Update()
    {
        if (inventory && stockLoaded && inventory.UpdateCount != updateTemp)
        {
            SyncStock();
            SaveStock();
            updateTemp = inventory.UpdateCount;
        }
        UpdateFunction();
    }

    public override void Pickup(CharacterSystem character)
    {
        if (character && character.IsMine)
        {
            OpenStock();
            CharacterHUDCanvas hud = GameRegistry.Hud;
            if (hud)
                hud.OpenSecondInventory(inventory, "Stock");
        }
        characterTemp = character;
    }

    public override void OnExit()
    {
        CharacterHUDCanvas hud = GameRegistry.Hud;
        if (hud)
            hud.CloseSecondInventory();
        characterTemp = null;
        ShowInfo = false;
    }

    public void SaveItem(ItemCollector item)
    {
        if (inventory)
            inventory.AddItemByCollector(item);
    }
}
