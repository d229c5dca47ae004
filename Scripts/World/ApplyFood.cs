using VantuEngine;

// A consumable's effect: acts once on the character in whose hierarchy it
// is created, then removes itself.
public class ApplyFood : ScriptBehaviour
{
    public int FoodPlus = 10;
    public int DrinkPlus = 10;
    public int HealthPlus = 10;

    void Start()
    {
        Transform root = transform.root ? transform.root : transform;
        if (root.GetComponent<CharacterSystem>())
        {
            CharacterLiving living = root.GetComponent<CharacterLiving>();
            if (living)
            {
                living.Eating(FoodPlus);
                living.Drinking(DrinkPlus);
                living.Healing(HealthPlus);
            }
        }
        if (DamageManager.IsNetworked)
            Network.Destroy(gameObject);
        else
            Destroy(gameObject);
    }
}
