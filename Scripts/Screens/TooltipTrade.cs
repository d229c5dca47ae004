using System.Collections;
using System.Globalization;
using VantuEngine;
using VantuEngine.UI;

// Asks for the quantity of a trade started by a drop on a trade area; the
// trade runs once confirmed. A pointer lock does not close it.
public class TooltipTrade : TooltipInstance
{
    public InputField Number;
    static TooltipTrade tooltip;
    bool trading;
    int number;

    public static TooltipTrade Instance
    {
        get {
            if (!tooltip)
                tooltip = (TooltipTrade)FindObjectOfType(typeof(TooltipTrade));
            return tooltip;
        }
    }

    protected override void Start()
    {
        base.Start();
        tooltip = this;
        trading = false;
        HideTooltip();
    }

    protected override void Update() {}

    public void StartTrade(ItemCollector item, DropStockArea stock)
    {
        if (item == null || !stock || !Number)
            return;
        Number.text = item.Num.ToString(CultureInfo.InvariantCulture);
        trading = true;
        gameObject.SetActive(true);
        StartCoroutine(Trading(item, stock));
    }

    // Text that is not a whole number reads 0, which trades one item.
    public void UpdateNumber()
    {
        if (!Number)
            return;
        int value;
        number = int.TryParse(Number.text, NumberStyles.Integer, CultureInfo.InvariantCulture, out value) ? value : 0;
    }

    public void Ok() { trading = false; }

    public void Cancel() { HideTooltip(); }

    IEnumerator Trading(ItemCollector item, DropStockArea stock)
    {
        while (trading)
            yield return new WaitForEndOfFrame();
        Debug.Log("Trade " + (item.Item ? item.Item.ItemName : "") + " to " + number);
        stock.Trade(number);
        HideTooltip();
    }
}
