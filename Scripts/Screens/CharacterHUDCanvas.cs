using VantuEngine;

// The in-game canvas HUD of the local character: its status bars, the keys
// that open the inventory, the menu and the scoreboard, and the trade panel
// for storage boxes and traders. Shown only while a character is played.
public class CharacterHUDCanvas : PanelsManager
{
    public GUIStockItemLoader SecondItemLoader;
    public GameObject Canvas;
    public ValueBar HPbar;
    public ValueBar FoodBar;
    public ValueBar WaterBar;
    CharacterLiving living;

    // The panels whose opening hands the pointer to the screens.
    static readonly string[] s_PointerPanels = { "InGameMenu", "Inventory", "Craft", "InventoryTrade" };

    protected override void Awake()
    {
        if (Pages != null && Pages.Length > 0)
            ClosePanel(Pages[0]);
    }

    void Start() {}

    void Update()
    {
        PlayerManager players = GameRegistry.playerManager;
        if (!players || !Canvas)
            return;
        CharacterSystem character = players.playingCharacter;
        if (!character)
        {
            living = null;
            Canvas.SetActive(false);
            return;
        }
        Canvas.SetActive(true);
        InputController();
        if (HPbar)
        {
            HPbar.Value = character.HP;
            HPbar.ValueMax = character.HPmax;
        }
        if (FoodBar && living)
        {
            FoodBar.Value = living.Hungry;
            FoodBar.ValueMax = living.HungryMax;
        }
        if (WaterBar && living)
        {
            WaterBar.Value = living.Water;
            WaterBar.ValueMax = living.WaterMax;
        }
        if (!living)
            living = character.GetComponent<CharacterLiving>();
    }

    public void InputController()
    {
        if (TXInput.GetKeyDown(KeyCode.E))
            TogglePanelByName("Inventory");
        if (TXInput.GetKeyDown(KeyCode.Escape))
            TogglePanelByName("InGameMenu");
        if (TXInput.GetKeyDown(KeyCode.Tab))
            TogglePanelByName("Scoreboard");
        MouseLock.MouseLocked = !PointerPanelOpened();
    }

    // Whether a panel that takes the pointer (the menu, the inventory,
    // crafting, a trade) is open: the player works the screens, not the view.
    public bool PointerPanelOpened()
    {
        foreach (string name in s_PointerPanels)
        {
            if (IsPanelOpened(name))
                return true;
        }
        return false;
    }

    // Whether a panel covers the middle of the view, where the aiming mark
    // would sit over its contents: the pointer's panels and the scoreboard
    // (shown while the view still turns).
    public bool AimCovered() { return PointerPanelOpened() || IsPanelOpened("Scoreboard"); }

    public void OpenSecondInventory(CharacterInventory inventory, string type)
    {
        if (IsPanelOpened("InventoryTrade"))
        {
            ClosePanelByName("InventoryTrade");
            return;
        }
        if (SecondItemLoader)
        {
            SecondItemLoader.Type = type;
            SecondItemLoader.currentInventory = inventory;
            SecondItemLoader.UpdateGUIInventory();
        }
        OpenPanelByName("InventoryTrade");
    }

    public void CloseSecondInventory() { ClosePanelByName("InventoryTrade"); }
}
