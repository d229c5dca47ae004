using VantuEngine;

// The crafting recipes and the crafting in progress.
public class ItemCrafterManager : ScriptBehaviour
{
}
