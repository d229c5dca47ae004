using System.Collections;
using System.Collections.Generic;
using VantuEngine;

// Cars built in the test: in the air far below the meadow for the drive
// model's rules, on the meadow's ground for a real drive.
public static class VehicleTests
{
    static GameTestDriver s_Driver;

    static void Expect(string name, object expected, object actual) { s_Driver.Expect(name, expected, actual); }

    static void Near(string name, float expected, float actual) { s_Driver.ExpectNear(name, expected, actual, 0.01f); }

    class TestCar
    {
        public Car car;
        public CarControl control;
        public WheelCollider[] wheels = new WheelCollider[4];
        public Seat[] seats;
    }

    static readonly string[] WheelNames = { "FL", "FR", "RL", "RR" };

    // skip names a piece the car is built without.
    static TestCar Build(string name, Vector3 at, string skip)
    {
        var made = new TestCar();
        GameObject body = WorldAITests.Make(name, at);
        body.AddComponent<BoxCollider>();
        if (skip != "body")
            body.AddComponent<Rigidbody>();
        if (skip != "engine audio")
            body.AddComponent<AudioSource>();
        var seats = new List<Seat>();
        foreach (string seatID in new[] { "S1", "S2" })
        {
            var seatObject = new GameObject("Seat " + seatID);
            seatObject.transform.SetParent(body.transform, false);
            Seat seat = seatObject.AddComponent<Seat>();
            seat.SeatID = seatID;
            seat.IsDriver = seatID == "S1";
            seats.Add(seat);
        }
        made.seats = seats.ToArray();
        for (int i = 0; i < 4; ++i)
        {
            if (skip == "wheel " + WheelNames[i])
                continue;
            var wheel = new GameObject("Wheel " + WheelNames[i]);
            wheel.transform.SetParent(body.transform, false);
            wheel.transform.localPosition = new Vector3(i % 2 == 0 ? -0.9f : 0.9f, -0.2f, i < 2 ? 1.4f : -1.4f);
            made.wheels[i] = wheel.AddComponent<WheelCollider>();
        }
        var com = new GameObject("COM");
        com.transform.SetParent(body.transform, false);
        var skid = new GameObject("Skid");
        skid.transform.SetParent(body.transform, false);
        CarControl control = body.AddComponent<CarControl>();
        control.Wheel_FL = made.wheels[0];
        control.Wheel_FR = made.wheels[1];
        control.Wheel_RL = made.wheels[2];
        control.Wheel_RR = made.wheels[3];
        control.GearRatio = skip == "gears" ? new float[0] : new[] { 4f, 2f, 1f, 0.5f };
        if (skip == "current gear")
            control.CurrentGear = 4;
        if (skip != "centre of mass")
            control.COM = com.transform;
        if (skip != "skid audio")
            control.skidAudio = skid.AddComponent<AudioSource>();
        made.control = control;
        made.car = body.AddComponent<Car>();
        return made;
    }

    static CharacterDriver Driver(string name, Vector3 at, string id)
    {
        RecordingCharacter character = WorldAITests.Make(name, at).AddComponent<RecordingCharacter>();
        character.ID = id;
        character.gameObject.AddComponent<CharacterController>();
        CharacterDriver driver = character.gameObject.AddComponent<CharacterDriver>();
        return driver;
    }

