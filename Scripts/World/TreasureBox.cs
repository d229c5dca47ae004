using VantuEngine;

// A box that drops one of its items on the ground below when destroyed.
public class TreasureBox : DamageManager
{
    public ItemData[] Item = new ItemData[0];
    public Vector3 Offset = new Vector3(0, 0.1f, 0);

    public void OnThisThingDead() { Spawn(); }

    public void Spawn()
    {
        if (Item == null || Item.Length == 0)
            return;
        ItemData chosen = Item[Random.Range(0, Item.Length)];
        if (!chosen)
            return;
        Vector3 start = transform.position + new Vector3(0, 1, 0);
        RaycastHit hit;
        Vector3 drop = Physics.Raycast(start, Vector3.down, out hit, 1000) ? hit.point + Offset : start;
        if (Network.isServer)
            Network.Instantiate(chosen.gameObject, drop, Quaternion.identity, 2);
        else if (!Network.isClient)
            Instantiate(chosen.gameObject, drop, Quaternion.identity);
    }
}
