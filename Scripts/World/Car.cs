using VantuEngine;

// The car: hands the driver's last input to its controller every frame and
// deals damage to what it hits in proportion to its speed.
public class Car : Vehicle
{
    public AudioClip ClashSound;
    public int ClashDamage = 10000;
    public CarControl car;
    Vector2 inputTemp;
    bool brakeTemp;

    protected override void Start()
    {
        networkViewer = GetComponent<NetworkView>();
        Audiosource = GetComponent<AudioSource>();
        car = GetComponent<CarControl>();
    }

    protected override void Update()
    {
        if (incontrol && car)
            car.Controller(inputTemp, brakeTemp);
        UpdateFunction();
    }

    public override void Drive(Vector2 input, bool brake)
    {
        if (Network.isClient)
        {
            if (networkViewer)
                networkViewer.RPC("driving", RPCMode.Server, new Vector3(input.x, input.y, 0), brake);
            return;
        }
        Store(input, brake);
    }

    void Store(Vector2 input, bool brake)
    {
        inputTemp = input;
        brakeTemp = brake;
        incontrol = brake || input.x != 0 || input.y != 0;
    }

    // Only the owner of the character in one of this car's driving seats
    // may steer it.
    [RPC]
    void driving(Vector3 input, bool brake, NetworkMessageInfo info)
    {
        if (!IsDriverOwner(info.sender))
        {
            RemoteSender.Refuse(info.sender, "driving", "only the driver's owner may send it");
            return;
        }
        if (!RemoteSender.IsFinite(input))
            return;
        Store(new Vector2(input.x, input.y), brake);
    }

    bool IsDriverOwner(NetworkPlayer sender)
    {
        foreach (Seat seat in Seats)
        {
            if (!seat || !seat.IsDriver || !seat.passenger)
                continue;
            NetworkView view = seat.passenger.GetComponent<NetworkView>();
            if (view && view.owner.Equals(sender))
                return true;
        }
        return false;
    }

    void OnCollisionEnter(Collision collision)
    {
        Rigidbody body = GetComponent<Rigidbody>();
        Vector3 velocity = body ? body.velocity : Vector3.zero;
        if (Audiosource && ClashSound && velocity.magnitude > 3)
            Audiosource.PlayOneShot(ClashSound);
        if (collision.collider && !Carries(collision.collider))
            collision.collider.SendMessage("DirectDamage", ClashPackage(velocity),
                                           SendMessageOptions.DontRequireReceiver);
    }

    // The car never strikes the characters sitting in it.
    bool Carries(Collider other)
    {
        foreach (Seat seat in Seats)
            if (seat && seat.passenger && other.gameObject == seat.passenger.gameObject)
                return true;
        return false;
    }

    // The first seat's passenger is named as the attacker; an empty car's
    // package names nobody.
    public DamagePackage ClashPackage(Vector3 velocity)
    {
        var pack = new DamagePackage();
        pack.Damage = (int)(ClashDamage * velocity.magnitude);
        pack.Normal = velocity.normalized;
        pack.Direction = velocity * 2;
        pack.Position = transform.position;
        if (Seats.Length > 0 && Seats[0] && Seats[0].passenger)
        {
            CharacterSystem passenger = Seats[0].passenger.character;
            pack.ID = passenger ? passenger.ID : null;
            pack.Team = "car";
        }
        return pack;
    }
}