    static IEnumerator Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            yield return null;
    }

    public static IEnumerator Run(GameTestDriver driver)
    {
        s_Driver = driver;
        yield return s_Driver.StartCoroutine(RunDriveModel());
        yield return s_Driver.StartCoroutine(RunSeats());
        WorldAITests.Clean();
        yield return null;
    }

    static IEnumerator RunDriveModel()
    {
        // (what the car does, speed in m/s, throttle, steer, brake, motor type, then the expected motor
        // torques FL and RL, brake torques FL and RL, steer angle FL)
        var drives = new[] {
            new object[] { "throttle at rest", 0f, 1f, 0f, false, MotorType.Rear, 0f, 150f, 0f, 0f, 0f },
            new object[] { "throttle above 150 km/h", 60f, 1f, 0f, false, MotorType.Rear, 0f, 0f, 0f, 0f, 0f },
            new object[] { "no throttle", 0f, 0f, 0f, false, MotorType.Rear, 0f, 0f, 0f, 30f, 0f },
            new object[] { "braking and steering", 0f, -0.5f, 1f, true, MotorType.Rear, 0f, -75f, 100f, 30f, 10f },
            new object[] { "braking and steering above 150 km/h", 60f, 0f, -1f, true, MotorType.Rear, 0f, 0f, 100f, 30f,
                           -10f },
            new object[] { "front drive", 0f, 1f, 0f, false, MotorType.Front, 150f, 0f, 0f, 0f, 0f },
            new object[] { "four-wheel drive", 0f, 0.5f, 0f, false, MotorType.FourWheel, 75f, 75f, 0f, 0f, 0f },
        };
        var cars = new List<TestCar>();
        foreach (object[] row in drives)
        {
            TestCar made = Build("Car " + row[0], WorldAITests.Stretch(), null);
            made.control.Type = (MotorType)row[5];
            made.control.EngineTorque = 600;
            // Gear 0 of ratio 4: 600 / 4 = 150 at full throttle.
            cars.Add(made);
        }
        // The gear of a car whose engine turns at 0 rpm: (maximum, minimum, start gear, gear after).
        var gears = new[] {
            new object[] { 0f, -1f, 2, 2 },
            new object[] { 3000f, 1000f, 3, 3 },
        };
        var gearCars = new List<TestCar>();
        foreach (object[] row in gears)
        {
            TestCar made = Build("Gear car", WorldAITests.Stretch(), null);
            made.control.MaxEngineRPM = (float)row[0];
            made.control.MinEngineRPM = (float)row[1];
            made.control.CurrentGear = (int)row[2];
            gearCars.Add(made);
        }
        // Faults that keep a car from driving.
        var faults = new[] {
            new[] { "wheel RL", "a wheel collider is missing" },
            new[] { "gears", "it has no gear ratios" },
            new[] { "current gear", "its current gear 4 is not among its 4 gear ratios" },
            new[] { "centre of mass", "it has no centre-of-mass marker" },
            new[] { "skid audio", "it has no skid audio source" },
            new[] { "body", "it has no rigid body" },
            new[] { "engine audio", "it has no engine audio source" },
        };
        var faultCars = new List<TestCar>();
        foreach (string[] row in faults)
            faultCars.Add(Build("Broken car", WorldAITests.Stretch(), row[0]));
        yield return null;
        Expect("pitch at standstill", 1f, cars[0].control.EnginePitch);
        for (int frame = 0; frame < 4; ++frame)
        {
            // The fast cars are set going again each frame: the drag of one
            // frame, however long a loaded machine makes it (a quarter of a
            // second at most), leaves them above 150 km/h.
            for (int i = 0; i < drives.Length; ++i)
            {
                float speed = (float)drives[i][1];
                if (speed <= 0)
                    continue;
                Rigidbody body = cars[i].car.GetComponent<Rigidbody>();
                body.AddForce(new Vector3(0, 0, speed) - body.velocity, ForceMode.VelocityChange);
            }
            for (int i = 0; i < drives.Length; ++i)
                cars[i].car.Drive(new Vector2((float)drives[i][3], (float)drives[i][2]), (bool)drives[i][4]);
            foreach (TestCar broken in faultCars)
                broken.car.Drive(new Vector2(0, 1), false);
            yield return null;
        }
        for (int i = 0; i < drives.Length; ++i)
        {
            object[] row = drives[i];
            WheelCollider[] w = cars[i].wheels;
            string name = (string)row[0];
            Near(name + ": front-left motor torque", (float)row[6], w[0].motorTorque);
            Near(name + ": rear-left motor torque", (float)row[7], w[2].motorTorque);
            Near(name + ": rear-right motor torque", (float)row[7], w[3].motorTorque);
            Near(name + ": front-left brake torque", (float)row[8], w[0].brakeTorque);
            Near(name + ": front-right brake torque", (float)row[8], w[1].brakeTorque);
            Near(name + ": rear-left brake torque", (float)row[9], w[2].brakeTorque);
            Near(name + ": front-right steer angle", (float)row[10], w[1].steerAngle);
        }
        Expect("the speed in km/h above 150", true, cars[1].control.Speed > 150);
        for (int i = 0; i < gears.Length; ++i)
            Expect("a car at 0 rpm with maximum " + gears[i][0] + " and minimum " + gears[i][1] +
                       " keeps its gear without a fitting one",
                   gears[i][3], gearCars[i].control.CurrentGear);
        for (int i = 0; i < faults.Length; ++i)
        {
            Expect("a car without its " + faults[i][0], faults[i][1], faultCars[i].control.ConfigurationFault());
            WheelCollider rear = faultCars[i].wheels[3];
            Expect("a car without its " + faults[i][0] + " does not drive", 0f, rear ? rear.motorTorque : 0f);
        }

        // A client's copy takes the host's engine state, the pitch at most 2,
        // and only from the server.
        CarControl copy = cars[0].control;
        CharacterTests.Receive(copy, typeof(CarControl), "engineUpdate", 5f, 3f, 1f, 2f, 3f, 4f,
                               CharacterTests.From(0));
        Expect("a received pitch above 2 is held at 2", 2f, copy.EnginePitch);
        Expect("the received steering", 3f, copy.steerAngleTemp);
        Expect("the received torques", "1 2 3 4",
               cars[0].wheels[0].motorTorque + " " + cars[0].wheels[1].motorTorque + " " +
                   cars[0].wheels[2].motorTorque + " " + cars[0].wheels[3].motorTorque);
        CharacterTests.Receive(copy, typeof(CarControl), "engineUpdate", 1.5f, 7f, 0f, 0f, 0f, 0f,
                               CharacterTests.From(3));
        Expect("engine state from a client is refused", 3f, copy.steerAngleTemp);

        WorldAITests.Clean();
        yield return null;
    }

    static IEnumerator RunSeats()
    {
        Vector3 at = WorldAITests.Stretch();
        TestCar made = Build("Seat car", at, null);
        Car car = made.car;
        CharacterDriver first = Driver("First driver", at + new Vector3(3, 0, 0), "5");
        CharacterDriver second = Driver("Second driver", at + new Vector3(-3, 0, 0), "6");
        CharacterDriver third = Driver("Third driver", at + new Vector3(0, 0, 3), "7");
        yield return null;
        Expect("the seats come from the children", 2, car.Seats.Length);
        Expect("the seats find their vehicle", car, made.seats[0].VehicleRoot);
        Expect("an empty car's clash names nobody", "5000 none none", Clash(car));

        car.Pickup(first.character);
        car.Pickup(second.character);
        car.Pickup(third.character);
        Seat driverSeat = made.seats[0];
        Expect("the first character takes the driving seat", driverSeat, first.DrivingSeat);
        Expect("the seat points back", first, driverSeat.passenger);
        Expect("the seated character rides on the seat", driverSeat.transform, first.transform.parent);
        Expect("its controller collider is off", false, first.GetComponent<CharacterController>().enabled);
        Expect("the seat's id is remembered", "S1", first.LastSeat);
        Expect("the second character takes the other seat", made.seats[1], second.DrivingSeat);
        Expect("a third character stays outside a full car", null, (object)third.DrivingSeat);
        Expect("the full car has no open seat", null, (object)car.FindOpenSeat());
        Expect("a full car's clash names the first seat's passenger", "5000 5 car", Clash(car));

        // Input from the driving seat only; a stored input lasts until replaced.
        second.Drive(new Vector2(1, 1), false);
        Expect("a passenger does not drive", false, car.incontrol);
        first.Drive(new Vector2(0, 1), false);
        Expect("the driver's input puts the car in control", true, car.incontrol);
        first.Drive(Vector2.zero, false);
        Expect("a released stick ends the control", false, car.incontrol);
        first.Drive(Vector2.zero, true);
        Expect("the brake alone is control", true, car.incontrol);
        first.Drive(Vector2.zero, false);
        CharacterTests.Receive(car, typeof(Car), "driving", new Vector3(0, 1, 0), false, CharacterTests.From(3));
        Expect("driving from a peer that owns no driver is refused", false, car.incontrol);

        // Announced seats: unknown vehicles and seats take no effect.
        car.VehicleID = "V_test";
        third.ReceiveSeat("V_none", "S1", true);
        third.ReceiveSeat("V_test", "S9", true);
        Expect("an unknown vehicle or seat seats nobody", null, (object)third.DrivingSeat);
        CharacterTests.Receive(third, typeof(CharacterDriver), "onVehicle", "V_test", "S2", true,
                               CharacterTests.From(3));
        Expect("a seat announced by another peer is refused", null, (object)third.DrivingSeat);
        second.OutVehicle();
        Expect("getting out frees the seat", null, (object)made.seats[1].passenger);
        Expect("getting out leaves the seat's transform", null, (object)second.transform.parent);
        Expect("getting out turns the controller collider on", true,
               second.GetComponent<CharacterController>().enabled);
        Vector3 offset = second.transform.position - car.transform.position;
        offset.y = 0;
        Expect("getting out puts the character beside the car, clear of its body", true, offset.magnitude >= 1.5f);
        int hpBefore = first.character.HP;
        first.OutVehicle();
        Expect("two who get out on one side stand apart", true,
               (first.transform.position - second.transform.position).magnitude >= 0.8f);
        yield return s_Driver.StartCoroutine(Frames(10));
        Expect("the driver is unharmed a moment after getting out", hpBefore, first.character.HP);
        car.Pickup(first.character);
        Expect("the driver gets back in", driverSeat, first.DrivingSeat);
        third.ReceiveSeat("V_test", "S2", true);
        Expect("a known seat takes the announced driver", made.seats[1], third.DrivingSeat);
        Expect("the announced driver is the seat's passenger", third, made.seats[1].passenger);
        third.ReceiveSeat("V_test", "S2", false);
        Expect("an announced leave frees the seat", null, (object)made.seats[1].passenger);

        WorldAITests.Clean();
        yield return null;
    }

    static string Clash(Car car)
    {
        DamagePackage pack = car.ClashPackage(new Vector3(0, 0, 0.5f));
        return pack.Damage + " " + (pack.ID ?? "none") + " " + (pack.Team ?? "none");
    }
}
