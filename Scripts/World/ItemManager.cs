using VantuEngine;

// The item catalogue.
public class ItemManager : ScriptBehaviour
{
}
