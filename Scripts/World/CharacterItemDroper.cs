using VantuEngine;

// Leaves a backpack with everything a dying character carried, where its
// death was decided.
public class CharacterItemDroper : ScriptBehaviour
{
    public GameObject Backpack;
    CharacterSystem character;

    void Start() { character = GetComponent<CharacterSystem>(); }

    void Update() {}

    // The character's own inventory is left as it is: the character goes anyway.
    public void DropItem()
    {
        if (!character)
            character = GetComponent<CharacterSystem>();
        if (!character || !Backpack)
            return;
        Vector3 position = character.transform.position;
        GameObject created;
        if (Network.isServer || Network.isClient)
            created = (GameObject)Network.Instantiate(Backpack, position, Quaternion.identity, 2);
        else
            created = (GameObject)Instantiate(Backpack, position, Quaternion.identity);
        ItemBackpack backpack = created ? created.GetComponent<ItemBackpack>() : null;
        if (!backpack || !character.inventory)
            return;
        foreach (ItemCollector slot in character.inventory.Items)
        {
            ItemManager catalogue = GameRegistry.itemManager;
            if (!character || !catalogue)
                return;
            ItemData entry = catalogue.CloneItemData(slot.Item);
            if (!entry)
                continue;
            var copy = new ItemCollector();
            copy.Item = entry;
            copy.Num = slot.Num;
            copy.NumTag = slot.NumTag;
            copy.Active = true;
            backpack.AddItem(copy);
        }
    }
}
